// torvexa-cli on the real archives made by another archiver.
#include <gtest/gtest.h>

#include <ostream>

#include "CliRunner.h"

namespace cli_test {
namespace {

struct RealArchive {
    const char* file;
    const char* member;  // the one file member, as listed
    int size;
    const char* contents;
    const char* folder;  // a folder member, or null
};

const RealArchive kRealArchives[] = {
    {"winace-stored-dir.ace", "t/t.txt", 2, "42", "t"},
    {"winace-stored-plain.ace", "ace.txt", 8, "wow .ace", nullptr},
    {"winace-stored-nested.ace", "b00/ace.txt", 8, "wow .ace", "b00"},
    {"winace-stored-nested2.ace", "derp/b00/ace.txt", 8, "wow .ace", "derp/b00"},
    {"winace-stored-hello.ace", "HELLO", 14, "Hello, world!\n", nullptr},
};

void PrintTo(const RealArchive& item, std::ostream* out) { *out << item.file; }

class RealArchives : public ::testing::TestWithParam<RealArchive> {
protected:
    void SetUp() override {
        if (TestdataDir().empty()) GTEST_SKIP() << "../shared/testdata is missing: not run";
        path_ = TestdataDir() + "/" + GetParam().file;
    }
    std::string path_;
};

TEST_P(RealArchives, ListNamesEveryMemberWithItsSize) {
    const RealArchive& archive = GetParam();
    const CliResult table = RunCli({"list", path_});
    ASSERT_EQ(table.status, 0) << table.err;
    // Size, packed size (stored: the same), 100 %, ... name.
    const std::string row = std::to_string(archive.size) + "  100%";
    EXPECT_NE(table.out.find(row), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(std::string("stored    + ") + archive.member + "\n"),
              std::string::npos)
        << table.out;
    if (archive.folder) {
        EXPECT_NE(table.out.find(std::string(" ") + archive.folder + "\n"), std::string::npos)
            << table.out;
    }

    const CliResult json = RunCli({"l", "--json", path_});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string entry = std::string("{\"name\": \"") + archive.member +
                              "\", \"size\": " + std::to_string(archive.size) +
                              ", \"packed\": " + std::to_string(archive.size) + ",";
    EXPECT_NE(json.out.find(entry), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"method\": \"stored\", \"encrypted\": false, \"solid\": true"),
              std::string::npos)
        << json.out;
}

TEST_P(RealArchives, TestPassesAndNamesTheFile) {
    const CliResult result = RunCli({"t", path_});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("tested: ") + GetParam().member + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_P(RealArchives, ExtractGivesTheExpectedBytes) {
    TempDir dir;
    const CliResult result = RunCli({"x", "-d", dir / "out", path_});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "out/" + GetParam().member), GetParam().contents);
    EXPECT_NE(result.out.find("extracted: " + (dir / "out/") + GetParam().member + "\n"),
              std::string::npos)
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(Testdata, RealArchives, ::testing::ValuesIn(kRealArchives),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(RealArchiveInfo, ShowsTheArchiveFacts) {
    if (TestdataDir().empty()) GTEST_SKIP() << "../shared/testdata is missing: not run";
    const CliResult result = RunCli({"info", TestdataDir() + "/winace-stored-hello.ace"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* line :
         {"Version:       2.0 to extract", "Host:          Win32", "Solid:         yes",
          "Multi-volume:  no", "Locked:        no", "Volume number: 0"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
}

}  // namespace
}  // namespace cli_test
