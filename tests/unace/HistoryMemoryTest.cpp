// The workers' memory stays within its budget however many there are: each
// member over 8 MiB writes its decoder's whole history, so an archive of
// many of them would have every worker hold one unless the executor grants
// only so many at once. Measured as the process's peak resident memory
// (reset before the operation), not by the library's own accounting.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Workers.h"

namespace unace_test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kShadowed = true;  // every byte touched has shadow bytes beside it
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kShadowed = true;
#else
constexpr bool kShadowed = false;
#endif
#else
constexpr bool kShadowed = false;
#endif

constexpr int64_t kMiB = 1 << 20;

// A field of /proc/self/status in KiB, as bytes; -1 when missing.
int64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

// Starts the peak resident memory afresh from what is resident now.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

struct Case {
    int workers;
    int64_t bound;  // beyond what was resident before
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.workers << " workers, under " << c.bound / kMiB << " MiB";
}

class HistoryMemory : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { InitLibrary(); }
    void TearDown() override { unace::SetWorkersForTesting(-1); }
    TempDir dir;
};

TEST_P(HistoryMemory, ManyMembersThatFillTheWholeHistory) {
    if (kShadowed) GTEST_SKIP() << "resident memory is not the program's own under this sanitizer";
    // Repeats of one random block: quick to write and to decode, and every
    // byte lands in the history.
    std::mt19937 random(22);
    std::vector<uint8_t> block(4096);
    for (uint8_t& byte : block) byte = uint8_t(random());
    std::vector<uint8_t> data;
    while (data.size() < size_t(8 * kMiB + 64 * 1024))
        data.insert(data.end(), block.begin(), block.end());
    std::vector<acewriter::Member> members;
    for (int i = 0; i < 24; ++i) members.push_back(FileMember(std::to_string(i) + ".bin", data));
    acewriter::ArchiveOptions options;
    options.dictionaryBits = 22;
    MakeArchive(dir / "a.ace", members, options);
    members.clear();
    data = {};

    unace::SetWorkersForTesting(GetParam().workers);
    Recorder rec;
    const int64_t before = StatusBytes("VmRSS");
    if (before < 0 || !ResetPeak()) GTEST_SKIP() << "no peak resident memory to reset here";
    EXPECT_EQ(TestArchive(dir / "a.ace"), ACE_RESULT_OK) << rec.Trace();
    const int64_t peak = StatusBytes("VmHWM") - before;
    EXPECT_EQ(rec.OperatedNames().size(), 24u);
    EXPECT_LT(peak, GetParam().bound)
        << "peak " << peak / kMiB << " MiB with " << GetParam().workers << " workers";
}

// 15 processors start 15 workers, 2 start 2; the process's own memory
// beside them leaves these bounds under 64 and 32 MiB.
INSTANTIATE_TEST_SUITE_P(Workers, HistoryMemory,
                         ::testing::Values(Case{0, 24 * kMiB}, Case{2, 24 * kMiB},
                                           Case{15, 56 * kMiB}),
                         [](const auto& info) {
                             return std::to_string(info.param.workers) + "Workers";
                         });

}  // namespace
}  // namespace unace_test
