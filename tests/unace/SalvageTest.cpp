// Salvaging damaged archives: past a damaged header or junk between members
// the walk finds the next member whose header holds; every intact member is
// extracted byte for byte, the damage is reported once, nothing that was not
// in the archive appears, and the operation ends with the failed-member
// result.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;
using Bytes_ = std::vector<uint8_t>;

// A file header that holds, with its data: the pattern a search could take
// for a member inside another one's data.
Bytes_ FakeMember(const std::string& name = "evil.txt",
                  const std::string& data = "not in the archive") {
    const auto archive =
        acewriter::BuildArchive({FileMember(name, Bytes(data), Method::Stored)}, {});
    const acewriter::Volume& v = archive.volumes[0];
    const acewriter::HeaderInfo& file = v.headers.at(1);
    return Bytes_(v.bytes.begin() + long(file.offset), v.bytes.end());
}

// Stored and LZ77 members by turns, so that in a solid archive the stored
// ones after a lost member can still be had. Each one's bytes are its own
// (random), so that no member refers to another's. Member 1 holds the
// header-like pattern between random bytes.
struct Original {
    std::string name;
    Bytes_ data;
    Method method;
};

std::vector<Original> Originals() {
    Bytes_ b = RandomBytes(3000, 2);
    const Bytes_ fake = FakeMember();
    b.insert(b.begin() + 1000, fake.begin(), fake.end());
    return {{"a.txt", RandomBytes(2000, 1), Method::Stored},
            {"b.bin", b, Method::Stored},
            {"c.txt", RandomBytes(40000, 3), Method::Lz77},
            {"d.txt", RandomBytes(5000, 4), Method::Stored},
            {"e.txt", RandomBytes(7000, 5), Method::Lz77}};
}

const acewriter::HeaderInfo& HeaderOf(const acewriter::Volume& v, int member) {
    for (const auto& h : v.headers) {
        if (h.kind == acewriter::HeaderKind::File && h.member == member) return h;
    }
    throw std::runtime_error("no such header");
}

// One byte of the member's name, which every header has.
void FlipHeader(Bytes_& b, const acewriter::Volume& v, int member) {
    const auto& h = HeaderOf(v, member);
    b[h.offset + h.size - 2] ^= 0x20;
}

void FlipData(Bytes_& b, const acewriter::Volume& v, int member) {
    const auto& h = HeaderOf(v, member);
    b[h.dataOffset + h.dataSize / 2] ^= 0x01;
}

void InsertJunk(Bytes_& b, const acewriter::Volume& v, int beforeMember) {
    const Bytes_ junk = RandomBytes(1024, 9);
    b.insert(b.begin() + long(HeaderOf(v, beforeMember).offset), junk.begin(), junk.end());
}

struct SalvageCase {
    const char* label;
    bool solid;
    std::function<void(Bytes_&, const acewriter::Volume&)> damage;
    std::vector<std::string> extracted;  // on disk, byte-equal to the original
    int damageNotices;                   // error 556
    std::vector<std::string> crcFailed;  // members named by a failed check
    std::vector<std::string> listed;     // the members found: named by every operation
};

const std::vector<std::string> kAll = {"a.txt", "b.bin", "c.txt", "d.txt", "e.txt"};

const SalvageCase kCases[] = {
    {"FirstHeader",
     false,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 0); },
     {"b.bin", "c.txt", "d.txt", "e.txt"},
     1,
     {},
     {"b.bin", "c.txt", "d.txt", "e.txt"}},
    {"MiddleHeader",
     false,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 2); },
     {"a.txt", "b.bin", "d.txt", "e.txt"},
     1,
     {},
     {"a.txt", "b.bin", "d.txt", "e.txt"}},
    {"LastHeader",
     false,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 4); },
     {"a.txt", "b.bin", "c.txt", "d.txt"},
     1,
     {},
     {"a.txt", "b.bin", "c.txt", "d.txt"}},
    {"DataByte",
     false,
     [](Bytes_& b, const auto& v) { FlipData(b, v, 2); },
     {"a.txt", "b.bin", "d.txt", "e.txt"},
     1,
     {"c.txt"},
     kAll},
    {"JunkBetweenMembers",
     false,
     [](Bytes_& b, const auto& v) { InsertJunk(b, v, 2); },
     kAll,
     1,
     {},
     kAll},
    {"TwoHeadersInARow",
     false,
     [](Bytes_& b, const auto& v) {
         FlipHeader(b, v, 2);
         FlipHeader(b, v, 3);
     },
     {"a.txt", "b.bin", "e.txt"},
     1,
     {},
     {"a.txt", "b.bin", "e.txt"}},
    {"TwoDamagedPlaces",
     false,
     [](Bytes_& b, const auto& v) {
         FlipHeader(b, v, 0);
         FlipHeader(b, v, 3);
     },
     {"b.bin", "c.txt", "e.txt"},
     2,
     {},
     {"b.bin", "c.txt", "e.txt"}},
    // A header is taken only when the one after it holds too: c.txt, whole
    // but followed by damage, goes with it.
    {"OneMemberBetweenDamagedHeaders",
     false,
     [](Bytes_& b, const auto& v) {
         FlipHeader(b, v, 1);
         FlipHeader(b, v, 3);
     },
     {"a.txt", "e.txt"},
     1,
     {},
     {"a.txt", "e.txt"}},
    // The search passes through b.bin's data, where the pattern lies.
    {"HeaderPatternInData",
     false,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 1); },
     {"a.txt", "c.txt", "d.txt", "e.txt"},
     1,
     {},
     {"a.txt", "c.txt", "d.txt", "e.txt"}},
    {"MainHeader", false, [](Bytes_& b, const auto&) { b[16] ^= 0x01; }, kAll, 1, {}, kAll},
    // Solid: the members after a lost one cannot be decoded, but stored
    // ones need no history.
    {"SolidFirstHeader",
     true,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 0); },
     {"b.bin", "d.txt"},
     1,
     {},
     {"b.bin", "c.txt", "d.txt", "e.txt"}},
    {"SolidMiddleHeader",
     true,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 2); },
     {"a.txt", "b.bin", "d.txt"},
     1,
     {},
     {"a.txt", "b.bin", "d.txt", "e.txt"}},
    {"SolidLastHeader",
     true,
     [](Bytes_& b, const auto& v) { FlipHeader(b, v, 4); },
     {"a.txt", "b.bin", "c.txt", "d.txt"},
     1,
     {},
     {"a.txt", "b.bin", "c.txt", "d.txt"}},
    // A stored member's bytes join the history as they are: e.txt, which
    // refers to none of them, comes out whole.
    {"SolidDataByte",
     true,
     [](Bytes_& b, const auto& v) { FlipData(b, v, 3); },
     {"a.txt", "b.bin", "c.txt", "e.txt"},
     1,
     {"d.txt"},
     kAll},
    // Junk cannot be told from a lost member: the solid run ends at it.
    {"SolidJunkBetweenMembers",
     true,
     [](Bytes_& b, const auto& v) { InsertJunk(b, v, 2); },
     {"a.txt", "b.bin", "d.txt"},
     1,
     {},
     kAll},
    {"SolidTwoHeadersInARow",
     true,
     [](Bytes_& b, const auto& v) {
         FlipHeader(b, v, 1);
         FlipHeader(b, v, 2);
     },
     {"a.txt", "d.txt"},
     1,
     {},
     {"a.txt", "d.txt", "e.txt"}},
    {"SolidMainHeader", true, [](Bytes_& b, const auto&) { b[16] ^= 0x01; }, kAll, 1, {}, kAll},
};

class Salvage : public ::testing::TestWithParam<SalvageCase> {
protected:
    void SetUp() override {
        InitLibrary();
        const SalvageCase& c = GetParam();
        std::vector<acewriter::Member> members;
        for (const Original& o : Originals())
            members.push_back(FileMember(o.name, o.data, o.method));
        acewriter::ArchiveOptions options;
        options.solid = c.solid;
        auto written = acewriter::BuildArchive(members, options);
        auto& volume = written.volumes[0];
        c.damage(volume.bytes, volume);
        archive_ = dir_ / "damaged.ace";
        WriteFile(archive_, std::string(volume.bytes.begin(), volume.bytes.end()));
    }
    TempDir dir_;
    std::string archive_;
};

TEST_P(Salvage, EveryIntactMemberIsExtracted) {
    const SalvageCase& c = GetParam();
    const std::string dest = dir_ / "out";
    Recorder rec;
    EXPECT_EQ(Extract(archive_, dest), ACE_RESULT_MEMBER_FAILED) << rec.Trace();

    std::map<std::string, std::string> expected;
    for (const Original& o : Originals()) {
        if (std::find(c.extracted.begin(), c.extracted.end(), o.name) != c.extracted.end())
            expected[o.name] = std::string(o.data.begin(), o.data.end());
    }
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "") << rec.Trace();

    // The damage notices, and no other error.
    int damage = 0;
    for (const auto& n : rec.All()) {
        if (n.callback != Callback::Error) continue;
        EXPECT_EQ(std::make_pair(n.type, n.code),
                  std::make_pair(int32_t(ACE_ERROR_ARCHIVE), int32_t(ACE_ERROR_BROKEN_ARCHIVE)));
        ++damage;
    }
    EXPECT_EQ(damage, c.damageNotices) << rec.Trace();
    // Every member found is named; those of a solid run past a lost member
    // get no check, as a member the program skips.
    EXPECT_EQ(rec.OperatedNames(), c.listed) << rec.Trace();
    std::vector<std::string> passed, failed;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC))
        (n.crcOk ? passed : failed).push_back(n.file);
    EXPECT_EQ(passed, c.extracted) << rec.Trace();
    EXPECT_EQ(failed, c.crcFailed) << rec.Trace();
}

// A listing reads no data: it meets only the damaged headers (the cases
// without a failed check).
TEST_P(Salvage, ListingShowsTheMembersFound) {
    const SalvageCase& c = GetParam();
    const bool headersDamaged = c.crcFailed.empty();
    Recorder rec;
    EXPECT_EQ(ListArchive(archive_), headersDamaged ? ACE_RESULT_MEMBER_FAILED : ACE_RESULT_OK)
        << rec.Trace();
    EXPECT_EQ(rec.OperatedNames(), c.listed) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE),
              headersDamaged ? c.damageNotices : 0)
        << rec.Trace();
}

INSTANTIATE_TEST_SUITE_P(Damage, Salvage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Members left out by the names given are passed over past a lost member
// as well, not decoded for the history of the rest.
TEST(SalvageSolid, MembersNotAskedForAfterTheDamage) {
    InitLibrary();
    TempDir dir;
    std::vector<acewriter::Member> members;
    for (const Original& o : Originals()) members.push_back(FileMember(o.name, o.data, o.method));
    acewriter::ArchiveOptions options;
    options.solid = true;
    auto written = acewriter::BuildArchive(members, options);
    auto& volume = written.volumes[0];
    FlipHeader(volume.bytes, volume, 1);
    WriteFile(dir / "damaged.ace", Text(volume.bytes));
    for (const char* wanted : {"d.txt", "a.txt"}) {
        SCOPED_TRACE(wanted);
        ExtractOptions extract;
        extract.fileList = wanted;
        Recorder rec;
        const std::string out = dir / wanted;
        EXPECT_EQ(Extract(dir / "damaged.ace", out, extract), ACE_RESULT_MEMBER_FAILED)
            << rec.Trace();
        const Original o = Originals()[wanted[0] == 'd' ? 3 : 0];
        EXPECT_EQ(TreeDiff(Tree(out), {{o.name, Text(o.data)}}), "");
        EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 1) << rec.Trace();
    }
}

// Members too large to be decoded whole ahead of the walk, before and after
// the damage.
TEST(SalvageLarge, MembersAroundTheDamageComeOutWhole) {
    InitLibrary();
    TempDir dir;
    const Bytes_ first = RandomBytes(3 << 20, 11);
    const Bytes_ lost = RandomBytes(1 << 20, 12);
    Bytes_ last = RandomBytes(2 << 20, 13);
    std::fill(last.begin() + 1000, last.end(), uint8_t('x'));  // compresses: LZ77 matches
    auto written =
        acewriter::BuildArchive({FileMember("first.bin", first, Method::Stored),
                                 FileMember("lost.bin", lost), FileMember("last.bin", last)},
                                {});
    auto& volume = written.volumes[0];
    FlipHeader(volume.bytes, volume, 1);
    WriteFile(dir / "damaged.ace", Text(volume.bytes));
    Recorder rec;
    EXPECT_EQ(Extract(dir / "damaged.ace", dir / "out"), ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dir / "out"), {{"first.bin", Text(first)}, {"last.bin", Text(last)}}),
              "");
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 1) << rec.Trace();
}

// In a series: the search stays within the damaged volume, and the walk
// goes on into the next one as after the volume's last member.
TEST(SalvageVolumes, MembersAfterTheDamageAndInLaterVolumes) {
    InitLibrary();
    const std::vector<Original> originals = {{"a.bin", RandomBytes(1000, 31), Method::Stored},
                                             {"b.bin", RandomBytes(1000, 32), Method::Stored},
                                             {"c.bin", RandomBytes(9000, 33), Method::Stored},
                                             {"d.bin", RandomBytes(3000, 34), Method::Lz77}};
    struct Case {
        int damaged;  // member whose header in the first volume is damaged
        std::vector<std::string> extracted;
    };
    // c.bin begins in the first volume and goes on in the next ones.
    for (const Case& c :
         {Case{1, {"a.bin", "c.bin", "d.bin"}}, Case{2, {"a.bin", "b.bin", "d.bin"}}}) {
        SCOPED_TRACE(c.damaged);
        TempDir dir;
        std::vector<acewriter::Member> members;
        for (const Original& o : originals) members.push_back(FileMember(o.name, o.data, o.method));
        acewriter::ArchiveOptions options;
        options.volumeSize = 4096;
        const std::string archive = dir / "split.ace";
        const auto written = MakeArchive(archive, members, options);
        ASSERT_GE(written.volumes.size(), 3u);
        const auto& first = written.volumes[0];
        ASSERT_EQ(HeaderOf(first, 2).flags & acewriter::kFlagContinuedToNext,
                  acewriter::kFlagContinuedToNext);
        Bytes_ bytes = Bytes(ReadFile(archive));
        FlipHeader(bytes, first, c.damaged);
        WriteFile(archive, Text(bytes));

        Recorder rec;
        EXPECT_EQ(Extract(archive, dir / "out"), ACE_RESULT_MEMBER_FAILED) << rec.Trace();
        std::map<std::string, std::string> expected;
        for (const Original& o : originals) {
            if (std::find(c.extracted.begin(), c.extracted.end(), o.name) != c.extracted.end())
                expected[o.name] = Text(o.data);
        }
        EXPECT_EQ(TreeDiff(Tree(dir / "out"), expected), "") << rec.Trace();
        EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 1) << rec.Trace();
        EXPECT_EQ(rec.OperatedNames(), c.extracted) << rec.Trace();
    }
}

// A hostile member: its data are thousands of headers that hold, each
// followed by a byte that is no header, one named to leave the destination.
// With the member's own header damaged the search passes all of them.
TEST(SalvageHostile, NearHeadersAreNotTakenForMembers) {
    InitLibrary();
    TempDir dir;
    Bytes_ hostile;
    const Bytes_ near = FakeMember("../outside.txt", "x");
    for (int i = 0; i < 4000; ++i) {
        hostile.insert(hostile.end(), near.begin(), near.end());
        hostile.push_back(0xFF);
    }
    const Bytes_ a = RandomBytes(500, 21);
    const Bytes_ c = RandomBytes(700, 23);
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "hostile member last" : "hostile member in the middle");
        std::vector<acewriter::Member> members = {FileMember("a.bin", a, Method::Stored),
                                                  FileMember("h.bin", hostile, Method::Stored)};
        if (!last) members.push_back(FileMember("c.bin", c, Method::Stored));
        auto written = acewriter::BuildArchive(members, {});
        auto& volume = written.volumes[0];
        FlipHeader(volume.bytes, volume, 1);
        const std::string work = dir / (last ? "last" : "middle");
        ASSERT_EQ(system(("mkdir -p " + work).c_str()), 0);
        WriteFile(work + "/damaged.ace", Text(volume.bytes));
        Recorder rec;
        EXPECT_EQ(Extract(work + "/damaged.ace", work + "/out/in"), ACE_RESULT_MEMBER_FAILED);
        std::map<std::string, std::string> expected = {{"damaged.ace", Text(volume.bytes)},
                                                       {"out/", ""},
                                                       {"out/in/", ""},
                                                       {"out/in/a.bin", Text(a)}};
        if (!last) expected["out/in/c.bin"] = Text(c);
        EXPECT_EQ(TreeDiff(Tree(work), expected), "");
        EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), 1);
        const std::vector<std::string> found =
            last ? std::vector<std::string>{"a.bin"} : std::vector<std::string>{"a.bin", "c.bin"};
        EXPECT_EQ(rec.OperatedNames(), found);
    }
}

}  // namespace
}  // namespace unace_test
