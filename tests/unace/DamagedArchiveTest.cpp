// Damaged and hostile archives: the right notice and code, nothing written
// for the damaged member, earlier files intact, no crash.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

// Nineteen characters, kept as they are because a.txt is stored. PackedSizeIntoNextHeader adds 10
// to this length and declares 29, so the member seems to end 10 bytes past its real data.
const std::string kA = "first member, whole";
// 30000 bytes lie between the false sizes the cases declare for b.txt: 100 in SizeSmallerThanData
// and 1048576 in SizeLargerThanData.
const std::string kB(30000, 'b');
const std::string kC = "third member, whole";

// The cases address these members by position: 0 is a.txt, 1 is b.txt and 2 is c.txt. Changing the
// order would move the damage to another member and upset the expected lists.
std::vector<acewriter::Member> Members() {
    return {FileMember("a.txt", Bytes(kA), Method::Stored), FileMember("b.txt", Bytes(kB)),
            FileMember("c.txt", Bytes(kC))};
}

using Bytes_ = std::vector<uint8_t>;

// One kind of damage and what extraction must make of it. Either function may be null, which
// leaves that stage alone.
struct DamageCase {
    const char* label;
    // Changes the members before writing, or the written bytes after.
    std::function<void(std::vector<acewriter::Member>&)> members;
    // Gets the finished bytes along with the volume they belong to. The header offsets were noted
    // at writing time and do not follow a resize or an edit made here.
    std::function<void(Bytes_&, const acewriter::Volume&)> bytes;
    int32_t result;
    // Compared as a whole list, so an extra, repeated or reordered error notice fails the case.
    std::vector<std::pair<int32_t, int32_t>> errors;  // kind and code, in order
    // A member left out of this list must still have its old contents on disk after the run.
    std::vector<std::string> extracted;               // members written whole
    bool solid = false;
};

// Offsets of the headers of the written archive.
const acewriter::HeaderInfo& FileHeaderOf(const acewriter::Volume& v, int member) {
    // The kind is tested as well as the member number, so a header of another kind is passed over.
    // The reference returned points into v.headers and lasts no longer than the volume.
    for (const auto& h : v.headers) {
        if (h.kind == acewriter::HeaderKind::File && h.member == member) return h;
    }
    // Stops a case that names a member the archive lacks, rather than letting it damage bytes at
    // some arbitrary offset.
    throw std::runtime_error("no such header");
}

const DamageCase kCases[] = {
    {"TruncatedHeader",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) {
         b.resize(FileHeaderOf(v, 1).offset + FileHeaderOf(v, 1).size / 2);
     },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt"}},
    {"TruncatedLongHeader",
     [](std::vector<acewriter::Member>& m) { m[1].name = std::string(600, 'n') + ".txt"; },
     [](Bytes_& b, const acewriter::Volume& v) {
         // The name is 604 characters long, so a large part of the header is present and just its
         // last 10 bytes are cut off.
         b.resize(FileHeaderOf(v, 1).offset + FileHeaderOf(v, 1).size - 10);
     },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt"}},
    {"TruncatedPrefix",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) { b.resize(FileHeaderOf(v, 1).offset + 3); },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt"}},
    {"TruncatedData",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) {
         b.resize(FileHeaderOf(v, 2).dataOffset + FileHeaderOf(v, 2).dataSize / 2);
     },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "b.txt"}},
    {"BadHeaderCrc",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) { b[FileHeaderOf(v, 1).offset + 10] ^= 0x40; },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
    {"BadDataCrc",
     [](auto& m) { m[1].declaredCrc = 0x12345678; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
    {"BadStoredCrc",
     [](auto& m) { m[0].declaredCrc = 0; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"b.txt", "c.txt"}},
    {"DamagedLz77Data",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) {
         const auto& h = FileHeaderOf(v, 1);
         for (uint64_t i = 0; i < h.dataSize; i += 3) b[h.dataOffset + i] ^= 0xA5;
     },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
    {"DamagedSolidData",
     nullptr,
     [](Bytes_& b, const acewriter::Volume& v) {
         const auto& h = FileHeaderOf(v, 1);
         for (uint64_t i = 0; i < h.dataSize; i += 3) b[h.dataOffset + i] ^= 0xA5;
     },
     ACE_RESULT_BROKEN,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt"},
     true},
    {"UnknownMethod",
     [](auto& m) { m[1].declaredMethod = 7; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_FILE, ACE_ERROR_UNKNOWN_METHOD}},
     {"a.txt", "c.txt"}},
    {"NotAnArchive",
     nullptr,
     [](Bytes_& b, const acewriter::Volume&) { b = RandomBytes(5000, 7); },
     ACE_RESULT_NOT_ACE,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_NOT_ACE}},
     {}},
    {"EmptyFile",
     nullptr,
     [](Bytes_& b, const acewriter::Volume&) { b.clear(); },
     ACE_RESULT_NOT_ACE,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_NOT_ACE}},
     {}},
    {"BadMainHeaderCrc",
     nullptr,
     [](Bytes_& b, const acewriter::Volume&) { b[16] ^= 1; },
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "b.txt", "c.txt"}},
    {"TooNewVersion",
     nullptr,
     [](Bytes_& b, const acewriter::Volume&) {
         b[14] = 30;  // version needed to extract, behind prefix, type, flags and magic
         // Without a fresh CRC the edited header would count as broken, as in BadMainHeaderCrc,
         // before its version mattered. The header starts at 0 as there is no stub.
         acewriter::RefreshHeaderCrc(b, 0);
     },
     ACE_RESULT_VERSION,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_VERSION}},
     {}},
    {"SizeLargerThanData",
     [](auto& m) { m[1].declaredSize = uint64_t(1) << 20; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
    {"SizeSmallerThanData",
     [](auto& m) { m[1].declaredSize = 100; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
    {"StoredSizeLargerThanData",
     [](auto& m) { m[0].declaredSize = 1000000; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"b.txt", "c.txt"}},
    {"PackedSizePastTheEnd",
     [](auto& m) { m[2].declaredPackedSize = 0xFFFFFF00u; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "b.txt"}},
    {"PackedSizePastTheEnd64",
     [](auto& m) {
         m[2].sizes64 = true;
         // This is 2^64 - 6, so adding it to an offset wraps round: 200 plus this gives 194, which
         // looks like a place inside the file.
         m[2].declaredPackedSize = ~uint64_t(0) - 5;
     },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "b.txt"}},
    // More than any disk holds: refused before anything is written.
    {"SizeFarTooLarge64",
     [](auto& m) {
         m[1].sizes64 = true;
         // Just the original size is false. The packed size stays right, so c.txt is still found.
         m[1].declaredSize = ~uint64_t(0);
     },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_FILE, ACE_ERROR_DISK_FULL}},
     {"a.txt", "c.txt"}},
    {"PackedSizeIntoNextHeader",
     [](auto& m) { m[0].declaredPackedSize = kA.size() + 10; },
     nullptr,
     ACE_RESULT_MEMBER_FAILED,
     {{ACE_ERROR_ARCHIVE, ACE_ERROR_BROKEN_ARCHIVE}},
     {"a.txt", "c.txt"}},
};

class DamagedArchives : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

// Builds the three members, applies the case's damage before or after writing, extracts over
// existing files, then checks the result, the error notices, the files and the CRC notices.
TEST_P(DamagedArchives, ReportAndKeepWhatWasThere) {
    const DamageCase& c = GetParam();
    auto members = Members();
    // An empty std::function throws when called, hence the test here and for bytes below.
    if (c.members) c.members(members);
    acewriter::ArchiveOptions options;
    options.solid = c.solid;
    auto written = acewriter::BuildArchive(members, options);
    // A reference, so that the case's edits reach the bytes written to disk below.
    auto& volume = written.volumes[0];
    if (c.bytes) c.bytes(volume.bytes, volume);
    const std::string archive = dir / "damaged.ace";
    WriteFile(archive, std::string(volume.bytes.begin(), volume.bytes.end()));

    // Files of the same names were there before; those whose member fails
    // must keep their old contents.
    const std::string dest = dir / "out";
    ASSERT_EQ(system(("mkdir -p " + dest).c_str()), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dest + "/" + name, "old");

    Recorder rec;
    ExtractOptions extract;
    // Keeps the old files from being a reason to ask or to skip, so one that stays old points to a
    // failed member.
    extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
    EXPECT_EQ(Extract(archive, dest, extract), c.result) << rec.Trace();

    std::vector<std::pair<int32_t, int32_t>> errors;
    for (const auto& n : rec.All()) {
        if (n.callback == Callback::Error) errors.emplace_back(n.type, n.code);
    }
    EXPECT_EQ(errors, c.errors) << rec.Trace();

    const std::map<std::string, std::string> contents = {
        {"a.txt", kA}, {"b.txt", kB}, {"c.txt", kC}};
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : contents) expected[name] = "old";
    // Starting from "old" for all three, just the members listed as extracted take their real
    // text.
    for (const auto& name : c.extracted) expected[name] = contents.at(name);
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "") << rec.Trace();

    // A member whose data were checked and failed gets a failed CRC notice.
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) {
        // The loop checks the notices that came and does not demand one per member, since a member
        // may fail before its data are checked.
        const bool extractedWhole =
            std::find(c.extracted.begin(), c.extracted.end(), n.file) != c.extracted.end();
        EXPECT_EQ(n.crcOk, extractedWhole ? 1 : 0) << n.file;
    }
}

// The label becomes part of the test name, so it must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedArchives, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Archives, MissingFileIsReported) {
    InitLibrary();
    TempDir dir;
    Recorder rec;
    EXPECT_EQ(Extract(dir / "nothing-here.ace", dir / "out"), ACE_RESULT_OPEN_FAILED);
    const auto errors = rec.Of(Callback::Error, ACE_ERROR_OPEN_ARCHIVE);
    // Asserted rather than expected, because the lines below index the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, ACE_ERROR_ARCHIVE);
    EXPECT_EQ(errors[0].archive, dir / "nothing-here.ace");
}

// Self-extracting archives carry a program before the main header, which
// is looked for anywhere in the first MiB.
TEST(Archives, MainHeaderBehindAStub) {
    InitLibrary();
    TempDir dir;
    const size_t kMiB = 1024 * 1024;
    struct Case {
        size_t stubSize;
        bool found;
    };
    // The limit applies to where the main header starts, which is the stub's size. At kMiB - 7 the
    // magic, 7 bytes into the header, begins exactly at the 1 MiB mark and is still found; at kMiB
    // - 1 one header byte lies before the mark. At kMiB the header starts too late.
    for (const Case c :
         {Case{1, true}, Case{40000, true}, Case{1000 * 1000, true}, Case{kMiB - 7, true},
          Case{kMiB - 1, true}, Case{kMiB, false}, Case{kMiB + 10, false}}) {
        SCOPED_TRACE(c.stubSize);
        acewriter::ArchiveOptions options;
        options.sfxStub = RandomBytes(c.stubSize, 3);
        // A stray magic in the stub, not followed by a sound header (where
        // the header is not found, it would make the file look damaged).
        const std::string magic = "**ACE**";
        // The magic takes bytes 50 to 56, so the one-byte stub has no room for it.
        if (c.found && c.stubSize > 100)
            std::copy(magic.begin(), magic.end(), options.sfxStub.begin() + 50);
        MakeArchive(dir / "sfx.exe", Members(), options);
        Recorder rec;
        // The archive is overwritten on each round, but each size gets its own folder, so files of
        // an earlier round cannot make a later one pass.
        const std::string out = dir / ("out" + std::to_string(c.stubSize));
        if (!c.found) {
            EXPECT_EQ(Extract(dir / "sfx.exe", out), ACE_RESULT_NOT_ACE) << rec.Trace();
            continue;
        }
        ASSERT_EQ(Extract(dir / "sfx.exe", out), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(out), {{"a.txt", kA}, {"b.txt", kB}, {"c.txt", kC}}), "");
    }
}

}  // namespace
}  // namespace unace_test
