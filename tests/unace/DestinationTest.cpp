// Where members land when the destination changes under the extraction:
// folders kept open from one member to the next must still be the ones their
// names show, and a new file that cannot be finished must not stay behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "DosTime.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;
using Files = std::map<std::string, std::string>;

class DestinationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        WriteFile(outside + "/target.txt", "outside");
    }
    TempDir dir;
    const std::string dest = dir / "dest";
    const std::string outside = dir / "outside";
    const std::string moved = dir / "moved";
};

struct ChangeCase {
    const char* label;
    const char* folder;  // of the two members, as stored
    // Done to dest while the second member is announced; false on failure.
    bool (*change)(const std::string& dest, const std::string& outside, const std::string& moved);
    int32_t result;
    const char* link;  // in dest, left as it was ("" for none)
    Files dest;        // afterwards, the link aside
    Files moved;       // what was moved away, when something was
    Files outside;     // never written to
};

bool RemoveFolder(const std::string& dest, const std::string&, const std::string&) {
    return std::filesystem::remove_all(dest + "/sub") > 0;
}

bool MoveFolderAway(const std::string& dest, const std::string&, const std::string& moved) {
    return rename((dest + "/sub").c_str(), moved.c_str()) == 0;
}

bool ReplaceFolderByLink(const std::string& dest, const std::string& outside,
                         const std::string& moved) {
    return MoveFolderAway(dest, outside, moved) &&
           symlink(outside.c_str(), (dest + "/sub").c_str()) == 0;
}

bool ReplaceFolderByAnother(const std::string& dest, const std::string& outside,
                            const std::string& moved) {
    return MoveFolderAway(dest, outside, moved) && mkdir((dest + "/sub").c_str(), 0755) == 0;
}

// The parent of the members' folder goes; a folder of the same name waits
// behind the link.
bool ReplaceParentByLink(const std::string& dest, const std::string& outside,
                         const std::string& moved) {
    return rename((dest + "/top").c_str(), moved.c_str()) == 0 &&
           mkdir((outside + "/sub").c_str(), 0755) == 0 &&
           symlink(outside.c_str(), (dest + "/top").c_str()) == 0;
}

std::string ForwardSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Waits (a few seconds at most) until path holds contents.
void WaitForFile(const std::string& path, const std::string& contents) {
    for (int i = 0; i < 5000; ++i) {
        if (std::filesystem::exists(path) && ReadFile(path) == contents) return;
        usleep(1000);
    }
}

// clang-format off
const ChangeCase kChanges[] = {
    {"FolderRemoved", "sub", RemoveFolder, ACE_RESULT_OK, "",
     {{"sub/", ""}, {"sub/b.txt", "b"}, {"after.txt", "after"}}, {},
     {{"target.txt", "outside"}}},
    {"FolderMovedAway", "sub", MoveFolderAway, ACE_RESULT_OK, "",
     {{"sub/", ""}, {"sub/b.txt", "b"}, {"after.txt", "after"}}, {{"a.txt", "a"}},
     {{"target.txt", "outside"}}},
    {"FolderReplacedByAnother", "sub", ReplaceFolderByAnother, ACE_RESULT_OK, "",
     {{"sub/", ""}, {"sub/b.txt", "b"}, {"after.txt", "after"}}, {{"a.txt", "a"}},
     {{"target.txt", "outside"}}},
    {"FolderReplacedByLink", "sub", ReplaceFolderByLink, ACE_RESULT_MEMBER_FAILED, "sub",
     {{"after.txt", "after"}}, {{"a.txt", "a"}},
     {{"target.txt", "outside"}}},
    {"ParentReplacedByLink", "top\\sub", ReplaceParentByLink, ACE_RESULT_MEMBER_FAILED, "top",
     {{"after.txt", "after"}}, {{"sub/", ""}, {"sub/a.txt", "a"}},
     {{"target.txt", "outside"}, {"sub/", ""}}},
};
// clang-format on

// A folder the extraction made holds only what it put there, so names in it
// are not looked up on disk; a name it used before must still be found
// taken, whether by a file or by a folder.
struct ReusedNameCase {
    const char* label;
    std::vector<acewriter::Member> members;  // into sub, which the extraction makes
    int32_t overwriteMode;
    int32_t result;
    int requests;  // to overwrite
    int errors;    // the name is a folder, told before the member's data are
    int checks;    // members whose data were checked
    Files dest;
};

class ReusedNames : public DestinationFixture,
                    public ::testing::WithParamInterface<ReusedNameCase> {};

TEST_P(ReusedNames, AreFoundTakenInFoldersTheExtractionMade) {
    const ReusedNameCase& c = GetParam();
    MakeArchive(dir / "a.ace", c.members);
    Recorder rec;
    ExtractOptions options;
    options.overwriteMode = c.overwriteMode;
    EXPECT_EQ(Extract(dir / "a.ace", dest, options), c.result) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_OVERWRITE), c.requests) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_NAME_IS_DIRECTORY), c.errors) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::State, ACE_STATE_CODE_CRC), c.checks) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dest), c.dest), "");
}

// clang-format off
const ReusedNameCase kReusedNames[] = {
    {"FileAgainAlways", {FileMember("sub\\a", Bytes("one")), FileMember("sub\\a", Bytes("two"))},
     ACE_OVERWRITE_ALWAYS, ACE_RESULT_OK, 0, 0, 2, {{"sub/", ""}, {"sub/a", "two"}}},
    {"FileAgainNever", {FileMember("sub\\a", Bytes("one")), FileMember("sub\\a", Bytes("two"))},
     ACE_OVERWRITE_NEVER, ACE_RESULT_OK, 0, 0, 1, {{"sub/", ""}, {"sub/a", "one"}}},
    {"FileAgainAsked", {FileMember("sub\\a", Bytes("one")), FileMember("sub\\a", Bytes("two"))},
     ACE_OVERWRITE_ASK, ACE_RESULT_OK, 1, 0, 2, {{"sub/", ""}, {"sub/a", "two"}}},
    {"FolderMember", {FolderMember("sub\\a"), FileMember("sub\\a", Bytes("two"))},
     ACE_OVERWRITE_ALWAYS, ACE_RESULT_MEMBER_FAILED, 0, 1, 0, {{"sub/", ""}, {"sub/a/", ""}}},
    {"FolderOfAFile", {FileMember("sub\\a\\b", Bytes("one")), FileMember("sub\\a", Bytes("two"))},
     ACE_OVERWRITE_ALWAYS, ACE_RESULT_MEMBER_FAILED, 0, 1, 1,
     {{"sub/", ""}, {"sub/a/", ""}, {"sub/a/b", "one"}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Names, ReusedNames, ::testing::ValuesIn(kReusedNames),
                         [](const auto& info) { return std::string(info.param.label); });

class FolderChanges : public DestinationFixture,
                      public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FolderChanges, BetweenTwoMembersAreSeen) {
    const ChangeCase& c = GetParam();
    const std::string folder = c.folder;
    MakeArchive(dir / "a.ace", {FileMember(folder + "\\a.txt", Bytes("a"), Method::Stored),
                                FileMember(folder + "\\b.txt", Bytes("b"), Method::Stored),
                                FileMember("after.txt", Bytes("after"))});
    Recorder rec;
    bool changed = false;
    rec.onNotice = [&](const Notice& n) {
        if (n.code == ACE_STATE_CODE_OPERATION && n.file == folder + "\\b.txt") {
            // The writer may still be putting a.txt in place.
            WaitForFile(dest + "/" + ForwardSlashes(folder) + "/a.txt", "a");
            changed = c.change(dest, outside, moved);
        }
        return -1;
    };
    EXPECT_EQ(Extract(dir / "a.ace", dest), c.result) << rec.Trace();
    ASSERT_TRUE(changed);
    const int failures = c.result == ACE_RESULT_OK ? 0 : 1;
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_CREATE), failures) << rec.Trace();
    if (*c.link) {
        const std::string link = dest + "/" + c.link;
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(unlink(link.c_str()), 0);
    }
    EXPECT_EQ(TreeDiff(Tree(dest), c.dest), "");
    if (!c.moved.empty()) {
        EXPECT_EQ(TreeDiff(Tree(moved), c.moved), "");
    }
    EXPECT_EQ(TreeDiff(Tree(outside), c.outside), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, FolderChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.label); });

// Every folder of the stored names, with a trailing '/', and every file.
Files TreeOf(const std::vector<std::string>& names) {
    Files tree;
    for (const std::string& stored : names) {
        std::string path = stored;
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            tree[path.substr(0, slash + 1)] = "";
        tree[path] = stored;
    }
    return tree;
}

TEST_F(DestinationFixture, MembersAlternatingBetweenFoldersLandInTheirOwn) {
    std::string deep;  // deeper than the folders kept open
    for (int i = 0; i < 40; ++i) deep += "d" + std::to_string(i) + "\\";
    std::string longName;  // a header longer than its first read
    for (int i = 0; i < 4; ++i) longName += std::string(200, char('a' + i)) + "\\";
    const std::vector<std::string> names = {
        "x\\1",          "y\\1",     "x\\2",         "x\\inner\\3",  "x\\4",
        "root",          "y\\5",     deep + "6",     "x\\7",         deep + "more\\8",
        deep + "9",      "y\\x\\10", "y\\inner\\11", "x\\inner\\12", deep + "more\\13",
        longName + "14", "x\\15",    longName + "16"};
    std::vector<acewriter::Member> members;
    for (const auto& name : names) members.push_back(FileMember(name, Bytes(name), Method::Stored));
    MakeArchive(dir / "a.ace", members);
    Recorder rec;
    ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dest), TreeOf(names)), "");
}

// Fails every write to the output, as a full disk does.
ssize_t NoSpace(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

struct FailedNewCase {
    const char* label;
    size_t size;  // of the member that fails
    Method method;
};

class FailedNewFile : public DestinationFixture,
                      public ::testing::WithParamInterface<FailedNewCase> {};

TEST_P(FailedNewFile, IsRemoved) {
    const FailedNewCase& c = GetParam();
    MakeArchive(dir / "a.ace", {FileMember("sub\\new.bin", RandomBytes(c.size, 3), c.method)});
    Recorder rec;
    const int32_t result = [&] {
        const WritesThrough seam(NoSpace);
        return Extract(dir / "a.ace", dest);
    }();
    EXPECT_EQ(result, ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_DISK_FULL), 1) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dest), {{"sub/", ""}}), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FailedNewFile,
                         ::testing::Values(FailedNewCase{"SmallStored", 100, Method::Stored},
                                           FailedNewCase{"LargeStored", 3 << 20, Method::Stored},
                                           FailedNewCase{"SmallPacked", 100, Method::Lz77},
                                           FailedNewCase{"LargePacked", 1 << 20, Method::Lz77}),
                         [](const auto& info) { return std::string(info.param.label); });

struct NamedCase {
    const char* label;
    const char* named;  // DestinationDir; "@" stands for the test's folder
    const char* lands;  // where the file goes: under "home/", "archives/" or the test's folder
};

const NamedCase kNamed[] = {
    {"Empty", "", "archives/m.txt"},          {"Relative", "out/x", "archives/out/x/m.txt"},
    {"Dot", ".", "archives/m.txt"},           {"Home", "~", "home/m.txt"},
    {"UnderHome", "~/got", "home/got/m.txt"}, {"TildeInAName", "~got", "archives/~got/m.txt"},
    {"Absolute", "@/abs", "abs/m.txt"},
};

class DestinationNames : public DestinationFixture,
                         public ::testing::WithParamInterface<NamedCase> {
protected:
    void SetUp() override {
        DestinationFixture::SetUp();
        const char* home = getenv("HOME");
        savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
        ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
        setenv("HOME", (dir / "home").c_str(), 1);
    }
    void TearDown() override {
        if (savedHome_) {
            setenv("HOME", savedHome_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    std::optional<std::string> savedHome_;
};

// A desktop tool writes beside the archive unless told otherwise, whatever
// the program's working folder is.
TEST_P(DestinationNames, AreReadFromTheArchivesFolderOrHome) {
    std::string named = GetParam().named;
    if (named.rfind("@", 0) == 0) named = dir.Path() + named.substr(1);
    ASSERT_EQ(mkdir((dir / "archives").c_str(), 0755), 0);
    MakeArchive(dir / "archives/a.ace", {FileMember("m.txt", Bytes("m"))});
    Recorder rec;
    ASSERT_EQ(Extract(dir / "archives/a.ace", named), ACE_RESULT_OK) << rec.Trace();
    const std::string expected = dir / GetParam().lands;
    EXPECT_EQ(ReadFile(expected), "m");
    EXPECT_EQ(std::filesystem::weakly_canonical(LastOutputPath()),
              std::filesystem::weakly_canonical(expected));
    // Nothing in the working folder.
    EXPECT_FALSE(std::filesystem::exists("m.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, DestinationNames, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.label); });

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Bytes of address space the process has mapped now.
size_t MappedBytes() {
    size_t pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// Many members naming one deep folder: memory for their times must not grow
// with their number (each copy of the path would take some 30 KiB).
TEST_F(DestinationFixture, ManyDeepFolderMembersInBoundedMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves address space at will";
    std::string deep;
    for (int i = 0; i < 1000; ++i) deep += (i ? "\\" : "") + std::string("d");
    const uint32_t time = acewriter::DosTime(2002, 2, 2, 2, 2, 2);
    std::vector<acewriter::Member> members;
    for (int i = 0; i < 3000; ++i) {
        members.push_back(FolderMember(deep));
        members.back().dosTime = time;
    }
    members.push_back(FileMember("top.txt", Bytes("top")));
    MakeArchive(dir / "deep.ace", members);
    ASSERT_TRUE(InChild([&] {
        const size_t limit = MappedBytes() + (48 << 20);
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) return false;
        Recorder rec;
        return Extract(dir / "deep.ace", dest) == ACE_RESULT_OK;
    }));
    std::string path = dest;
    for (int i = 0; i < 1000; ++i) path += "/d";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    time_t expected;
    ASSERT_TRUE(unace::DosTimeToUnix(time, &expected));
    EXPECT_EQ(st.st_mtime, expected);
    EXPECT_EQ(ReadFile(dest + "/top.txt"), "top");
}

}  // namespace
}  // namespace unace_test
