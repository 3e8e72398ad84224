// What the progress notices carry: every counter between 0 and its total,
// whatever sizes the headers declare.
#include <gtest/gtest.h>

#include <cstdio>

#include "ProgressMeter.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

// "" when every progress notice holds counters within their totals.
std::string CountersOutOfRange(const Recorder& rec) {
    // Collects one line of numbers for each bad notice instead of stopping at the first, so a
    // failed comparison with "" shows all of them.
    std::string faults;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS)) {
        const AceProgressRecord& p = n.progress;
        // For a total of 10, a count of 11 is out of range and so is -1, which an overflow could
        // produce.
        const auto within = [](int64_t done, int64_t total) { return 0 <= done && done <= total; };
        // Both compressed counts are held against the same total, CompressedTotalBytes.
        if (!within(p.ProcessedBytes, p.TotalBytes) ||
            !within(p.SecondProcessedBytes, p.SecondTotalBytes) ||
            !within(p.CompressedProcessedBytes, p.CompressedTotalBytes) ||
            !within(p.SecondCompressedBytes, p.CompressedTotalBytes)) {
            faults += std::to_string(p.ProcessedBytes) + "/" + std::to_string(p.TotalBytes) + " " +
                      std::to_string(p.SecondProcessedBytes) + "/" +
                      std::to_string(p.SecondTotalBytes) + " " +
                      std::to_string(p.CompressedProcessedBytes) + "/" +
                      std::to_string(p.CompressedTotalBytes) + "\n";
        }
    }
    return faults;
}

// Builds a member that holds 11 bytes but whose header claims the given size, so the data ends
// long before the declared end and the member has to fail.
acewriter::Member Declaring(const std::string& name, uint64_t size) {
    auto m = FileMember(name, Bytes("a few bytes"), Method::Stored);
    m.sizes64 = true;
    m.declaredSize = size;
    return m;
}

struct SizeCase {
    const char* label;
    std::vector<acewriter::Member> members;
    uint64_t volumeSize;  // 0: one file
};

// The largest value the signed 64-bit counters can hold. Two such members add up to more than
// that, so a plain sum would turn negative, and all bits set already reads as -1 when taken as
// signed.
const uint64_t kLargest = uint64_t(INT64_MAX);

// A notice after every piece of work.
class EveryPiece : public ::testing::Test {
protected:
    void SetUp() override {
        InitLibrary();
        // Zero removes the wait between notices, so the checks see the counters at each step and
        // not only at the end.
        unace::SetProgressIntervalForTesting(0);
    }
    // The setting is global and would otherwise reach the tests that run afterwards.
    void TearDown() override { unace::SetProgressIntervalForTesting(-1); }
    TempDir dir;
};

class DeclaredSizes : public EveryPiece, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DeclaredSizes, KeepEveryCounterWithinItsTotal) {
    acewriter::ArchiveOptions options;
    options.volumeSize = GetParam().volumeSize;
    MakeArchive(dir / "a.ace", GetParam().members, options);
    Recorder rec;
    // The operation as a whole reports a failed member, since the declared sizes cannot be met.
    EXPECT_EQ(TestArchive(dir / "a.ace"), ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    // Without any progress notice the range check below would pass for lack of anything to check.
    EXPECT_GT(rec.Count(Callback::State, ACE_STATE_CODE_PROGRESS), 0);
    EXPECT_EQ(CountersOutOfRange(rec), "") << rec.Trace();
    // The member with data after the lying one is still checked whole.
    bool dataChecked = false;
    // Only a CRC notice for data.bin with a good result counts; the failing members send nothing
    // that could stand in for it.
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC))
        dataChecked |= n.file == "data.bin" && n.crcOk == 1;
    EXPECT_TRUE(dataChecked) << rec.Trace();
}

// Its 6000 stored bytes do not fit into one volume of 4096, so in the case with volumes it
// continues from one to another.
const auto kData = FileMember("data.bin", RandomBytes(6000, 4), Method::Stored);

INSTANTIATE_TEST_SUITE_P(
    Sizes, DeclaredSizes,
    ::testing::Values(SizeCase{"LargestSignedThenData", {Declaring("huge", kLargest), kData}, 0},
                      SizeCase{"AllOnesThenData", {Declaring("huge", ~uint64_t(0)), kData}, 0},
                      SizeCase{"TwoLargest",
                               {Declaring("huge1", kLargest), Declaring("huge2", kLargest), kData},
                               0},
                      SizeCase{"LargestInTwoVolumes",
                               {Declaring("huge1", kLargest), kData, Declaring("huge2", kLargest)},
                               4096}),
    [](const auto& info) { return std::string(info.param.label); });

struct SeriesCase {
    const char* label;
    // Decides whether the totals can be complete from the first notice or have to grow on the way.
    bool volumeBroughtLater;  // the third volume is missing until asked for
};

class VolumeSeries : public EveryPiece, public ::testing::WithParamInterface<SeriesCase> {};

// The totals are those of the whole series from the first notice on, so the
// gauge only moves forward; a volume that appears later raises them.
TEST_P(VolumeSeries, TotalsNeverGoBack) {
    const std::vector<acewriter::Member> members = {
        FileMember("a.bin", RandomBytes(5000, 1), Method::Stored),
        FileMember("b.bin", RandomBytes(5000, 2), Method::Stored),
        FileMember("c.bin", RandomBytes(5000, 3), Method::Stored),
        FileMember("d.bin", RandomBytes(5000, 4), Method::Stored)};
    acewriter::ArchiveOptions options;
    // The 20000 bytes of stored data need at least five volumes of this size, so the third lies
    // inside the series with others after it.
    options.volumeSize = 4096;
    const auto written = MakeArchive(dir / "a.ace", members, options);
    ASSERT_GE(written.volumes.size(), 4u);
    const std::string third = written.volumes[2].path;
    // The file is only renamed, so the handler below can bring back the same volume.
    if (GetParam().volumeBroughtLater) {
        ASSERT_EQ(rename(third.c_str(), (third + ".away").c_str()), 0);
    }
    Recorder rec;
    rec.onNotice = [&](const Notice& n) {
        // The error about an archive that cannot be opened is the moment at which the user would
        // supply the missing volume. The handler puts it back before it answers, so the volume is
        // there when it is looked for again.
        if (n.code == ACE_ERROR_OPEN_ARCHIVE) rename((third + ".away").c_str(), third.c_str());
        return -1;
    };
    ASSERT_EQ(Extract(dir / "a.ace", dir / "out"), ACE_RESULT_OK) << rec.Trace();
    const auto progress = rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS);
    ASSERT_FALSE(progress.empty());
    const int64_t all = 4 * 5000;
    // With the third volume away its share may be unknown at first, so the early total is checked
    // only when all volumes are present.
    if (!GetParam().volumeBroughtLater) {
        EXPECT_EQ(progress.front().progress.TotalBytes, all);
    }
    // In both cases the end is the same: the total covers all 20000 bytes, and all of them are
    // processed.
    EXPECT_EQ(progress.back().progress.TotalBytes, all);
    EXPECT_EQ(progress.back().progress.ProcessedBytes, all);
    // Compares each notice with the one before it, so a single step back anywhere in the run is
    // found.
    for (size_t i = 1; i < progress.size(); ++i) {
        const AceProgressRecord& was = progress[i - 1].progress;
        const AceProgressRecord& now = progress[i].progress;
        EXPECT_GE(now.TotalBytes, was.TotalBytes) << rec.Trace();
        EXPECT_GE(now.ProcessedBytes, was.ProcessedBytes) << rec.Trace();
        EXPECT_GE(now.CompressedTotalBytes, was.CompressedTotalBytes) << rec.Trace();
        EXPECT_GE(now.CompressedProcessedBytes, was.CompressedProcessedBytes) << rec.Trace();
    }
    EXPECT_EQ(CountersOutOfRange(rec), "") << rec.Trace();
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeSeries,
                         ::testing::Values(SeriesCase{"AllPresent", false},
                                           SeriesCase{"OneBroughtLater", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// Progress notices come at a bounded rate, whatever the number of members:
// with an interval longer than the operation, the first at once and the last
// after the last member.
TEST(ProgressRate, FirstAtOnceAndLastAtTheEndWithinAnInterval) {
    InitLibrary();
    TempDir dir;
    std::vector<acewriter::Member> members = {FolderMember("docs")};
    int64_t total = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string text = "file " + std::to_string(i);
        members.push_back(FileMember("docs\\" + std::to_string(i) + ".txt", Bytes(text)));
        total += int64_t(text.size());
    }
    MakeArchive(dir / "many.ace", members);
    struct Interval {
        int64_t nanoseconds;
        int notices;  // -1: one at least per member
    };
    for (const Interval interval : {Interval{3'600'000'000'000, 2}, Interval{0, -1}}) {
        SCOPED_TRACE(interval.nanoseconds);
        unace::SetProgressIntervalForTesting(interval.nanoseconds);
        Recorder rec;
        const int32_t result = Extract(dir / "many.ace", dir / "out");
        unace::SetProgressIntervalForTesting(-1);
        ASSERT_EQ(result, ACE_RESULT_OK) << rec.Trace();
        const auto progress = rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS);
        ASSERT_GE(progress.size(), 2u) << rec.Trace();
        if (interval.notices >= 0) {
            EXPECT_EQ(int(progress.size()), interval.notices) << rec.Trace();
        } else {
            EXPECT_GE(progress.size(), members.size()) << rec.Trace();
        }
        // The first comes with the first member, before the second begins.
        const std::vector<Notice>& all = rec.All();
        size_t firstProgress = 0, secondOperation = 0;
        int operations = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].code == ACE_STATE_CODE_PROGRESS && firstProgress == 0) firstProgress = i;
            if (all[i].code == ACE_STATE_CODE_OPERATION && ++operations == 2) secondOperation = i;
        }
        EXPECT_LT(firstProgress, secondOperation) << rec.Trace();
        EXPECT_EQ(progress.front().progress.TotalBytes, total);
        EXPECT_EQ(all.back().code, ACE_STATE_CODE_PROGRESS) << "the last notice";
        EXPECT_EQ(progress.back().progress.ProcessedBytes, total);
        EXPECT_EQ(progress.back().progress.TotalBytes, total);
        // Operation and CRC notices are as many as before.
        EXPECT_EQ(rec.Count(Callback::State, ACE_STATE_CODE_OPERATION), int(members.size()));
        EXPECT_EQ(rec.Count(Callback::State, ACE_STATE_CODE_CRC), int(members.size()) - 1);
    }
}

// The notices one meter sends, with an interval longer than any test: the
// first at once, the last at the end with every counter at its total, even
// when it repeats the one before; new totals come once more before it, for a
// display that takes its maximum from the notice before.
TEST(ProgressRate, LastNoticeHasEveryCounterAtItsTotal) {
    struct Member {
        uint64_t size;  // added to the totals as the member's volume opens
        std::vector<uint64_t> pieces;
    };
    struct Case {
        const char* label;
        std::vector<Member> members;
        std::vector<int64_t> processed;  // ProcessedBytes of each notice
        std::vector<int64_t> totals;     // TotalBytes of each notice
    };
    const Case cases[] = {
        {"WholeInTheFirst", {{6, {6}}}, {6, 6}, {6, 6}},
        {"PartInTheFirst", {{6, {3, 3}}}, {3, 6}, {6, 6}},
        {"TotalsRaisedAfterTheFirst", {{6, {6}}, {10, {4, 6}}}, {6, 16, 16}, {6, 16, 16}},
        {"NothingCounted", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        static std::vector<AceProgressRecord> notices;
        notices.clear();
        AceGlobalRecord global{};
        global.StateCallback = [](AceCallbackRecord* r) -> int32_t {
            if (r->Type == ACE_STATE_PROGRESS) notices.push_back(*r->Progress);
            return 0;
        };
        unace::SetProgressIntervalForTesting(3'600'000'000'000);
        unace::Notifier notifier(&global, nullptr);
        unace::ProgressMeter meter(notifier);
        for (const Member& member : c.members) {
            meter.AddArchiveTotals(member.size, member.size);
            meter.BeginMember(member.size);
            for (const uint64_t bytes : member.pieces) meter.Advance(bytes, bytes);
            meter.EndMember();
        }
        meter.Finish();
        unace::SetProgressIntervalForTesting(-1);
        std::vector<int64_t> processed, totals;
        for (const AceProgressRecord& n : notices) {
            processed.push_back(n.ProcessedBytes);
            totals.push_back(n.TotalBytes);
        }
        EXPECT_EQ(processed, c.processed);
        EXPECT_EQ(totals, c.totals);
        if (!notices.empty()) {
            EXPECT_EQ(notices.back().SecondProcessedBytes, notices.back().SecondTotalBytes);
            EXPECT_EQ(notices.back().CompressedProcessedBytes, notices.back().CompressedTotalBytes);
        }
    }
}

// The answer to the first notice reaches the caller of the first piece.
TEST(ProgressRate, CancelAtTheFirstNoticeStopsTheFirstPiece) {
    AceGlobalRecord global{};
    global.StateCallback = [](AceCallbackRecord*) -> int32_t { return ACE_CALLBACK_RETURN_CANCEL; };
    unace::SetProgressIntervalForTesting(3'600'000'000'000);
    unace::Notifier notifier(&global, nullptr);
    unace::ProgressMeter meter(notifier);
    meter.AddArchiveTotals(100, 100);
    meter.BeginMember(100);
    EXPECT_EQ(meter.Advance(1, 1), ACE_CALLBACK_RETURN_CANCEL);
    unace::SetProgressIntervalForTesting(-1);
}

}  // namespace
}  // namespace unace_test
