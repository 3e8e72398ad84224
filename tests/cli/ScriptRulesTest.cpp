// torvexa-cli without a terminal, as in a script: nothing is asked, nothing
// existing is replaced unless told, the password comes from a file or the
// environment and never from the command line; and the options that select
// members and place them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Encrypt.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An unusual string, so that finding it in the output can only mean that the password leaked.
constexpr char kPassword[] = "s3cret-for-tests";

// Gives each test its own folder with a plain and an encrypted archive of the same two files, so
// results from either can be compared with members_.
class Scripted : public ::testing::Test {
protected:
    // a.txt and b.txt, made into dir/plain.ace; encrypted.ace holds the
    // same, encrypted with kPassword.
    void SetUp() override {
        members_ = {File("a.txt", acesamples::Text(5000, 1)),
                    File("b.txt", acesamples::Text(7000, 2))};
        acewriter::WriteArchive(dir_ / "plain.ace", members_, {});
        // Encrypts a copy, since EncryptMember changes the member in place and members_ must keep
        // the plain bytes that the tests compare with.
        std::vector<acewriter::Member> secret = members_;
        for (acewriter::Member& member : secret) acewriter::EncryptMember(member, kPassword);
        acewriter::WriteArchive(dir_ / "encrypted.ace", secret, {});
        // Made beforehand so that a test can put a file in it, or find it empty after a run that
        // wrote nothing.
        std::filesystem::create_directory(dir_ / "out");
    }

    // Called after runs that were given the password, by file, environment or command line; it may
    // appear in neither stream, error messages included.
    void ExpectPasswordNowhere(const CliResult& result) {
        EXPECT_EQ(result.out.find(kPassword), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(kPassword), std::string::npos) << result.err;
    }

    TempDir dir_;
    std::vector<acewriter::Member> members_;
};

TEST_F(Scripted, ExistingFilesAreKeptByDefault) {
    WriteFile(dir_ / "out/a.txt", "mine");
    const CliResult result = RunCli({"x", "-d", dir_ / "out", dir_ / "plain.ace"});
    // Skipping an existing file is not a failure: the status stays 0 and the next member is still
    // extracted.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir_ / "out/a.txt"), "mine");
    EXPECT_EQ(ReadFile(dir_ / "out/b.txt"), Text(members_[1].data));
    EXPECT_NE(result.out.find("skipped: a.txt\n"), std::string::npos) << result.out;
    // No terminal: no question and no progress bar.
    EXPECT_EQ(result.err, "");
}

// As with tar and unzip, a destination is taken from the folder the command
// runs in, never from the archive's.
TEST_F(Scripted, DestinationIsTakenFromTheWorkingFolder) {
    const struct {
        std::vector<std::string> destination;
        std::string landsIn;  // beneath the working folder
    } cases[] = {{{}, ""}, {{"-d", "restored"}, "restored/"}, {{"-d", "./a/b"}, "a/b/"}};
    // Each round has a new working folder, so files from an earlier case cannot make a later one
    // pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.landsIn.empty() ? "no -d" : c.landsIn);
        TempDir here;
        std::vector<std::string> args = {"x"};
        args.insert(args.end(), c.destination.begin(), c.destination.end());
        args.push_back(dir_ / "plain.ace");
        // The options are filled by position, working folder first and environment second, so the
        // order of the fields in RunOptions matters here.
        const CliResult result = RunCli(args, {here.Path(), {}});
        EXPECT_EQ(result.status, 0) << result.err;
        // With "-d restored" this reads restored/a.txt beneath the working folder; without -d,
        // a.txt directly in it.
        EXPECT_EQ(ReadFile(here / (c.landsIn + "a.txt")), Text(members_[0].data));
        EXPECT_EQ(ReadFile(here / (c.landsIn + "b.txt")), Text(members_[1].data));
        // TreeOf sorts its result, so the expected names must be in sorted order as well. The out
        // entry is the empty folder from SetUp.
        EXPECT_EQ(TreeOf(dir_.Path()),
                  (std::vector<std::string>{"encrypted.ace", "out", "plain.ace"}))
            << "nothing may land beside the archive";
    }
}

// The same start as the test of the default, with only the option changed, so the different
// outcome is due to the option.
TEST_F(Scripted, OverwriteAlwaysReplaces) {
    WriteFile(dir_ / "out/a.txt", "mine");
    const CliResult result =
        RunCli({"x", "--overwrite", "always", "-d", dir_ / "out", dir_ / "plain.ace"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir_ / "out/a.txt"), Text(members_[0].data));
}

// The conflict at the first member ends the whole run with 1: b.txt is not extracted either,
// although nothing stood in its way. The option is given with "=" here and as two arguments in the
// test above, which covers both spellings.
TEST_F(Scripted, OverwriteAskWithoutTerminalEndsTheRunUnasked) {
    WriteFile(dir_ / "out/a.txt", "mine");
    const CliResult result =
        RunCli({"x", "--overwrite=ask", "-d", dir_ / "out", dir_ / "plain.ace"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a.txt exists, and without a terminal nothing is asked"),
              std::string::npos)
        << result.err;
    // This is how the question starts at a terminal; its absence shows that the program gave up
    // without asking.
    EXPECT_EQ(result.err.find("Overwrite a.txt?"), std::string::npos);
    EXPECT_EQ(result.out.find("a.txt"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(dir_ / "out/a.txt"), "mine");
    EXPECT_FALSE(Exists(dir_ / "out/b.txt"));
}

// RunCli removes TORVEXA_PASSWORD from the child's environment, so a value set on the tester's
// machine cannot supply a password here.
TEST_F(Scripted, EncryptedWithoutPasswordEndsTheRunUnasked) {
    const CliResult result = RunCli({"x", "-d", dir_ / "out", dir_ / "encrypted.ace"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a.txt is encrypted and no password was given (use "
                              "--password-file or TORVEXA_PASSWORD)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Password for"), std::string::npos);
    EXPECT_TRUE(TreeOf(dir_ / "out").empty());
}

TEST_F(Scripted, PasswordFromFile) {
    // The line end must not count as part of the password, or decryption would fail. The file lies
    // beside out, not in it.
    WriteFile(dir_ / "key", std::string(kPassword) + "\n");
    const CliResult result =
        RunCli({"x", "--password-file", dir_ / "key", "-d", dir_ / "out", dir_ / "encrypted.ace"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir_ / "out/a.txt"), Text(members_[0].data));
    EXPECT_EQ(ReadFile(dir_ / "out/b.txt"), Text(members_[1].data));
    ExpectPasswordNowhere(result);
}

TEST_F(Scripted, PasswordFromEnvironment) {
    RunOptions run;
    // Has to be set through the options, because RunCli drops the variable otherwise.
    run.environment["TORVEXA_PASSWORD"] = kPassword;
    const CliResult result = RunCli({"test", dir_ / "encrypted.ace"}, run);
    EXPECT_EQ(result.status, 0) << result.err;
    // b.txt is the second member, so finding it shows that the one password served for both.
    EXPECT_NE(result.out.find("tested: b.txt\n"), std::string::npos);
    ExpectPasswordNowhere(result);
}

// Unlike a missing password, which ends the run with 1, a wrong one fails member by member, so
// both names must be reported and the status is 3. The program notices it only by the checksum,
// hence a message that allows for damage too.
TEST_F(Scripted, WrongPasswordFailsEveryMemberAndLeavesNothing) {
    WriteFile(dir_ / "key", "not-the-password\n");
    const CliResult result =
        RunCli({"x", "--password-file", dir_ / "key", "-d", dir_ / "out", dir_ / "encrypted.ace"});
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("a.txt: CRC check failed: wrong password or damaged data"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("b.txt: CRC check failed: wrong password or damaged data"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("not-the-password"), std::string::npos);
    // The output of a failed member has to be removed again, so no wrongly decrypted bytes stay
    // behind.
    EXPECT_TRUE(TreeOf(dir_ / "out").empty());
}

// Tries the option with its value as a separate argument and joined by "=".
TEST_F(Scripted, PasswordIsNeverTakenFromTheCommandLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"x", "--password", kPassword, dir_ / "encrypted.ace"},
          std::vector<std::string>{"x", std::string("--password=") + kPassword,
                                   dir_ / "encrypted.ace"}}) {
        RunOptions run;
        // No -d is given, so a run that extracted after all would write here, where the tree check
        // below sees it.
        run.workingDir = dir_ / "out";
        const CliResult result = RunCli(args, run);
        EXPECT_EQ(result.status, 64);
        EXPECT_NE(result.err.find("never taken from the command line"), std::string::npos);
        // The refusal must not repeat the argument it refuses, since error output often ends up in
        // logs.
        ExpectPasswordNowhere(result);
        EXPECT_TRUE(TreeOf(dir_ / "out").empty());
    }
}

// Counts as a mistake in the command line, status 64, and not as a failure of the archive.
TEST_F(Scripted, UnreadablePasswordFileIsAnError) {
    const CliResult result =
        RunCli({"test", "--password-file", dir_ / "no-such-file", dir_ / "encrypted.ace"});
    EXPECT_EQ(result.status, 64);
    EXPECT_NE(result.err.find("cannot read the password file"), std::string::npos);
}

// Even the line for each extracted member is left out; only the exit status tells the result.
TEST_F(Scripted, QuietPrintsNothingOnSuccess) {
    const CliResult result = RunCli({"x", "-q", "-d", dir_ / "out", dir_ / "plain.ace"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

// A missing volume in the middle of a series ends the run with a message.
TEST(ScriptedVolumes, MissingVolumeEndsTheRun) {
    TempDir dir;
    acewriter::ArchiveOptions options;
    // 12000 bytes at 4000 a volume need at least three volumes when the data does not shrink. The
    // assertion below checks this, because the volume removed must have one after it.
    options.volumeSize = 4000;
    const std::vector<acewriter::Member> members = {File("big.txt", acesamples::Noise(12000, 4))};
    const acewriter::WrittenArchive written =
        acewriter::WriteArchive(dir / "series.ace", members, options);
    ASSERT_GE(written.volumes.size(), 3u);
    std::filesystem::remove(written.volumes[1].path);

    const CliResult result = RunCli({"x", "-d", dir / "out", dir / "series.ace"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the next volume " + written.volumes[1].path + " is missing"),
              std::string::npos)
        << result.err;
    // The one member runs across the gap, so what was written from the first volume must not
    // remain as a partial file.
    EXPECT_FALSE(Exists(dir / "out/big.txt"));
}

// One combination of options and names. The tree is compared in full, so it lists folders as well
// as files, in sorted order.
struct SelectionCase {
    const char* name;
    std::vector<std::string> options;  // after the command, before the archive
    std::vector<std::string> names;    // after the archive
    std::vector<std::string> tree;     // what the destination holds afterwards
};

const SelectionCase kSelections[] = {
    {"All",
     {},
     {},
     {"docs", "docs/deeper", "docs/deeper/b.bin", "docs/t.txt", "hello.txt", "n.bak"}},
    {"OneName", {}, {"hello.txt"}, {"hello.txt"}},
    {"Wildcard", {}, {"docs/*"}, {"docs", "docs/deeper", "docs/deeper/b.bin", "docs/t.txt"}},
    {"LastComponent", {}, {"*.txt"}, {"docs", "docs/t.txt", "hello.txt"}},
    {"CaseIgnored", {}, {"HELLO.TXT"}, {"hello.txt"}},
    {"Exclude",
     {"--exclude", "*.bak", "--exclude=*.bin"},
     {},
     {"docs", "docs/deeper", "docs/t.txt", "hello.txt"}},
    {"Flat", {"--flat"}, {}, {"b.bin", "hello.txt", "n.bak", "t.txt"}},
    {"Into", {"--into", "sub/dir"}, {"hello.txt"}, {"sub", "sub/dir", "sub/dir/hello.txt"}},
};

// Lets GoogleTest name the case in a failure instead of printing the struct's bytes.
void PrintTo(const SelectionCase& item, std::ostream* out) { *out << item.name; }

// Needs no state; it only ties the parameter type to the tests.
class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ExtractsWhatIsAskedWhereAsked) {
    TempDir dir;
    // The archive holds names with backslashes, while patterns and results use '/', so each case
    // also covers that conversion. The last parts of the names differ, which --flat relies on to
    // keep the files apart.
    const std::vector<acewriter::Member> members = {
        File("hello.txt", {'h', 'i'}),      acesamples::Directory("docs"),
        File("docs\\t.txt", {'t'}),         acesamples::Directory("docs\\deeper"),
        File("docs\\deeper\\b.bin", {'b'}), File("n.bak", {'n'})};
    acewriter::WriteArchive(dir / "tree.ace", members, {});
    std::vector<std::string> args = {"extract", "-d", dir / "out"};
    // Options go before the archive and member names after it, because the first plain argument is
    // taken as the archive.
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(dir / "tree.ace");
    args.insert(args.end(), GetParam().names.begin(), GetParam().names.end());
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    // Comparing the whole tree catches a file too many as well as one missing.
    EXPECT_EQ(TreeOf(dir / "out"), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(Options, Selection, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionMisses, NamesMatchingNothingAreAnError) {
    TempDir dir;
    acewriter::WriteArchive(dir / "one.ace", {File("hello.txt", {'h'})}, {});
    // The rule is the same for the three commands, so a pattern without a match must give 11 even
    // where nothing would be written.
    for (const char* command : {"list", "test", "extract"}) {
        RunOptions run;
        // The extract run has no -d, so this keeps anything it might write inside the temporary
        // folder.
        run.workingDir = dir.Path();
        const CliResult result = RunCli({command, dir / "one.ace", "nothing*"}, run);
        EXPECT_EQ(result.status, 11) << command;
        EXPECT_NE(result.err.find("matches the names given"), std::string::npos) << result.err;
    }
}

TEST(CommandLine, MistakesExitWithUsageStatus) {
    // In order: no command, an unknown one, no archive, a bad value, a missing value, three things
    // the command does not accept, and an unknown option. The test creates no a.ace, so the
    // mistake has to be reported before the archive is needed.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"unpack", "a.ace"},
        {"extract"},
        {"extract", "--overwrite", "sometimes", "a.ace"},
        {"extract", "a.ace", "-d"},
        {"list", "-d", "out", "a.ace"},
        {"test", "--json", "a.ace"},
        {"info", "a.ace", "name"},
        {"list", "--bogus", "a.ace"},
    };
    for (const std::vector<std::string>& args : mistakes) {
        const CliResult result = RunCli(args);
        // The cases have no names, so the arguments are printed to tell which one failed.
        EXPECT_EQ(result.status, 64) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("Try 'torvexa-cli --help'."), std::string::npos) << result.err;
    }
}

TEST(CommandLine, HelpAndVersion) {
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: torvexa-cli COMMAND"), std::string::npos);
    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // With position 0 rfind tests for a prefix; the version number after it is left open, so a
    // release does not break the test.
    EXPECT_EQ(version.out.rfind("torvexa-cli ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace cli_test
