/*
 * Gets a password from the hook when one is set, otherwise from a modal dialog with masked echo,
 * and returns it as UTF-8 bytes.
 */
#include "PasswordPrompt.h"

#include <QByteArray>
#include <QInputDialog>
#include <QLineEdit>

namespace {

PasswordPromptHook& Hook() {
    static PasswordPromptHook hook;
    return hook;
}

}  // namespace

std::optional<std::string> AskForPassword(const std::string& fileName) {
    if (Hook()) return Hook()(fileName);

    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Torvexa"));
    dialog.setLabelText(
        QStringLiteral("%1 is encrypted.\nEnter its password:")
            .arg(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()))));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    // Cancelling gives nullopt, while accepting an empty field gives an empty string, so callers
    // can tell the two apart.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    QByteArray typed = dialog.textValue().toUtf8();
    dialog.setTextValue(QString());
    std::string password(typed.constData(), static_cast<size_t>(typed.size()));
    // The string made above has its own copy, so overwriting this buffer leaves the result intact.
    typed.fill('\0');
    return password;
}

void SetPasswordPromptHook(PasswordPromptHook hook) { Hook() = std::move(hook); }
