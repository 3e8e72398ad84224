// What the progress notices carry: every counter between 0 and its total,
// whatever sizes the headers declare.
#include <gtest/gtest.h>

#include "ProgressMeter.h"
#include "TestSupport.h"

namespace unace_test {
namespace {

using acewriter::Method;

// "" when every progress notice holds counters within their totals.
std::string CountersOutOfRange(const Recorder& rec) {
    std::string faults;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_PROGRESS)) {
        const AceProgressRecord& p = n.progress;
        const auto within = [](int64_t done, int64_t total) { return 0 <= done && done <= total; };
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

const uint64_t kLargest = uint64_t(INT64_MAX);

class DeclaredSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        InitLibrary();
        unace::SetProgressIntervalForTesting(0);
    }
    void TearDown() override { unace::SetProgressIntervalForTesting(-1); }
    TempDir dir;
};

TEST_P(DeclaredSizes, KeepEveryCounterWithinItsTotal) {
    acewriter::ArchiveOptions options;
    options.volumeSize = GetParam().volumeSize;
    MakeArchive(dir / "a.ace", GetParam().members, options);
    Recorder rec;
    EXPECT_EQ(TestArchive(dir / "a.ace"), ACE_RESULT_MEMBER_FAILED) << rec.Trace();
    EXPECT_GT(rec.Count(Callback::State, ACE_STATE_CODE_PROGRESS), 0);
    EXPECT_EQ(CountersOutOfRange(rec), "") << rec.Trace();
    // The member with data after the lying one is still checked whole.
    bool dataChecked = false;
    for (const auto& n : rec.Of(Callback::State, ACE_STATE_CODE_CRC))
        dataChecked |= n.file == "data.bin" && n.crcOk == 1;
    EXPECT_TRUE(dataChecked) << rec.Trace();
}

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

}  // namespace
}  // namespace unace_test
