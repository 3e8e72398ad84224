// The front end acewrite on a folder as a user has it: links (one of them a
// loop), a special file, files of their own dates, and SOURCE_DATE_EPOCH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "FileTimes.h"
#include "TestFiles.h"
#include "WriterTestSupport.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs acewrite with args in folder, SOURCE_DATE_EPOCH set to epoch (or
// removed).
Outcome RunAcewrite(const std::string& folder, const std::vector<std::string>& args,
                    const std::optional<std::string>& epoch) {
    const std::string errFile = folder + "/../acewrite.err";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (epoch) {
            setenv("SOURCE_DATE_EPOCH", epoch->c_str(), 1);
        } else {
            unsetenv("SOURCE_DATE_EPOCH");
        }
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(ACEWRITE_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(ACEWRITE_PATH, argv.data());
        _exit(127);
    }
    Outcome run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.err = ReadFile(errFile);
    return run;
}

// The members' names and dates, in archive order.
std::vector<std::pair<std::string, uint32_t>> Members(const std::string& archive) {
    const std::string text = ReadFile(archive);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    std::vector<std::pair<std::string, uint32_t>> members;
    uint64_t at = writertest::ParseHeader(bytes, 0).end;
    while (at < bytes.size()) {
        const writertest::Header h = writertest::ParseHeader(bytes, at);
        if (!h.crcOk) {
            ADD_FAILURE() << "unsound header at " << at;
            break;
        }
        members.emplace_back(h.name, h.time);
        at = h.end + h.packedSize;
    }
    return members;
}

void Stamp(const std::string& path, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class AcewriteFront : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((src + "/d").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((src + "/d/sub").c_str(), 0755), 0);
        Write(src + "/d/old.txt", "written long ago");
        Write(src + "/d/sub/new.txt", "written now");
        Stamp(src + "/d/old.txt", kOld);
        Stamp(src + "/d/sub", kSub);
    }
    TempDir dir;
    const std::string src = dir / "src";
    // Even seconds: the format keeps no odd ones.
    static constexpr time_t kOld = 981173106;   // 2001-02-03
    static constexpr time_t kSub = 1262304000;  // 2010-01-01
};

TEST_F(AcewriteFront, LeavesOutLinksAndSpecialFilesWithAWarning) {
    ASSERT_EQ(symlink("..", (src + "/d/sub/loop").c_str()), 0);  // back up: a loop
    ASSERT_EQ(symlink("old.txt", (src + "/d/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (src + "/d/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((src + "/d/pipe").c_str(), 0600), 0);
    Stamp(src + "/d/sub", kSub);
    const Outcome run = RunAcewrite(src, {"../out.ace", "d"}, std::nullopt);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& [name, time] : Members(dir / "out.ace")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"d", "d\\old.txt", "d\\sub", "d\\sub\\new.txt"}));
    for (const char* left :
         {"d/sub/loop: left out: a symbolic link", "d/link.txt: left out: a symbolic link",
          "d/dangling: left out: a symbolic link", "d/pipe: left out: not a file or a folder"}) {
        EXPECT_NE(run.err.find(left), std::string::npos) << left << "\n" << run.err;
    }
}

TEST_F(AcewriteFront, DatesEveryMemberWithItsFilesTimeOrNoLaterThanTheEpoch) {
    const time_t now = time(nullptr);
    Stamp(src + "/d/sub/new.txt", now);
    Stamp(src + "/d/sub", kSub);
    Stamp(src + "/d", kOld + 4);
    struct Case {
        const char* label;
        std::optional<std::string> epoch;
        std::map<std::string, time_t> expected;
    };
    const time_t epoch = 1500000000;  // 2017, between the old dates and now
    const Case cases[] = {
        {"own times",
         std::nullopt,
         {{"d", kOld + 4}, {"d\\old.txt", kOld}, {"d\\sub", kSub}, {"d\\sub\\new.txt", now}}},
        {"clamped to SOURCE_DATE_EPOCH",
         std::to_string(epoch),
         {{"d", kOld + 4}, {"d\\old.txt", kOld}, {"d\\sub", kSub}, {"d\\sub\\new.txt", epoch}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome run = RunAcewrite(src, {"../out.ace", "d"}, c.epoch);
        ASSERT_EQ(run.status, 0) << run.err;
        std::map<std::string, uint32_t> got, expected;
        for (const auto& [name, time] : Members(dir / "out.ace")) got[name] = time;
        for (const auto& [name, time] : c.expected) expected[name] = acewriter::DosTimeOf(time);
        EXPECT_EQ(got, expected);
        if (c.epoch) {
            const std::string text = ReadFile(dir / "out.ace");
            const writertest::Header main =
                writertest::ParseHeader(std::vector<uint8_t>(text.begin(), text.end()), 0);
            EXPECT_EQ(main.time, acewriter::DosTimeOf(epoch)) << "the archive's own date";
        }
    }
}

// Files touched again (after the epoch) give the same archive, byte for byte.
TEST_F(AcewriteFront, MakesTheSameBytesWithSourceDateEpoch) {
    const std::string epoch = "1500000000";
    Stamp(src + "/d/sub/new.txt", 1600000000);
    ASSERT_EQ(RunAcewrite(src, {"../one.ace", "d"}, epoch).status, 0);
    Stamp(src + "/d/sub/new.txt", 1700000000);
    Stamp(src + "/d/sub", kSub);
    ASSERT_EQ(RunAcewrite(src, {"../two.ace", "d"}, epoch).status, 0);
    const std::string one = ReadFile(dir / "one.ace");
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == ReadFile(dir / "two.ace"));
}

TEST_F(AcewriteFront, RefusesAMalformedEpochAndWritesNothing) {
    const Outcome run = RunAcewrite(src, {"../out.ace", "d"}, std::string("yesterday"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << run.err;
    struct stat st;
    EXPECT_NE(stat((dir / "out.ace").c_str(), &st), 0) << "an archive was written";
}

}  // namespace
