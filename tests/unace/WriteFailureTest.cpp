// Files are written by the workers while the next members are decoded:
// failures found there still belong to their member, cancelling leaves no
// partial file, and a file being replaced stays whole until its
// replacement is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

// The bytes of the member whose writes fail; no other member holds them.
constexpr uint8_t kDoomed = 0xEE;

std::vector<uint8_t> Doomed(size_t size) { return std::vector<uint8_t>(size, kDoomed); }

// Writes that begin with a run of the doomed bytes fail (random bytes would
// now and then begin with one).
ssize_t FailDoomedWrites(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > 0 && std::all_of(bytes, bytes + std::min<size_t>(size, 16),
                                [](uint8_t byte) { return byte == kDoomed; })) {
        errno = EIO;
        return -1;
    }
    return write(fd, data, size);
}

bool NoTemporaryFiles(const std::string& root) {
    for (const auto& [path, contents] : Tree(root)) {
        if (path.find(".part") != std::string::npos) return false;
    }
    return true;
}

// Where in the trace the first notice of this kind about file is; -1 when
// there is none.
int IndexOf(const Recorder& rec, Callback callback, int32_t code, const std::string& file) {
    const auto& all = rec.All();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].callback == callback && all[i].code == code && all[i].file == file) {
            return int(i);
        }
    }
    return -1;
}

class Writing : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    }
    TempDir dir;
    const std::string dest = dir / "out";
};

struct FailureCase {
    const char* label;
    size_t size;    // of the member whose writes fail
    bool existing;  // a file of its name is there before
    bool solid;
};

class WriteFailure : public Writing, public ::testing::WithParamInterface<FailureCase> {};

// Many small members around the failing one keep the writer behind the
// decoding, so that a small member's failure is known only after its data
// were checked; a large one fails while it is still being decoded.
TEST_P(WriteFailure, IsReportedForItsOwnMember) {
    const FailureCase& c = GetParam();
    std::vector<acewriter::Member> members;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        const auto data = RandomBytes(3000, uint32_t(i + 1));
        members.push_back(FileMember(i < 20 ? name : "sub\\" + name, data));
        expected[i < 20 ? name : "sub/" + name] = Text(data);
        if (i == 20) expected["sub/"] = "";
        if (i == 10) members.push_back(FileMember("doomed.bin", Doomed(c.size), Method::Stored));
    }
    acewriter::ArchiveOptions options;
    options.solid = c.solid;
    MakeArchive(dir / "a.ace", members, options);
    if (c.existing) {
        WriteFile(dest + "/doomed.bin", "old contents");
        expected["doomed.bin"] = "old contents";
    }
    Recorder rec;
    ExtractOptions extract;
    extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
    const int32_t result = [&] {
        const WritesThrough seam(FailDoomedWrites);
        return Extract(dir / "a.ace", dest, extract);
    }();

    EXPECT_EQ(result, ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    const auto errors = rec.Of(Callback::Error, ACE_ERROR_WRITE);
    ASSERT_EQ(errors.size(), 1u) << rec.Trace();
    EXPECT_EQ(errors[0].type, ACE_ERROR_FILE);
    EXPECT_EQ(errors[0].file, "doomed.bin");
    EXPECT_EQ(rec.All().size() - rec.Count(Callback::State, ACE_STATE_CODE_PROGRESS) -
                  rec.Count(Callback::State, ACE_STATE_CODE_OPERATION) -
                  rec.Count(Callback::State, ACE_STATE_CODE_CRC),
              1u)
        << "only the one error: " << rec.Trace();
    // After the member was announced and, when its check was told, after that.
    const int error = IndexOf(rec, Callback::Error, ACE_ERROR_WRITE, "doomed.bin");
    EXPECT_LT(IndexOf(rec, Callback::State, ACE_STATE_CODE_OPERATION, "doomed.bin"), error);
    EXPECT_LT(IndexOf(rec, Callback::State, ACE_STATE_CODE_CRC, "doomed.bin"), error);
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "");
    EXPECT_TRUE(NoTemporaryFiles(dest));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Places, WriteFailure,
    ::testing::Values(FailureCase{"SmallNew", 100, false, false},
                      FailureCase{"SmallReplacing", 100, true, false},
                      FailureCase{"LargeNew", 3 << 20, false, false},
                      FailureCase{"LargeReplacing", 3 << 20, true, false},
                      FailureCase{"SmallSolid", 100, true, true},
                      FailureCase{"LargeSolid", 3 << 20, false, true}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// Cancelled while earlier members are still being written: every member
// whose check was told is there whole, nothing of the others is.
TEST_F(Writing, CancelWhileWritesAreInFlight) {
    std::vector<acewriter::Member> members;
    std::map<std::string, std::string> contents;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const auto data = RandomBytes(i % 7 == 0 ? 300000 : 2000, uint32_t(i + 1));
        members.push_back(FileMember(name, data));
        contents[name] = Text(data);
    }
    MakeArchive(dir / "a.ace", members);
    for (const char* name : {"f120.bin", "f150.bin"}) WriteFile(dest + "/" + name, "old contents");
    Recorder rec;
    rec.onNotice = [&](const Notice& n) {
        return n.code == ACE_STATE_CODE_OPERATION && n.file == "f120.bin"
                   ? ACE_CALLBACK_RETURN_CANCEL
                   : -1;
    };
    ExtractOptions extract;
    extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
    EXPECT_EQ(Extract(dir / "a.ace", dest, extract), ACE_RESULT_CANCELLED) << rec.Trace();
    EXPECT_EQ(rec.All().back().file, "f120.bin") << "nothing after the answer: " << rec.Trace();
    std::map<std::string, std::string> expected = {{"f120.bin", "old contents"},
                                                   {"f150.bin", "old contents"}};
    for (const Notice& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) {
        expected[n.file] = contents[n.file];
    }
    EXPECT_EQ(expected.size(), 122u) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "");
    EXPECT_TRUE(NoTemporaryFiles(dest));
}

// What the file being replaced held at each write of its replacement.
std::mutex g_seenMutex;
std::string g_watched;
std::vector<std::string> g_seen;
ssize_t WatchReplacedFile(int fd, const void* data, size_t size) {
    {
        std::lock_guard lock(g_seenMutex);
        g_seen.push_back(ReadFile(g_watched));
    }
    return write(fd, data, size);
}

TEST_F(Writing, ReplacedFileStaysWholeUntilItsReplacementIs) {
    const auto data = RandomBytes(2 << 20, 9);
    MakeArchive(dir / "a.ace", {FileMember("big.bin", data, Method::Stored)});
    g_watched = dest + "/big.bin";
    WriteFile(g_watched, "old contents");
    g_seen.clear();
    Recorder rec;
    ExtractOptions extract;
    extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
    {
        const WritesThrough seam(WatchReplacedFile);
        EXPECT_EQ(Extract(dir / "a.ace", dest, extract), ACE_RESULT_OK) << rec.Trace();
    }
    EXPECT_GT(g_seen.size(), 1u);
    EXPECT_TRUE(std::all_of(g_seen.begin(), g_seen.end(),
                            [](const std::string& seen) { return seen == "old contents"; }));
    EXPECT_EQ(ReadFile(g_watched), Text(data));
    EXPECT_TRUE(NoTemporaryFiles(dest));
}

}  // namespace
}  // namespace unace_test
