// Member names that try to leave the destination, and links already in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace unace_test {
namespace {

// Feeds awkward stored names and prepared links to the extraction and checks that all output stays
// beneath the destination. Each name in the table is tried as a file and as a folder, and the
// whole tree around the destination is compared, so a file that climbed out would show up as a
// difference. The link tests put a symbolic link into the destination first, pointing to a folder
// beside it whose contents must not change. A harmless member often follows the awkward one, to
// show that the extraction carries on.
struct NameCase {
    const char* label;
    std::string raw;       // the name as stored
    std::string expected;  // where it lands beneath the destination; "" refused
};

// A parent step removes the folder before it and does nothing at the top. For "x/y\..\../../z.txt"
// the first step drops y, the second drops x and the third has nothing left to drop, which leaves
// z.txt. Drive prefixes and leading separators fall away, both kinds of slash separate, and dots
// within a longer name are ordinary characters.
const NameCase kNames[] = {
    {"ParentSlash", "../evil.txt", "evil.txt"},
    {"ParentBackslash", "..\\evil.txt", "evil.txt"},
    {"ParentTwiceSlash", "a/../../b.txt", "b.txt"},
    {"ParentTwiceBackslash", "a\\..\\..\\b.txt", "b.txt"},
    {"ParentMixed", "x/y\\..\\../../z.txt", "z.txt"},
    {"ParentInside", "keep/drop/../file.txt", "keep/file.txt"},
    {"AbsoluteSlash", "/etc/abs.txt", "etc/abs.txt"},
    {"AbsoluteBackslash", "\\windows\\abs.txt", "windows/abs.txt"},
    {"DriveBackslash", "C:\\drive.txt", "drive.txt"},
    {"DriveSlash", "c:/dir/drive.txt", "dir/drive.txt"},
    {"DriveRelative", "D:rel.txt", "rel.txt"},
    {"DriveTwice", "c:\\c:\\twice.txt", "twice.txt"},
    {"UncBackslash", "\\\\server\\share\\unc.txt", "server/share/unc.txt"},
    {"UncSlash", "//server/share/unc.txt", "server/share/unc.txt"},
    {"DevicePrefix", "\\\\?\\C:\\dev.txt", "dev.txt"},
    {"DevicePrefixDot", "\\\\.\\dev2.txt", "dev2.txt"},
    {"CurrentFolder", "./dot/./x.txt", "dot/x.txt"},
    {"TwoDotsInName", "a..b", "a..b"},
    {"TwoDotsLeading", "dots\\..hidden", "dots/..hidden"},
    {"ThreeDots", "...", "..."},
    {"OnlyParent", "..", ""},
    {"OnlyParents", "..\\../..", ""},
    {"OnlySlash", "/", ""},
    {"OnlyBackslash", "\\", ""},
    {"OnlyDrive", "C:", ""},
    {"OnlyDriveRoot", "C:\\", ""},
    {"OnlyDots", ".\\./.", ""},
    {"Empty", "", ""},
};

class HostileNames : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

// The destination is two levels down, so that anything that climbs out of
// it shows up beside it.
TEST_P(HostileNames, StayInsideTheDestination) {
    const NameCase& c = GetParam();
    // Each kind works under its own top folder, so the second pass does not find files of the
    // first.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder member" : "file member");
        const std::string top = dir / (folder ? "folder" : "file");
        const std::string dest = top + "/inner/dest";
        // Only top is created here; the folders inner and dest appear in the course of the
        // extraction.
        ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
        acewriter::Member hostile =
            folder ? FolderMember(c.raw) : FileMember(c.raw, Bytes("payload"));
        MakeArchive(top + "/a.ace", {hostile, FileMember("after.txt", Bytes("after"))});

        Recorder rec;
        const int32_t result = Extract(top + "/a.ace", dest);
        std::map<std::string, std::string> expected = {{"after.txt", "after"}};
        if (!c.expected.empty()) {
            // Every folder on the way, and the member itself.
            for (size_t cut = c.expected.find('/'); cut != std::string::npos;
                 cut = c.expected.find('/', cut + 1)) {
                // For "server/share/unc.txt" this adds "server/" and "server/share/"; in these
                // maps a folder is a path ending in a slash with empty contents.
                expected[c.expected.substr(0, cut) + "/"] = "";
            }
            expected[c.expected + (folder ? "/" : "")] = folder ? "" : "payload";
            EXPECT_EQ(result, ACE_RESULT_OK) << rec.Trace();
        } else {
            EXPECT_EQ(result, ACE_RESULT_MEMBER_FAILED) << rec.Trace();
            const auto errors = rec.Of(Callback::Error, ACE_ERROR_CREATE);
            ASSERT_EQ(errors.size(), 1u) << rec.Trace();
            EXPECT_EQ(errors[0].type, ACE_ERROR_FILE);
            // The error carries the name exactly as stored, not the form left after the parent
            // steps and prefixes are removed.
            EXPECT_EQ(errors[0].file, c.raw);
        }
        EXPECT_EQ(TreeDiff(Tree(dest), expected), "");
        // Nothing beside the destination or above it.
        EXPECT_EQ(TreeDiff(Tree(top),
                           [&] {
                               // The full picture from top downwards: the archive, the two folders
                               // and the expected members under their longer paths. One step too
                               // high would land in inner, two steps in top, and either would be
                               // an extra entry.
                               std::map<std::string, std::string> all = {
                                   {"a.ace", ReadFile(top + "/a.ace")},
                                   {"inner/", ""},
                                   {"inner/dest/", ""}};
                               for (const auto& [path, contents] : expected)
                                   all["inner/dest/" + path] = contents;
                               return all;
                           }()),
                  "");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        ASSERT_EQ(mkdir(dest.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        // A known file outside the destination, so that a change to it as well as an addition
        // beside it can be noticed.
        WriteFile(outside + "/target.txt", "outside, untouched");
    }
    // Has to come before the two paths, which are built from it.
    TempDir dir;
    const std::string dest = dir / "dest";
    const std::string outside = dir / "outside";
};

TEST_F(Links, FolderLinkIsNotFollowed) {
    ASSERT_EQ(symlink(outside.c_str(), (dest + "/link").c_str()), 0);
    // One member goes directly into the linked folder and the other needs a new folder inside it,
    // so creating folders through the link is covered as well.
    MakeArchive(dir / "a.ace", {FileMember("link\\escape.txt", Bytes("escaped")),
                                FileMember("link/deeper/escape.txt", Bytes("escaped")),
                                FileMember("after.txt", Bytes("after"))});
    Recorder rec;
    EXPECT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    // One error for each of the two members behind the link, and none for after.txt.
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_CREATE), 2) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(outside), {{"target.txt", "outside, untouched"}}), "");
    EXPECT_EQ(ReadFile(dest + "/after.txt"), "after");
}

TEST_F(Links, FileLinkIsReplacedNotWrittenThrough) {
    ASSERT_EQ(symlink((outside + "/target.txt").c_str(), (dest + "/link.txt").c_str()), 0);
    MakeArchive(dir / "a.ace", {FileMember("link.txt", Bytes("replaced"))});
    Recorder rec;
    ExtractOptions options;
    options.overwriteMode = ACE_OVERWRITE_ALWAYS;
    ASSERT_EQ(Extract(dir / "a.ace", dest, options), ACE_RESULT_OK) << rec.Trace();
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link that was still there and report a
    // regular file as well.
    ASSERT_EQ(lstat((dest + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(dest + "/link.txt"), "replaced");
    // The old target keeps its text, so the new data did not pass through the link before it was
    // replaced.
    EXPECT_EQ(ReadFile(outside + "/target.txt"), "outside, untouched");
}

TEST_F(Links, SubFolderStaysBeneathTheDestination) {
    MakeArchive(dir / "a.ace", {FileMember("file.txt", Bytes("in the sub folder"))});
    Recorder rec;
    ExtractOptions options;
    // Parent steps in the sub folder are dropped as they are in member names, leaving just "sub".
    options.subFolder = "..\\../sub";
    ASSERT_EQ(Extract(dir / "a.ace", dest, options), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(ReadFile(dest + "/sub/file.txt"), "in the sub folder");
    EXPECT_EQ(LastOutputPath(), dest + "/sub/file.txt");
}

}  // namespace
}  // namespace unace_test
