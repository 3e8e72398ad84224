// The program's say over an extraction: cancelling, overwriting, and what
// happens when the destination cannot take the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "DosTime.h"
#include "ProgressMeter.h"
#include "TestSupport.h"
#include "WriteSeam.h"

namespace unace_test {
namespace {

using acewriter::Method;

// No files of the library's making beside the real ones.
bool NoTemporaryFiles(const std::string& root) {
    // Searches the whole path, folders included, so a member with ".part" in its own name would be
    // taken for a leftover; the tests that call this have none.
    for (const auto& [path, contents] : Tree(root)) {
        if (path.find(".part") != std::string::npos) return false;
    }
    return true;
}

class Control : public ::testing::Test {
protected:
    void SetUp() override {
        // The library is set up before any extraction, and dest exists from the start so that
        // tests can put older files or folders into it.
        InitLibrary();
        ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    }
    // The interval is a global setting that outlives the fixture, so it is put back even for tests
    // that did not change it.
    void TearDown() override { unace::SetProgressIntervalForTesting(-1); }
    // Extracts a.ace over what dest holds, every write going through seam;
    // the extraction is to end at member, with the one disk-full error.
    void ExtractEndingAtFullDisk(unace::WriteFunction seam, const std::string& member,
                                 Recorder& rec) {
        ExtractOptions options;
        options.overwriteMode = ACE_OVERWRITE_ALWAYS;
        // The lambda ends the life of the write guard with the extraction, so the checks below run
        // with normal writes again.
        const int32_t result = [&] {
            const WritesThrough through(seam);
            return Extract(dir / "a.ace", dest, options);
        }();
        EXPECT_EQ(result, ACE_RESULT_MEMBER_FAILED) << rec.Trace();
        const auto errors = rec.Of(Callback::Error, ACE_ERROR_DISK_FULL);
        // An assertion and not an expectation, because the next line reads the first element.
        ASSERT_EQ(errors.size(), 1u) << rec.Trace();
        EXPECT_EQ(errors[0].file, member);
    }
    // Declared before dest, whose initializer uses it; members are initialized in this order.
    TempDir dir;
    const std::string dest = dir / "out";
};

struct CancelCase {
    const char* label;
    int32_t kind;  // the state notice answered with 2
    int32_t code;
    bool midMember;  // a progress notice with part of the member done
    bool kept;       // the member was whole when the answer came
};

class Cancel : public Control, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, StopsAtOnceAndKeepsTheOldFile) {
    unace::SetProgressIntervalForTesting(0);  // a notice after every piece of work
    // 3145728 bytes, stored without compression, give enough pieces of work for a notice to fall
    // inside the member.
    const auto big = RandomBytes(3 << 20, 5);
    MakeArchive(dir / "a.ace", {FileMember("small.txt", Bytes("small")),
                                FileMember("big.bin", big, Method::Stored),
                                FileMember("never.txt", Bytes("never"))});
    WriteFile(dest + "/big.bin", "old contents");
    Recorder rec;
    bool cancelled = false;
    rec.onNotice = [&](const Notice& n) -> int32_t {
        // Notices that are not the awaited one get -1, which lets the extraction go on. Those for
        // small.txt are passed over so that one finished member precedes the cancelled one.
        if (n.callback != Callback::State || n.code != GetParam().code || n.file == "small.txt") {
            return -1;
        }
        // Accepts only a count strictly between zero and the member's total, so some of the new
        // data has been processed and some is still to come when the cancel arrives.
        if (GetParam().midMember &&
            (n.progress.SecondProcessedBytes == 0 ||
             n.progress.SecondProcessedBytes >= n.progress.SecondTotalBytes)) {
            return -1;
        }
        // Progress notices are matched to big.bin by its size of 3145728 bytes, not by name, since
        // small.txt has a total of its own.
        if (n.code == ACE_STATE_CODE_PROGRESS &&
            n.progress.SecondTotalBytes != int64_t(big.size())) {
            return -1;
        }
        cancelled = true;
        return ACE_CALLBACK_RETURN_CANCEL;
    };
    ExtractOptions options;
    options.overwriteMode = ACE_OVERWRITE_ALWAYS;
    EXPECT_EQ(Extract(dir / "a.ace", dest, options), ACE_RESULT_CANCELLED) << rec.Trace();
    // Without this a run in which the awaited notice did not come could be mistaken for a
    // cancelled one.
    ASSERT_TRUE(cancelled);
    // never.txt is missing from the expected tree in all cases, so a cancel that only skipped one
    // member would fail here. In the CRC case big.bin was already complete, and the new contents
    // take the place of the old.
    EXPECT_EQ(TreeDiff(Tree(dest), {{"small.txt", "small"},
                                    {"big.bin", GetParam().kept ? Text(big) : "old contents"}}),
              "");
    EXPECT_TRUE(NoTemporaryFiles(dest));
    // Nothing more was sent after the answer.
    EXPECT_EQ(rec.All().back().code, GetParam().code) << rec.Trace();
}

INSTANTIATE_TEST_SUITE_P(Notices, Cancel,
                         ::testing::Values(CancelCase{"Operation", ACE_STATE_OPERATION,
                                                      ACE_STATE_CODE_OPERATION, false, false},
                                           CancelCase{"ProgressMidMember", ACE_STATE_PROGRESS,
                                                      ACE_STATE_CODE_PROGRESS, true, false},
                                           CancelCase{"Crc", ACE_STATE_CRC, ACE_STATE_CODE_CRC,
                                                      false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Control, ProgressDuringALongMember) {
    unace::SetProgressIntervalForTesting(0);
    const auto data = RandomBytes(2 << 20, 8);
    MakeArchive(dir / "a.ace", {FileMember("big.bin", data)});
    Recorder rec;
    ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK);
    const auto progress = rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS);
    // More than two notices are needed to show that some come from within the member and not just
    // at its ends.
    ASSERT_GT(progress.size(), 2u);
    int64_t last = 0;
    for (const auto& n : progress) {
        EXPECT_GE(n.progress.SecondProcessedBytes, last);
        EXPECT_EQ(n.progress.SecondTotalBytes, int64_t(data.size()));
        EXPECT_EQ(n.progress.TotalBytes, int64_t(data.size()));
        // With a single member the counters of the whole operation and those of the member must
        // agree at every step.
        EXPECT_EQ(n.progress.ProcessedBytes, n.progress.SecondProcessedBytes);
        EXPECT_LE(n.progress.CompressedProcessedBytes, n.progress.CompressedTotalBytes);
        last = n.progress.SecondProcessedBytes;
    }
    // The last notice has to reach the full 2097152 bytes, or the gauge would stop short of its
    // end.
    EXPECT_EQ(last, int64_t(data.size()));
}

// The program handles its window messages inside progress notices, so a
// second extraction can start while the first one is still running.
TEST_F(Control, ExtractionInsideAnExtraction) {
    MakeArchive(dir / "outer.ace", {FileMember("outer1.txt", Bytes("outer one")),
                                    FileMember("outer2.txt", Bytes("outer two"))});
    MakeArchive(dir / "inner.ace", {FileMember("inner.txt", Bytes("inner"))});
    Recorder rec;
    int32_t innerResult = -1;
    rec.onNotice = [&](const Notice& n) {
        // The inner extraction may send its own progress notices to this same handler. The result
        // therefore leaves -1 before the call and not after it, or each inner notice would start
        // yet another extraction.
        if (n.code == ACE_STATE_CODE_PROGRESS && innerResult == -1) {
            innerResult = 0;  // only once
            innerResult = Extract(dir / "inner.ace", dir / "inner");
        }
        return -1;
    };
    EXPECT_EQ(Extract(dir / "outer.ace", dest), ACE_RESULT_OK) << rec.Trace();
    // A value of -1 here would mean that no progress notice came and the inner extraction did not
    // start.
    EXPECT_EQ(innerResult, ACE_RESULT_OK);
    EXPECT_EQ(TreeDiff(Tree(dest), {{"outer1.txt", "outer one"}, {"outer2.txt", "outer two"}}), "");
    EXPECT_EQ(TreeDiff(Tree(dir / "inner"), {{"inner.txt", "inner"}}), "");
}

struct OverwriteCase {
    const char* label;
    int32_t mode;
    std::vector<int32_t> answers;  // to request 832
    int32_t result;
    bool replaced;
    // Only x.txt exists beforehand, so asking leads to one request and the two fixed modes lead to
    // none.
    int requests;
};

class Overwrite : public Control, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AnswersDecide) {
    const OverwriteCase& c = GetParam();
    MakeArchive(dir / "a.ace",
                {FileMember("x.txt", Bytes("new x")), FileMember("y.txt", Bytes("new y"))});
    WriteFile(dest + "/x.txt", "old x");
    Recorder rec;
    // The scripted answers are used for the overwrite request alone; with an empty list the fixed
    // modes have to decide by themselves.
    rec.Script(Callback::Request, ACE_REQUEST_OVERWRITE, c.answers);
    ExtractOptions options;
    options.overwriteMode = c.mode;
    EXPECT_EQ(Extract(dir / "a.ace", dest, options), c.result) << rec.Trace();
    EXPECT_EQ(ReadFile(dest + "/x.txt"), c.replaced ? "new x" : "old x");
    const auto requests = rec.Of(Callback::Request, ACE_REQUEST_OVERWRITE);
    ASSERT_EQ(int(requests.size()), c.requests);
    if (!requests.empty()) {
        // The request has to name the existing file, so that the program can show the user what is
        // about to be replaced.
        EXPECT_EQ(requests[0].type, ACE_REQUEST_FILE);
        EXPECT_EQ(requests[0].file, "x.txt");
    }
    // The next member is reached unless the answer ended the extraction.
    EXPECT_EQ(ReadFile(dest + "/y.txt"), c.result == ACE_RESULT_CANCELLED ? "" : "new y");
    // Holds for skipped and cancelled members too: whatever was prepared for x.txt must be gone.
    EXPECT_TRUE(NoTemporaryFiles(dest));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"AskYes", ACE_OVERWRITE_ASK, {0}, ACE_RESULT_OK, true, 1},
                      OverwriteCase{"AskSkip", ACE_OVERWRITE_ASK, {1}, ACE_RESULT_OK, false, 1},
                      OverwriteCase{
                          "AskCancel", ACE_OVERWRITE_ASK, {2}, ACE_RESULT_CANCELLED, false, 1},
                      OverwriteCase{"Always", ACE_OVERWRITE_ALWAYS, {}, ACE_RESULT_OK, true, 0},
                      OverwriteCase{"Never", ACE_OVERWRITE_NEVER, {}, ACE_RESULT_OK, false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Control, FolderWhereAFileShouldGo) {
    // The folder has the very name of the first member, so the file cannot be put there.
    ASSERT_EQ(mkdir((dest + "/taken").c_str(), 0755), 0);
    MakeArchive(dir / "a.ace",
                {FileMember("taken", Bytes("file")), FileMember("after.txt", Bytes("after"))});
    Recorder rec;
    EXPECT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_MEMBER_FAILED);
    const auto errors = rec.Of(Callback::Error, ACE_ERROR_NAME_IS_DIRECTORY);
    ASSERT_EQ(errors.size(), 1u) << rec.Trace();
    EXPECT_EQ(errors[0].file, "taken");
    // The failure stays with the one member: the extraction goes on to the next, and the result
    // code alone remembers it.
    EXPECT_EQ(ReadFile(dest + "/after.txt"), "after");
}

TEST_F(Control, ErrorAnswerTwoEndsTheExtraction) {
    ASSERT_EQ(mkdir((dest + "/taken").c_str(), 0755), 0);
    MakeArchive(dir / "a.ace",
                {FileMember("taken", Bytes("file")), FileMember("after.txt", Bytes("after"))});
    Recorder rec;
    // Same archive and folder as in the test before; only the answer to the error differs, so the
    // changed result comes from it.
    rec.Script(Callback::Error, ACE_ERROR_NAME_IS_DIRECTORY, {ACE_CALLBACK_RETURN_CANCEL});
    EXPECT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_CANCELLED);
    // The missing after.txt shows that the extraction ended at the error and did not just report a
    // different result.
    EXPECT_EQ(TreeDiff(Tree(dest), {{"taken/", ""}}), "");
}

// The walk leaves a dated folder while files in it are still being written:
// the folder gets its time once they are all in place, and so does one left
// with a crowd of empty folders after it.
TEST_F(Control, FolderTimesHoldWhileFilesInThemAreWritten) {
    // Each folder is followed by its 40 files, so the folders sit at index 0 and index 41 of this
    // list.
    std::vector<acewriter::Member> members;
    const char* folders[] = {"dated", "later"};
    for (size_t f = 0; f < std::size(folders); ++f) {
        members.push_back(FolderMember(folders[f]));
        // DOS times count seconds in steps of two, so 0 and 2 are both kept exactly and the
        // folders get different times.
        members.back().dosTime = acewriter::DosTime(1999, 1, 2, 3, 4, int(2 * f));
        for (int i = 0; i < 40; ++i) {
            members.push_back(FileMember(std::string(folders[f]) + "\\f" + std::to_string(i),
                                         Bytes(std::string(20000, char('a' + i % 26)))));
        }
    }
    // These make the walk run far ahead of the slowed writes, as creating an empty folder needs no
    // file data to be written.
    for (int i = 0; i < 100; ++i) members.push_back(FolderMember("empty" + std::to_string(i)));
    members.push_back(FileMember("top.txt", Bytes("top")));
    MakeArchive(dir / "a.ace", members);
    // Slow writes keep files of a folder in flight after the walk leaves it.
    const WritesThrough slow([](int fd, const void* data, size_t size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return write(fd, data, size);
    });
    Recorder rec;
    ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK) << rec.Trace();
    for (size_t f = 0; f < std::size(folders); ++f) {
        struct stat st;
        ASSERT_EQ(stat((dest + "/" + folders[f]).c_str(), &st), 0);
        time_t expected;
        // The step of 41 is the folder entry plus its 40 files, which leads back to the folder
        // member itself.
        ASSERT_TRUE(unace::DosTimeToUnix(members[f * 41].dosTime, &expected));
        EXPECT_EQ(st.st_mtime, expected) << folders[f];
        // The last file has i = 39, and 39 % 26 = 13 counted from 'a' gives 'n'.
        EXPECT_EQ(ReadFile(dest + "/" + folders[f] + "/f39"), std::string(20000, 'n'));
    }
}

TEST_F(Control, TimesAndReadOnlyAttributeAreRestored) {
    auto file = FileMember("ro.txt", Bytes("read only"));
    file.attributes = acewriter::kAttrReadOnly | acewriter::kAttrArchive;
    file.dosTime = acewriter::DosTime(2001, 2, 3, 4, 5, 6);
    auto folder = FolderMember("dated");
    folder.dosTime = acewriter::DosTime(1999, 12, 31, 23, 59, 58);
    // Comes after its folder in the archive. Creating it changes the folder's modification time,
    // so the stored time survives only if it is set after this file is in place.
    auto inside = FileMember("dated\\in.txt", Bytes("inside"));
    MakeArchive(dir / "a.ace", {file, folder, inside});
    Recorder rec;
    ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK) << rec.Trace();

    struct stat st;
    ASSERT_EQ(stat((dest + "/ro.txt").c_str(), &st), 0);
    // No write permission may remain for owner, group or others.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    time_t expected;
    ASSERT_TRUE(unace::DosTimeToUnix(file.dosTime, &expected));
    EXPECT_EQ(st.st_mtime, expected);
    ASSERT_EQ(stat((dest + "/dated").c_str(), &st), 0);
    ASSERT_TRUE(unace::DosTimeToUnix(folder.dosTime, &expected));
    EXPECT_EQ(st.st_mtime, expected);
    struct tm tm;
    // Converts back through local time as a check independent of the helper: tm_year counts from
    // 1900, so 1999 gives 99, and the even second 58 fits the two-second steps.
    localtime_r(&expected, &tm);
    EXPECT_EQ(tm.tm_year, 99);
    EXPECT_EQ(tm.tm_sec, 58);
}

struct ReadOnlyCase {
    const char* label;
    // With dest at 0555 and locked at 0777, locked\one.txt still lands because its folder takes
    // files. Then one.txt fails, and folder and two.txt are not tried, which leaves one report.
    // With the modes the other way round only the member inside locked fails.
    mode_t destMode;
    mode_t lockedMode;                  // of the folder "locked" in the destination
    std::vector<std::string> reported;  // members with error 588
    std::map<std::string, std::string> tree;
};

class ReadOnly : public Control, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A destination that takes no files is reported once, at the first member,
// and the operation ends there; a read-only folder inside it fails only the
// members that go into it.
TEST_P(ReadOnly, IsReportedOnceWhenEveryMemberWouldFail) {
    const ReadOnlyCase& c = GetParam();
    MakeArchive(dir / "a.ace",
                {FileMember("locked\\one.txt", Bytes("1")), FileMember("one.txt", Bytes("1")),
                 FolderMember("folder"), FileMember("two.txt", Bytes("2"))});
    ASSERT_EQ(mkdir((dest + "/locked").c_str(), 0755), 0);
    // Lets other users enter the folder and read the archive, so that only the modes of dest and
    // locked stand in the way of the extraction.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "a.ace").c_str(), 0644), 0);
    // The modes come last and from the inside out: once dest is read-only, an ordinary user could
    // no longer create anything in it.
    ASSERT_EQ(chmod((dest + "/locked").c_str(), c.lockedMode), 0);
    ASSERT_EQ(chmod(dest.c_str(), c.destMode), 0);
    const bool ok = InChild(
        [&] {
            // This runs in a child process, where a failed expectation would not reach the test's
            // own results, so everything is folded into the returned bool.
            Recorder rec;
            const int32_t result = Extract(dir / "a.ace", dest);
            std::vector<std::string> reported;
            for (const auto& n : rec.All()) {
                if (n.callback != Callback::Error) continue;
                // An error of another kind fails the case at once, even if the list of names would
                // match.
                if (n.code != ACE_ERROR_CREATE) return false;
                reported.push_back(n.file);
            }
            return result == ACE_RESULT_MEMBER_FAILED && reported == c.reported;
        },
        ChildOptions{true, 0});
    EXPECT_TRUE(ok);
    // Looks at the tree from the parent, after the child is done.
    EXPECT_EQ(TreeDiff(Tree(dest), c.tree), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Places, ReadOnly,
    ::testing::Values(
        ReadOnlyCase{"Destination", 0555, 0777, {"one.txt"},
                     {{"locked/", ""}, {"locked/one.txt", "1"}}},
        ReadOnlyCase{"FolderInside", 0777, 0555, {"locked\\one.txt"},
                     {{"locked/", ""}, {"one.txt", "1"}, {"folder/", ""}, {"two.txt", "2"}}}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// A disk with room for 256 KiB more: a write that would make any one file
// larger fails with ENOSPC. It depends on no order of writes, so the
// writers may take the members in any order.
constexpr off_t kRoomLeft = 256 * 1024;
ssize_t FullDiskWrite(int fd, const void* data, size_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size + off_t(size) > kRoomLeft) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, data, size);
}

// Atomic because writes can come from more than one thread.
std::atomic<int64_t> g_written{0};
ssize_t CountingWrite(int fd, const void* data, size_t size) {
    const ssize_t n = write(fd, data, size);
    // A failed write returns -1, which must not lower the count.
    if (n > 0) g_written += n;
    return n;
}

// A member declaring more than the destination has free is refused before
// its first byte; the ones around it are extracted.
TEST_F(Control, MemberLargerThanTheFreeSpaceWritesNothing) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(dest.c_str(), &fs), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, and the product
    // needs 64 bits.
    const uint64_t free = uint64_t(fs.f_bavail) * fs.f_frsize;
    auto huge = FileMember("huge.bin", RandomBytes(20000, 6));
    huge.sizes64 = true;
    // One GiB above the free space, so the member stays too large even if some space is freed
    // during the test. The real data is only 20000 bytes, which keeps the archive small.
    huge.declaredSize = free + (uint64_t(1) << 30);
    MakeArchive(dir / "a.ace", {FileMember("small.txt", Bytes("small")), huge,
                                FileMember("after.txt", Bytes("after"))});
    WriteFile(dest + "/huge.bin", "old contents");
    Recorder rec;
    g_written = 0;
    ExtractEndingAtFullDisk(CountingWrite, "huge.bin", rec);
    // Takes the three usual kinds of state notice off the total; a remainder of 1 is the disk-full
    // error already checked, with no request or second error beside it.
    EXPECT_EQ(rec.All().size() - rec.Count(Callback::State, ACE_STATE_CODE_PROGRESS) -
                  rec.Count(Callback::State, ACE_STATE_CODE_OPERATION) -
                  rec.Count(Callback::State, ACE_STATE_CODE_CRC),
              1u)
        << "only the one error: " << rec.Trace();
    // 5 + 5 = 10 bytes for the two small members; a single byte written for huge.bin, even to a
    // temporary file, would raise the count.
    EXPECT_EQ(g_written, int64_t(std::string("small").size() + std::string("after").size()));
    EXPECT_EQ(
        TreeDiff(Tree(dest),
                 {{"small.txt", "small"}, {"huge.bin", "old contents"}, {"after.txt", "after"}}),
        "");
}

struct DiskFullCase {
    const char* label;
    bool solid;
    bool rlimit;  // a file size limit in a child instead of the write seam
    // The file system is full (the seam's ENOSPC), not only too small for
    // the one file (EFBIG): the members after it are not tried.
    bool lasting;
};

class DiskFull : public Control, public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(DiskFull, FailedMemberLeavesTheOldFile) {
    const auto big = RandomBytes(1 << 20, 4);
    acewriter::ArchiveOptions options;
    options.solid = GetParam().solid;
    MakeArchive(dir / "a.ace",
                {FileMember("small.txt", Bytes("small")), FileMember("big.bin", big),
                 FileMember("after.txt", Bytes("after"))},
                options);
    WriteFile(dest + "/big.bin", "old contents");
    auto run = [&] {
        Recorder rec;
        ExtractOptions extract;
        extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
        const int32_t result = Extract(dir / "a.ace", dest, extract);
        const auto errors = rec.Of(Callback::Error, ACE_ERROR_DISK_FULL);
        return result == ACE_RESULT_MEMBER_FAILED && errors.size() == 1 &&
               errors[0].type == ACE_ERROR_FILE && errors[0].file == "big.bin";
    };
    if (GetParam().rlimit) {
        EXPECT_TRUE(InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {512 * 1024, 512 * 1024};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 && run();
        }));
    } else {
        const WritesThrough seam(FullDiskWrite);
        EXPECT_TRUE(run());
    }
    std::map<std::string, std::string> expected = {{"small.txt", "small"},
                                                   {"big.bin", "old contents"}};
    if (!GetParam().lasting) expected["after.txt"] = "after";
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull,
                         ::testing::Values(DiskFullCase{"Seam", false, false, true},
                                           DiskFullCase{"SeamSolid", true, false, true},
                                           DiskFullCase{"FileSizeLimit", false, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The disk fills while a large member is written, and the second writer has
// already written the small member after it: that file must neither appear
// nor replace the one there.
std::atomic<int> g_smallWrites{0};
ssize_t FullOnceTheNextFileIsWritten(int fd, const void* data, size_t size) {
    // The function sees no file names, so size tells the writes apart: large ones belong to
    // big.bin, and the 5 bytes of after.txt fall below the mark.
    if (size > 1024) {
        // Gives the other writer up to two seconds to write the next file.
        for (int i = 0; i < 2000 && g_smallWrites.load() == 0; ++i) usleep(1000);
        errno = ENOSPC;
        return -1;
    }
    // Counted before the write itself, so the waiting writer may go on while these bytes are still
    // on their way.
    ++g_smallWrites;
    return write(fd, data, size);
}

class DiskFillsUp : public Control, public ::testing::WithParamInterface<bool> {};

TEST_P(DiskFillsUp, NoLaterFileAppears) {
    // When true, an older after.txt has to survive; otherwise the destination has to end up empty.
    const bool replaces = GetParam();
    MakeArchive(dir / "a.ace", {FileMember("big.bin", RandomBytes(300 * 1024, 9)),
                                FileMember("after.txt", Bytes("after"))});
    std::map<std::string, std::string> expected;
    if (replaces) {
        WriteFile(dest + "/after.txt", "old after");
        expected["after.txt"] = "old after";
    }
    Recorder rec;
    // Both cases share this counter; a count left by the first would end the wait of the second at
    // once.
    g_smallWrites = 0;
    ExtractEndingAtFullDisk(FullOnceTheNextFileIsWritten, "big.bin", rec);
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFillsUp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Replacing" : "New"; });

}  // namespace
}  // namespace unace_test
