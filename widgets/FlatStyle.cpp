/*
 * Derives a window's look from its own palette and picks an installed font for the program.
 * ApplyFlatStyle reads the palette once and writes the colours into a style sheet as fixed text,
 * so a later palette change shows only after another call.
 */
#include "FlatStyle.h"

#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace {

// HexRgb leaves out alpha and gives the #rrggbb form that style sheets accept.
QString Css(const QColor& colour) { return colour.name(QColor::HexRgb); }

// The selection colour moved toward white, as a soft hover border.
QColor LightenedHighlight(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor white(Qt::white);
    constexpr double kDim = 0.30;
    // Each channel goes 30% of the way to white: 0.20 becomes 0.20 + 0.80 * 0.30 = 0.44.
    return QColor::fromRgbF(highlight.redF() + (white.redF() - highlight.redF()) * kDim,
                            highlight.greenF() + (white.greenF() - highlight.greenF()) * kDim,
                            highlight.blueF() + (white.blueF() - highlight.blueF()) * kDim);
}

}  // namespace

QFont ProgramFont() {
    // Ordered by how closely their widths follow Tahoma's.
    static const char* const kFamilies[] = {"Tahoma", "Liberation Sans", "Arimo",
                                            "DejaVu Sans Condensed", "DejaVu Sans"};
    const QStringList installed = QFontDatabase::families();
    QFont font;
    // The first installed family wins; with none of them, the default family stays and the style
    // hint guides matching.
    for (const char* family : kFamilies) {
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive)) {
            font.setFamily(QLatin1String(family));
            break;
        }
    }
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels keeps the text the same height whatever the screen's logical DPI.
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

void ApplyFlatStyle(QWidget* window) {
    const QPalette palette = window->palette();
    const QString face = Css(palette.color(QPalette::Button));
    const QString base = Css(palette.color(QPalette::Base));
    const QString shadow = Css(palette.color(QPalette::Mid));
    const QString text = Css(palette.color(QPalette::ButtonText));
    const QString hover = Css(LightenedHighlight(palette));
    const QString pressed = Css(LightenedHighlight(palette).lighter(150));
    // Arguments fill %1 to %6 in order. A flat button's border takes the face colour, so it is
    // invisible but still occupies its pixel, and hovering shifts nothing. Among equally specific
    // rules the later one wins, so hover must follow flat, and pressed must follow hover.
    window->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %4; border: 1px solid %3; padding: 0px; }"
            "QPushButton:flat { border: 1px solid %1; }"
            "QPushButton:hover, QPushButton:focus { border: 1px solid %5; }"
            "QPushButton:pressed { border: 1px solid %5; background: %6; }"
            "QPushButton:disabled { color: %3; }"
            "QLineEdit { background: %2; border: 1px solid %3; padding: 0px 1px; }"
            "QLineEdit:hover, QLineEdit:focus { border: 1px solid %5; }"
            "QGroupBox { border: 1px solid %3; margin-top: 6px; }"
            "QGroupBox:hover, QGroupBox:focus { border: 1px solid %5; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0px 2px; }")
            .arg(face, base, shadow, text, hover, pressed));
}
