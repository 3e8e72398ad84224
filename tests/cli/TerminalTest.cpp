// torvexa-cli at a terminal (a pseudo-terminal): the questions it asks, how
// the answers are taken, and the progress bar.
#include <gtest/gtest.h>

#include <filesystem>

#include "AceWriter.h"
#include "CliRunner.h"
#include "Encrypt.h"
#include "Samples.h"

namespace cli_test {
namespace {

using acesamples::File;

TEST(Terminal, PasswordIsTypedWithoutEchoAndAskedAgainAfterAWrongOne) {
    TempDir dir;
    // Neither password contains the other, so the searches of the screen below cannot confuse
    // them.
    constexpr char kRight[] = "r1ght-Pass";
    constexpr char kWrong[] = "wr0ng-Pass";
    std::vector<acewriter::Member> members = {File("first.txt", acesamples::Text(4000, 1)),
                                              File("second.txt", acesamples::Text(4000, 2))};
    for (acewriter::Member& member : members) acewriter::EncryptMember(member, kRight);
    acewriter::WriteArchive(dir / "secret.ace", members, {});

    TerminalRun run({"x", "-d", dir / "out", dir / "secret.ace"});
    // Typing has to wait for the question: before the program turns echo off, the terminal itself
    // would show the password.
    ASSERT_TRUE(run.Expect("Password for first.txt: ")) << run.Screen();
    run.Type(std::string(kWrong) + "\n");
    ASSERT_TRUE(run.Expect("first.txt: CRC check failed: wrong password")) << run.Screen();
    // Expect looks only past its last match, so the first question cannot satisfy this; it must
    // have been asked anew.
    ASSERT_TRUE(run.Expect("Password for first.txt: ")) << run.Screen();
    run.Type(std::string(kRight) + "\n");
    // The password is typed right only once, yet both members come out, so the accepted one is
    // kept for second.txt.
    EXPECT_EQ(run.Wait(), 0) << run.Screen();

    EXPECT_EQ(run.Screen().find(kWrong), std::string::npos) << run.Screen();
    EXPECT_EQ(run.Screen().find(kRight), std::string::npos) << run.Screen();
    EXPECT_EQ(ReadFile(dir / "out/first.txt"), Text(acesamples::Text(4000, 1)));
    EXPECT_EQ(ReadFile(dir / "out/second.txt"), Text(acesamples::Text(4000, 2)));
}

TEST(Terminal, InterruptAtThePasswordQuestionStopsAndTurnsEchoBackOn) {
    TempDir dir;
    std::vector<acewriter::Member> members = {File("first.txt", acesamples::Text(4000, 1))};
    acewriter::EncryptMember(members[0], "whatever");
    acewriter::WriteArchive(dir / "secret.ace", members, {});

    TerminalRun run({"x", "-d", dir / "out", dir / "secret.ace"});
    ASSERT_TRUE(run.Expect("Password for first.txt: ")) << run.Screen();
    // The terminal turns this byte into an interrupt signal. The status must then be 1 and not -1,
    // which means the program handles the signal and exits normally.
    run.Type("\x03");  // Ctrl-C
    EXPECT_EQ(run.Wait(), 1) << run.Screen();
    EXPECT_NE(run.Screen().find("torvexa-cli: interrupted"), std::string::npos) << run.Screen();
    // Echo is a setting of the terminal and outlives the program; left off, a user's next shell
    // input would be invisible.
    EXPECT_TRUE(run.Echoing());
    EXPECT_FALSE(Exists(dir / "out/first.txt"));
}

// Three files that already exist as "old" while the archive holds "new", so the contents
// afterwards tell which ones were replaced.
class TerminalOverwrite : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            members_.push_back(File(name, {'n', 'e', 'w'}));
        }
        acewriter::WriteArchive(dir_ / "three.ace", members_, {});
        std::filesystem::create_directory(dir_ / "out");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir_ / "out/" + name, "old");
    }
    TempDir dir_;
    std::vector<acewriter::Member> members_;
};

TEST_F(TerminalOverwrite, YesForOneAndNoneForTheRest) {
    TerminalRun run({"x", "-d", dir_ / "out", dir_ / "three.ace"});
    ASSERT_TRUE(run.Expect("Overwrite a.txt? [y]es, [n]o, [A]ll, [N]one, [q]uit")) << run.Screen();
    // Case matters in the answers: "y" covers this file only, while the capital "N" below declines
    // for this and all later files. That is why c.txt is never asked about.
    run.Type("y\n");
    ASSERT_TRUE(run.Expect("Overwrite b.txt?")) << run.Screen();
    run.Type("N\n");
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    EXPECT_EQ(run.Screen().find("Overwrite c.txt?"), std::string::npos) << run.Screen();
    EXPECT_EQ(ReadFile(dir_ / "out/a.txt"), "new");
    EXPECT_EQ(ReadFile(dir_ / "out/b.txt"), "old");
    EXPECT_EQ(ReadFile(dir_ / "out/c.txt"), "old");
}

TEST_F(TerminalOverwrite, AnUnknownAnswerIsAskedAgainAndQuitStops) {
    TerminalRun run({"x", "-d", dir_ / "out", dir_ / "three.ace"});
    ASSERT_TRUE(run.Expect("Overwrite a.txt?")) << run.Screen();
    run.Type("maybe\n");
    // The search goes on after the first question, so this one is met only by a second question
    // for the same file.
    ASSERT_TRUE(run.Expect("Overwrite a.txt?")) << run.Screen();
    run.Type("q\n");
    // Quitting ends with 1, unlike declining every file, which counts as success.
    EXPECT_EQ(run.Wait(), 1) << run.Screen();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(ReadFile(dir_ / "out/" + name), "old") << name;
}

TEST_F(TerminalOverwrite, NeverAsksNothing) {
    // Nothing is typed in this test, and seeing c.txt skipped shows that the run went through to
    // the last member.
    TerminalRun run({"x", "--overwrite", "never", "-d", dir_ / "out", dir_ / "three.ace"});
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    EXPECT_EQ(run.Screen().find("Overwrite"), std::string::npos) << run.Screen();
    EXPECT_NE(run.Screen().find("skipped: c.txt"), std::string::npos) << run.Screen();
}

TEST(Terminal, MissingVolumeIsAskedFor) {
    TempDir dir;
    acewriter::ArchiveOptions options;
    options.volumeSize = 4000;
    const std::vector<uint8_t> data = acesamples::Noise(12000, 4);
    const acewriter::WrittenArchive written =
        acewriter::WriteArchive(dir / "series.ace", {File("big.bin", data)}, options);
    ASSERT_GE(written.volumes.size(), 3u);
    const std::string second = written.volumes[1].path;
    // Moved aside, not deleted, so that the same volume can be put back while the program waits.
    std::filesystem::rename(second, dir / "away");

    TerminalRun run({"x", "-d", dir / "out", dir / "series.ace"});
    ASSERT_TRUE(run.Expect("The next volume " + second + " is missing")) << run.Screen();
    // Brought back, it is taken and the extraction goes on.
    std::filesystem::rename(dir / "away", second);
    // An empty line is the answer that makes the program look again; the file must be back in
    // place before it is sent.
    run.Type("\n");
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    // The member's data is spread over the volumes, so equal contents show that reading resumed at
    // the right byte.
    EXPECT_EQ(ReadFile(dir / "out/big.bin"), Text(data));
}

TEST(Terminal, ProgressBarShowsBytesRateAndIsClearedAfter) {
    TempDir dir;
    // 3 << 20 is 3145728 bytes, exactly the 3.0 MiB looked for below.
    acewriter::WriteArchive(dir / "big.ace", {File("big.bin", acesamples::Binary(3 << 20, 7))}, {});
    TerminalRun run({"t", dir / "big.ace"});
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    // The screen keeps all that was ever sent, so the bar can still be found although it was
    // erased later.
    EXPECT_NE(run.Screen().find("100% 3.0 MiB / 3.0 MiB"), std::string::npos) << run.Screen();
    EXPECT_NE(run.Screen().find("/s"), std::string::npos) << run.Screen();
    // The bar is erased before the line of the member is printed.
    EXPECT_NE(run.Screen().find("\r\033[Ktested: big.bin"), std::string::npos) << run.Screen();
}

// A line printed takes the bar off the last line, and the bar comes back
// right below it, as last drawn, until the end takes it off for good. The
// library's last notice comes before the run ends, so the bar is on the
// screen when the last member's line is printed.
TEST(Terminal, ProgressBarIsDrawnAgainBelowEachLine) {
    TempDir dir;
    acewriter::WriteArchive(dir / "two.ace",
                            {File("first.bin", acesamples::Binary(1 << 20, 7)),
                             File("second.bin", acesamples::Binary(1 << 20, 8))},
                            {});
    TerminalRun run({"t", dir / "two.ace"});
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    const std::string& screen = run.Screen();
    const size_t last = screen.find("\r\033[Ktested: second.bin\r\n\r\033[K[");
    ASSERT_NE(last, std::string::npos) << screen;
    EXPECT_NE(screen.find("] 100% 2.0 MiB / 2.0 MiB", last), std::string::npos) << screen;
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << screen;
}

// The members before a cut come first, then the word of the cut.
TEST(Terminal, CutArchiveIsReportedBelowItsListing) {
    TempDir dir;
    const acewriter::WrittenArchive archive =
        acewriter::BuildArchive({File("first.txt", acesamples::Text(3000, 1)),
                                 File("second.txt", acesamples::Text(3000, 2))},
                                {});
    const std::vector<uint8_t>& bytes = archive.volumes.front().bytes;
    const size_t cut = archive.volumes.front().headers.at(2).offset + 5;
    WriteFile(dir / "cut.ace", std::string(bytes.begin(), bytes.begin() + long(cut)));
    TerminalRun run({"l", dir / "cut.ace"});
    EXPECT_NE(run.Wait(), 0) << run.Screen();
    const size_t listed = run.Screen().find(" first.txt\r\n");
    const size_t reported = run.Screen().find("the archive is damaged after first.txt");
    ASSERT_NE(listed, std::string::npos) << run.Screen();
    ASSERT_NE(reported, std::string::npos) << run.Screen();
    EXPECT_LT(listed, reported) << run.Screen();
}

TEST(Terminal, QuietShowsNoProgressBar) {
    TempDir dir;
    acewriter::WriteArchive(dir / "big.ace", {File("big.bin", acesamples::Binary(1 << 20, 7))}, {});
    TerminalRun run({"t", "-q", dir / "big.ace"});
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    // An empty screen rules out the bar, its erase sequence and the "tested" line alike.
    EXPECT_EQ(run.Screen(), "");
}

}  // namespace
}  // namespace cli_test
