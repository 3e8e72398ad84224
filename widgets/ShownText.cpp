#include "ShownText.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Embeddings, overrides and isolates: they make a name read in another order
// than it is stored ("txt.exe" shown as "exe.txt").
bool ReordersText(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool KeptOffOneLine(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:        // C0, DEL and C1, line feed and return among them
        case QChar::Separator_Line:       // U+2028
        case QChar::Separator_Paragraph:  // U+2029
            return true;
        default:
            return ReordersText(c);
    }
}

}  // namespace

QString OneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        char32_t c = characters[i];
        if (KeptOffOneLine(c)) {
            c = kReplacement;
            // A Windows line break is one break.
            if (characters[i] == '\r' && i + 1 < characters.size() && characters[i + 1] == '\n')
                ++i;
        }
        line += QString::fromUcs4(&c, 1);
    }
    return line;
}

int NameWidthLimit() {
    constexpr int kMost = 800;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kMost;
    return std::clamp(screen->availableGeometry().width() / 2, 1, kMost);
}

QString FittedName(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(OneLine(text), Qt::ElideMiddle, width);
}

QString ShownName(const QString& name) {
    return FittedName(name, QApplication::font(), NameWidthLimit());
}

std::string ShownName(const std::string& name) {
    const QString shown =
        ShownName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return shown.toUtf8().toStdString();
}

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) return text;  // no tip at all
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
