// extract -O: the chosen members' bytes on standard output, in archive
// order, and nothing else there; refused on a terminal unless forced.
#include <gtest/gtest.h>

#include <filesystem>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Encrypt.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;

class ToStdout : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "tmp");
        run_.environment["TMPDIR"] = dir_ / "tmp";
    }

    // Runs extract -O; the private folder is gone afterwards.
    CliResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"x", "-O"};
        all.insert(all.end(), args.begin(), args.end());
        const CliResult result = RunCli(all, run_);
        EXPECT_TRUE(TreeOf(dir_ / "tmp").empty()) << "left in the temporary folder";
        return result;
    }

    TempDir dir_;
    RunOptions run_;
};

TEST_F(ToStdout, ChosenMembersInArchiveOrder) {
    const std::vector<uint8_t> a = acesamples::Text(5000, 1), b = acesamples::Binary(70000, 2),
                               c = acesamples::Noise(300, 3);
    acewriter::WriteArchive(dir_ / "tree.ace",
                            {File("a.txt", a), acesamples::Directory("docs"),
                             File("docs\\b.bin", b), File("c.bin", c), File("empty", {})},
                            {});
    const struct {
        const char* name;
        std::vector<std::string> names;
        std::string bytes;
    } cases[] = {
        {"All", {}, Text(a) + Text(b) + Text(c)},
        {"Folder", {"docs"}, Text(b)},
        // The archive's order, not the order of the names.
        {"TwoNamesReversed", {"c.bin", "a.txt"}, Text(a) + Text(c)},
        {"Wildcard", {"*.bin"}, Text(b) + Text(c)},
        {"Empty", {"empty"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {dir_ / "tree.ace"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.bytes);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(TreeOf(dir_.Path()), (std::vector<std::string>{"tmp", "tree.ace"}))
        << "nothing is written beside";
}

// Members of one name each come out, in turn.
TEST_F(ToStdout, MembersOfOneNameComeOutEach) {
    acewriter::WriteArchive(dir_ / "twice.ace",
                            {File("same.txt", {'1', '1'}), File("other", {'o'}),
                             File("SAME.txt", {'2'}), File("same.txt", {'3', '3', '3'})},
                            {});
    const CliResult result = Run({dir_ / "twice.ace", "same.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "112333");
}

// Only members that passed their check come out; the failure is named on
// standard error and in the status.
TEST_F(ToStdout, DamagedMemberIsLeftOut) {
    std::vector<acewriter::Member> members = {File("a.txt", {'a'}), File("b.txt", {'b'}),
                                              File("c.txt", {'c'})};
    members[1].declaredCrc = 0x12345678;
    acewriter::WriteArchive(dir_ / "bad.ace", members, {});
    const CliResult result = Run({dir_ / "bad.ace"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, "ac");
    EXPECT_NE(result.err.find("b.txt: CRC check failed"), std::string::npos) << result.err;
}

TEST_F(ToStdout, EncryptedMembersWithThePassword) {
    std::vector<acewriter::Member> members = {File("secret.txt", acesamples::Text(3000, 5))};
    acewriter::EncryptMember(members[0], "pw-for-tests");
    acewriter::WriteArchive(dir_ / "secret.ace", members, {});
    run_.environment["TORVEXA_PASSWORD"] = "pw-for-tests";
    const CliResult result = Run({dir_ / "secret.ace"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, Text(acesamples::Text(3000, 5)));
}

TEST_F(ToStdout, ClosedOutputStopsTheRun) {
    acewriter::WriteArchive(dir_ / "one.ace", {File("a.bin", acesamples::Noise(200000, 6))}, {});
    run_.outputClosed = true;
    const CliResult result = Run({dir_ / "one.ace"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("stopped: cannot write standard output: Broken pipe"),
              std::string::npos)
        << result.err;
}

TEST(ToStdoutOnATerminal, IsRefusedUnlessForced) {
    TempDir dir;
    acewriter::WriteArchive(dir / "hi.ace", {File("hi.txt", {'h', 'i', '!'})}, {});
    TerminalRun refused({"x", "-O", dir / "hi.ace"});
    EXPECT_EQ(refused.Wait(), 64) << refused.Screen();
    EXPECT_NE(refused.Screen().find("standard output is a terminal"), std::string::npos)
        << refused.Screen();
    EXPECT_EQ(refused.Screen().find("hi!"), std::string::npos) << refused.Screen();

    TerminalRun forced({"x", "-O", "--force", dir / "hi.ace"});
    EXPECT_EQ(forced.Wait(), 0) << forced.Screen();
    EXPECT_NE(forced.Screen().find("hi!"), std::string::npos) << forced.Screen();
    EXPECT_EQ(forced.Screen().find("extracted:"), std::string::npos) << forced.Screen();
}

}  // namespace
}  // namespace cli_test
