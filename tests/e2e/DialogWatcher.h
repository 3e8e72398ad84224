// Watches the real dialogs and message boxes the program opens (no box hook),
// notes how each looks, and answers it as a user would: a password typed and
// OK in the prompt, Yes or OK in a box. Whatever else opens is closed, so a
// test cannot wait for ever.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

struct SeenDialog {
    bool prompt = false;       // the password prompt, else a message box
    QString text;              // its main text as shown
    bool allPlainText = true;  // every label with text shows it as plain text
    QRect frame;               // where it stood
    QRect screen;              // the screen's available area
};

class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(std::string password);
    ~DialogWatcher() override;

    std::vector<SeenDialog> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Answer(QWidget* window);

    std::string password_;
};

std::string PrintDialog(const SeenDialog& dialog);
