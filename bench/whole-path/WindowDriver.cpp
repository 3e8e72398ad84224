// whole_window: the real program, start to end, extracting one archive the
// way a user does: the archive and destination are set in the main window,
// "Extract!" is clicked once the window is drawn, the closing message box is
// answered, and the window is closed, which ends the program.
//
//   whole_window ARCHIVE DESTINATION
//
// Needs a display (Xvfb will do). Exits with 0 when the closing box said the
// extraction was done, 1 otherwise. Its own span runs from the click to the
// closing box.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <string>

#include "Example2.h"
#include "MessageBoxes.h"
#include "Span.h"
#include "Startup.h"

namespace {

QString archive, destination;
std::string closingBox;
std::chrono::steady_clock::time_point clicked;

void ClickExtract() {
    clicked = SpanStart();
    Form1->btnExtract->click();
    Form1->close();
}

// A user clicks a window already drawn: its first paint (fonts, icons) is
// part of the program's start, not of the extraction. The click comes once
// that paint is done, or after a while if no paint is seen.
class ClickAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Click();
        return false;
    }
    void Click() {
        if (done_) return;
        done_ = true;
        QTimer::singleShot(0, ClickExtract);  // runs after the paint under way
    }

private:
    bool done_ = false;
};

// Runs once the message loop has started: the archive and the destination
// are set, as the user would have set them, before the window is drawn.
void ClickExtractWhenPainted() {
    QTimer::singleShot(0, [] {
        if (Form1 == nullptr) return;
        Form1->lblArchive->setText(archive);
        Form1->btnExtract->setEnabled(true);
        Form1->EditPath->setText(destination);
        static ClickAfterFirstPaint clicker;
        Form1->installEventFilter(&clicker);
        QTimer::singleShot(2000, [] { clicker.Click(); });
    });
}
Q_COREAPP_STARTUP_FUNCTION(ClickExtractWhenPainted)

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: whole_window ARCHIVE DESTINATION\n");
        return 2;
    }
    archive = QString::fromLocal8Bit(argv[1]);
    destination = QString::fromLocal8Bit(argv[2]);
    // Every box is answered at once; the last one is the closing message.
    SetMessageBoxHook([](BoxKind, const std::string& text) {
        closingBox = text;
        ReportSpan(clicked);  // the last box is the closing one
        return false;
    });
    int programArgc = 1;
    TorvexaMain(programArgc, argv);
    if (closingBox.rfind("Done extracting", 0) == 0) return 0;
    std::fprintf(stderr, "whole_window: %s\n", closingBox.c_str());
    return 1;
}
