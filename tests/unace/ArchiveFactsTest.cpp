// What the library tells about an archive and its members: names in UTF-8,
// comments, main header facts, listing, selection, and the pieces those
// rest on.
#include <gtest/gtest.h>

#include "Crc32.h"
#include "NameFilter.h"
#include "TestSupport.h"
#include "Volume.h"

namespace unace_test {
namespace {

using acewriter::Host;

// Names are read in the OEM code page of the user's language, whatever the
// host; onDisk is where the file lands when it differs from the name shown.
struct NameCase {
    const char* label;
    const char* locale;  // LC_ALL; "" leaves the locale variables unset
    Host host;
    // A std::string rather than a C string, because ZeroEndsTheName holds a zero byte: "a.exe",
    // the zero and "b.txt" make the explicit length of 11.
    std::string raw;
    std::string utf8;
    std::string onDisk = "";
};

// A hex escape swallows every hex digit that follows it, so literals such as "Stra\xE1" "e" are
// split to keep the letter e out of the escape.
const NameCase kNames[] = {
    {"NoLocaleCp437", "", Host::MsDos, "\x80\x81\x9B.txt", "\xC3\x87\xC3\xBC\xC2\xA2.txt"},
    {"EnglishBoxDrawing", "en_US.UTF-8", Host::MsDos, "\xC9\xCD\xBB",
     "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
    {"CLocaleOs2", "C", Host::Os2, "\x84.txt", "\xC3\xA4.txt"},
    {"EnglishWin32", "en_GB.UTF-8", Host::Win32, "\x82t\x82.txt", "\xC3\xA9t\xC3\xA9.txt"},
    // Cp850: 0x90 É, 0x82 é, 0xB7 À (a box-drawing piece in CP437), 0xE1 ß.
    {"Cp850French", "fr_FR.UTF-8", Host::Win32, "\x90t\x82 \xB7.txt",
     "\xC3\x89t\xC3\xA9 \xC3\x80.txt"},
    {"Cp850GermanDos", "de_DE.UTF-8", Host::MsDos,
     "Stra\xE1"
     "e",
     "Stra\xC3\x9F"
     "e"},
    {"Cp866Russian", "ru_RU.UTF-8", Host::Win32, "\x8F\xE0\xA8\xA2\xA5\xE2.txt",
     "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
    {"Cp866UnixHost", "ru_RU.KOI8-R", Host::Unix, "\xE2\xA5\xE1\xE2",
     "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82"},
    {"Cp932Japanese", "ja_JP.UTF-8", Host::Win32, "\x83\x65\x83\x58\x83\x67.txt",
     "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"},
    // The second byte of 0x95 0x5C is a backslash on its own, not here.
    {"Cp932TrailIsNoSeparator", "ja_JP.UTF-8", Host::Win32, "\x95\x5C.txt", "\xE8\xA1\xA8.txt"},
    // Bytes the code page has no character for, a double-byte character cut
    // by the end of the name among them.
    {"Cp857Lacks", "tr_TR.UTF-8", Host::Win32,
     "a\xD5"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    {"Cp932Lacks", "ja_JP.UTF-8", Host::Win32, "\xA0x\x81", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
    // A lead byte whose partner is no trail byte does not hide what follows
    // from the rules that keep names inside the destination.
    {"Cp932LoneLeadThenClimb", "ja_JP.UTF-8", Host::Win32, "\x81..\\..\\evil",
     "\xEF\xBF\xBD..\\..\\evil", "evil"},
    {"AlreadyUtf8Dos", "ru_RU.UTF-8", Host::MsDos, "caf\xC3\xA9", "caf\xC3\xA9"},
    {"AlreadyUtf8Win", "ja_JP.UTF-8", Host::Win32, "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"Ascii", "ru_RU.UTF-8", Host::MsDos, "plain.txt", "plain.txt"},
    {"ZeroEndsTheName", "", Host::Win32, std::string("a.exe\0b.txt", 11), "a.exe"},
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, ReachTheProgramAndTheDiskInUtf8) {
    const NameCase& c = GetParam();
    // Set before the library is initialized and before the extraction, so whichever of them looks
    // up the code page finds the locale of this case.
    LocaleVariables locale(c.locale);
    InitLibrary();
    TempDir dir;
    acewriter::ArchiveOptions options;
    options.host = c.host;
    MakeArchive(dir / "a.ace", {FileMember(c.raw, Bytes("x"))}, options);
    Recorder rec;
    ASSERT_EQ(Extract(dir / "a.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(rec.OperatedNames(), std::vector<std::string>{c.utf8});
    // Compares the whole temporary folder and not just out, so a file that escaped into its parent
    // shows up as an extra entry. One that climbed further shows up as missing from out. Folders
    // end in a slash and have empty content.
    EXPECT_EQ(TreeDiff(Tree(dir.Path()), {{"a.ace", ReadFile(dir / "a.ace")},
                                          {"out/", ""},
                                          {"out/" + (c.onDisk.empty() ? c.utf8 : c.onDisk), "x"}}),
              "");
}

// The label becomes part of the test's name, so googletest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(CodePages, Names, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// The archive comment is read in the same code page as the names.
TEST(CommentCodePage, FollowsTheLocale) {
    LocaleVariables locale("ru_RU.UTF-8");
    InitLibrary();
    TempDir dir;
    acewriter::ArchiveOptions options;
    // The same six CP866 bytes as in the Cp866Russian name case, so names and comment are held to
    // one conversion.
    options.comment = "\x8F\xE0\xA8\xA2\xA5\xE2";
    MakeArchive(dir / "c.ace", {FileMember("m.txt", Bytes("m"))}, options);
    Recorder rec;
    AceArchiveRecord data{};
    ASSERT_EQ(ACEReadArchiveData((dir / "c.ace").c_str(), &data), ACE_RESULT_OK);
    EXPECT_EQ(std::string(CommentText()), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

// googletest builds a new fixture object for each test, so every test gets its own empty folder
// and a library initialized anew in SetUp.
class Facts : public ::testing::Test {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

TEST_F(Facts, MainCommentGoesToTheCommentBuffer) {
    acewriter::ArchiveOptions options;
    options.comment = "Archive comment\r\nsecond line, second line, second line";
    auto member = FileMember("m.txt", Bytes("m"));
    member.comment = "a member's own comment";
    MakeArchive(dir / "c.ace", {member}, options);
    Recorder rec;
    AceArchiveRecord data{};
    ASSERT_EQ(ACEReadArchiveData((dir / "c.ace").c_str(), &data), ACE_RESULT_OK);
    EXPECT_NE(data.Flags & ACE_ARCHIVE_COMMENT, 0);
    EXPECT_EQ(std::string(CommentText()), *options.comment);
    // Extracting stores it too, and a member's comment does not replace it.
    ASSERT_EQ(Extract(dir / "c.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(std::string(CommentText()), *options.comment);
    EXPECT_EQ(ReadFile(dir / "out/m.txt"), "m");
    // No comment: an empty text.
    MakeArchive(dir / "none.ace", {member});
    // Reuses the record after an archive that had a comment, so the empty text shows that nothing
    // is left over from the last read. The member still carries its own comment, which must not
    // appear here either.
    ASSERT_EQ(ACEReadArchiveData((dir / "none.ace").c_str(), &data), ACE_RESULT_OK);
    EXPECT_EQ(std::string(CommentText()), "");
}

TEST_F(Facts, LongCommentIsCutToTheBuffer) {
    acewriter::ArchiveOptions options;
    options.comment = std::string(10000, 'c');
    MakeArchive(dir / "c.ace", {FileMember("m.txt", Bytes("m"))}, options);
    Recorder rec;
    AceArchiveRecord data{};
    ASSERT_EQ(ACEReadArchiveData((dir / "c.ace").c_str(), &data), ACE_RESULT_OK);
    // Of 10000 characters 8191 come back, and the read above still returned ACE_RESULT_OK, so a
    // cut is no failure. The letters are all the same, so this checks the length and not which end
    // is kept.
    EXPECT_EQ(std::string(CommentText()), std::string(8191, 'c'));
}

TEST_F(Facts, MainHeaderOfVolumesAndLockedArchives) {
    acewriter::ArchiveOptions options;
    options.volumeSize = 2000;
    options.solid = true;
    options.host = Host::MsDos;
    options.version = 10;
    options.extraMainFlags = acewriter::kFlagLocked;
    options.dosTime = acewriter::DosTime(2010, 6, 7, 8, 9, 10);
    const auto written =
        MakeArchive(dir / "v.ace", {FileMember("r.bin", RandomBytes(5000, 1))}, options);
    // Guards the use of volumes[1] below. Random bytes hardly shrink, so 5000 of them do not fit
    // into one volume of 2000.
    ASSERT_GE(written.volumes.size(), 2u);
    struct Expect {
        std::string path;
        int volume;
    };
    // Each volume is opened on its own. The second one must give its own number, 1, and otherwise
    // the same facts as the first.
    for (const auto& e : {Expect{dir / "v.ace", 0}, Expect{written.volumes[1].path, 1}}) {
        Recorder rec;
        AceArchiveRecord data{};
        ASSERT_EQ(ACEReadArchiveData(e.path.c_str(), &data), ACE_RESULT_OK);
        // The path comes back just as the caller passed it, folder included.
        EXPECT_EQ(std::string(data.ArchiveName), e.path);
        EXPECT_EQ(data.VolumeNumber, e.volume);
        EXPECT_EQ(data.ExtractVersion, 10);
        EXPECT_EQ(data.CreatorVersion, 10);
        EXPECT_EQ(data.Host, ACE_HOST_MSDOS);
        EXPECT_EQ(data.TimeCreated, options.dosTime);
        // Masked to the three bits under test, so other flags the archive may carry do not matter.
        EXPECT_EQ(data.Flags & (ACE_ARCHIVE_MULTIVOLUME | ACE_ARCHIVE_SOLID | ACE_ARCHIVE_LOCKED),
                  ACE_ARCHIVE_MULTIVOLUME | ACE_ARCHIVE_SOLID | ACE_ARCHIVE_LOCKED);
    }
    Recorder rec;
    AceArchiveRecord data{};
    // A missing file is reported twice over, by the return code and by one error callback. The new
    // Recorder keeps the count to this call alone.
    EXPECT_EQ(ACEReadArchiveData((dir / "missing.ace").c_str(), &data), ACE_RESULT_OPEN_FAILED);
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_OPEN_ARCHIVE), 1);
}

TEST_F(Facts, ListReportsMembersWithoutDecoding) {
    auto broken = FileMember("broken.txt", Bytes("data"));
    broken.declaredCrc = 1;  // a listing does not look at the data
    MakeArchive(dir / "l.ace",
                {FolderMember("dir"), FileMember("dir\\a.txt", Bytes("aaaa")), broken});
    Recorder rec;
    EXPECT_EQ(ListArchive(dir / "l.ace"), ACE_RESULT_OK) << rec.Trace();
    // Names arrive in archive order, with the backslash of the stored path kept.
    EXPECT_EQ(rec.OperatedNames(), (std::vector<std::string>{"dir", "dir\\a.txt", "broken.txt"}));
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_OPERATION)) {
        EXPECT_EQ(n.operation, ACE_OPERATION_LIST);
    }
    // Decoding broken.txt would run into its wrong checksum, so the absence of both a CRC state
    // and a broken archive error shows that the data was left alone.
    EXPECT_EQ(rec.Count(Callback::State, ACE_STATE_CODE_CRC), 0);
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 0);
}

TEST_F(Facts, FileListExcludeListAndFlatPaths) {
    // The names mix both separators and upper and lower case on purpose: "*.txt" has to take
    // docs\Readme.TXT, and "src/main.?pp" has to take src\main.cpp but not src\main.h.
    const std::vector<acewriter::Member> members = {
        FolderMember("docs"), FileMember("docs\\Readme.TXT", Bytes("r")),
        FileMember("docs/notes.md", Bytes("n")), FileMember("src\\main.cpp", Bytes("m")),
        FileMember("src\\main.h", Bytes("h"))};
    MakeArchive(dir / "s.ace", members);
    struct Case {
        const char* label;
        // One pattern per line, ended by CR LF or by LF alone. An empty take list selects every
        // member, and an empty leave list drops none.
        std::string take, leave;
        bool flat;
        std::map<std::string, std::string> tree;
    };
    // In Wildcards no pattern names the folder docs, yet it appears because Readme.TXT needs it.
    // In Exclude, "docs*" covers the folder and its contents, and "main.h" without a folder still
    // hits src\main.h. In Flat the folder member leaves nothing on disk.
    const Case cases[] = {
        {"Wildcards",
         "*.txt\r\nsrc/main.?pp",
         "",
         false,
         {{"docs/", ""}, {"docs/Readme.TXT", "r"}, {"src/", ""}, {"src/main.cpp", "m"}}},
        {"Exclude", "", "docs*\nmain.h", false, {{"src/", ""}, {"src/main.cpp", "m"}}},
        {"Flat",
         "",
         "",
         true,
         {{"Readme.TXT", "r"}, {"notes.md", "n"}, {"main.cpp", "m"}, {"main.h", "h"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Recorder rec;
        ExtractOptions options;
        options.fileList = c.take;
        options.excludeList = c.leave;
        options.excludePaths = c.flat;
        // Each case has its own destination, so files from an earlier case cannot hide a missing
        // one.
        const std::string out = dir / c.label;
        ASSERT_EQ(Extract(dir / "s.ace", out, options), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(out), c.tree), "");
    }
}

// A header of the given type followed by data of addSize bytes.
std::vector<uint8_t> ExtraHeader(uint8_t type, uint16_t flags, const std::vector<uint8_t>& fields,
                                 size_t addSize) {
    std::vector<uint8_t> body = {type, uint8_t(flags), uint8_t(flags >> 8)};
    body.insert(body.end(), fields.begin(), fields.end());
    // The checksum covers the body from the type byte on, not the checksum and size fields
    // themselves nor the data after the header.
    const uint16_t crc = unace::HeaderCrc(body.data(), body.size());
    // Both fields are stored low byte first, and the size counts the body alone. For type 12 with
    // three field bytes the body is 6 bytes long and the whole header 10.
    std::vector<uint8_t> out = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(body.size()),
                                uint8_t(body.size() >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    // Filler that the size field does not count. A caller that asks for it must state its length
    // in the fields.
    out.resize(out.size() + addSize, 0xEE);
    return out;
}

TEST_F(Facts, RecoveryAndUnknownHeadersAreSkipped) {
    auto written = acewriter::BuildArchive(
        {FileMember("a.txt", Bytes("a")), FileMember("b.txt", Bytes("b"))}, {});
    auto& bytes = written.volumes[0].bytes;
    uint64_t second = 0;
    for (const auto& h : written.volumes[0].headers) {
        // Members count from zero, so this finds where the header of b.txt starts. Zero stays as
        // the mark for not found, which the assertion below catches.
        if (h.member == 1) second = h.offset;
    }
    ASSERT_GT(second, 0u);
    std::vector<uint8_t> extra;
    // A 32-bit recovery record (size, magic, and its other fields) and two
    // headers of types this library does not know, with and without data.
    std::vector<uint8_t> recovery = {100, 0, 0, 0, '*', '*', 'A', 'C', 'E', '*', '*'};
    // The 11 bytes above and 14 zeros make 25 bytes of fields.
    recovery.resize(recovery.size() + 14, 0);
    // The first field gives the length of the data behind the header, low byte first: 100 and 50
    // in four bytes, 8 in eight bytes where the flags are 0x0005. Type 12 has flags 0 and no data.
    for (const auto& h :
         {ExtraHeader(2, 0x0001, recovery, 100), ExtraHeader(9, 0x0001, {50, 0, 0, 0}, 50),
          ExtraHeader(12, 0, {1, 2, 3}, 0), ExtraHeader(13, 0x0005, {8, 0, 0, 0, 0, 0, 0, 0}, 8)}) {
        extra.insert(extra.end(), h.begin(), h.end());
    }
    // The extras go between the two members, so b.txt comes out only if each header and its data
    // are skipped by the exact length. One byte off and the reader would miss the next header.
    bytes.insert(bytes.begin() + long(second), extra.begin(), extra.end());
    WriteFile(dir / "x.ace", std::string(bytes.begin(), bytes.end()));
    Recorder rec;
    ASSERT_EQ(Extract(dir / "x.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir / "out"), {{"a.txt", "a"}, {"b.txt", "b"}}), "");
}

TEST_F(Facts, SixtyFourBitSizeFields) {
    auto wide = FileMember("wide.bin", RandomBytes(70000, 5));
    // Only the width of the fields is under test, so small files will do. One member uses the
    // writer's default method and the other is stored.
    wide.sizes64 = true;
    auto stored = FileMember("stored.bin", RandomBytes(3000, 6), acewriter::Method::Stored);
    stored.sizes64 = true;
    MakeArchive(dir / "w.ace", {wide, stored});
    Recorder rec;
    ASSERT_EQ(Extract(dir / "w.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir / "out"),
                       {{"wide.bin", std::string(wide.data.begin(), wide.data.end())},
                        {"stored.bin", std::string(stored.data.begin(), stored.data.end())}}),
              "");
}

// A program that handed over no callbacks gets the safe answers: it is
// never asked, existing files are kept, and the extraction still works.
TEST_F(Facts, WithoutCallbacks) {
    // The zeroed record holds no callback and is passed after SetUp has already initialized the
    // library, so this second call is the one that counts.
    AceInitRecord init{};
    ASSERT_EQ(ACEInitDll(&init), ACE_RESULT_OK);
    MakeArchive(dir / "a.ace",
                {FileMember("new.txt", Bytes("new")), FileMember("old.txt", Bytes("new"))});
    // The folder must exist before old.txt can be placed in it. The slash binds tighter than the
    // plus, so the path is joined first and then appended to the command.
    ASSERT_EQ(system(("mkdir -p " + dir / "out").c_str()), 0);
    WriteFile(dir / "out/old.txt", "old");
    // Keeping old.txt counts as success, not as an error or a cancelled run.
    EXPECT_EQ(Extract(dir / "a.ace", dir / "out"), ACE_RESULT_OK);
    EXPECT_EQ(TreeDiff(Tree(dir / "out"), {{"new.txt", "new"}, {"old.txt", "old"}}), "");
    EXPECT_EQ(ACEInitDll(nullptr), ACE_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ACEExtract(nullptr, nullptr), ACE_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ACEReadArchiveData((dir / "a.ace").c_str(), nullptr), ACE_RESULT_BAD_ARGUMENT);
}

TEST(Pieces, ChecksumsAsTheFormatComputesThem) {
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(digits.data());
    // The usual CRC-32 of these digits is CBF43926 in hex. Here the final inversion is left out,
    // which gives 340BC6D9, or 873187033.
    EXPECT_EQ(unace::UpdateCrc32(unace::kCrcStart, p, digits.size()), 873187033u);
    // The header checksum is the low 16 bits of that value: C6D9 in hex, or 50905.
    EXPECT_EQ(unace::HeaderCrc(p, digits.size()), 50905u);
    // Piecewise over the eight-byte steps and the tail gives the same.
    const auto data = RandomBytes(1000, 2);
    uint32_t crc = unace::kCrcStart;
    // 37 is no multiple of eight, so each full piece ends in a tail. 27 pieces make 999 bytes, and
    // the last piece is a single byte.
    for (size_t i = 0; i < data.size(); i += 37) {
        crc = unace::UpdateCrc32(crc, data.data() + i, std::min<size_t>(37, data.size() - i));
    }
    EXPECT_EQ(crc, unace::UpdateCrc32(unace::kCrcStart, data.data(), data.size()));
    EXPECT_EQ(crc, acewriter::AceCrc32(data.data(), data.size()));
    // The folding path (long pieces) agrees with the tables at every length
    // and alignment around its block sizes.
    const auto big = RandomBytes(4096, 3);
    // Offsets 0, 5, 10 and 15 with sizes 100 to 699 reach at most byte 714, well inside the
    // buffer.
    for (size_t offset = 0; offset < 16; offset += 5) {
        for (size_t size = 100; size < 700; ++size) {
            // The arbitrary start value checks that an earlier checksum is carried in properly.
            // ASSERT stops at the first of 2400 combinations that differs.
            ASSERT_EQ(unace::UpdateCrc32(0x1234567u, big.data() + offset, size),
                      unace::UpdateCrc32Portable(0x1234567u, big.data() + offset, size))
                << offset << " " << size;
        }
    }
}

TEST(Pieces, NextVolumeNames) {
    struct Case {
        std::string path, first, second;
    };
    // The first name keeps the letter case of the current extension and the second swaps it: x.C41
    // gives C42, then c42. After c99 the number grows to c100. An extension outside the series,
    // such as .cab, is replaced by c00, and the dot in the folder d.v is not taken for one.
    const Case cases[] = {
        {"/d/x.ace", "/d/x.c00", "/d/x.C00"},
        {"/d/X.ACE", "/d/X.C00", "/d/X.c00"},
        {"/d/x.c00", "/d/x.c01", "/d/x.C01"},
        {"/d/x.C41", "/d/x.C42", "/d/x.c42"},
        {"/d/x.c99", "/d/x.c100", "/d/x.C100"},
        {"/d/x.c100", "/d/x.c101", "/d/x.C101"},
        {"/d.v/archive", "/d.v/archive.c00", "/d.v/archive.C00"},
        {"/d/x.cab", "/d/x.c00", "/d/x.C00"},
    };
    for (const auto& c : cases) {
        const auto names = unace::NextVolumeNames(c.path);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], c.first) << c.path;
        EXPECT_EQ(names[1], c.second) << c.path;
    }
}

TEST(Pieces, FirstVolumeNames) {
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"/d/x.c05", {"/d/x.ace", "/d/x.ACE"}},
        {"/d/X.C05", {"/d/X.ACE", "/d/X.ace"}},
        {"/d.v/x.c100", {"/d.v/x.ace", "/d.v/x.ACE"}},
        {"/d.v/archive", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unace::FirstVolumeNames(c.path), c.names) << c.path;
}

// The reader follows the series the writer tool makes, and finds its start.
TEST(Pieces, VolumeNamesAgreeWithTheWriter) {
    for (int i = 0; i < 105; ++i) {
        const std::string current = acewriter::VolumeFileName("/d/x.ace", i);
        EXPECT_EQ(unace::NextVolumeNames(current)[0], acewriter::VolumeFileName("/d/x.ace", i + 1));
        if (i > 0) {
            EXPECT_EQ(unace::FirstVolumeNames(current)[0], "/d/x.ace") << current;
        }
    }
}

TEST(Pieces, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may match nothing and may cross separators, while a question mark needs exactly one
    // character. Letter case is ignored and both slashes are equal. "*a*a*a*b" against ten a's
    // makes the stars retry and must still end in a mismatch. An empty pattern does not match "x",
    // unlike an empty file list, which takes every member.
    const Case cases[] = {
        {"*", "", true},          {"*", "any\\thing", true}, {"a*c", "abbbc", true},
        {"a*c", "abbbd", false},  {"a?c", "abc", true},      {"a?c", "ac", false},
        {"*.TXT", "x.txt", true}, {"dir/*", "dir\\x", true}, {"*a*a*a*b", "aaaaaaaaaa", false},
        {"", "x", false},         {"x", "", false},          {"**x", "yyx", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unace::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    }
}

}  // namespace
}  // namespace unace_test
