// Members decoded ahead on other threads give the same files, the same
// notices and the same results as members decoded in line, whatever the
// program answers and whatever is wrong with the data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "DecodeAhead.h"
#include "Encrypt.h"
#include "ProgressMeter.h"
#include "TestSupport.h"
#include "Volume.h"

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

// Many small members of both decoded methods, with the kinds the look-ahead
// leaves to the caller among them: folders, stored and empty members, and
// one just over the size it takes.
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
    members.push_back(FileMember("large", Prose(unace::DecodeAhead::kMaxMemberSize + 1, 99)));
    members.push_back(FileMember("last", Prose(5000, 100)));
    return members;
}

// What the program saw of a run, in order, with the counts of original
// bytes its progress notices carried (those of archive bytes come in other
// steps when the packed bytes were read ahead).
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

class DecodeAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        // A notice after every piece of work, so that the two ways must
        // also cut the members' bytes alike.
        unace::SetProgressIntervalForTesting(0);
    }
    void TearDown() override {
        unace::SetProgressIntervalForTesting(-1);
        unace::SetDecodeAheadThreadsForTesting(-1);
    }

    // Runs body with threads decoding ahead; answer (unless -1) answers
    // each notice. The caller dawdles at each member so that the threads
    // get ahead of it.
    Outcome Run(size_t threads, const std::function<int32_t()>& body, const std::string& dest = "",
                const std::function<int32_t(const Notice&)>& answer = nullptr) {
        unace::SetDecodeAheadThreadsForTesting(int(threads));
        Recorder rec;
        rec.password = password_;
        rec.onNotice = [&](const Notice& n) -> int32_t {
            if (n.callback == Callback::State && n.type == ACE_STATE_OPERATION) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return answer ? answer(n) : -1;
        };
        Outcome outcome;
        outcome.result = body();
        outcome.seen = Seen(rec);
        if (!dest.empty()) outcome.files = Tree(dest);
        return outcome;
    }

    // Extracts archive once in line and once with look-ahead, into fresh
    // folders made by prepare, and expects the same of both; the second run
    // must have taken members from the look-ahead.
    void ExpectSameExtraction(const std::string& archive, const ExtractOptions& options = {},
                              const std::function<void(const std::string&)>& prepare = nullptr,
                              const std::function<int32_t(const Notice&)>& answer = nullptr) {
        Outcome ways[2];
        for (int way = 0; way < 2; ++way) {
            const std::string dest = dir / ("out" + std::to_string(folders_++));
            ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
            if (prepare) prepare(dest);
            const uint64_t takenBefore = unace::MembersTakenAheadForTesting();
            ways[way] = Run(
                way == 0 ? 0 : aheadThreads_, [&] { return Extract(archive, dest, options); }, dest,
                answer);
            const uint64_t taken = unace::MembersTakenAheadForTesting() - takenBefore;
            if (way == 0) {
                EXPECT_EQ(taken, 0u);
            } else {
                EXPECT_GT(taken, 0u) << "nothing was decoded ahead";
            }
        }
        EXPECT_EQ(ways[1].result, ways[0].result);
        EXPECT_EQ(ways[1].seen, ways[0].seen);
        EXPECT_EQ(TreeDiff(ways[1].files, ways[0].files), "");
    }

    // Tests a sound archive in line and with look-ahead, with the same notices.
    void ExpectSameTest(const std::string& archive) {
        const Outcome inLine = Run(0, [&] { return TestArchive(archive); });
        const Outcome ahead = Run(aheadThreads_, [&] { return TestArchive(archive); });
        EXPECT_EQ(ahead.result, ACE_RESULT_OK);
        EXPECT_EQ(ahead.seen, inLine.seen);
    }

    TempDir dir;
    std::string password_;  // the program's answer to every password request
    size_t aheadThreads_ = 3;

private:
    int folders_ = 0;
};

TEST_F(DecodeAheadTest, ExtractsAndTestsAsInLine) {
    const std::vector<Member> members = MixedMembers();
    MakeArchive(dir / "a.ace", members);
    ExpectSameExtraction(dir / "a.ace");
    ExpectSameTest(dir / "a.ace");
}

TEST_F(DecodeAheadTest, ExtractsTheSameFiles) {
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

// Larger than the look-ahead's pieces all together, so that its thread
// waits for the caller.
constexpr size_t kStreamedSize =
    unace::DecodeAhead::kStreamPieces * unace::DecodeAhead::kPieceSize + 300000;

// Members too large for the ring go as streams.
TEST_F(DecodeAheadTest, StreamsLargeMembers) {
    std::vector<Member> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(FileMember("large" + std::to_string(i), Prose(kStreamedSize + i, i),
                                     i == 1 ? Method::Blocked : Method::Lz77));
    }
    MakeArchive(dir / "a.ace", members);
    ExpectSameExtraction(dir / "a.ace");
    ExpectSameTest(dir / "a.ace");
}

// Small members around a stream go round the ring while the caller is
// still at the stream, which holds no room of its own in it.
TEST_F(DecodeAheadTest, SmallMembersAroundAStreamGoRoundTheRing) {
    std::vector<Member> members;
    for (int i = 0; i < 120; ++i) {
        members.push_back(FileMember("f" + std::to_string(i), Prose(100000, i)));
        if (i == 30) members.push_back(FileMember("large", Prose(kStreamedSize, i)));
    }
    MakeArchive(dir / "a.ace", members);
    // A slow caller, so that the threads fill the ring before it comes to the
    // stream and go on round it while it takes the stream.
    bool inStream = false;
    ExpectSameExtraction(dir / "a.ace", {}, nullptr, [&](const Notice& n) -> int32_t {
        if (n.callback != Callback::State) return -1;
        if (n.type == ACE_STATE_OPERATION) inStream = n.file == "large";
        if (n.type == ACE_STATE_OPERATION || (inStream && n.type == ACE_STATE_PROGRESS))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return -1;
    });
}

// Large members close together stream side by side: the next is decoded
// while the caller is still at this one. Members too large for the second
// stream wait for the first.
TEST_F(DecodeAheadTest, LargeMembersStreamSideBySide) {
    constexpr size_t kLarge = unace::DecodeAhead::kSmallStreamMaxSize + 1000;
    std::vector<Member> members;
    const size_t sizes[] = {9000, kLarge, kStreamedSize, 20000, kLarge + 1};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        members.push_back(FileMember("f" + std::to_string(i), Prose(sizes[i], int(i))));
    }
    MakeArchive(dir / "a.ace", members);
    const uint64_t before = unace::StreamsSideBySideForTesting();
    // A slow caller, so that the threads get to the next stream first.
    ExpectSameExtraction(dir / "a.ace", {}, nullptr, [&](const Notice& n) -> int32_t {
        if (n.callback == Callback::State && n.type == ACE_STATE_PROGRESS)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return -1;
    });
    EXPECT_GT(unace::StreamsSideBySideForTesting(), before);
}

// With one thread, streaming a member after one the walk could not take
// (encrypted, before the caller had a key): the caller, come to that one
// with the key, decodes it itself rather than wait for the thread, which
// waits for the caller at the stream after it.
TEST_F(DecodeAheadTest, OneThreadStreamingAheadLeavesThePassedMemberToTheCaller) {
    std::vector<Member> members;
    members.push_back(FileMember("plain", Prose(9000, 0)));
    members.push_back(FileMember("secret", Prose(kStreamedSize, 1)));
    acewriter::EncryptMember(members.back(), "secret");
    members.push_back(FileMember("after", Prose(kStreamedSize, 2)));
    MakeArchive(dir / "a.ace", members);
    password_ = "secret";
    aheadThreads_ = 1;
    ExpectSameExtraction(dir / "a.ace");
}

struct DamageCase {
    const char* label;
    std::function<void(Member&)> damage;
};

class DamagedAhead : public DecodeAheadTest, public ::testing::WithParamInterface<DamageCase> {};

// The damaged member, small or streamed, sits among members decoded ahead;
// its failure is reported by the caller, in its place, as when decoded in
// line.
TEST_P(DamagedAhead, IsReportedAsInLine) {
    for (const size_t size : {size_t(20000), kStreamedSize}) {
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
    Damage, DamagedAhead,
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

class AnswersAhead : public DecodeAheadTest, public ::testing::WithParamInterface<AnswerCase> {};

// Members filtered out or skipped were decoded ahead all the same; their
// results go unused and the members after them still come out right.
TEST_P(AnswersAhead, PassOverMembersDecodedAhead) {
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
    Answers, AnswersAhead,
    ::testing::Values(
        AnswerCase{"Filtered", "f1*\nf2\nf29", "", ACE_OVERWRITE_ASK, false, -1},
        AnswerCase{"Excluded", "", "f1*", ACE_OVERWRITE_ASK, false, -1},
        AnswerCase{"SkippedByAnswer", "", "", ACE_OVERWRITE_ASK, true, ACE_CALLBACK_RETURN_NO},
        AnswerCase{"NeverOverwritten", "", "", ACE_OVERWRITE_NEVER, true, -1},
        AnswerCase{"Overwritten", "", "", ACE_OVERWRITE_ASK, true, ACE_CALLBACK_RETURN_OK}),
    [](const auto& info) { return std::string(info.param.label); });

// Cancelling at a member, or in the middle of one, ends the operation there
// with the threads still ahead of it.
TEST_F(DecodeAheadTest, CancelEndsWhereItCame) {
    std::vector<Member> members;
    for (int i = 0; i < 30; ++i)
        members.push_back(
            FileMember("f" + std::to_string(i), Prose(i == 5 ? kStreamedSize : 9000, i)));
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

class EncryptedAhead : public DecodeAheadTest, public ::testing::WithParamInterface<const char*> {};

// Encrypted members among plain ones, most under one password and two under
// another, and the program's password one of them or neither: a result
// deciphered with a wrong key is never used, and each member passes or
// fails, and the password is asked for, as in line.
TEST_P(EncryptedAhead, AreDecipheredAsInLine) {
    std::vector<Member> members;
    for (int i = 0; i < 24; ++i) {
        members.push_back(FileMember("f" + std::to_string(i),
                                     Prose(i == 16 ? kStreamedSize : 9000, i),
                                     i % 4 == 1 ? Method::Blocked : Method::Lz77));
        if (i % 5 == 0) continue;
        acewriter::EncryptMember(members.back(), i == 7 || i == 16 ? "other" : "secret");
    }
    MakeArchive(dir / "a.ace", members);
    password_ = GetParam();
    ExpectSameExtraction(dir / "a.ace");
}

// With only encrypted members, the look-ahead serves them too, small and
// streamed.
TEST_F(DecodeAheadTest, DeciphersAhead) {
    std::vector<Member> members;
    for (int i = 0; i < 24; ++i) {
        members.push_back(
            FileMember("f" + std::to_string(i), Prose(i == 3 ? kStreamedSize : 9000, i)));
        acewriter::EncryptMember(members.back(), "secret");
    }
    MakeArchive(dir / "a.ace", members);
    password_ = "secret";
    ExpectSameExtraction(dir / "a.ace");
}

INSTANTIATE_TEST_SUITE_P(Passwords, EncryptedAhead, ::testing::Values("secret", "other", "wrong"),
                         [](const auto& info) { return std::string(info.param); });

// The look-ahead's own reader of a volume walks the same headers as the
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
