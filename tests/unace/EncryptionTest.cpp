// Encrypted members and the blocked method: the password request, right and
// wrong passwords, and members of every method mixed in one archive.
#include <gtest/gtest.h>

#include "Encrypt.h"
#include "ModeFilters.h"
#include "ProgressMeter.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

const std::string kPassword = "s3cret pass";

// The member is built in the clear first, then encrypted in place. Members made with the default
// password share one key, which the tests that count requests depend on.
acewriter::Member Encrypted(const std::string& name, const std::string& text, Method method,
                            const std::string& password = kPassword) {
    auto m = FileMember(name, Bytes(text), method);
    acewriter::EncryptMember(m, password);
    return m;
}

// Runs once per compression method. SetUp does not create dest, so extraction here starts without
// an output folder.
class Encryption : public ::testing::TestWithParam<Method> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
    const std::string dest = dir / "out";
};

TEST_P(Encryption, RightPasswordAskedForOnce) {
    // One member is long and repetitive (14 + 5000 bytes), the other only a few bytes, so both a
    // member that packs well and a tiny one are decrypted.
    const std::string one = "first secret, " + std::string(5000, 'z');
    const std::string two = "second secret";
    MakeArchive(dir / "a.ace",
                {FileMember("plain.txt", Bytes("plain")), Encrypted("one.txt", one, GetParam()),
                 Encrypted("two.txt", two, GetParam())});
    Recorder rec;
    rec.password = kPassword;
    ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK) << rec.Trace();
    EXPECT_EQ(TreeDiff(Tree(dest), {{"plain.txt", "plain"}, {"one.txt", one}, {"two.txt", two}}),
              "");
    // Two members are encrypted but one request is expected, since the password given for one.txt
    // must serve two.txt as well. It names one.txt because plain.txt, which comes first, needs no
    // password.
    const auto requests = rec.Of(Callback::Request, ACE_REQUEST_PASSWORD);
    ASSERT_EQ(requests.size(), 1u) << rec.Trace();
    EXPECT_EQ(requests[0].type, ACE_REQUEST_FILE);
    EXPECT_EQ(requests[0].file, "one.txt");
    // The password must not turn up in the names passed along with a notice.
    for (const auto& n : rec.All()) {
        EXPECT_EQ(n.file.find(kPassword), std::string::npos);
        EXPECT_EQ(n.archive.find(kPassword), std::string::npos);
    }
}

// The key is prepared once and serves every member, each with a chain of
// its own; a wrong key fails them all.
TEST_P(Encryption, EveryMemberOfSolidAndPlainArchives) {
    const std::string one = "first secret, " + std::string(5000, 'z');
    const std::string two = "second secret, " + std::string(3000, 'y');
    for (const bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        acewriter::ArchiveOptions options;
        options.solid = solid;
        const std::string archive = dir / (solid ? "solid.ace" : "plain.ace");
        MakeArchive(archive,
                    {Encrypted("one.txt", one, GetParam()), Encrypted("two.txt", two, GetParam())},
                    options);
        {
            Recorder rec;
            rec.password = kPassword;
            // Each combination of archive kind and password has its own output folder, so files
            // from a successful run cannot hide or imitate the result of a failing one.
            const std::string out = dir / (solid ? "solid-right" : "plain-right");
            ASSERT_EQ(Extract(archive, out), ACE_RESULT_OK) << rec.Trace();
            EXPECT_EQ(TreeDiff(Tree(out), {{"one.txt", one}, {"two.txt", two}}), "");
            EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_PASSWORD), 1) << rec.Trace();
        }
        {
            Recorder rec;
            rec.password = "wrong";
            const std::string out = dir / (solid ? "solid-wrong" : "plain-wrong");
            // Here it is enough that the result is not OK; kRetries pins down the exact codes for
            // wrong passwords.
            EXPECT_NE(Extract(archive, out), ACE_RESULT_OK) << rec.Trace();
            EXPECT_TRUE(Tree(out).empty()) << rec.Trace();
            for (const auto& crc : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) {
                EXPECT_EQ(crc.crcOk, 0) << crc.file;
            }
        }
    }
}

TEST_P(Encryption, DecliningSkipsAndCancellingEnds) {
    MakeArchive(dir / "a.ace",
                {Encrypted("one.txt", "one", GetParam()), Encrypted("two.txt", "two", GetParam()),
                 FileMember("plain.txt", Bytes("plain"))});
    {
        Recorder rec;
        rec.password = kPassword;
        // The answers are used in order: 1 declines one.txt, 0 accepts for two.txt. A declined
        // request leaves no password to reuse, so the second member has to ask again.
        rec.Script(Callback::Request, ACE_REQUEST_PASSWORD, {1, 0});
        // Skipping at the user's wish is not a failure, so the result stays OK.
        EXPECT_EQ(Extract(dir / "a.ace", dir / "skip"), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(dir / "skip"), {{"two.txt", "two"}, {"plain.txt", "plain"}}), "");
    }
    {
        Recorder rec;
        // Answer 2 ends the whole extraction, so even plain.txt, which needs no password, is not
        // written.
        rec.Script(Callback::Request, ACE_REQUEST_PASSWORD, {2});
        EXPECT_EQ(Extract(dir / "a.ace", dir / "cancel"), ACE_RESULT_CANCELLED) << rec.Trace();
        EXPECT_TRUE(Tree(dir / "cancel").empty());
    }
}

TEST_P(Encryption, TestChecksWithoutWriting) {
    MakeArchive(dir / "a.ace", {Encrypted("one.txt", "one", GetParam())});
    Recorder rec;
    rec.password = "wrong";
    EXPECT_EQ(TestArchive(dir / "a.ace"), ACE_RESULT_MEMBER_FAILED);
    const auto crcs = rec.Of(Callback::State, ACE_STATE_CODE_CRC);
    // rec.password stays the same, so asking again would bring the same wrong password. That must
    // not cause a second decoding, hence a single check, as in the case TheSameWrongOneAgain.
    ASSERT_EQ(crcs.size(), 1u);
    EXPECT_EQ(crcs[0].crcOk, 0);
}

// Large members: whole, the next member after them, and a cancel halfway
// through, which leaves the existing file as it was.
TEST_P(Encryption, LargeMembersWholeAndCancelledHalfway) {
    // Random bytes hardly pack, the run of one letter packs very well. Together they make 1048576
    // + 300003 = 1348579 bytes, so the halfway point lies in the random part.
    auto big = RandomBytes(1 << 20, 3);
    const std::string text = std::string(300000, 'q') + "end";
    big.insert(big.end(), text.begin(), text.end());
    const std::string after = "after the big one";
    MakeArchive(dir / "a.ace", {Encrypted("big.bin", Text(big), GetParam()),
                                Encrypted("after.txt", after, GetParam())});
    {
        Recorder rec;
        rec.password = kPassword;
        ASSERT_EQ(Extract(dir / "a.ace", dest), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(dest), {{"big.bin", Text(big)}, {"after.txt", after}}), "");
    }
    // A notice after every piece of work, back to normal however the test ends.
    struct EveryPiece {
        // Created only after the first extraction, which therefore ran at the normal interval. The
        // destructor also runs when an ASSERT below returns early.
        EveryPiece() { unace::SetProgressIntervalForTesting(0); }
        ~EveryPiece() { unace::SetProgressIntervalForTesting(-1); }
    } everyPiece;
    const std::string cancelDest = dir / "cancel";
    // The folder must exist before the extraction because the old file is placed in it.
    ASSERT_EQ(system(("mkdir -p " + cancelDest).c_str()), 0);
    WriteFile(cancelDest + "/big.bin", "old contents");
    Recorder rec;
    rec.password = kPassword;
    // Returning -1 leaves the answer to the recorder, so the password request still gets its usual
    // reply.
    rec.onNotice = [&](const Notice& n) -> int32_t {
        // True from the first progress notice past 674289 of the 1348579 bytes, when much of the
        // new content has been decoded but the member is not complete.
        const bool halfway = n.code == ACE_STATE_CODE_PROGRESS &&
                             n.progress.SecondProcessedBytes > int64_t(big.size() / 2);
        return halfway ? ACE_CALLBACK_RETURN_CANCEL : -1;
    };
    ExtractOptions options;
    // Without this the existing file could bring an overwrite request, and the test would no
    // longer show that a replacement under way is undone.
    options.overwriteMode = ACE_OVERWRITE_ALWAYS;
    EXPECT_EQ(Extract(dir / "a.ace", cancelDest, options), ACE_RESULT_CANCELLED) << rec.Trace();
    // Neither a partial big.bin nor the later after.txt may appear.
    EXPECT_EQ(TreeDiff(Tree(cancelDest), {{"big.bin", "old contents"}}), "");
}

INSTANTIATE_TEST_SUITE_P(Methods, Encryption,
                         ::testing::Values(Method::Stored, Method::Lz77, Method::Blocked),
                         [](const auto& info) {
                             return info.param == Method::Stored ? "Stored"
                                    : info.param == Method::Lz77 ? "Lz77"
                                                                 : "Blocked";
                         });

struct RetryCase {
    const char* label;
    uint64_t volumeSize;  // 0: one file
    // Given with each password request, and the answer to each after the
    // first (which is 0).
    std::vector<std::string> passwords;
    // Its length plus one is the number of password requests the test expects: {0, 0} means three,
    // an empty list means one.
    std::vector<int32_t> laterAnswers;
    int32_t result;
    bool secretWritten;
    bool plainWritten;
    // In order of decoding: 0 for a failed check, 1 for a good one. {0, 0, 1} is two wrong
    // passwords and then the right one.
    std::vector<int32_t> secretCrcs;  // outcomes of the secret member's checks
};

class WrongPassword : public ::testing::TestWithParam<std::tuple<Method, RetryCase>> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

// A wrong password costs one CRC notice and one more request for the same
// member, which is then decoded again from its start; no error notice. After
// the third failed check it is not asked for again: the member fails.
TEST_P(WrongPassword, IsAskedForAgainForTheSameMember) {
    const auto& [method, c] = GetParam();
    const auto secret = RandomBytes(9000, 12);
    auto member = FileMember("secret.bin", secret, method);
    acewriter::EncryptMember(member, kPassword);
    acewriter::ArchiveOptions options;
    options.volumeSize = c.volumeSize;
    const auto written =
        MakeArchive(dir / "a.ace", {member, FileMember("plain.txt", Bytes("plain"))}, options);
    const std::string dest = dir / "out";
    ASSERT_EQ(system(("mkdir -p " + dest).c_str()), 0);
    WriteFile(dest + "/secret.bin", "old");

    Recorder rec;
    size_t next = 0;
    rec.password = c.passwords[next++];
    rec.Script(Callback::Request, ACE_REQUEST_PASSWORD, {0});
    rec.Script(Callback::Request, ACE_REQUEST_PASSWORD, c.laterAnswers);
    rec.onNotice = [&](const Notice& n) {
        // The user types the next one when told the check failed.
        if (n.code == ACE_STATE_CODE_CRC && n.crcOk == 0 && next < c.passwords.size())
            rec.password = c.passwords[next++];
        return -1;
    };
    ExtractOptions extract;
    extract.overwriteMode = ACE_OVERWRITE_ALWAYS;
    EXPECT_EQ(Extract(dir / "a.ace", dest, extract), c.result) << rec.Trace();

    std::map<std::string, std::string> expected = {
        {"secret.bin", c.secretWritten ? Text(secret) : "old"}};
    if (c.plainWritten) expected["plain.txt"] = "plain";
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "") << rec.Trace();
    std::vector<int32_t> crcs;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC))
        if (n.file == "secret.bin") crcs.push_back(n.crcOk);
    EXPECT_EQ(crcs, c.secretCrcs) << rec.Trace();
    for (const auto& n : rec.Of(Callback::Request, ACE_REQUEST_PASSWORD))
        EXPECT_EQ(n.file, "secret.bin");
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_PASSWORD), int(c.laterAnswers.size()) + 1)
        << rec.Trace();
    int errors = 0;
    for (const auto& n : rec.All()) errors += n.callback == Callback::Error;
    EXPECT_EQ(errors, 0) << rec.Trace();
    // Volumes read again are not asked for again.
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_NEXT_VOLUME),
              c.plainWritten ? int(written.volumes.size()) - 1 : 0)
        << rec.Trace();
}

// clang-format off
const RetryCase kRetries[] = {
    {"RightOneNext", 0, {"wrong", kPassword}, {0}, ACE_RESULT_OK, true, true, {0, 1}},
    {"RightOneAtTheLastTry", 0, {"wrong", "wrong too", kPassword}, {0, 0}, ACE_RESULT_OK,
     true, true, {0, 0, 1}},
    {"RightOneTooLate", 0, {"wrong", "wrong too", "wrong again", kPassword}, {0, 0},
     ACE_RESULT_MEMBER_FAILED, false, true, {0, 0, 0}},
    // A caller that keeps answering with one of two wrong passwords.
    {"TwoWrongOnesInTurn", 0, {"wrong", "wrong too", "wrong", "wrong too", "wrong"}, {0, 0},
     ACE_RESULT_MEMBER_FAILED, false, true, {0, 0, 0}},
    {"SkippedAfterAWrongOne", 0, {"wrong"}, {1}, ACE_RESULT_MEMBER_FAILED, false, true, {0}},
    {"CancelledAfterAWrongOne", 0, {"wrong"}, {2}, ACE_RESULT_CANCELLED, false, false, {0}},
    {"TheSameWrongOneAgain", 0, {"wrong", "wrong"}, {0}, ACE_RESULT_MEMBER_FAILED, false,
     true, {0}},
    {"AcrossVolumes", 4096, {"wrong", kPassword}, {0}, ACE_RESULT_OK, true, true, {0, 1}},
    {"OutOfTriesAcrossVolumes", 4096, {"wrong", "wrong too", "wrong", "wrong too"}, {0, 0},
     ACE_RESULT_MEMBER_FAILED, false, true, {0, 0, 0}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Answers, WrongPassword,
                         ::testing::Combine(::testing::Values(Method::Stored, Method::Lz77,
                                                              Method::Blocked),
                                            ::testing::ValuesIn(kRetries)),
                         [](const auto& info) {
                             const Method m = std::get<0>(info.param);
                             return std::string(m == Method::Stored ? "Stored"
                                                : m == Method::Lz77 ? "Lz77"
                                                                    : "Blocked") +
                                    std::get<1>(info.param).label;
                         });

struct SolidCase {
    const char* label;
    Method method;
    std::string password;         // given at the one request
    std::vector<size_t> damaged;  // members whose stored CRC is wrong, their data whole
    int32_t result;
    std::vector<int32_t> crcs;  // every CRC notice, in order
    std::vector<std::string> written;
    int brokenNotices;  // error 556
};

class SolidFailures : public ::testing::TestWithParam<SolidCase> {
protected:
    void SetUp() override { InitLibrary(); }
    TempDir dir;
};

// The format carries no check of the password: a wrong one and damage both
// show as a member that fails its check. A wrong one fails the next member
// too and ends the operation there; damage after a member that passed costs
// that member alone.
TEST_P(SolidFailures, WrongPasswordEndsAndDamageCostsItsMember) {
    const SolidCase& c = GetParam();
    const std::vector<std::pair<std::string, std::string>> contents = {
        {"one.txt", "first secret, " + std::string(5000, 'z')},
        {"two.txt", "second secret, " + std::string(3000, 'y')},
        {"three.txt", "third secret"}};
    std::vector<acewriter::Member> members;
    for (const auto& [name, text] : contents) members.push_back(Encrypted(name, text, c.method));
    for (const size_t i : c.damaged) members[i].declaredCrc = 0x12345678;
    acewriter::ArchiveOptions options;
    options.solid = true;
    MakeArchive(dir / "a.ace", members, options);

    Recorder rec;
    rec.password = c.password;
    const std::string dest = dir / "out";
    EXPECT_EQ(Extract(dir / "a.ace", dest), c.result) << rec.Trace();
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : contents)
        if (std::find(c.written.begin(), c.written.end(), name) != c.written.end())
            expected[name] = text;
    EXPECT_EQ(TreeDiff(Tree(dest), expected), "") << rec.Trace();
    std::vector<int32_t> crcs;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC)) crcs.push_back(n.crcOk);
    EXPECT_EQ(crcs, c.crcs) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Request, ACE_REQUEST_PASSWORD), 1) << rec.Trace();
    EXPECT_EQ(rec.Count(Callback::Error, ACE_ERROR_BROKEN_ARCHIVE), c.brokenNotices) << rec.Trace();
}

// clang-format off
const SolidCase kSolidCases[] = {
    {"WrongPasswordEndsAtTheSecondMember", Method::Stored, "wrong", {}, ACE_RESULT_MEMBER_FAILED,
     {0, 0}, {}, 0},
    {"DamagedAfterAWholeOne", Method::Lz77, kPassword, {1}, ACE_RESULT_MEMBER_FAILED, {1, 0, 1},
     {"one.txt", "three.txt"}, 1},
    {"DamagedStoredAfterAWholeOne", Method::Stored, kPassword, {1}, ACE_RESULT_MEMBER_FAILED,
     {1, 0, 1}, {"one.txt", "three.txt"}, 1},
    {"DamagedFirst", Method::Lz77, kPassword, {0}, ACE_RESULT_MEMBER_FAILED, {0, 1, 1},
     {"two.txt", "three.txt"}, 0},
    {"DamagedLast", Method::Blocked, kPassword, {2}, ACE_RESULT_MEMBER_FAILED, {1, 1, 0},
     {"one.txt", "two.txt"}, 1},
    // Not told from a wrong password.
    {"TwoDamagedInARowEnd", Method::Lz77, kPassword, {0, 1}, ACE_RESULT_MEMBER_FAILED, {0, 0}, {},
     0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SolidFailures, ::testing::ValuesIn(kSolidCases),
                         [](const auto& info) { return std::string(info.param.label); });

// x86-like bytes: calls and jumps among other instructions.
std::vector<uint8_t> CodeLike(size_t size) {
    // Every 13th byte becomes an opcode, alternating from 0xE9 at offset 0 to 0xE8 at offset 13.
    // The bound i + 5 < size leaves room for the four operand bytes after the last one.
    auto out = RandomBytes(size, 11);
    for (size_t i = 0; i + 5 < size; i += 13) out[i] = (i / 13) % 2 ? 0xE8 : 0xE9;
    return out;
}

TEST(BlockedMethod, FilteredModesAndEveryMethodInOneSolidArchive) {
    InitLibrary();
    TempDir dir;
    const auto code = CodeLike(24000);
    std::vector<uint8_t> table(32000);
    // Four interleaved columns, each rising by one every 400 bytes, so bytes four apart differ by
    // at most one step. The sum may pass 255 and wraps: at i = 31999 it is 180 + 79 = 259, stored
    // as 3.
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t((i % 4) * 60 + i / 400);
    auto filtered = FileMember("filtered.bin", code, Method::Blocked);
    std::vector<uint8_t> both = code;
    both.insert(both.end(), table.begin(), table.end());
    // The data given to FileMember is replaced by code plus table, 56000 bytes. The three segments
    // below must add up to the same length: 12000 + 12000 + 32000.
    filtered.data = both;
    filtered.streamHook = acewriter::FilterStreamHook({
        {acewriter::kModeLz77Exe, code.size() / 2, 1},
        {acewriter::kModeLz77, code.size() - code.size() / 2},
        {acewriter::kModeLz77Delta, table.size(), 0, 4, 4000},
    });
    // The contents repeat across members on purpose of the solid run: lz77.bin equals
    // filtered.bin, and blocked.txt begins like stored.txt. Matches can then reach back into
    // output of another method, which only works if each method leaves the shared history as the
    // next one expects it.
    const std::vector<acewriter::Member> members = {
        FileMember("stored.txt", Bytes(std::string(3000, 's')), Method::Stored),
        filtered,
        FileMember("lz77.bin", both, Method::Lz77),
        FileMember("blocked.txt", Bytes(std::string(3000, 's') + "tail"), Method::Blocked),
    };
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        acewriter::ArchiveOptions options;
        options.solid = solid;
        const std::string archive = dir / (solid ? "solid.ace" : "plain.ace");
        MakeArchive(archive, members, options);
        Recorder rec;
        const std::string out = dir / (solid ? "solid" : "plain");
        ASSERT_EQ(Extract(archive, out), ACE_RESULT_OK) << rec.Trace();
        EXPECT_EQ(TreeDiff(Tree(out), {{"stored.txt", std::string(3000, 's')},
                                       {"filtered.bin", Text(both)},
                                       {"lz77.bin", Text(both)},
                                       {"blocked.txt", std::string(3000, 's') + "tail"}}),
                  "");
    }
}

}  // namespace
}  // namespace unace_test
