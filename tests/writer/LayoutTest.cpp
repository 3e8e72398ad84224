// Headers and their placement: every header sound and where HeaderInfo says,
// fields as requested (or as declared, for damaged archives), and volumes
// split the way readers expect.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>

#include "AceWriter.h"
#include "TestFiles.h"
#include "TestMembers.h"
#include "WriterTestSupport.h"

namespace {

using acewriter::ArchiveOptions;
using acewriter::BuildArchive;
using acewriter::Member;
using acewriter::Method;
using test_support::FileMember;
using test_support::FolderMember;
using writertest::Header;
using writertest::ParseHeader;

// Mixes a compressible part with a random-looking one: in each 64 bytes the first 40 cycle through
// 'a' to 'g' and the other 24 take the top byte of the generator. So LZ77 can shrink the data, but
// not to almost nothing. The seed advances on every byte, letters included, and the same size and
// seed give the same bytes again, which lets tests rebuild their input.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = uint8_t(i % 64 < 40 ? 'a' + (i % 7) : seed >> 24);
    }
    return data;
}

std::vector<Member> Assorted(Method method) {
    return {FileMember("a.txt", Pattern(5000, 1), method), FolderMember("d"),
            FileMember("d\\empty", {}, method), FileMember("d\\b.bin", Pattern(30000, 2), method),
            FileMember("one", {7}, method)};
}

struct ShapeCase {
    const char* name;
    std::vector<Member> members;
    ArchiveOptions options;
};
// GoogleTest finds this by argument type and prints the name when a case fails, instead of dumping
// the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Builds options inside an initializer list, where statements cannot stand. The parameter is a
// plain function pointer, so only lambdas without captures convert to it.
ArchiveOptions With(void (*set)(ArchiveOptions&)) {
    ArchiveOptions o;
    set(o);
    return o;
}

// One case for each feature that moves or resizes headers, then a last one that combines volumes,
// a stub and comments, where their sizes compete for the same limit.
std::vector<ShapeCase> Shapes() {
    std::vector<Member> commented = Assorted(Method::Lz77);
    commented[0].comment = "first file";
    // Index 3 is the 30000-byte file. In the last case this comment is as long as a whole volume
    // may be, so the size check there can pass only if the header holds it in fewer than 3000
    // bytes.
    commented[3].comment = std::string(3000, 'k');
    std::vector<Member> wide = Assorted(Method::Stored);
    for (Member& m : wide) m.sizes64 = true;
    return {
        {"stored", Assorted(Method::Stored), {}},
        {"lz77", Assorted(Method::Lz77), {}},
        {"solid", Assorted(Method::Lz77), With([](ArchiveOptions& o) { o.solid = true; })},
        {"comments", commented, With([](ArchiveOptions& o) { o.comment = "main comment"; })},
        {"sfx", Assorted(Method::Lz77),
         With([](ArchiveOptions& o) { o.sfxStub = std::vector<uint8_t>(1500, 0x90); })},
        {"sizes64", wide, {}},
        {"advert", Assorted(Method::Stored), With([](ArchiveOptions& o) { o.advert = "*AD*"; })},
        {"volumes", Assorted(Method::Stored), With([](ArchiveOptions& o) { o.volumeSize = 4000; })},
        {"volumes_sfx_comment", commented, With([](ArchiveOptions& o) {
             // The 700 stub bytes are part of the first volume's bytes, so they count against
             // these 3000 and leave at most 2300 there for headers and data.
             o.volumeSize = 3000;
             o.sfxStub = std::vector<uint8_t>(700, 1);
             o.comment = "c";
         })},
    };
}

class ArchiveShapes : public ::testing::TestWithParam<ShapeCase> {};

// Walks every volume from its first header to its last byte: headers must
// follow one another with nothing between, each with a good CRC and at the
// place HeaderInfo gives.
TEST_P(ArchiveShapes, HeadersTileEveryVolumeAndMatchTheirInfo) {
    const ShapeCase& c = GetParam();
    acewriter::WrittenArchive archive = BuildArchive(c.members, c.options);
    // Without this check an archive of no volumes would skip the loop and pass with nothing
    // tested.
    ASSERT_FALSE(archive.volumes.empty());
    for (size_t v = 0; v < archive.volumes.size(); ++v) {
        const acewriter::Volume& volume = archive.volumes[v];
        SCOPED_TRACE("volume " + std::to_string(v));
        EXPECT_EQ(volume.size, volume.bytes.size());
        ASSERT_FALSE(volume.headers.empty());
        // The stub stands only in front of the first volume. With the 1500-byte stub the first
        // header is expected at 1500, and in later volumes at 0.
        uint64_t expectedStart = v == 0 ? c.options.sfxStub.size() : 0;
        EXPECT_EQ(volume.headers[0].offset, expectedStart);
        if (v == 0 && !c.options.sfxStub.empty()) {
            EXPECT_TRUE(std::equal(c.options.sfxStub.begin(), c.options.sfxStub.end(),
                                   volume.bytes.begin()));
        }
        // pos is where the next header must start. It moves on by what the parsed header says, not
        // by what HeaderInfo says, so the two accounts check each other.
        uint64_t pos = expectedStart;
        for (const acewriter::HeaderInfo& info : volume.headers) {
            // Stops the test at the first mismatch, because every later position is worked out
            // from this one and would only repeat the error.
            ASSERT_EQ(info.offset, pos);
            Header h = ParseHeader(volume.bytes, info.offset);
            EXPECT_TRUE(h.crcOk) << "header at " << info.offset;
            // HeaderInfo counts the whole header, while the size field inside it leaves out the
            // first four bytes, hence the 4.
            EXPECT_EQ(info.size, h.size + 4u);
            EXPECT_EQ(info.flags, h.flags);
            if (info.kind == acewriter::HeaderKind::Main) {
                EXPECT_EQ(h.type, 0);
                EXPECT_EQ(h.magic, "**ACE**");
                EXPECT_EQ(h.volume, v);
                // A main header has no data behind it, so the next header starts right at its end.
                // Moving on here also keeps info.member, which is used as an index below, from
                // being read for a header that belongs to no member.
                pos = h.end;
                continue;
            }
            // The header type follows the 64-bit flag: members with sizes64 set get type 3 and the
            // others type 1.
            EXPECT_EQ(h.type, (h.flags & acewriter::kFlag64Bit) ? 3 : 1);
            EXPECT_TRUE(h.flags & acewriter::kFlagAddSize);
            EXPECT_EQ(h.name, c.members[info.member].name);
            EXPECT_EQ(info.dataOffset, h.end);
            EXPECT_EQ(info.dataSize, h.packedSize);
            pos = h.end + h.packedSize;
        }
        // Together with the offset check in the loop this shows that headers and data cover the
        // volume completely. A stray byte between two members fails above, one at the end fails
        // here.
        EXPECT_EQ(pos, volume.bytes.size()) << "bytes after the last member";
        // A volumeSize of 0 stands for no limit, so only the split shapes are measured.
        if (c.options.volumeSize > 0) {
            EXPECT_LE(volume.size, c.options.volumeSize);
        }
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(All, ArchiveShapes, ::testing::ValuesIn(Shapes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileHeaders, CarryTheMembersFacts) {
    Member text = FileMember("text", Pattern(20000, 3));
    text.dosTime = acewriter::DosTime(1999, 12, 31, 23, 59, 58);
    text.quality = 5;
    Member readOnly = FileMember("ro", {1, 2, 3}, Method::Stored);
    readOnly.attributes = acewriter::kAttrReadOnly | acewriter::kAttrArchive;
    std::vector<Member> members = {text, FolderMember("dir"), readOnly};
    ArchiveOptions options;
    options.solid = true;
    options.dictionaryBits = 17;
    acewriter::WrittenArchive archive = BuildArchive(members, options);
    const auto& bytes = archive.volumes[0].bytes;
    const auto& headers = archive.volumes[0].headers;
    ASSERT_EQ(headers.size(), 4u);

    Header h = ParseHeader(bytes, headers[1].offset);
    EXPECT_EQ(h.size64, 20000u);
    EXPECT_EQ(h.crc32, acewriter::AceCrc32(text.data.data(), text.data.size()));
    EXPECT_EQ(h.method, 1);
    EXPECT_EQ(h.quality, 5);
    EXPECT_EQ(h.params, 17 - 10);
    EXPECT_EQ(h.time, text.dosTime);
    EXPECT_EQ(h.attributes, acewriter::kAttrArchive);
    EXPECT_EQ(h.packedSize, archive.packedSizes[0]);
    EXPECT_LT(h.packedSize, 20000u) << "LZ77 should shrink this data";
    EXPECT_TRUE(h.flags & acewriter::kFlagSolid);

    Header dir = ParseHeader(bytes, headers[2].offset);
    EXPECT_EQ(dir.attributes, acewriter::kAttrDirectory);
    EXPECT_EQ(dir.packedSize, 0u);
    EXPECT_EQ(dir.size64, 0u);
    EXPECT_EQ(dir.crc32, 0xFFFFFFFFu) << "the CRC of nothing";
    EXPECT_FALSE(dir.flags & acewriter::kFlagSolid) << "directories are not solid-flagged";

    Header ro = ParseHeader(bytes, headers[3].offset);
    EXPECT_EQ(ro.attributes, acewriter::kAttrReadOnly | acewriter::kAttrArchive);
    EXPECT_EQ(ro.method, 0);
    EXPECT_TRUE(std::equal(bytes.begin() + headers[3].dataOffset, bytes.end(),
                           readOnly.data.begin(), readOnly.data.end()));
}

TEST(FileHeaders, WriteHostileNamesByteForByte) {
    const std::vector<std::string> names = {"../x",
                                            "C:\\x",
                                            "\\\\srv\\share\\x",
                                            "a/../../b",
                                            "/abs",
                                            "a..b",
                                            std::string("nul\0in", 7),
                                            "\xE9t\xE9",
                                            "",
                                            std::string(300, 'n')};
    std::vector<Member> members;
    for (const std::string& n : names) members.push_back(FileMember(n, {'x'}, Method::Stored));
    acewriter::WrittenArchive archive = BuildArchive(members, {});
    const auto& volume = archive.volumes[0];
    ASSERT_EQ(volume.headers.size(), names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ParseHeader(volume.bytes, volume.headers[i + 1].offset).name, names[i]);
}

TEST(MainHeader, NamesVersionHostAndFlags) {
    struct Case {
        int version;
        acewriter::Host host;
        bool solid, blocked;
        uint16_t extra;
    };
    for (const Case& c : {Case{10, acewriter::Host::MsDos, false, false, 0},
                          Case{20, acewriter::Host::Win32, true, true, acewriter::kFlagLocked},
                          Case{20, acewriter::Host::Unix, false, false, 0}}) {
        ArchiveOptions options;
        options.version = c.version;
        options.host = c.host;
        options.solid = c.solid;
        options.extraMainFlags = c.extra;
        options.dosTime = acewriter::DosTime(2001, 2, 3, 4, 5, 6);
        std::vector<Member> members = {
            FileMember("m", Pattern(100, 1), c.blocked ? Method::Blocked : Method::Lz77)};
        acewriter::WrittenArchive archive = BuildArchive(members, options);
        Header h = ParseHeader(archive.volumes[0].bytes, 0);
        EXPECT_EQ(h.extractVersion, c.version);
        EXPECT_EQ(h.creatorVersion, c.version);
        EXPECT_EQ(h.host, uint8_t(c.host));
        EXPECT_EQ(h.time, options.dosTime);
        EXPECT_EQ(bool(h.flags & acewriter::kFlagSolid), c.solid);
        EXPECT_EQ(bool(h.flags & acewriter::kFlagV20Format), c.blocked);
        EXPECT_EQ(h.flags & c.extra, c.extra);
        EXPECT_FALSE(h.flags & acewriter::kFlagMultiVolume);
        EXPECT_FALSE(h.flags & acewriter::kFlagAddSize);
    }
}

TEST(DeclaredFields, LieInTheHeaderWhileTheDataStayTrue) {
    Member m = FileMember("liar", Pattern(1000, 9), Method::Stored);
    m.declaredSize = 123456789;
    m.declaredPackedSize = 5;
    m.declaredCrc = 0xDEADBEEF;
    m.declaredMethod = 9;
    m.declaredParams = 0x000F;
    m.extraFlags = acewriter::kFlagEncrypted;
    acewriter::WrittenArchive archive = BuildArchive({m}, {});
    const auto& volume = archive.volumes[0];
    Header h = ParseHeader(volume.bytes, volume.headers[1].offset);
    EXPECT_TRUE(h.crcOk);
    EXPECT_EQ(h.size64, 123456789u);
    EXPECT_EQ(h.packedSize, 5u);
    EXPECT_EQ(h.crc32, 0xDEADBEEFu);
    EXPECT_EQ(h.method, 9);
    EXPECT_EQ(h.params, 0x000F);
    EXPECT_TRUE(h.flags & acewriter::kFlagEncrypted);
    EXPECT_EQ(volume.bytes.size() - volume.headers[1].dataOffset, 1000u);
}

// Sizes of 4 GiB and more take the wide header form of their own accord; the
// narrow one would keep only their low 32 bits. A declared size goes through
// the same encoding as a true one, without 4 GiB of data.
TEST(FileHeaders, TakeTheWideFormForSizesOf4GiBAndMore) {
    constexpr uint64_t k4GiB = uint64_t(1) << 32;
    struct Case {
        std::optional<uint64_t> size, packedSize;
        bool wide;
    };
    for (const Case& c : {Case{k4GiB - 1, std::nullopt, false}, Case{k4GiB, std::nullopt, true},
                          Case{5 * k4GiB + 7, std::nullopt, true},
                          Case{std::nullopt, k4GiB - 1, false}, Case{std::nullopt, k4GiB, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.value_or(0) << " " << c.packedSize.value_or(0));
        Member m = FileMember("big", Pattern(100, 3), Method::Stored);
        m.declaredSize = c.size;
        m.declaredPackedSize = c.packedSize;
        acewriter::WrittenArchive archive = BuildArchive({m}, {});
        const auto& volume = archive.volumes[0];
        const Header h = ParseHeader(volume.bytes, volume.headers[1].offset);
        EXPECT_TRUE(h.crcOk);
        EXPECT_EQ(h.type, c.wide ? acewriter::kHeaderFile64 : acewriter::kHeaderFile32);
        EXPECT_EQ(bool(h.flags & acewriter::kFlag64Bit), c.wide);
        EXPECT_EQ(h.size64, c.size.value_or(100));
        EXPECT_EQ(h.packedSize, c.packedSize.value_or(100));
        EXPECT_EQ(volume.headers[1].size, h.end - volume.headers[1].offset);
    }
}

TEST(RefreshHeaderCrc, MakesAPatchedHeaderSoundAgain) {
    acewriter::WrittenArchive archive = BuildArchive({FileMember("f", Pattern(300, 4))}, {});
    std::vector<uint8_t> bytes = archive.volumes[0].bytes;
    const uint64_t at = archive.volumes[0].headers[1].offset;
    bytes[at + 11] ^= 0x40;  // inside the original size field
    EXPECT_FALSE(ParseHeader(bytes, at).crcOk);
    acewriter::RefreshHeaderCrc(bytes, at);
    EXPECT_TRUE(ParseHeader(bytes, at).crcOk);
    EXPECT_THROW(acewriter::RefreshHeaderCrc(bytes, bytes.size() - 2), std::runtime_error);
}

TEST(VolumeFileName, NumbersVolumesAfterTheFirst) {
    struct Case {
        const char* first;
        int index;
        const char* expected;
    };
    // Numbering starts at c00 with the second volume, so index n gets n - 1: index 3 becomes c02.
    // Two digits are a minimum, not a limit, as index 101 gives c100. Only the last extension of
    // the file name is replaced; the dot in "dir.v2" belongs to the directory, so "dir.v2/arc"
    // gains an extension instead of losing part of its path.
    for (const Case& c : {Case{"x.ace", 0, "x.ace"}, Case{"x.ace", 1, "x.c00"},
                          Case{"x.ace", 2, "x.c01"}, Case{"x.ace", 100, "x.c99"},
                          Case{"x.ace", 101, "x.c100"}, Case{"dir.v2/arc.ACE", 3, "dir.v2/arc.c02"},
                          Case{"dir.v2/arc", 1, "dir.v2/arc.c00"}, Case{"a.b.ace", 1, "a.b.c00"}}) {
        EXPECT_EQ(acewriter::VolumeFileName(c.first, c.index), c.expected)
            << c.first << " #" << c.index;
    }
}

struct VolumeCase {
    const char* name;
    Method method;
    bool solid;
    uint64_t volumeSize;
};
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class Volumes : public ::testing::TestWithParam<VolumeCase> {};

// Each member's segments, in volume order, must join into its packed bytes,
// flagged as continued exactly where they are, and every segment's header
// must carry the member's whole size and CRC.
TEST_P(Volumes, SplitMembersIntoFlaggedSegmentsThatJoinUp) {
    const VolumeCase& c = GetParam();
    std::vector<Member> members = Assorted(c.method);
    if (c.volumeSize < 100)
        members = {FileMember("a", Pattern(150, 3), c.method), FolderMember("d"),
                   FileMember("e", {})};
    ArchiveOptions options;
    options.solid = c.solid;
    options.volumeSize = c.volumeSize;
    acewriter::WrittenArchive archive = BuildArchive(members, options);
    ASSERT_GT(archive.volumes.size(), 2u);

    std::vector<std::vector<uint8_t>> joined(members.size());
    std::vector<int> segments(members.size(), 0);
    bool open = false;  // the previous segment said "continued"
    int openMember = -1;
    for (size_t v = 0; v < archive.volumes.size(); ++v) {
        const auto& volume = archive.volumes[v];
        Header main = ParseHeader(volume.bytes, volume.headers[0].offset);
        EXPECT_TRUE(main.flags & acewriter::kFlagMultiVolume);
        EXPECT_EQ(main.volume, v);
        for (size_t i = 1; i < volume.headers.size(); ++i) {
            const acewriter::HeaderInfo& info = volume.headers[i];
            Header h = ParseHeader(volume.bytes, info.offset);
            const Member& m = members[info.member];
            bool fromPrevious = h.flags & acewriter::kFlagContinuedFromPrevious;
            EXPECT_EQ(fromPrevious, open) << "volume " << v << " header " << i;
            if (open) {
                EXPECT_EQ(info.member, openMember);
            }
            EXPECT_EQ(h.size64, m.data.size());
            EXPECT_EQ(h.crc32, acewriter::AceCrc32(m.data.data(), m.data.size()));
            EXPECT_GT(info.dataSize + (m.data.empty() || m.directory ? 1 : 0), 0u)
                << "a segment without data";
            joined[info.member].insert(joined[info.member].end(),
                                       volume.bytes.begin() + info.dataOffset,
                                       volume.bytes.begin() + info.dataOffset + info.dataSize);
            ++segments[info.member];
            open = h.flags & acewriter::kFlagContinuedToNext;
            openMember = info.member;
        }
        // Only a volume holding a single segment of one byte may exceed the
        // limit: its headers alone are larger.
        bool minimal = volume.headers.size() == 2 && volume.headers[1].dataSize <= 1;
        if (!minimal) {
            EXPECT_LE(volume.size, c.volumeSize);
        }
    }
    EXPECT_FALSE(open) << "the last segment says more follows";
    int split = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(joined[i].size(), archive.packedSizes[i]) << members[i].name;
        if (c.method == Method::Stored && !members[i].directory) {
            EXPECT_EQ(joined[i], members[i].data) << members[i].name;
        }
        split += segments[i] > 1;
    }
    EXPECT_GT(split, 0) << "no member crossed a volume";
}

INSTANTIATE_TEST_SUITE_P(All, Volumes,
                         ::testing::Values(VolumeCase{"stored", Method::Stored, false, 3000},
                                           VolumeCase{"lz77", Method::Lz77, false, 2000},
                                           VolumeCase{"solid_lz77", Method::Lz77, true, 2000},
                                           // Smaller than a main and a file header: every
                                           // volume still carries a byte.
                                           VolumeCase{"tiny", Method::Stored, false, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Volumes, StopAtWhatTheVolumeNumberCanCount) {
    ArchiveOptions options;
    options.volumeSize = 100;
    EXPECT_THROW(BuildArchive({FileMember("big", Pattern(100000, 1), Method::Stored)}, options),
                 std::runtime_error);
}

TEST(WriteArchive, PutsTheSameBytesOnDiskUnderTheVolumeNames) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("acewriter-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<Member> members = Assorted(Method::Lz77);
    ArchiveOptions options;
    options.volumeSize = 5000;
    const std::string path = (dir / "disk.ace").string();
    acewriter::WrittenArchive onDisk = acewriter::WriteArchive(path, members, options);
    acewriter::WrittenArchive inMemory = BuildArchive(members, options);
    ASSERT_EQ(onDisk.volumes.size(), inMemory.volumes.size());
    for (size_t v = 0; v < onDisk.volumes.size(); ++v) {
        EXPECT_EQ(onDisk.volumes[v].path, acewriter::VolumeFileName(path, int(v)));
        EXPECT_TRUE(onDisk.volumes[v].bytes.empty());
        EXPECT_EQ(onDisk.volumes[v].size, inMemory.volumes[v].size);
        const std::vector<uint8_t>& bytes = inMemory.volumes[v].bytes;
        EXPECT_EQ(test_support::ReadFile(onDisk.volumes[v].path),
                  std::string(bytes.begin(), bytes.end()));
    }
    std::filesystem::remove_all(dir);
}

TEST(WriteArchive, ReadsMembersFromSourceFiles) {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("acewriter-src-" + std::to_string(::getpid()));
    std::vector<uint8_t> data = Pattern(7777, 5);
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    Member fromFile;
    fromFile.name = "f";
    fromFile.sourceFile = file.string();
    fromFile.method = Method::Stored;
    acewriter::WrittenArchive a = BuildArchive({fromFile}, {});
    acewriter::WrittenArchive b = BuildArchive({FileMember("f", data, Method::Stored)}, {});
    EXPECT_EQ(a.volumes[0].bytes, b.volumes[0].bytes);
    std::filesystem::remove(file);
    EXPECT_THROW(BuildArchive({fromFile}, {}), std::runtime_error);
}

TEST(BuildArchive, RefusesWhatTheFormatCannotHold) {
    ArchiveOptions narrow;
    narrow.dictionaryBits = 9;
    ArchiveOptions wide;
    wide.dictionaryBits = 23;
    Member longName = FileMember(std::string(70000, 'n'), {});
    Member longComment = FileMember("c", {});
    longComment.comment = std::string(40000, 'c');
    EXPECT_THROW(BuildArchive({FileMember("f", {1})}, narrow), std::runtime_error);
    EXPECT_THROW(BuildArchive({FileMember("f", {1})}, wide), std::runtime_error);
    EXPECT_THROW(BuildArchive({longName}, {}), std::runtime_error);
    EXPECT_THROW(BuildArchive({longComment}, {}), std::runtime_error);
}

}  // namespace
