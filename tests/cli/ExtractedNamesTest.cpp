// Each "extracted:" line names the file that member went to: every member
// once, in archive order, whatever the library does beside the caller.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Samples.h"

namespace cli_test {
namespace {

struct NamesCase {
    const char* name;
    bool folderMember;  // the archive holds a member for folder d
    int files;
};

class ExtractedNames : public ::testing::TestWithParam<NamesCase> {
protected:
    TempDir dir_;
};

TEST_P(ExtractedNames, EveryFileOnceInArchiveOrder) {
    const NamesCase& c = GetParam();
    std::vector<acewriter::Member> members;
    std::vector<std::string> expected;
    const std::string out = dir_ / "out";
    if (c.folderMember) {
        members.push_back(acesamples::Directory("d"));
        expected.push_back("extracted: " + out + "/d/");
    }
    for (int i = 1; i <= c.files; ++i) {
        // Sizes from nothing to a few pieces of the writer's, some stored.
        const std::string name = "f" + std::to_string(i);
        members.push_back(
            acesamples::File("d\\" + name, acesamples::Text(size_t(i * 997 % 70000), i),
                             i % 3 ? acewriter::Method::Lz77 : acewriter::Method::Stored));
        expected.push_back("extracted: " + out + "/d/" + name);
    }
    acewriter::WriteArchive(dir_ / "a.ace", members, {});
    const CliResult result = RunCli({"x", "-d", out, dir_ / "a.ace"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> printed;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("extracted:", 0) == 0) printed.push_back(line);
    }
    EXPECT_EQ(printed, expected) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Archives, ExtractedNames,
                         ::testing::Values(NamesCase{"FourFiles", false, 4},
                                           NamesCase{"FourFilesAfterTheirFolder", true, 4},
                                           NamesCase{"ThreeHundredThreeFiles", false, 303}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli_test
