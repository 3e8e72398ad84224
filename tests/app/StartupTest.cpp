// Start-up through the program's own sequence, with whichever library the
// test executable finds beside itself (none, four of five entry points, or
// the recording test library whose init result FAKE_ACE_INIT_RESULT sets).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Example2.h"
#include "Gauge.h"
#include "MessageBoxes.h"
#include "Startup.h"
#include "folder.h"

namespace {

// A box as shown, with the state of the windows at that moment; afterwards it could no longer be
// told whether the box came before them.
struct Box {
    BoxKind kind;
    std::string text;
    bool anyWindowVisible;
    bool chooserExists;
};

std::vector<Box> boxes;
// Runs once the message loop has started, then the main window is closed.
std::function<void()> whenRunning;
bool loopRan = false;

void RecordBoxes() {
    // The list is global and outlives a test, so it is emptied before each run.
    boxes.clear();
    SetMessageBoxHook([](BoxKind kind, const std::string& text) {
        bool visible = false;
        // Looks at every top-level window, so one that is not Form1 or Form3 would be noticed too.
        for (QWidget* widget : QApplication::topLevelWidgets()) visible |= widget->isVisible();
        boxes.push_back({kind, text, visible, Form3 != nullptr});
        return false;
    });
}

void ScheduleInspection() {
    // A zero timer fires only once an event loop runs. If the program ends before its loop,
    // neither the inspection nor loopRan happens, which the load failure test relies on.
    QTimer::singleShot(0, [] {
        loopRan = true;
        if (whenRunning) whenRunning();
        // Closing the last window ends the message loop, so that RunProgram returns.
        if (Form1 != nullptr) Form1->close();
    });
}
// Qt calls the function whenever an application object is constructed, so each RunProgram gets its
// own inspection without any change to the program's start-up.
Q_COREAPP_STARTUP_FUNCTION(ScheduleInspection)

int RunProgram() {
    loopRan = false;
    // QApplication keeps referring to argc and argv for its whole life, so they must last at least
    // as long as the call.
    static char name[] = "torvexa";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    return TorvexaMain(argc, argv);
}

// Without a display the program's windows are drawn offscreen.
const bool kOffscreen = [] {
    // Runs while the globals are initialised, before any test creates an application, since Qt
    // reads the variable at that point.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

const char* const kLoadFailure =
    "Unable to load unace2.dll!\r\nTorvexa will not run without this file!";

#if defined(TORVEXA_STARTUP_WITHOUT_LIBRARY) || defined(TORVEXA_STARTUP_FOUR_ENTRY_POINTS)

TEST(StartupLoadFailure, ShowsOneErrorBoxAndEndsBeforeAnyWindow) {
    RecordBoxes();
    // The failure still ends with exit code 0; the box is the only sign of it.
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes[0].text, kLoadFailure);
    EXPECT_FALSE(boxes[0].anyWindowVisible);
    EXPECT_FALSE(boxes[0].chooserExists);
    EXPECT_FALSE(loopRan) << "the message loop must never run";
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form3, nullptr);
}

#else

struct InitCase {
    const char* result;  // nullptr: the library answers 0
    const char* box;     // nullptr: no box
};

class StartupInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(StartupInit, ShowsTheCodeThenRunsTheMainWindow) {
    if (GetParam().result != nullptr) {
        // Set before RunProgram, because the library is initialised during start-up.
        setenv("FAKE_ACE_INIT_RESULT", GetParam().result, 1);
    } else {
        unsetenv("FAKE_ACE_INIT_RESULT");
    }
    RecordBoxes();
    // Both start at the value that fails, so an inspection that never ran cannot pass.
    bool shown = false;
    bool extractEnabled = true;
    whenRunning = [&] {
        shown = Form1 != nullptr && Form1->isVisible();
        extractEnabled = Form1 != nullptr && Form1->btnExtract->isEnabled();
    };
    EXPECT_EQ(RunProgram(), 0);
    // The function holds references to this test's locals and must not outlive them; the variable
    // is cleared so that no later run inherits the code.
    whenRunning = nullptr;
    unsetenv("FAKE_ACE_INIT_RESULT");

    if (GetParam().box != nullptr) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(boxes[0].text, GetParam().box);
        EXPECT_FALSE(boxes[0].anyWindowVisible) << "the box comes before the window";
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    // A failed initialisation is reported but does not end the program: the window must appear in
    // all three cases.
    EXPECT_TRUE(loopRan);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(extractEnabled);
    EXPECT_EQ(Form1, nullptr) << "destroyed at the end";
    EXPECT_EQ(Form3, nullptr);
}

// Test names cannot hold a minus sign, so the absolute value is used: "-1" gives Code1 and "5"
// gives Code5. A further case must differ in more than its sign.
INSTANTIATE_TEST_SUITE_P(
    Results, StartupInit,
    ::testing::Values(InitCase{nullptr, nullptr},
                      InitCase{"5", "Unable to initialize unace2.dll. Error code: 5"},
                      InitCase{"-1", "Unable to initialize unace2.dll. Error code: -1"}),
    [](const ::testing::TestParamInfo<InitCase>& info) {
        return info.param.result == nullptr
                   ? std::string("Ready")
                   : "Code" + std::to_string(std::abs(std::atoi(info.param.result)));
    });

TEST(StartupWindow, ControlsStartWithTheirDesignedTexts) {
    unsetenv("FAKE_ACE_INIT_RESULT");
    RecordBoxes();
    std::vector<std::string> problems;
    whenRunning = [&] {
        // Collects the problems while the program runs and reports them after it has ended, so one
        // wrong control does not hide the others.
        auto expect = [&](bool ok, const char* what) {
            if (!ok) problems.push_back(what);
        };
        expect(Form1->windowTitle() == "Torvexa v1.0", "caption");
        expect(Form1->EditPath->text().isEmpty(), "EditPath empty");
        expect(Form1->lblArchive->text().isEmpty(), "lblArchive empty");
        expect(Form1->lblCurrentFile->text().isEmpty(), "lblCurrentFile empty");
        expect(Form1->lblElapTime->text() == "----------", "lblElapTime hyphens");
        expect(Form1->lblEstiTime->text() == "----------", "lblEstiTime hyphens");
        expect(Form1->lblBytes->text() == "total KB", "lblBytes");
        expect(Form1->lblTotalMB->text() == "total MB", "lblTotalMB");
        expect(Form1->Gauge2->PercentText() == "0%", "gauge at 0%");
        expect(!Form1->StartTimer->isActive(), "timer off");
        expect(Form1->StartTimer->interval() == 1000, "timer interval");
        expect(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint), "no maximise button");
        expect(Form1->windowFlags() & Qt::WindowMinimizeButtonHint, "minimise button");
        // The chooser exists from the start but stays hidden until it is asked for.
        expect(Form3 != nullptr && !Form3->isVisible(), "chooser created hidden");
    };
    EXPECT_EQ(RunProgram(), 0);
    whenRunning = nullptr;
    EXPECT_TRUE(boxes.empty());
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

#endif

}  // namespace
