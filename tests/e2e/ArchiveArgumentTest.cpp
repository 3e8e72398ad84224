// The program started as a file manager starts it, "torvexa ARCHIVE.ace":
// its own start-up in this process with the real library, the archive
// chosen as the open dialog chooses one and extracted; and --help and
// --version, which end without a window or a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "BoxRecorder.h"
#include "Example2.h"
#include "Startup.h"
#include "TestFiles.h"
#include "TestMembers.h"

namespace {

namespace fs = std::filesystem;

// Runs once the message loop has started; then the main window is closed.
std::function<void()> whenRunning;

void ScheduleInspection() {
    QTimer::singleShot(0, [] {
        if (whenRunning) whenRunning();
        if (Form1 != nullptr) Form1->close();
    });
}
Q_COREAPP_STARTUP_FUNCTION(ScheduleInspection)

// Without a display the program's windows are drawn offscreen.
const bool kOffscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

struct StartCase {
    const char* label;
    std::vector<std::string> arguments;  // "@" stands for the test's folder
    bool taken;                          // the archive is chosen and extracted
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class StartedWith : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directories(dir_ / "sub"));
        acewriter::WriteArchive(dir_ / "backup.ace",
                                {test_support::FileMember("notes.txt", {'h', 'i'})}, {});
        fs::copy_file(dir_ / "backup.ace", dir_ / "-odd.ace");
        fs::copy_file(dir_ / "backup.ace", dir_ / "BACKUP.AcE");
        fs::copy_file(dir_ / "backup.ace", dir_ / "backup.zip");
        // Relative names are taken from the folder the program starts in.
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    }
    void TearDown() override { chdir("/"); }

    test_support::TempDir dir_;
};

TEST_P(StartedWith, ChoosesTheArchiveAsTheOpenDialogDoes) {
    std::vector<std::string> arguments = {"torvexa"};
    for (std::string argument : GetParam().arguments) {
        if (argument[0] == '@') argument = dir_.Path() + argument.substr(1);
        arguments.push_back(argument);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = int(arguments.size());

    BoxRecorder boxes;
    std::string chosen;
    bool extractEnabled = false;
    whenRunning = [&] {
        chosen = Form1->lblArchive->text().toStdString();
        extractEnabled = Form1->btnExtract->isEnabled();
        if (!extractEnabled) return;
        Form1->EditPath->setText(QString::fromStdString(dir_ / "out"));
        Form1->btnExtract->click();
    };
    EXPECT_EQ(TorvexaMain(argc, argv.data()), 0);
    whenRunning = nullptr;

    if (GetParam().taken) {
        const std::string named =
            arguments.back()[0] == '/' ? arguments.back() : dir_.Path() + "/" + arguments.back();
        const std::string expected = fs::path(named).lexically_normal().string();
        EXPECT_EQ(chosen, expected);
        EXPECT_TRUE(extractEnabled);
        EXPECT_EQ(boxes.boxes,
                  (std::vector<ShownBox>{{BoxKind::Plain, "Done extracting \r\n" + expected}}));
        EXPECT_EQ(test_support::ReadFile(dir_ / "out/notes.txt"), "hi");
    } else {
        EXPECT_EQ(chosen, "");
        EXPECT_FALSE(extractEnabled);
        EXPECT_TRUE(boxes.boxes.empty()) << "ignored with no box, as the open dialog ignores it";
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartedWith,
                         ::testing::Values(StartCase{"NoArgument", {}, false},
                                           StartCase{"FullPath", {"@/backup.ace"}, true},
                                           StartCase{"RelativeName", {"sub/../backup.ace"}, true},
                                           StartCase{"ExtensionInAnyCase", {"BACKUP.AcE"}, true},
                                           StartCase{"NotAnArchive", {"@/backup.zip"}, false},
                                           StartCase{"Folder", {"@/sub"}, false},
                                           StartCase{
                                               "DashedNameAfterDashes", {"--", "-odd.ace"}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The program's own executable run with the environment changes given, its
// standard output and error together.
struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun RunProgram(const std::string& environment, const std::string& arguments) {
    const std::string command =
        "env " + environment + " '" + TORVEXA_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// No display of any kind in reach.
const char* const kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(InformationOptions, PrintAndEndWithoutAWindow) {
    struct Case {
        const char* arguments;
        const char* begins;
    };
    for (const Case c :
         {Case{"--help", "usage: torvexa [ARCHIVE.ace]\n"},
          Case{"-h", "usage: torvexa [ARCHIVE.ace]\n"}, Case{"--version", "torvexa 1.0.0.0\n"},
          Case{"backup.ace --version", "torvexa 1.0.0.0\n"}}) {
        const ProgramRun run = RunProgram(kNoDisplay, c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.output;
        EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << c.arguments << ": " << run.output;
    }
    EXPECT_EQ(RunProgram(kNoDisplay, "--version").output, "torvexa 1.0.0.0\n");
}

// These are read once Qt has taken its own options out, so with a display.
TEST(InformationOptions, MistakesAreNamedOnTheTerminal) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    for (const Case c :
         {Case{"--bogus", "torvexa: unknown option '--bogus'\nTry 'torvexa --help'.\n"},
          Case{"a.ace b.ace", "torvexa: one archive at a time\nTry 'torvexa --help'.\n"}}) {
        const ProgramRun run = RunProgram("QT_QPA_PLATFORM=offscreen", c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos)
            << c.arguments << ": " << run.output;
    }
}

}  // namespace
