// Archives written by the writer tool, extracted and tested through the entry
// points: every data shape with each method, solid and not.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

// Pairs a part of the test name with the function that makes the data. A case copies two pointers
// instead of the bytes, and the data is built only while its test runs. Since make is a plain
// function pointer, a lambda used for it cannot capture anything.
struct Shape {
    const char* name;
    std::vector<uint8_t> (*make)();
};

// Appends whole units until size is reached, then cuts the surplus: 3000 bytes of the 9-character
// "wow .ace " take 334 units, or 3006 bytes, less the last 6. The unit must not be empty unless
// size is 0, or the loop would not end.
std::vector<uint8_t> Repeat(const std::string& unit, size_t size) {
    std::vector<uint8_t> out;
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(size);
    return out;
}

// Random bytes in 700-byte runs, each repeated once 1000 bytes later: with a
// 1 KiB window the repeats sit right at the edge of what matches may reach.
std::vector<uint8_t> NearWindow(size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t seed = 1; out.size() < size; ++seed) {
        // A new seed for each pass keeps the fresh runs unlike one another, yet the data is the
        // same in each test run, so a failure can be repeated.
        auto run = RandomBytes(300, seed);
        out.insert(out.end(), run.begin(), run.end());
        if (out.size() >= 1000) out.insert(out.end(), out.end() - 1000, out.end() - 300);
    }
    // The size is checked only between passes, so the loop can overshoot: for 1023 it stops at
    // 1900 bytes.
    out.resize(size);
    return out;
}

const Shape kShapes[] = {
    {"Empty", [] { return std::vector<uint8_t>(); }},
    {"OneByte", [] { return std::vector<uint8_t>{0x5A}; }},
    {"Text", [] { return Repeat("The quick brown fox jumps over the lazy dog.\r\n", 20000); }},
    {"Binary",
     [] {
         std::vector<uint8_t> out(70000);
         // The low byte of i * 7 repeats every 256 bytes, and i >> 8 alters it from one block to
         // the next: byte 0 is 0, byte 256 is 1. From byte 65536 on, the data starts over.
         for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 ^ (i >> 8));
         return out;
     }},
    {"Random", [] { return RandomBytes(150000, 42); }},
    {"LongRepeat", [] { return std::vector<uint8_t>(1 << 20, 'a'); }},
    {"WindowMinusOne", [] { return NearWindow(1023); }},
    {"Window", [] { return NearWindow(1024); }},
    {"WindowPlusOne", [] { return NearWindow(1025); }},
    {"SeveralWindows", [] { return NearWindow(10000); }},
};

struct RoundTripCase {
    Shape shape;
    Method method;
    bool solid;
};

// Gives names such as "Text_Lz77_Solid". GoogleTest accepts only letters, digits and underscores
// here and needs each name to be unique, which also binds the names in kShapes.
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    return std::string(info.param.shape.name) +
           (info.param.method == Method::Stored ? "_Stored" : "_Lz77") +
           (info.param.solid ? "_Solid" : "");
}

// Crosses the 10 shapes with two methods and with solid off and on, which makes 40 cases.
std::vector<RoundTripCase> AllCases() {
    std::vector<RoundTripCase> cases;
    for (const auto& shape : kShapes) {
        for (Method method : {Method::Stored, Method::Lz77}) {
            for (bool solid : {false, true}) cases.push_back({shape, method, solid});
        }
    }
    return cases;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

// The shape goes between two other members, so that a solid archive's
// carried history is used before and after it.
TEST_P(RoundTrip, ExtractsWhatWasWritten) {
    const RoundTripCase& c = GetParam();
    const auto data = c.shape.make();
    const auto before = Bytes("a first member, partly repeated: a first member");
    const auto after = Repeat("wow .ace ", 3000);
    std::vector<acewriter::Member> members = {FileMember("before.txt", before, c.method),
                                              FileMember("shape.bin", data, c.method),
                                              FileMember("after.txt", after, c.method)};
    acewriter::ArchiveOptions options;
    options.solid = c.solid;
    // Ten bits give the 1 KiB window that NearWindow is meant for; its sizes 1023, 1024 and 1025
    // lie just below, on and just above that.
    options.dictionaryBits = 10;
    const std::string archive = dir / "shape.ace";
    MakeArchive(archive, members, options);

    // Must exist before Extract: without a live recorder the callbacks answer 0 and nothing is
    // kept.
    Recorder rec;
    const std::string out = dir / "out";
    ASSERT_EQ(Extract(archive, out), ACE_RESULT_OK) << rec.Trace();
    const std::map<std::string, std::string> expected = {
        {"before.txt", Text(before)}, {"shape.bin", Text(data)}, {"after.txt", Text(after)}};
    EXPECT_EQ(TreeDiff(Tree(out), expected), "");

    const auto crcs = rec.Of(Callback::State, ACE_STATE_CODE_CRC);
    // Without this check the loop below would pass on an empty list. The count is 3 for the Empty
    // shape too.
    ASSERT_EQ(crcs.size(), 3u);
    for (const auto& n : crcs) EXPECT_EQ(n.crcOk, 1) << n.file;

    // The very last notice gives the whole archive as done, and the last
    // member whole.
    const auto progress = rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS);
    ASSERT_FALSE(progress.empty());
    // The totals count unpacked bytes: with the Empty shape, 47 + 0 + 3000 = 3047, whichever
    // method packed them.
    const int64_t total = int64_t(before.size() + data.size() + after.size());
    EXPECT_EQ(progress.back().progress.ProcessedBytes, total);
    EXPECT_EQ(progress.back().progress.TotalBytes, total);
    EXPECT_EQ(progress.back().progress.SecondProcessedBytes, int64_t(after.size()));
    EXPECT_EQ(progress.back().progress.SecondTotalBytes, int64_t(after.size()));

    // Its constructor takes the callbacks over from rec, so the count of 3 below comes from the
    // test run alone.
    Recorder testRec;
    EXPECT_EQ(TestArchive(archive), ACE_RESULT_OK) << testRec.Trace();
    EXPECT_EQ(testRec.Count(Callback::State, ACE_STATE_CODE_CRC), 3);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip, ::testing::ValuesIn(AllCases()), CaseName);

class ArchiveShapes : public ::testing::Test {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

TEST_F(ArchiveShapes, ManySmallFilesInFolders) {
    std::vector<acewriter::Member> members;
    std::map<std::string, std::string> expected;
    for (int folder = 0; folder < 10; ++folder) {
        const std::string name = "dir" + std::to_string(folder);
        members.push_back(FolderMember(name));
        expected[name + "/"] = "";
        for (int i = 0; i < 30; ++i) {
            // Stored names use a backslash, while the expected keys use the '/' that Tree reports.
            const std::string file = name + "\\f" + std::to_string(i) + ".txt";
            // With fewer than 100 files in a folder each text is unique (folder 3, file 7 gives
            // "file 307"), so mixed-up contents would show.
            const std::string text = "file " + std::to_string(folder * 100 + i);
            members.push_back(FileMember(file, Bytes(text)));
            expected[name + "/f" + std::to_string(i) + ".txt"] = text;
        }
    }
    for (bool solid : {false, true}) {
        acewriter::ArchiveOptions options;
        options.solid = solid;
        const std::string archive = dir / (solid ? "many-solid.ace" : "many.ace");
        MakeArchive(archive, members, options);
        Recorder rec;
        // Each archive gets its own folder, since TreeDiff would report files left by the other
        // run only if they differed.
        const std::string out = dir / (solid ? "out-solid" : "out");
        ASSERT_EQ(Extract(archive, out), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(out), expected), "");
        // Folders count as well: 10 folders and 300 files make 310 notices.
        EXPECT_EQ(rec.Count(Callback::State, ACE_STATE_CODE_OPERATION), int(members.size()));
    }
}

TEST_F(ArchiveShapes, DeepFoldersAndEmptyOnes) {
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += (i % 2 ? "/" : "\\") + std::string("level") + std::to_string(i);
    // Drops the leading separator, which leaves a relative name with mixed separators:
    // "level0/level1\level2" and so on.
    deep = deep.substr(1);
    const std::vector<acewriter::Member> members = {
        FileMember(deep + "\\leaf.txt", Bytes("at the bottom")),
        FolderMember("empty"),
        FolderMember("outer\\inner"),
        FileMember("zero-length", {}),
    };
    MakeArchive(dir / "deep.ace", members);
    Recorder rec;
    ASSERT_EQ(Extract(dir / "deep.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    std::string path = deep;
    for (auto& ch : path) {
        if (ch == '\\') ch = '/';
    }
    EXPECT_EQ(ReadFile(dir / "out/" + path + "/leaf.txt"), "at the bottom");
    const auto tree = Tree(dir / "out");
    EXPECT_TRUE(tree.count("empty/"));
    EXPECT_TRUE(tree.count("outer/inner/"));
    // Stops the test here if the file is absent, because at() would throw.
    ASSERT_TRUE(tree.count("zero-length"));
    EXPECT_EQ(tree.at("zero-length"), "");
}

}  // namespace
}  // namespace unace_test
