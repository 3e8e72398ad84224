// torvexa-cli on every archive of the writer's catalogue: every method and
// mode, solid archives, volumes, encrypted members and comments. One test
// per archive does all four commands, since making the catalogue's data
// costs more than the runs.
#include <gtest/gtest.h>

#include <ostream>

#include "CliRunner.h"
#include "Samples.h"

namespace acesamples {
// Stands in the namespace of Sample because GoogleTest looks it up through the type of its
// argument. It would not be found from cli_test.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }
}  // namespace acesamples

namespace cli_test {
namespace {

// The comment buffer the binding hands to the library holds this much.
constexpr size_t kCommentCapacity = 8191;

// Member names are stored with backslashes, while the program lists and extracts them with
// slashes: docs\a.txt becomes docs/a.txt. The parameter is a copy, so the sample itself stays as
// it is.
std::string OnDisk(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

class Catalogue : public ::testing::TestWithParam<acesamples::Sample> {
protected:
    void SetUp() override {
        archive_ = dir_ / (GetParam().name + ".ace");
        acewriter::WriteArchive(archive_, GetParam().members, GetParam().options);
        // Set for every sample, encrypted or not. RunCli removes an inherited password, so
        // encrypted members can only be read with the one given here.
        run_.environment["TORVEXA_PASSWORD"] = acesamples::kSamplePassword;
    }

    void ListsEveryMember() {
        const CliResult result = RunCli({"list", "--json", archive_}, run_);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const acewriter::Member& member : GetParam().members) {
            // The fragment ends with the comma after the size, so a size of 12 cannot match an
            // entry that says 123. Searching for fragments leaves the order and the remaining
            // fields open.
            const std::string entry = "{\"name\": \"" + OnDisk(member.name) +
                                      "\", \"size\": " + std::to_string(member.data.size()) + ",";
            EXPECT_NE(result.out.find(entry), std::string::npos) << entry << "\n" << result.out;
        }
    }

    void TestsAndExtractsEveryMemberWhole() {
        const CliResult test = RunCli({"test", archive_}, run_);
        EXPECT_EQ(test.status, 0) << test.err;
        // A status of 0 is not enough: a warning on the error stream also fails the test.
        EXPECT_EQ(test.err, "");

        const CliResult extract = RunCli({"extract", "-d", dir_ / "out", archive_}, run_);
        ASSERT_EQ(extract.status, 0) << extract.err;
        for (const acewriter::Member& member : GetParam().members) {
            // The slash operator binds before the plus, so the member's path is appended to the
            // finished "out/" folder path.
            const std::string path = dir_ / "out/" + OnDisk(member.name);
            if (member.directory) {
                EXPECT_TRUE(Exists(path)) << path;
            } else {
                EXPECT_EQ(ReadFile(path), std::string(member.data.begin(), member.data.end()))
                    << member.name;
            }
        }
    }

    void InfoShowsTheFacts() {
        const CliResult result = RunCli({"info", archive_}, run_);
        ASSERT_EQ(result.status, 0) << result.err;
        const acewriter::ArchiveOptions& options = GetParam().options;
        if (options.comment) {
            // A comment longer than the buffer is expected cut: of 9000 characters the first 8191
            // are compared. The newline searched for after it proves that the output stops at that
            // point.
            const std::string shown = options.comment->substr(0, kCommentCapacity);
            EXPECT_NE(result.out.find("Comment:\n" + shown + "\n"), std::string::npos)
                << result.out;
        } else {
            EXPECT_NE(result.out.find("Comment:       none"), std::string::npos) << result.out;
        }
        EXPECT_NE(result.out.find(options.solid ? "Solid:         yes" : "Solid:         no"),
                  std::string::npos);
        EXPECT_NE(
            result.out.find(options.volumeSize > 0 ? "Multi-volume:  yes" : "Multi-volume:  no"),
            std::string::npos);
        EXPECT_NE(result.out.find(options.version == 10 ? "1.0 to extract" : "2.0 to extract"),
                  std::string::npos);
    }

    TempDir dir_;
    std::string archive_;
    RunOptions run_;
};

// The listing runs first and needs only the archive, while extraction writes into a separate "out"
// folder, so the steps do not disturb each other.
TEST_P(Catalogue, ListTestExtractAndInfo) {
    ListsEveryMember();
    TestsAndExtractsEveryMemberWhole();
    InfoShowsTheFacts();
}

// Test names may not contain hyphens, so they become underscores. Two samples whose names differ
// only in that would clash.
INSTANTIATE_TEST_SUITE_P(Writer, Catalogue, ::testing::ValuesIn(acesamples::Catalogue()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace cli_test
