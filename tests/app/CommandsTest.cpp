// The main window's commands through the real window and the real binding,
// with the stand-in library playing a script behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "BoxRecorder.h"
#include "CaseName.h"
#include "ChooseInDialog.h"
#include "Commands.h"
#include "Example2.h"
#include "ExtractionPassword.h"
#include "FakeAceLib.h"
#include "Gauge.h"
#include "PasswordPrompt.h"
#include "SharedState.h"
#include "UnAceV2.h"
#include "folder.h"

namespace {

constexpr int64_t kMB = 1024 * 1024;

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

class Commands : public ::testing::Test {
protected:
    // ClosingMessage and ArchiveChoice inherit this and the matching tear-down, so the library is
    // loaded, initialised and freed once for each of these suites, not once per test. An ASSERT
    // that fails here returns before lib is set.
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadAceLibrary("")) << "the stand-in library must sit beside the test";
        ASSERT_EQ(InitAceLibrary(), 0);
        auto stateProc =
            reinterpret_cast<FakeAceStateProc>(GetProcAddress(AceLibraryHandle, "FakeAceState"));
        ASSERT_NE(stateProc, nullptr) << "the library found is not the stand-in";
        lib = stateProc();
    }
    static void TearDownTestSuite() {
        FreeAceLibrary();
        lib = nullptr;
    }

    void SetUp() override {
        // lib is still null if the suite's set-up stopped early; failing here skips the test body,
        // which reads through lib without asking.
        ASSERT_NE(lib, nullptr);
        ASSERT_TRUE(folder.isValid());
        // The wipe drops the previous test's steps, answers and counts. The init record has to be
        // carried over it, because InitAceLibrary runs once per suite and nothing in SetUp would
        // fill the record again.
        const AceInitRecord init = lib->init;
        *lib = FakeAceLibState{};
        lib->init = init;
        // These belong to the program, not to the window, so a new TForm1 is no fresh start for
        // them. A password kept from an earlier test would likewise answer a request without the
        // prompt being asked.
        CancelRequested = 0;
        ElapsedTicks = 0;
        ForgetExtractionPassword();
        Form1 = new TForm1();
        Form1->show();
        boxes = std::make_unique<BoxRecorder>(Button::Yes);
    }
    void TearDown() override {
        boxes.reset();
        SetPasswordPromptHook(nullptr);
        delete Form1;
        // Form1 is a global read outside this fixture too, so it must not keep the address of the
        // deleted window.
        Form1 = nullptr;
        CancelRequested = 0;
    }

    // A real file (or, with a trailing '/', folder) in the test's folder.
    QString MakeFile(const QString& relative) {
        const QString path = folder.filePath(relative);
        if (relative.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            // Opening a file does not create its folders, so the parents come first:
            // "data.ace/backup" needs data.ace to exist.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            // Opening creates the file empty and the destructor closes it; the tests here choose
            // archives by name, so no contents are needed.
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    // The check on btnExtract guards the tests that go on to click it: click() does nothing on a
    // disabled button, so a refused archive would otherwise show up only as a library call that
    // never came.
    QString ChooseArchive() {
        const QString path = MakeFile(QStringLiteral("backup.ace"));
        ChooseInDialog(path);
        EXPECT_TRUE(Form1->btnExtract->isEnabled());
        return path;
    }

    // A short extraction of one file.
    static std::vector<ScriptStep> OneFile() {
        // Five notices, so a run that is not cancelled leaves five answers. The amounts stop at 3
        // of 4 MB, which is the state ProgressOfARunIsShown finds afterwards.
        return {OperationStep(ACE_OPERATION_EXTRACT, "docs/readme.txt"),
                ProgressStep(kMB, 4 * kMB, kMB, 4 * kMB),
                ProgressStep(2 * kMB, 4 * kMB, 2 * kMB, 4 * kMB),
                ProgressStep(3 * kMB, 4 * kMB, 3 * kMB, 4 * kMB), CrcStep(1)};
    }

    static FakeAceLibState* lib;
    QTemporaryDir folder;
    std::unique_ptr<BoxRecorder> boxes;
};

FakeAceLibState* Commands::lib = nullptr;

// The closing message for each result of the library.
class ClosingMessage : public Commands, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ClosingMessage, TellsHowTheExtractionEnded) {
    const std::string archive = Text(ChooseArchive());
    Form1->EditPath->setText(QStringLiteral(" /tmp/out dir "));
    lib->steps = OneFile();
    lib->extractResult = GetParam();

    Form1->btnExtract->click();

    EXPECT_EQ(lib->extractCalls, 1);
    EXPECT_EQ(lib->archiveName, archive);
    EXPECT_EQ(lib->destination, " /tmp/out dir ") << "passed on untrimmed";
    // Zero alone counts as success; every other result, positive or negative, must give the
    // aborting text.
    const std::string expected =
        GetParam() == 0 ? "Done extracting \r\n" + archive : "Aborting extracting of " + archive;
    EXPECT_EQ(boxes->boxes, (std::vector<ShownBox>{{BoxKind::Plain, expected}}));
    EXPECT_EQ(Text(Form1->lblArchive->text()), archive);
    EXPECT_TRUE(Form1->btnExtract->isEnabled());
}

// The last value is the smallest int32_t, written as a subtraction because 2147483648 does not fit
// an int before the minus is applied. Printed turns -1 into "minus1", which keeps it apart from 1
// in the test names.
INSTANTIATE_TEST_SUITE_P(Results, ClosingMessage, ::testing::Values(0, 1, -1, 255, -2147483647 - 1),
                         test_names::Printed());

// A destination longer than the library's record holds is refused whole,
// with an error, and the library is not called.
TEST_F(Commands, OverlongDestinationIsRefusedWithoutCallingTheLibrary) {
    const std::string archive = Text(ChooseArchive());
    lib->steps = OneFile();
    // One byte more than the record takes, since each 'd' is a single byte in UTF-8. The next test
    // covers the longest text that still fits.
    Form1->EditPath->setText(QString(256, QLatin1Char('d')));

    Form1->btnExtract->click();

    EXPECT_EQ(lib->extractCalls, 0);
    // The order matters: the error explains the refusal, then the run closes with the same message
    // as any other extraction that failed.
    EXPECT_EQ(
        boxes->boxes,
        (std::vector<ShownBox>{{BoxKind::Error,
                                "The destination folder is too long: at most 255 characters can be "
                                "used.\r\nNothing was extracted."},
                               {BoxKind::Plain, "Aborting extracting of " + archive}}));
}

TEST_F(Commands, DestinationOf255BytesReachesTheLibraryWhole) {
    ChooseArchive();
    lib->steps = OneFile();
    // 85 three-byte characters: 255 bytes of UTF-8, the most the record holds.
    const QString destination(85, QChar(0x20AC));
    Form1->EditPath->setText(destination);

    Form1->btnExtract->click();

    EXPECT_EQ(lib->extractCalls, 1);
    EXPECT_EQ(lib->destination, Text(destination));
}

TEST_F(Commands, EmptyDestinationReachesTheLibraryAsEmptyText) {
    ChooseArchive();
    // A marker the call has to overwrite; with the field already empty, the check below would pass
    // even if the library had never been called.
    lib->destination = "(not called)";
    Form1->btnExtract->click();
    EXPECT_EQ(lib->destination, "");
}

TEST_F(Commands, ExtractionStartsFromClearedStateAndFreshGauge) {
    ChooseArchive();
    CancelRequested = 1;
    ElapsedTicks = 99;
    Form1->Gauge2->SetProgress(40);
    // A failed CRC check shows a box from inside the library's call, the
    // moment to look at what the extraction prepared.
    lib->steps = {CrcStep(0)};
    struct {
        bool seen = false;
        int cancel = -1, ticks = -1;
        int64_t gaugeMax = -1, gaugeProgress = -1;
        bool timerOn = false;
    } atCall;
    boxes->onBox = [&] {
        if (atCall.seen) return;
        atCall = {true,
                  CancelRequested,
                  ElapsedTicks,
                  Form1->Gauge2->MaxValue(),
                  Form1->Gauge2->Progress(),
                  Form1->StartTimer->isActive()};
    };

    Form1->btnExtract->click();

    ASSERT_TRUE(atCall.seen) << "the cancel flag was not cleared before the call";
    EXPECT_EQ(atCall.cancel, 0);
    EXPECT_EQ(atCall.ticks, 0);
    EXPECT_EQ(atCall.gaugeMax, 0);
    EXPECT_EQ(atCall.gaugeProgress, 0);
    EXPECT_TRUE(atCall.timerOn);
    EXPECT_EQ(Form1->StartTimer->interval(), 1000);
}

TEST_F(Commands, TimerIsSwitchedOnOnceAndNotRestarted) {
    ChooseArchive();
    EXPECT_FALSE(Form1->StartTimer->isActive());
    Form1->btnExtract->click();
    ASSERT_TRUE(Form1->StartTimer->isActive());
    // The sleep handles no events, so it just uses up 300 ms of the running second. The limit of
    // 900 below lies between the 700 ms left to an untouched timer and the 1000 ms of a restarted
    // one, with room for imprecise timing on both sides.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Form1->btnExtract->click();
    EXPECT_TRUE(Form1->StartTimer->isActive());
    // Left running, the next tick is due no later than 700 ms from here;
    // restarted, it would be a whole second away again.
    EXPECT_LT(Form1->StartTimer->remainingTime(), 900) << "the ticks were realigned";
}

TEST_F(Commands, TickCountsOneSecond) {
    ElapsedTicks = 41;
    // Calls the handler directly, so the count is checked without waiting for a real second.
    Form1->StartTimerTimer(Form1->StartTimer);
    EXPECT_EQ(ElapsedTicks, 42);
}

TEST_F(Commands, CancelDuringExtractionStopsAtTheNextNotice) {
    const std::string archive = Text(ChooseArchive());
    lib->steps = OneFile();
    // Delivered when the first progress notice handles events.
    QTimer::singleShot(0, [] { Form1->BitBtn2->click(); });

    Form1->btnExtract->click();

    // One answer per notice: 0 to the operation, 0 to the first progress notice, during which the
    // click arrives, and 2 to the second, which ends the run. The third progress notice and the
    // CRC check are never sent.
    EXPECT_EQ(lib->answers, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(boxes->boxes,
              (std::vector<ShownBox>{{BoxKind::Plain, "Aborting extracting of " + archive}}));
}

TEST_F(Commands, CancelWhileIdleDoesNotStopTheNextExtraction) {
    const std::string archive = Text(ChooseArchive());
    Form1->BitBtn2->click();
    // Cancelling while idle does set the flag. The extraction below therefore has to clear it
    // before the first notice, or its answers would not all be 0.
    EXPECT_EQ(CancelRequested, 1);
    EXPECT_TRUE(boxes->boxes.empty());
    lib->steps = OneFile();

    Form1->btnExtract->click();

    EXPECT_EQ(lib->answers, std::vector<int32_t>(OneFile().size(), 0));
    EXPECT_EQ(boxes->boxes,
              (std::vector<ShownBox>{{BoxKind::Plain, "Done extracting \r\n" + archive}}));
}

TEST_F(Commands, SecondExtractDuringAnExtractionIsIgnored) {
    ChooseArchive();
    lib->steps = OneFile();
    // The click arrives while a notice of the first extraction is handling events, that is, with
    // the library's call still on the stack.
    QTimer::singleShot(0, [] { Form1->btnExtract->click(); });

    Form1->btnExtract->click();

    EXPECT_EQ(lib->extractCalls, 1);
    // extractCalls alone counts a second run, whether nested or started later; maxDepth shows that
    // the library was not entered again from inside its own call.
    EXPECT_EQ(lib->maxDepth, 1);
    EXPECT_EQ(lib->answers.size(), OneFile().size());
    EXPECT_EQ(boxes->boxes.size(), 1u);
}

TEST_F(Commands, ClosingDuringAnExtractionCancelsAndClosesAfterwards) {
    ChooseArchive();
    lib->steps = OneFile();
    // A QPointer becomes null when its object is destroyed, so it can tell a hidden window from a
    // deleted one without touching freed memory. TearDown still has to delete the window.
    QPointer<TForm1> window(Form1);
    bool openRightAfterClose = false;
    // Capturing by reference works because the lambda runs inside the click below, while these
    // locals are alive. The visibility is read straight after close(), since by the end of the run
    // the window is meant to be hidden.
    QTimer::singleShot(0, [&] {
        Form1->close();
        openRightAfterClose = Form1->isVisible();
    });

    Form1->btnExtract->click();

    EXPECT_TRUE(openRightAfterClose) << "the window must outlive the library's call";
    // The same answers as for a cancel by button: closing takes effect at the notice after the one
    // that handled it.
    EXPECT_EQ(lib->answers, (std::vector<int32_t>{0, 0, 2}));
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(boxes->boxes.empty()) << "the user asked to leave; no closing message";
}

TEST_F(Commands, ClosingWhileIdleClosesAtOnce) {
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(Commands, ArchiveChosenDuringAnExtractionIsNamedInTheClosingMessage) {
    const std::string first = Text(ChooseArchive());
    const QString second = MakeFile(QStringLiteral("other.ACE"));
    lib->steps = OneFile();
    // Here a whole file dialog is opened and answered inside a notice of the running extraction.
    QTimer::singleShot(0, [second] { ChooseInDialog(second); });

    Form1->btnExtract->click();

    // The library keeps working on the archive it was started with, but the closing message names
    // the one chosen when the run ends, so the two differ here.
    EXPECT_EQ(lib->archiveName, first);
    EXPECT_EQ(boxes->boxes,
              (std::vector<ShownBox>{{BoxKind::Plain, "Done extracting \r\n" + Text(second)}}));
}

TEST_F(Commands, EncryptedFilesUseThePasswordUntilItFailsACheck) {
    ChooseArchive();
    std::vector<std::string> typed{"wrong", "right"};
    int prompts = 0;
    // Each prompt takes the next entry of typed, and prompts counts how often the user was asked.
    SetPasswordPromptHook([&](const std::string&) -> std::optional<std::string> {
        return typed[static_cast<size_t>(prompts++)];
    });
    // Traced through: the request for a.txt prompts and gets "wrong"; the failed check drops that
    // password, so b.txt prompts again and gets "right"; the check that passes keeps it, and c.txt
    // is served without a prompt. That makes two prompts for three requests.
    lib->steps = {OperationStep(ACE_OPERATION_EXTRACT, "a.txt"),
                  RequestStep(ACE_REQUEST_FILE, ACE_REQUEST_PASSWORD, "a.txt"),
                  CrcStep(0),
                  OperationStep(ACE_OPERATION_EXTRACT, "b.txt"),
                  RequestStep(ACE_REQUEST_FILE, ACE_REQUEST_PASSWORD, "b.txt"),
                  CrcStep(1),
                  RequestStep(ACE_REQUEST_FILE, ACE_REQUEST_PASSWORD, "c.txt")};

    Form1->btnExtract->click();

    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(lib->answers, std::vector<int32_t>(lib->steps.size(), 0));
    ASSERT_NE(lib->global.DecryptPassword, nullptr);
    EXPECT_STREQ(lib->global.DecryptPassword, "right");
    ASSERT_EQ(boxes->boxes.size(), 5u);
    // Index 1, because the request for a.txt has already shown a box before the check fails.
    EXPECT_EQ(boxes->boxes[1], (ShownBox{BoxKind::Plain, "CRC-check error!"}));
}

TEST_F(Commands, ProgressOfARunIsShown) {
    ChooseArchive();
    lib->steps = OneFile();
    // Set to watch the window while a run plays, e.g. for a screenshot.
    if (const char* pause = std::getenv("FAKE_ACE_PAUSE_MS")) lib->pauseMs = std::atoi(pause);

    Form1->btnExtract->click();

    EXPECT_EQ(Text(Form1->lblCurrentFile->text()), "docs/readme.txt");
    EXPECT_EQ(Text(Form1->lblTotalMB->text()), "3 MB of 4 MB");
    // The point groups thousands and is not a decimal sign: 3 MB are 3 * 1024 = 3072 KB, shown as
    // "3.072".
    EXPECT_EQ(Text(Form1->lblBytes->text()), "3.072 KB of 4.096 KB");
    // The gauge counts in KB, so 4 MB give a maximum of 4096, and 3072 of 4096 make exactly 75%.
    EXPECT_EQ(Form1->Gauge2->MaxValue(), 4096);
    EXPECT_EQ(Form1->Gauge2->Progress(), 3072);
    EXPECT_EQ(Form1->Gauge2->PercentText(), QStringLiteral("75%"));
}

TEST_F(Commands, FolderChooserOpensWithoutBlockingTheMainWindow) {
    const FolderRoots roots{folder.path(), folder.path(), {}};
    // The fixture does not create the chooser, so this test has to set the global itself and clear
    // it again at the end.
    Form3 = new TForm3(roots);
    Form1->Button1->click();
    EXPECT_TRUE(Form3->isVisible());
    // No active modal widget means that the main window still takes input. The second click then
    // finds the chooser already open and must leave both windows visible.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Form1->Button1->click();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(Form1->isVisible());
    delete Form3;
    Form3 = nullptr;
}

// "Open" through the real dialog: which chosen names are taken.
struct ChoiceCase {
    const char* name;  // within the test's folder; a trailing '/' makes a folder
    const char* chosen;
    bool accepted;
};

// GoogleTest finds this by the argument's type; PrintedSpelled builds the test name from it.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.chosen; }

class ArchiveChoice : public Commands, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ArchiveChoice, TakesOnlyAceNames) {
    const ChoiceCase& c = GetParam();
    MakeFile(QString::fromUtf8(c.name));
    const QString chosen = folder.filePath(QString::fromUtf8(c.chosen));
    ChooseInDialog(chosen);
    // The label must hold the full path as chosen, or stay empty after a refusal, and the button
    // must agree with it.
    EXPECT_EQ(Form1->lblArchive->text(), c.accepted ? chosen : QString());
    EXPECT_EQ(Form1->btnExtract->isEnabled(), c.accepted);
}

// Spelling out the separators keeps the names distinct, which GoogleTest requires: "backup." gives
// "backup_dot", while plain sanitizing would reduce it to "backup", the name of the next case.
// "data.ace/backup" checks that a full stop in a folder's name does not count.
INSTANTIATE_TEST_SUITE_P(Names, ArchiveChoice,
                         ::testing::Values(ChoiceCase{"backup.ace", "backup.ace", true},
                                           ChoiceCase{"BACKUP.Ace", "BACKUP.Ace", true},
                                           ChoiceCase{"backup.aCe", "backup.aCe", true},
                                           ChoiceCase{"backup.tar.ace", "backup.tar.ace", true},
                                           ChoiceCase{".ace", ".ace", true},
                                           ChoiceCase{"backup.ace.bak", "backup.ace.bak", false},
                                           ChoiceCase{"backup.", "backup.", false},
                                           ChoiceCase{"backup", "backup", false},
                                           ChoiceCase{"backup.zip", "backup.zip", false},
                                           ChoiceCase{"data.ace/backup", "data.ace/backup", false}),
                         test_names::PrintedSpelled());

TEST_F(Commands, RefusedChoiceKeepsTheEarlierArchive) {
    const QString archive = ChooseArchive();
    // A refused file and a cancelled dialog must both leave the earlier choice standing, label and
    // button alike.
    ChooseInDialog(MakeFile(QStringLiteral("backup.zip")));
    EXPECT_EQ(Form1->lblArchive->text(), archive);
    EXPECT_TRUE(Form1->btnExtract->isEnabled());
    ChooseInDialog(QString());
    EXPECT_EQ(Form1->lblArchive->text(), archive);
}

TEST_F(Commands, CancelledDialogChangesNothing) {
    ChooseInDialog(QString());
    EXPECT_EQ(Form1->lblArchive->text(), QString());
    EXPECT_FALSE(Form1->btnExtract->isEnabled());
}

struct ExtensionCase {
    const char* name;
    const char* extension;
    bool accepted;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

// Tests the two text functions alone, without a window or the library, so it can use Windows paths
// that the dialog could not open here.
class Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, IsTheTextFromTheLastFullStop) {
    EXPECT_EQ(FileExtension(GetParam().name), GetParam().extension);
    EXPECT_EQ(HasAceExtension(GetParam().name), GetParam().accepted);
}

// A backslash, slash or colon after the full stop rules it out, so "C:\data.ace\backup" and
// "C:.ace:stream" have no extension. Case is kept in the returned text but ignored when accepting.
// The literal with the accented letter is split because a hex escape would otherwise take the
// following "ce" as further digits.
INSTANTIATE_TEST_SUITE_P(Names, Extension,
                         ::testing::Values(ExtensionCase{"C:\\data\\backup.ace", ".ace", true},
                                           ExtensionCase{"C:\\data\\BACKUP.Ace", ".Ace", true},
                                           ExtensionCase{"C:\\data\\backup.tar.ace", ".ace", true},
                                           ExtensionCase{"C:\\data\\.ace", ".ace", true},
                                           ExtensionCase{"C:\\data\\backup.ace.bak", ".bak", false},
                                           ExtensionCase{"C:\\data\\backup.", ".", false},
                                           ExtensionCase{"C:\\data\\backup", "", false},
                                           ExtensionCase{"C:\\data.ace\\backup", "", false},
                                           ExtensionCase{"C:backup.ACE", ".ACE", true},
                                           ExtensionCase{"C:.ace:stream", "", false},
                                           ExtensionCase{"/data/backup.ace", ".ace", true},
                                           ExtensionCase{"/data.ace/backup", "", false},
                                           ExtensionCase{"/data/archiv\xC3\xA9.ace", ".ace", true},
                                           ExtensionCase{"/data/backup.\xC3\xA1"
                                                         "ce",
                                                         ".\xC3\xA1"
                                                         "ce",
                                                         false},
                                           ExtensionCase{"/data/backup.acee", ".acee", false},
                                           ExtensionCase{"backup.ace ", ".ace ", false},
                                           ExtensionCase{"", "", false}),
                         test_names::PrintedSpelled());

}  // namespace
