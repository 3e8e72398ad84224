// The window program's command line: one archive, --help, --version, and
// what is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Arguments.h"

namespace {

struct ArgumentsCase {
    const char* label;
    std::vector<const char*> arguments;  // after the program's name
    ArgumentsOutcome outcome;
    std::optional<std::string> archive;
    const char* error;
    bool information;  // answered before Qt starts
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.label; }

class WindowCommandLine : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowCommandLine, IsReadAsAUserMeansIt) {
    const ArgumentsCase& c = GetParam();
    std::vector<const char*> argv = {"torvexa"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const int argc = int(argv.size());
    const WindowArguments read = ReadArguments(argc, argv.data());
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.archive, c.archive);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(AsksForInformation(argc, argv.data()), c.information);
}

using O = ArgumentsOutcome;

INSTANTIATE_TEST_SUITE_P(
    Lines, WindowCommandLine,
    ::testing::Values(
        ArgumentsCase{"Nothing", {}, O::Run, std::nullopt, "", false},
        ArgumentsCase{"Archive", {"/data/backup.ace"}, O::Run, "/data/backup.ace", "", false},
        // The extension is looked at where the archive is taken, as for the dialog.
        ArgumentsCase{"AnyFile", {"notes.txt"}, O::Run, "notes.txt", "", false},
        ArgumentsCase{"Help", {"--help"}, O::Help, std::nullopt, "", true},
        ArgumentsCase{"ShortHelp", {"-h"}, O::Help, std::nullopt, "", true},
        ArgumentsCase{"HelpAfterAnArchive", {"a.ace", "--help"}, O::Help, std::nullopt, "", true},
        ArgumentsCase{"Version", {"--version"}, O::Version, std::nullopt, "", true},
        ArgumentsCase{"UnknownOption",
                      {"--bogus"},
                      O::Error,
                      std::nullopt,
                      "unknown option '--bogus'",
                      false},
        ArgumentsCase{"TwoArchives",
                      {"a.ace", "b.ace"},
                      O::Error,
                      std::nullopt,
                      "one archive at a time",
                      false},
        ArgumentsCase{"DashedNameAfterDashes", {"--", "-odd.ace"}, O::Run, "-odd.ace", "", false},
        ArgumentsCase{"HelpAfterDashesIsAName", {"--", "--help"}, O::Run, "--help", "", false},
        ArgumentsCase{"LoneDashIsAName", {"-"}, O::Run, "-", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
