// Members run by the workers give the same files, the same notices and the
// same results as members decoded in line, whatever the program answers and
// whatever is wrong with the data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Encrypt.h"
#include "ProgressMeter.h"
#include "TestSupport.h"
#include "Volume.h"
#include "Workers.h"

namespace unace_test {
namespace {

using acewriter::Member;
using acewriter::Method;

// Text that compresses, varied by seed so that members differ.
std::vector<uint8_t> Prose(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"alpha ", "beta ", "gamma ",  "delta\n", "epsilon ",
                                         "zeta ",  "eta ",  "theta\n", "iota ",   "kappa "};
    std::vector<uint8_t> out;
    uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        const char* word = kWords[(state >> 16) % 10];
        out.insert(out.end(), word, word + std::strlen(word));
    }
    out.resize(size);
    return out;
}

// Many small members of both decoded methods, with folders, stored and
// empty members and one over a progress step among them.
std::vector<Member> MixedMembers() {
    std::vector<Member> members;
    members.push_back(FolderMember("docs"));
    for (int i = 0; i < 40; ++i) {
        const size_t size = 100 + size_t(i) * 1537;
        const Method method = i % 3 == 0 ? Method::Blocked : Method::Lz77;
        members.push_back(FileMember("docs\\f" + std::to_string(i), Prose(size, i), method));
        if (i % 9 == 4)
            members.push_back(
                FileMember("raw" + std::to_string(i), RandomBytes(700, i), Method::Stored));
    }
    members.push_back(FileMember("empty", {}));
    members.push_back(FileMember("large", Prose(1024 * 1024 + 1, 99)));
    members.push_back(FileMember("last", Prose(5000, 100)));
    return members;
}

// What the program saw of a run, in order, with the counts of original
// bytes its progress notices carried.
std::vector<std::string> Seen(const Recorder& rec) {
    std::vector<std::string> seen;
    for (const Notice& n : rec.All()) {
        std::ostringstream line;
        line << int(n.callback) << " " << n.type << " " << n.code << " " << n.operation << " "
             << n.file << " " << n.crcOk;
        if (n.callback == Callback::State && n.type == ACE_STATE_PROGRESS) {
            line << " " << n.progress.ProcessedBytes << "/" << n.progress.TotalBytes << " "
                 << n.progress.SecondProcessedBytes << "/" << n.progress.SecondTotalBytes;
        }
        seen.push_back(line.str());
    }
    return seen;
}

struct Outcome {
    int32_t result = 0;
    std::vector<std::string> seen;
    std::map<std::string, std::string> files;
};

class InLineOrBeside : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        // A notice after every piece of work, so that the two ways must
        // also cut the members' bytes alike.
        unace::SetProgressIntervalForTesting(0);
    }
    void TearDown() override {
        unace::SetProgressIntervalForTesting(-1);
        unace::SetWorkersForTesting(-1);
    }

    // Runs body with so many workers; answer (unless -1) answers each notice.
    Outcome Run(size_t threads, const std::function<int32_t()>& body, const std::string& dest = "",
                const std::function<int32_t(const Notice&)>& answer = nullptr) {
        unace::SetWorkersForTesting(int(threads));
        Recorder rec;
        rec.password = password_;
        rec.onNotice = [&](const Notice& n) -> int32_t { return answer ? answer(n) : -1; };
        Outcome outcome;
        outcome.result = body();
        outcome.seen = Seen(rec);
        if (!dest.empty()) outcome.files = Tree(dest);
        return outcome;
    }

    // Extracts archive once in line and once with workers, into fresh
    // folders made by prepare, and expects the same of both.
    void ExpectSameExtraction(const std::string& archive, const ExtractOptions& options = {},
                              const std::function<void(const std::string&)>& prepare = nullptr,
                              const std::function<int32_t(const Notice&)>& answer = nullptr) {
        Outcome ways[2];
        for (int way = 0; way < 2; ++way) {
            const std::string dest = dir / ("out" + std::to_string(folders_++));
            ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
            if (prepare) prepare(dest);
            ways[way] = Run(
                way == 0 ? 0 : workers_, [&] { return Extract(archive, dest, options); }, dest,
                answer);
        }
        EXPECT_EQ(ways[1].result, ways[0].result);
        EXPECT_EQ(ways[1].seen, ways[0].seen);
        EXPECT_EQ(TreeDiff(ways[1].files, ways[0].files), "");
    }

    // Tests a sound archive in line and with workers, with the same notices.
    void ExpectSameTest(const std::string& archive) {
        const Outcome inLine = Run(0, [&] { return TestArchive(archive); });
        const Outcome ahead = Run(workers_, [&] { return TestArchive(archive); });
        EXPECT_EQ(ahead.result, ACE_RESULT_OK);
        EXPECT_EQ(ahead.seen, inLine.seen);
    }

    TempDir dir;
    std::string password_;  // the program's answer to every password request
    size_t workers_ = 3;

private:
    int folders_ = 0;
};

TEST_F(InLineOrBeside, ExtractsAndTestsAsInLine) {
    const std::vector<Member> members = MixedMembers();
    MakeArchive(dir / "a.ace", members);
    ExpectSameExtraction(dir / "a.ace");
    ExpectSameTest(dir / "a.ace");
}

TEST_F(InLineOrBeside, ExtractsTheSameFiles) {
    const std::vector<Member> members = MixedMembers();
    MakeArchive(dir / "a.ace", members);
    const std::string dest = dir / "out";
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(Run(3, [&] { return Extract(dir / "a.ace", dest); }).result, ACE_RESULT_OK);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].directory) continue;
        std::string path = members[i].name;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(ReadFile(dest + "/" + path),
                  std::string(members[i].data.begin(), members[i].data.end()))
            << path;
    }
}

// Over several steps of progress notices.
constexpr size_t kLargeSize = 3 * 1024 * 1024 + 300000;

TEST_F(InLineOrBeside, LargeMembers) {
    std::vector<Member> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(FileMember("large" + std::to_string(i), Prose(kLargeSize + i, i),
                                     i == 1 ? Method::Blocked : Method::Lz77));
    }
    MakeArchive(dir / "a.ace", members);
    ExpectSameExtraction(dir / "a.ace");
    ExpectSameTest(dir / "a.ace");
}

// Small members before and after a large one are handed over in runs.
TEST_F(InLineOrBeside, SmallMembersAroundALargeOne) {
    std::vector<Member> members;
    for (int i = 0; i < 120; ++i) {
        members.push_back(FileMember("f" + std::to_string(i), Prose(10000, i)));
        if (i == 30) members.push_back(FileMember("large", Prose(kLargeSize, i)));
    }
    MakeArchive(dir / "a.ace", members);
    ExpectSameExtraction(dir / "a.ace");
}

// With one worker, a member decided only once the walk had a key (the
// password is asked for there) among large plain ones.
TEST_F(InLineOrBeside, OneWorkerAndAMemberWaitingForTheKey) {
    std::vector<Member> members;
    members.push_back(FileMember("plain", Prose(9000, 0)));
    members.push_back(FileMember("secret", Prose(kLargeSize, 1)));
    acewriter::EncryptMember(members.back(), "secret");
    members.push_back(FileMember("after", Prose(kLargeSize, 2)));
    MakeArchive(dir / "a.ace", members);
    password_ = "secret";
    workers_ = 1;
    ExpectSameExtraction(dir / "a.ace");
}

struct DamageCase {
    const char* label;
    std::function<void(Member&)> damage;
};

class DamagedBeside : public InLineOrBeside, public ::testing::WithParamInterface<DamageCase> {};

// The damaged member, small or large, sits among members run by the
// workers; its failure is reported in its place, as when decoded in line.
TEST_P(DamagedBeside, IsReportedAsInLine) {
    for (const size_t size : {size_t(20000), kLargeSize}) {
        SCOPED_TRACE(size);
        std::vector<Member> members;
        for (int i = 0; i < 12; ++i)
            members.push_back(FileMember("f" + std::to_string(i), Prose(i == 6 ? size : 20000, i)));
        GetParam().damage(members[6]);
        MakeArchive(dir / "a.ace", members);
        ExpectSameExtraction(dir / "a.ace");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBeside,
    ::testing::Values(DamageCase{"WrongCrc", [](Member& m) { m.declaredCrc = 0x12345678; }},
                      DamageCase{"GarbledData",
                                 [](Member& m) {
                                     m.packedHook = [](std::vector<uint8_t>& packed) {
                                         for (size_t i = packed.size() / 4; i < packed.size();
                                              i += 7)
                                             packed[i] ^= 0x5A;
                                     };
                                 }},
                      DamageCase{"CutShort",
                                 [](Member& m) {
                                     m.packedHook = [](std::vector<uint8_t>& packed) {
                                         packed.resize(packed.size() / 2);
                                     };
                                 }},
                      DamageCase{"LongerThanDeclared",
                                 [](Member& m) { m.declaredSize = m.data.size() - 1000; }},
                      DamageCase{"UnknownMethod", [](Member& m) { m.declaredMethod = 7; }}),
    [](const auto& info) { return std::string(info.param.label); });

struct AnswerCase {
    const char* label;
    const char* fileList;
    const char* excludeList;
    int32_t overwriteMode;
    bool existing;            // some files are there before
    int32_t overwriteAnswer;  // -1: the default
};

class AnswersBeside : public InLineOrBeside, public ::testing::WithParamInterface<AnswerCase> {};

// Members filtered out or skipped among members run by the workers; their
// results go unused and the members after them still come out right.
TEST_P(AnswersBeside, PassOverMembers) {
    std::vector<Member> members;
    for (int i = 0; i < 30; ++i)
        members.push_back(FileMember("f" + std::to_string(i), Prose(9000, i)));
    MakeArchive(dir / "a.ace", members);
    const AnswerCase& c = GetParam();
    ExtractOptions options;
    options.fileList = c.fileList;
    options.excludeList = c.excludeList;
    options.overwriteMode = c.overwriteMode;
    ExpectSameExtraction(
        dir / "a.ace", options,
        [&](const std::string& dest) {
            if (!c.existing) return;
            for (int i = 3; i < 30; i += 4) WriteFile(dest + "/f" + std::to_string(i), "old");
        },
        [&](const Notice& n) -> int32_t {
            if (n.callback == Callback::Request && n.code == ACE_REQUEST_OVERWRITE)
                return c.overwriteAnswer;
            return -1;
        });
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswersBeside,
    ::testing::Values(
        AnswerCase{"Filtered", "f1*\nf2\nf29", "", ACE_OVERWRITE_ASK, false, -1},
        AnswerCase{"Excluded", "", "f1*", ACE_OVERWRITE_ASK, false, -1},
        AnswerCase{"SkippedByAnswer", "", "", ACE_OVERWRITE_ASK, true, ACE_CALLBACK_RETURN_NO},
        AnswerCase{"NeverOverwritten", "", "", ACE_OVERWRITE_NEVER, true, -1},
        AnswerCase{"Overwritten", "", "", ACE_OVERWRITE_ASK, true, ACE_CALLBACK_RETURN_OK}),
    [](const auto& info) { return std::string(info.param.label); });

// Cancelling at a member, or in the middle of one, ends the operation there
// with the workers still ahead of it.
TEST_F(InLineOrBeside, CancelEndsWhereItCame) {
    std::vector<Member> members;
    for (int i = 0; i < 30; ++i)
        members.push_back(
            FileMember("f" + std::to_string(i), Prose(i == 5 ? kLargeSize : 9000, i)));
    MakeArchive(dir / "a.ace", members);
    for (const int32_t kind : {ACE_STATE_OPERATION, ACE_STATE_PROGRESS}) {
        SCOPED_TRACE(kind);
        int seen = 0;
        ExpectSameExtraction(dir / "a.ace", {}, nullptr, [&](const Notice& n) -> int32_t {
            if (n.callback != Callback::State) return -1;
            if (n.type == ACE_STATE_OPERATION && n.file == "f0") seen = 0;  // a new run
            if (n.type != kind) return -1;
            return ++seen == 10 ? ACE_CALLBACK_RETURN_CANCEL : -1;
        });
    }
}

class EncryptedBeside : public InLineOrBeside, public ::testing::WithParamInterface<const char*> {};

// Encrypted members among plain ones, most under one password and two under
// another, and the program's password one of them or neither: a result
// deciphered with a wrong key is never used, and each member passes or
// fails, and the password is asked for, as in line.
TEST_P(EncryptedBeside, AreDecipheredAsInLine) {
    std::vector<Member> members;
    for (int i = 0; i < 24; ++i) {
        members.push_back(FileMember("f" + std::to_string(i), Prose(i == 16 ? kLargeSize : 9000, i),
                                     i % 4 == 1 ? Method::Blocked : Method::Lz77));
        if (i % 5 == 0) continue;
        acewriter::EncryptMember(members.back(), i == 7 || i == 16 ? "other" : "secret");
    }
    MakeArchive(dir / "a.ace", members);
    password_ = GetParam();
    ExpectSameExtraction(dir / "a.ace");
}

// With only encrypted members, the workers decipher them too, small and
// large.
TEST_F(InLineOrBeside, DeciphersBeside) {
    std::vector<Member> members;
    for (int i = 0; i < 24; ++i) {
        members.push_back(
            FileMember("f" + std::to_string(i), Prose(i == 3 ? kLargeSize : 9000, i)));
        acewriter::EncryptMember(members.back(), "secret");
    }
    MakeArchive(dir / "a.ace", members);
    password_ = "secret";
    ExpectSameExtraction(dir / "a.ace");
}

INSTANTIATE_TEST_SUITE_P(Passwords, EncryptedBeside, ::testing::Values("secret", "other", "wrong"),
                         [](const auto& info) { return std::string(info.param); });

// The workers' own reader of a volume walks the same headers as the
// volume it was made from, each from its own place, interleaved.
TEST(VolumeTwin, WalksAlongsideTheOriginal) {
    TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 50; ++i)
        members.push_back(FileMember("f" + std::to_string(i), Prose(900, i)));
    MakeArchive(dir / "a.ace", members);
    std::unique_ptr<unace::Volume> volume;
    ASSERT_EQ(unace::Volume::Open(dir / "a.ace", false, &volume), unace::VolumeStatus::Ok);
    const std::unique_ptr<unace::Volume> twin = volume->Twin();
    ASSERT_NE(twin, nullptr);
    uint64_t at = volume->FirstHeader();
    uint64_t twinAt = twin->FirstHeader();
    unace::FileHeader header;
    unace::FileHeader twinHeader;
    // The twin runs one member ahead, so that the two readers' windows and
    // header buffers differ at every step.
    ASSERT_EQ(twin->NextFile(&twinAt, &twinHeader), unace::WalkStatus::File);
    for (int i = 0; i < 50; ++i) {
        const unace::FileHeader ahead = twinHeader;
        if (i + 1 < 50) {
            ASSERT_EQ(twin->NextFile(&twinAt, &twinHeader), unace::WalkStatus::File);
        }
        ASSERT_EQ(volume->NextFile(&at, &header), unace::WalkStatus::File);
        EXPECT_EQ(header.rawName, "f" + std::to_string(i));
        EXPECT_EQ(ahead.rawName, header.rawName);
        EXPECT_EQ(ahead.dataOffset, header.dataOffset);
        EXPECT_EQ(ahead.crc32, header.crc32);
    }
    EXPECT_EQ(volume->NextFile(&at, &header), unace::WalkStatus::End);
    EXPECT_EQ(twin->NextFile(&twinAt, &twinHeader), unace::WalkStatus::End);
}

}  // namespace
}  // namespace unace_test
