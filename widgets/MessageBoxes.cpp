/*
 * Shows modal message boxes, or passes them to a hook instead. The public functions hand their
 * kind and text to Show, which asks the hook first and otherwise builds a centred box and waits
 * until it closes. The hook is shared by the whole program, so setting one affects all later
 * boxes.
 */
#include "MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {

MessageBoxHook& Hook() {
    // Built on first use, so it is ready even for a call made during static initialisation.
    static MessageBoxHook hook;
    return hook;
}

// A message box that stands in the middle of the screen, whatever window
// was active when it opened.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The base handler sizes the box, so the frame is measured and centred only afterwards.
        QMessageBox::showEvent(event);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
};

QString DisplayText(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

bool Show(BoxKind kind, const std::string& text) {
    // The hook gets the text unconverted, with any "\r\n" still in it.
    if (Hook()) return Hook()(kind, text);

    CentredBox box;
    // Stops Qt from detecting markup, so a text such as "<b>" appears literally.
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(text));
    switch (kind) {
        case BoxKind::Plain:
            box.setWindowTitle(QStringLiteral("Torvexa"));
            box.setIcon(QMessageBox::NoIcon);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Error:
            box.setWindowTitle(QStringLiteral("Error"));
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case BoxKind::Confirm:
            box.setWindowTitle(QStringLiteral("Confirm"));
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    box.exec();
    // button() returns null for a button the box lacks, so the kind is tested before the pointers
    // are compared.
    return kind == BoxKind::Confirm && box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace

void ShowPlainBox(const std::string& text) { Show(BoxKind::Plain, text); }
void ShowErrorBox(const std::string& text) { Show(BoxKind::Error, text); }
bool ShowConfirmBox(const std::string& text) { return Show(BoxKind::Confirm, text); }

// An empty hook brings the real boxes back.
void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }
