// torvexa-cli on the real archives made by another archiver.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "CliRunner.h"
#include "SampleArchives.h"

namespace cli_test {
namespace {

using samples::Sample;

// A sample's one file member, as listed, and its contents.
std::pair<std::string, std::string> FileOf(const Sample& sample) {
    // Folders are the entries ending in '/', so the first path without it is the file. A sample of
    // folders only gives an empty pair, which SetUp reports as a failure.
    for (const auto& [path, contents] : sample.tree) {
        if (path.back() != '/') return {path, contents};
    }
    return {};
}

class RealArchives : public ::testing::TestWithParam<Sample> {
protected:
    // Skipping or failing here keeps the test body from running, so the tests can rely on path_,
    // member_ and contents_ being filled.
    void SetUp() override {
        if (TestdataDir().empty()) GTEST_SKIP() << "../shared/testdata is missing: not run";
        path_ = TestdataDir() + "/" + GetParam().file;
        std::tie(member_, contents_) = FileOf(GetParam());
        ASSERT_FALSE(member_.empty()) << "a sample without a file member";
    }
    std::string path_, member_, contents_;
};

TEST_P(RealArchives, ListNamesEveryMemberWithItsSize) {
    // Serves as both size and packed size below, because the samples' members are stored without
    // compression.
    const std::string size = std::to_string(contents_.size());
    const CliResult table = RunCli({"list", path_});
    ASSERT_EQ(table.status, 0) << table.err;
    // Size, packed size (stored: the same), 100 %, ... name.
    const std::string row = size + "  100%";
    EXPECT_NE(table.out.find(row), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("stored    + " + member_ + "\n"), std::string::npos) << table.out;
    for (const auto& [path, contents] : GetParam().tree) {
        if (path.back() != '/') continue;
        // The tree writes a folder as "docs/" but the table shows "docs", so the slash is cut off.
        // The space before and the newline after keep a longer name from matching.
        const std::string folder = path.substr(0, path.size() - 1);
        EXPECT_NE(table.out.find(" " + folder + "\n"), std::string::npos) << table.out;
    }

    const CliResult json = RunCli({"l", "--json", path_});
    ASSERT_EQ(json.status, 0) << json.err;
    // A member hello.txt of 5 bytes gives {"name": "hello.txt", "size": 5, "packed": 5, at this
    // point. The name is put in as it is, so a sample whose name needs JSON escaping would not
    // match.
    const std::string entry =
        "{\"name\": \"" + member_ + "\", \"size\": " + size + ", \"packed\": " + size + ",";
    EXPECT_NE(json.out.find(entry), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"method\": \"stored\", \"encrypted\": false, \"solid\": true"),
              std::string::npos)
        << json.out;
}

TEST_P(RealArchives, TestPassesAndNamesTheFile) {
    const CliResult result = RunCli({"t", path_});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("tested: " + member_ + "\n"), std::string::npos) << result.out;
    // Standard error must stay empty: success gives no message, and without a terminal there is no
    // progress bar.
    EXPECT_EQ(result.err, "");
}

TEST_P(RealArchives, ExtractGivesTheExpectedBytes) {
    TempDir dir;
    const CliResult result = RunCli({"x", "-d", dir / "out", path_});
    ASSERT_EQ(result.status, 0) << result.err;
    // The slash operator binds before the plus, so the member's own path, folders included, is
    // added to "out/".
    EXPECT_EQ(ReadFile(dir / "out/" + member_), contents_);
    EXPECT_NE(result.out.find("extracted: " + (dir / "out/") + member_ + "\n"), std::string::npos)
        << result.out;
}

// The samples are listed when the tests are registered, before any SetUp; a missing testdata
// folder therefore shows as skipped tests, not as absent ones.
INSTANTIATE_TEST_SUITE_P(Testdata, RealArchives, ::testing::ValuesIn(samples::Samples()),
                         samples::SampleName());

TEST(RealArchiveInfo, ShowsTheArchiveFacts) {
    // This test does not use the fixture, so it needs its own check for the folder.
    if (TestdataDir().empty()) GTEST_SKIP() << "../shared/testdata is missing: not run";
    const CliResult result = RunCli({"info", TestdataDir() + "/winace-stored-hello.ace"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The spaces after each label are part of what is compared, so a change to the column width
    // fails here too.
    for (const char* line :
         {"Version:       2.0 to extract", "Host:          Win32", "Solid:         yes",
          "Multi-volume:  no", "Locked:        no", "Volume number: 0"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
}

}  // namespace
}  // namespace cli_test
