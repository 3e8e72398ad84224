#include "DialogWatcher.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

DialogWatcher::DialogWatcher(std::string password) : password_(std::move(password)) {
    qApp->installEventFilter(this);
}

DialogWatcher::~DialogWatcher() { qApp->removeEventFilter(this); }

bool DialogWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && window != nullptr && window->isWindow() &&
        window->isModal()) {
        // Once it is shown and placed, inside its own event loop.
        QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(window)] {
            if (shown) Answer(shown);
        });
    }
    return QObject::eventFilter(watched, event);
}

void DialogWatcher::Answer(QWidget* window) {
    SeenDialog dialog;
    dialog.frame = window->frameGeometry();
    dialog.screen = window->screen()->availableGeometry();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText) {
            dialog.allPlainText = false;
        }
    }
    auto* entry = window->findChild<QLineEdit*>(QStringLiteral("password"));
    auto* question = window->findChild<QLabel*>(QStringLiteral("question"));
    auto* box = qobject_cast<QMessageBox*>(window);
    if (entry != nullptr && question != nullptr) {
        dialog.prompt = true;
        dialog.text = question->text();
        entry->setText(QString::fromStdString(password_));
        seen.push_back(dialog);
        static_cast<QDialog*>(window)->accept();
    } else if (box != nullptr) {
        dialog.text = box->text();
        seen.push_back(dialog);
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
    } else {
        dialog.text = QStringLiteral("(unexpected window)");
        seen.push_back(dialog);
        window->close();
    }
}

std::string PrintDialog(const SeenDialog& dialog) {
    QString text = dialog.text.left(200);
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const auto rect = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height());
    };
    return std::string(dialog.prompt ? "prompt" : "box") + " \"" + text.toStdString() + "\" at " +
           rect(dialog.frame) + " on " + rect(dialog.screen) +
           (dialog.allPlainText ? "" : " (rich text)");
}
