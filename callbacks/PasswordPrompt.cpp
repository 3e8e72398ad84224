#include "PasswordPrompt.h"

#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ShownText.h"

namespace {

PasswordPromptHook& Hook() {
    static PasswordPromptHook hook;
    return hook;
}

// The member's name is an archive's text: shown as plain text on one line,
// elided to fit the screen, before "is encrypted.".
QLabel* MakeQuestion(QDialog* dialog, const std::string& fileName) {
    auto* question = new QLabel(dialog);
    question->setObjectName(QStringLiteral("question"));
    question->setTextFormat(Qt::PlainText);
    question->setText(QStringLiteral("%1 is encrypted.\nEnter its password:")
                          .arg(ShownName(QString::fromUtf8(
                              fileName.data(), static_cast<qsizetype>(fileName.size())))));
    return question;
}

QLineEdit* MakeEntry(QDialog* dialog) {
    auto* entry = new QLineEdit(dialog);
    entry->setObjectName(QStringLiteral("password"));
    entry->setEchoMode(QLineEdit::Password);
    entry->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    return entry;
}

}  // namespace

std::optional<std::string> AskForPassword(const std::string& fileName) {
    if (Hook()) return Hook()(fileName);

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Torvexa"));
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog is as large as its contents and no larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(MakeQuestion(&dialog, fileName));
    QLineEdit* entry = MakeEntry(&dialog);
    layout->addWidget(entry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    entry->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    QByteArray typed = entry->text().toUtf8();
    entry->clear();
    std::string password(typed.constData(), static_cast<size_t>(typed.size()));
    typed.fill('\0');
    return password;
}

void SetPasswordPromptHook(PasswordPromptHook hook) { Hook() = std::move(hook); }
