// The three kinds of real message box: captions, icons, buttons, and which
// ways of closing a confirmation count as Yes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CaseName.h"
#include "MessageBoxes.h"

namespace {

// The box tests open a real modal box and answer it from inside the call that shows it.
// WhenBoxOpens has to run first: its zero timer fires in the event loop of the blocking Show call,
// copies the box's state into a Seen, then clicks, presses a key or closes. The hook test opens no
// box and needs no timer.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool yesIsDefault = false;
    bool centred = false;
};

// Waits for the box to open, notes what it shows, then acts on it.
void WhenBoxOpens(Seen* seen, std::function<void(QMessageBox*)> act) {
    // seen is a bare pointer, so the caller's Seen must outlive the timer; act is copied into each
    // new attempt.
    QTimer::singleShot(0, [seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // No modal widget and one of another type both end up here, so the wait goes on until
            // a message box is up.
            WhenBoxOpens(seen, act);
            return;
        }
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = static_cast<int>(box->buttons().size());
        // Without a Yes button, button(Yes) is null, so this flag means something only for the
        // confirmation.
        seen->yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer centres round, so a small offset passes: (1, 1) adds up to 2, (2, 1) is too far.
        seen->centred = (box->frameGeometry().center() - screen.center()).manhattanLength() <= 2;
        act(box);
    });
}

TEST(MessageBoxes, PlainBoxHasTheProgramTitleNoIconAndOneButton) {
    Seen seen;
    WhenBoxOpens(&seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    ShowPlainBox("Done extracting \r\n/data/x.ace");
    EXPECT_EQ(seen.title, "Torvexa");
    EXPECT_EQ(seen.text, "Done extracting \n/data/x.ace");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.centred);
}

TEST(MessageBoxes, ErrorBoxHasTheErrorIcon) {
    Seen seen;
    WhenBoxOpens(&seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    ShowErrorBox("Unknown request");
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
}

TEST(MessageBoxes, TextIsShownPlainNeverAsMarkup) {
    Seen seen;
    WhenBoxOpens(&seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    ShowPlainBox("<b>x</b>.ace");
    EXPECT_EQ(seen.text, "<b>x</b>.ace");
}

struct ConfirmCase {
    const char* how;
    std::function<void(QMessageBox*)> act;
    bool expectedYes;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.how; }

class ConfirmAnswers : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmAnswers, OnlyYesCountsAsYes) {
    Seen seen;
    WhenBoxOpens(&seen, GetParam().act);
    const bool yes = ShowConfirmBox("Ready to process next volume");
    EXPECT_EQ(yes, GetParam().expectedYes) << GetParam().how;
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, 2);
    EXPECT_TRUE(seen.yesIsDefault);
}

// Enter gives Yes through the default button; Escape and the close box count as No, which Qt takes
// as the escape button of a Yes/No box.
INSTANTIATE_TEST_SUITE_P(
    Ways, ConfirmAnswers,
    ::testing::Values(
        ConfirmCase{"Yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
        ConfirmCase{"No", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, false},
        ConfirmCase{"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        ConfirmCase{"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        ConfirmCase{"close box", [](QMessageBox* b) { b->close(); }, false}),
    test_names::Printed());

TEST(MessageBoxes, AHookReceivesEveryBoxInsteadOfTheScreen) {
    std::vector<std::pair<BoxKind, std::string>> seen;
    SetMessageBoxHook([&](BoxKind kind, const std::string& text) {
        seen.emplace_back(kind, text);
        // ShowConfirmBox returns this answer to its caller.
        return kind == BoxKind::Confirm;
    });
    ShowPlainBox("a");
    ShowErrorBox("b");
    EXPECT_TRUE(ShowConfirmBox("c"));
    // The hook holds a reference to the local seen, so it has to go before the test ends, and
    // before the ASSERT below, which returns early on failure.
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(BoxKind::Plain, std::string("a")));
    EXPECT_EQ(seen[1], std::make_pair(BoxKind::Error, std::string("b")));
    EXPECT_EQ(seen[2], std::make_pair(BoxKind::Confirm, std::string("c")));
}

}  // namespace
