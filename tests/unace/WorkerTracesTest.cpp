// What the program sees must not depend on how many workers the library
// starts: every operation runs with none (all in line), one and four, and
// the whole callback traces and the files extracted must be equal. Progress
// notices come after every piece of work (interval 0), so they belong to
// the trace without depending on the clock.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CallbackTrace.h"
#include "Encrypt.h"
#include "ProgressMeter.h"
#include "SampleArchives.h"
#include "Samples.h"
#include "TestSupport.h"
#include "TraceFixture.h"
#include "Workers.h"

namespace unace_test {
namespace {

using acewriter::Member;
using acewriter::Method;

// A test name: every character but letters and digits becomes '_'.
std::string Identifier(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// --- The real archives.

struct RealCase {
    const samples::Sample* sample;
    Op op;
};

std::vector<RealCase> RealCases() {
    std::vector<RealCase> cases;
    for (const samples::Sample& sample : samples::Samples()) {
        for (Op op : {Op::List, Op::Test, Op::Extract}) cases.push_back({&sample, op});
    }
    return cases;
}

class RealArchiveTraces : public TraceFixture, public ::testing::WithParamInterface<RealCase> {};

TEST_P(RealArchiveTraces, SameAtEveryWorkerCount) {
    const samples::Sample& sample = *GetParam().sample;
    if (!samples::SampleExists(sample.file)) {
        GTEST_SKIP() << "the shared test data are not there: " << samples::SamplePath(sample.file);
    }
    TraceRun run;
    run.op = GetParam().op;
    run.archive = samples::SamplePath(sample.file);
    run.destination = dest;
    run.options.overwriteMode = ACE_OVERWRITE_ALWAYS;
    const Outcome outcome = AtEveryWorkerCount(run);
    EXPECT_EQ(outcome.trace.result, ACE_RESULT_OK) << outcome.trace.Text();
    if (GetParam().op == Op::Extract) {
        EXPECT_EQ(TreeDiff(outcome.tree, sample.tree), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RealArchiveTraces, ::testing::ValuesIn(RealCases()),
                         [](const auto& info) {
                             return Identifier(info.param.sample->file) + "_" +
                                    OpName(info.param.op);
                         });

// --- The writer's catalogue: every method and mode, solid archives,
// volumes, encrypted members, comments.

const std::vector<acesamples::Sample>& TheCatalogue() {
    static const std::vector<acesamples::Sample> catalogue = acesamples::Catalogue();
    return catalogue;
}

struct CatalogueCase {
    size_t index;  // in the catalogue
    Op op;
};

std::vector<CatalogueCase> CatalogueCases() {
    std::vector<CatalogueCase> cases;
    for (size_t i = 0; i < TheCatalogue().size(); ++i) {
        for (Op op : {Op::List, Op::Test, Op::Extract}) cases.push_back({i, op});
    }
    return cases;
}

class CatalogueTraces : public TraceFixture, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueTraces, SameAtEveryWorkerCount) {
    const acesamples::Sample& sample = TheCatalogue()[GetParam().index];
    TraceRun run;
    run.op = GetParam().op;
    run.archive = MakeArchive(dir / "a.ace", sample.members, sample.options).volumes[0].path;
    run.destination = dest;
    run.passwords = {acesamples::kSamplePassword};
    const Outcome outcome = AtEveryWorkerCount(run);
    EXPECT_EQ(outcome.trace.result, ACE_RESULT_OK) << outcome.trace.Text();
    if (GetParam().op != Op::Extract) return;
    std::map<std::string, std::string> expected;
    for (const Member& m : sample.members) {
        std::string path = m.name;
        for (char& c : path) c = c == '\\' ? '/' : c;
        expected[m.directory ? path + "/" : path] =
            m.directory ? "" : std::string(m.data.begin(), m.data.end());
    }
    EXPECT_EQ(TreeDiff(outcome.tree, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Writer, CatalogueTraces, ::testing::ValuesIn(CatalogueCases()),
                         [](const auto& info) {
                             return Identifier(TheCatalogue()[info.param.index].name) + "_" +
                                    OpName(info.param.op);
                         });

// --- Archives made for the occasion, and destinations that get in the way.

std::vector<uint8_t> Text(size_t size, uint32_t seed) { return acesamples::Text(size, seed); }

Member Encrypted(Member m, const std::string& password) {
    acewriter::EncryptMember(m, password);
    return m;
}

// Three volumes or more, with a member continued across them.
std::vector<Member> SeriesMembers() {
    return {FileMember("a.txt", Text(30000, 1)), FileMember("big.bin", RandomBytes(90000, 2)),
            FolderMember("d"), FileMember("d\\c.txt", Text(5000, 3), Method::Stored)};
}

std::vector<Member> SecretMembers(const std::string& password) {
    return {Encrypted(FileMember("one.txt", Text(20000, 4)), password),
            FileMember("plain.txt", Bytes("not secret")),
            Encrypted(FileMember("two.bin", RandomBytes(300000, 5), Method::Stored), password),
            Encrypted(FileMember("three.txt", Text(7000, 6)), password)};
}

std::vector<Member> ThreeFiles() {
    return {FileMember("a.txt", Text(12000, 7)), FileMember("b.txt", Text(9000, 8)),
            FileMember("c.txt", Bytes("c"))};
}

// Members of several of the solid decoder's pieces and of several progress
// steps beside small and empty ones.
std::vector<Member> LargeAndSmall() {
    return {FileMember("big.txt", Text(3 << 20, 16)),
            FolderMember("d"),
            FileMember("d\\r.bin", RandomBytes(600000, 17)),
            FileMember("d\\s.bin", RandomBytes(300000, 18), Method::Stored),
            FileMember("small.txt", Text(900, 19)),
            FileMember("empty", {}),
            FileMember("z.txt", Text(200000, 20))};
}

// The data of the second member end halfway: they cannot be decoded, and
// nothing after them in a solid archive can.
std::vector<Member> CutShort() {
    std::vector<Member> members = ThreeFiles();
    members[1].packedHook = [](std::vector<uint8_t>& packed) { packed.resize(packed.size() / 2); };
    return members;
}

// The second member's method is one the library does not know: the members
// after it in a solid archive lack its part of the history.
std::vector<Member> UnknownMethod() {
    std::vector<Member> members = ThreeFiles();
    members[1].declaredMethod = 9;
    return members;
}

std::vector<Member> ManySmallFiles(int count) {
    std::vector<Member> members = {FolderMember("m")};
    for (int i = 0; i < count; ++i) {
        members.push_back(FileMember("m\\f" + std::to_string(i), Text(size_t(i * 37 % 900), i),
                                     i % 4 == 0 ? Method::Stored : Method::Lz77));
        if (i % 50 == 49) members.push_back(FolderMember("m\\sub" + std::to_string(i)));
    }
    return members;
}

// A file, then members whose folder has that file's name: the folder cannot
// be made, and the file must not give way to it.
std::vector<Member> FileThenFolderOfItsName() {
    return {FileMember("0.txt", Text(2000, 21)), FileMember("a", Bytes("a file")),
            FileMember("a\\b", Bytes("under a")), FileMember("a\\c\\d", Bytes("deeper"))};
}

// A folder of its own for each file: every member decided ahead holds its
// folder open, and an archive may have more folders than the process may
// hold open.
std::vector<Member> FileInEachFolder(int count) {
    std::vector<Member> members;
    for (int i = 0; i < count; ++i) {
        members.push_back(FileMember("d" + std::to_string(i) + "\\f", Text(size_t(100 + i), i)));
    }
    return members;
}

constexpr int32_t kAnyResult = -1;

struct Scenario {
    const char* name;
    // The operation's result; kAnyResult where it is not this test's concern.
    int32_t result = kAnyResult;
    Op op = Op::Extract;
    std::function<std::vector<Member>()> members;
    acewriter::ArchiveOptions archive = {};
    ExtractOptions extract = {};
    std::vector<std::string> passwords = {};
    // What the destination holds before each run.
    std::function<void(const std::string& dest)> prepare = {};
    std::function<int32_t(size_t, const TracedNotice&)> answer = {};
};

acewriter::ArchiveOptions Volumes(uint64_t size, bool solid = false) {
    acewriter::ArchiveOptions o;
    o.volumeSize = size;
    o.solid = solid;
    return o;
}

acewriter::ArchiveOptions Solid() {
    acewriter::ArchiveOptions o;
    o.solid = true;
    return o;
}

ExtractOptions Overwrite(int32_t mode) {
    ExtractOptions o;
    o.overwriteMode = mode;
    return o;
}

// Members of these names only (one a line).
ExtractOptions Only(const char* names) {
    ExtractOptions o;
    o.fileList = names;
    return o;
}

void ReadOnlyFileInTheWay(const std::string& dest) {
    WriteFile(dest + "/b.txt", "old b");
    chmod((dest + "/b.txt").c_str(), 0444);
}

void FolderInTheWay(const std::string& dest) { mkdir((dest + "/b.txt").c_str(), 0755); }

// Answers the next-volume request with "no".
int32_t RefuseVolumes(size_t, const TracedNotice& n) {
    return n.code == ACE_REQUEST_NEXT_VOLUME ? ACE_CALLBACK_RETURN_OK : -1;
}

int32_t DeclineOverwriting(size_t, const TracedNotice& n) {
    return n.code == ACE_REQUEST_OVERWRITE ? ACE_CALLBACK_RETURN_NO : -1;
}

Member WithWrongCrc(Member m) {
    m.declaredCrc = 0x12345678;
    return m;
}

const std::vector<Scenario>& Scenarios() {
    const auto secret = [] { return SecretMembers("right"); };
    const auto damaged = [] {
        return std::vector<Member>{FileMember("a.txt", Text(5000, 9)),
                                   WithWrongCrc(FileMember("b.txt", Text(5000, 10))),
                                   FileMember("c.txt", Text(5000, 11))};
    };
    const auto many = [] { return ManySmallFiles(303); };
    static const std::vector<Scenario> scenarios = {
        {.name = "VolumeSeries",
         .result = ACE_RESULT_OK,
         .members = SeriesMembers,
         .archive = Volumes(20000)},
        {.name = "VolumeSeriesTested",
         .result = ACE_RESULT_OK,
         .op = Op::Test,
         .members = SeriesMembers,
         .archive = Volumes(20000)},
        {.name = "VolumeSeriesSolid",
         .result = ACE_RESULT_OK,
         .members = SeriesMembers,
         .archive = Volumes(20000, true)},
        {.name = "VolumeRefused",
         .result = ACE_RESULT_VOLUME_REFUSED,
         .members = SeriesMembers,
         .archive = Volumes(20000),
         .answer = RefuseVolumes},
        {.name = "WrongThenRightPassword", .members = secret, .passwords = {"wrong", "right"}},
        {.name = "WrongThenRightPasswordTested",
         .op = Op::Test,
         .members = secret,
         .passwords = {"wrong", "right"}},
        {.name = "WrongThenRightPasswordSolid",
         .members = secret,
         .archive = Solid(),
         .passwords = {"wrong", "right"}},
        {.name = "RightPasswordSolid",
         .result = ACE_RESULT_OK,
         .members = secret,
         .archive = Solid(),
         .passwords = {"right"}},
        {.name = "PasswordDeclined", .members = secret},
        {.name = "PasswordDeclinedSolid", .members = secret, .archive = Solid()},
        {.name = "ReadOnlyFileInTheWayAsked",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .extract = Overwrite(ACE_OVERWRITE_ASK),
         .prepare = ReadOnlyFileInTheWay},
        {.name = "ReadOnlyFileInTheWayDeclined",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .extract = Overwrite(ACE_OVERWRITE_ASK),
         .prepare = ReadOnlyFileInTheWay,
         .answer = DeclineOverwriting},
        {.name = "ReadOnlyFileInTheWayAlways",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .extract = Overwrite(ACE_OVERWRITE_ALWAYS),
         .prepare = ReadOnlyFileInTheWay},
        {.name = "ReadOnlyFileInTheWayNever",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .extract = Overwrite(ACE_OVERWRITE_NEVER),
         .prepare = ReadOnlyFileInTheWay},
        {.name = "ReadOnlyFileInTheWayAskedSolid",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .archive = Solid(),
         .extract = Overwrite(ACE_OVERWRITE_ASK),
         .prepare = ReadOnlyFileInTheWay},
        {.name = "ReadOnlyFileInTheWayDeclinedSolid",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .archive = Solid(),
         .extract = Overwrite(ACE_OVERWRITE_ASK),
         .prepare = ReadOnlyFileInTheWay,
         .answer = DeclineOverwriting},
        {.name = "ReadOnlyFileInTheWayNeverSolid",
         .result = ACE_RESULT_OK,
         .members = ThreeFiles,
         .archive = Solid(),
         .extract = Overwrite(ACE_OVERWRITE_NEVER),
         .prepare = ReadOnlyFileInTheWay},
        {.name = "FolderInTheWaySolid",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = ThreeFiles,
         .archive = Solid(),
         .extract = Overwrite(ACE_OVERWRITE_ALWAYS),
         .prepare = FolderInTheWay},
        {.name = "FolderInTheWay",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = ThreeFiles,
         .extract = Overwrite(ACE_OVERWRITE_ALWAYS),
         .prepare = FolderInTheWay},
        {.name = "DamagedMember", .result = ACE_RESULT_MEMBER_FAILED, .members = damaged},
        {.name = "DamagedMemberSolid",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = damaged,
         .archive = Solid()},
        {.name = "DamagedMemberSolidTested",
         .result = ACE_RESULT_MEMBER_FAILED,
         .op = Op::Test,
         .members = damaged,
         .archive = Solid()},
        {.name = "CutShortSolid",
         .result = ACE_RESULT_BROKEN,
         .members = CutShort,
         .archive = Solid()},
        {.name = "UnknownMethodSolid",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = UnknownMethod,
         .archive = Solid()},
        {.name = "LargeAndSmallSolid",
         .result = ACE_RESULT_OK,
         .members = LargeAndSmall,
         .archive = Solid()},
        {.name = "LargeAndSmallSolidTested",
         .result = ACE_RESULT_OK,
         .op = Op::Test,
         .members = LargeAndSmall,
         .archive = Solid()},
        {.name = "LargeAndSmallSolidFiltered",
         .result = ACE_RESULT_OK,
         .members = LargeAndSmall,
         .archive = Solid(),
         .extract = Only("s.bin\nz.txt")},
        {.name = "FileThenFolderOfItsName",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = FileThenFolderOfItsName},
        {.name = "FileThenFolderOfItsNameAlways",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = FileThenFolderOfItsName,
         .extract = Overwrite(ACE_OVERWRITE_ALWAYS)},
        {.name = "FileThenFolderOfItsNameNever",
         .result = ACE_RESULT_MEMBER_FAILED,
         .members = FileThenFolderOfItsName,
         .extract = Overwrite(ACE_OVERWRITE_NEVER)},
        {.name = "ManySmallFiles", .result = ACE_RESULT_OK, .members = many},
        {.name = "ManySmallFilesSolid",
         .result = ACE_RESULT_OK,
         .members = many,
         .archive = Solid()},
    };
    return scenarios;
}

class ScenarioTraces : public TraceFixture, public ::testing::WithParamInterface<size_t> {
protected:
    const Scenario& Case() const { return Scenarios()[GetParam()]; }
    TraceRun Run() {
        TraceRun run;
        run.op = Case().op;
        run.archive = MakeArchive(dir / "a.ace", Case().members(), Case().archive).volumes[0].path;
        run.destination = dest;
        run.options = Case().extract;
        run.passwords = Case().passwords;
        run.answer = Case().answer;
        return run;
    }
};

TEST_P(ScenarioTraces, SameAtEveryWorkerCount) {
    const Outcome outcome = AtEveryWorkerCount(Run(), Case().prepare);
    if (Case().result != kAnyResult) {
        EXPECT_EQ(outcome.trace.result, Case().result) << outcome.trace.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenarioTraces, ::testing::Range(size_t(0), Scenarios().size()),
                         [](const auto& info) {
                             return std::string(Scenarios()[info.param].name);
                         });

// Descriptors are a budget the program shares with the library: members
// decided ahead may not take them all, however many folders an archive has.
class FolderDescriptors : public TraceFixture {
protected:
    void SetUp() override {
        TraceFixture::SetUp();
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
        const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator{});
        rlimit low = saved_;
        low.rlim_cur = rlim_t(open) + 128;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    void TearDown() override {
        setrlimit(RLIMIT_NOFILE, &saved_);
        TraceFixture::TearDown();
    }
    rlimit saved_{};
};

TEST_F(FolderDescriptors, MoreFoldersThanTheProcessMayHoldOpen) {
    TraceRun run;
    run.archive = MakeArchive(dir / "a.ace", FileInEachFolder(600)).volumes[0].path;
    run.destination = dest;
    const Outcome outcome = AtEveryWorkerCount(run);
    EXPECT_EQ(outcome.trace.result, ACE_RESULT_OK) << outcome.trace.Text();
    EXPECT_EQ(outcome.tree.count("d599/f"), 1u);
}

// --- Cancel at every notice: for each k, the program answers "cancel" to
// notice k. Nothing more may come, and the trace and the files left must be
// the same at every worker count.

struct CancelArchive {
    const char* name;
    std::function<std::vector<Member>()> members;
    acewriter::ArchiveOptions options;
    std::vector<std::string> passwords;
};

// clang-format off
const std::vector<CancelArchive>& CancelArchives() {
    static const std::vector<CancelArchive> archives = {
        {"Mixed",
         [] {
             return std::vector<Member>{FileMember("a.txt", Text(3000, 12)), FolderMember("d"),
                                        FileMember("d\\big.bin", RandomBytes(600000, 13)),
                                        WithWrongCrc(FileMember("bad.txt", Text(2000, 14))),
                                        FileMember("d\\s.bin", RandomBytes(300000, 15),
                                                   Method::Stored),
                                        FileMember("z.txt", Bytes("z"))};
         },
         {}, {}},
        {"Solid", ThreeFiles, Solid(), {}},
        {"SolidLarge", LargeAndSmall, Solid(), {}},
        {"SolidEncrypted", [] { return SecretMembers("right"); }, Solid(), {"right"}},
        {"Encrypted", [] { return SecretMembers("right"); }, {}, {"wrong", "right"}},
        {"Volumes", SeriesMembers, Volumes(20000), {}},
    };
    return archives;
}
// clang-format on

class CancelAtEveryNotice : public TraceFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(CancelAtEveryNotice, SameAtEveryWorkerCount) {
    const CancelArchive& archive = CancelArchives()[GetParam()];
    const std::vector<Member> members = archive.members();
    // What each file may hold after a cancel: a member's whole data, or
    // what was there before; never part of a member.
    std::map<std::string, std::vector<std::string>> allowed = {{"a.txt", {"old a"}}};
    for (const Member& m : members) {
        std::string path = m.name;
        for (char& c : path) c = c == '\\' ? '/' : c;
        if (m.directory) path += "/";
        allowed[path].push_back(m.directory ? "" : std::string(m.data.begin(), m.data.end()));
    }
    TraceRun run;
    run.archive = MakeArchive(dir / "a.ace", members, archive.options).volumes[0].path;
    run.destination = dest;
    run.options.overwriteMode = ACE_OVERWRITE_ALWAYS;
    run.passwords = archive.passwords;
    auto prepare = [](const std::string& d) { WriteFile(d + "/a.txt", "old a"); };
    const size_t notices = AtEveryWorkerCount(run, prepare).trace.notices.size();
    ASSERT_GE(notices, 6u);
    for (size_t k = 0; k < notices; ++k) {
        SCOPED_TRACE("cancelled at notice " + std::to_string(k));
        run.answer = [k](size_t index, const TracedNotice&) {
            return index == k ? ACE_CALLBACK_RETURN_CANCEL : -1;
        };
        const Outcome outcome = AtEveryWorkerCount(run, prepare);
        ASSERT_GT(outcome.trace.notices.size(), k);
        // Ending the operation at the next-volume question refuses the
        // volume, with the result that says so.
        if (outcome.trace.notices[k].code == ACE_REQUEST_NEXT_VOLUME) {
            EXPECT_EQ(outcome.trace.result, ACE_RESULT_VOLUME_REFUSED) << outcome.trace.Text();
        } else {
            EXPECT_EQ(outcome.trace.result, ACE_RESULT_CANCELLED) << outcome.trace.Text();
            EXPECT_EQ(outcome.trace.notices.size(), k + 1) << "notices after the cancel\n"
                                                           << outcome.trace.Text();
        }
        for (const auto& [path, contents] : outcome.tree) {
            const auto& may = allowed[path];
            EXPECT_NE(std::find(may.begin(), may.end(), contents), may.end())
                << path << " holds " << contents.size() << " bytes that are no member's whole";
        }
        if (HasFailure()) return;  // one case shows it; the rest would repeat it
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, CancelAtEveryNotice,
                         ::testing::Range(size_t(0), CancelArchives().size()),
                         [](const auto& info) {
                             return std::string(CancelArchives()[info.param].name);
                         });

}  // namespace
}  // namespace unace_test
