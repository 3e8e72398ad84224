#include "ProgressMeter.h"

#include <time.h>

#include <atomic>
#include <cstring>

namespace unace {
namespace {

constexpr int64_t kDefaultInterval = 50'000'000;  // twenty notices a second
std::atomic<int64_t> g_interval{kDefaultInterval};

int64_t Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void SetProgressIntervalForTesting(int64_t nanoseconds) {
    g_interval.store(nanoseconds < 0 ? kDefaultInterval : nanoseconds);
}

ProgressMeter::ProgressMeter(Notifier& notifier) : notifier_(notifier) {
    std::memset(&record_, 0, sizeof record_);
    lastSent_ = Now();
}

void ProgressMeter::AddArchiveTotals(uint64_t originalBytes, uint64_t archiveBytes) {
    record_.TotalBytes += int64_t(originalBytes);
    record_.CompressedTotalBytes += int64_t(archiveBytes);
}

void ProgressMeter::BeginMember(uint64_t originalSize) {
    memberStart_ = uint64_t(record_.ProcessedBytes);
    record_.SecondProcessedBytes = 0;
    record_.SecondCompressedBytes = 0;
    record_.SecondTotalBytes = int64_t(originalSize);
}

int32_t ProgressMeter::Advance(uint64_t originalBytes, uint64_t archiveBytes) {
    record_.ProcessedBytes += int64_t(originalBytes);
    record_.SecondProcessedBytes += int64_t(originalBytes);
    record_.CompressedProcessedBytes += int64_t(archiveBytes);
    record_.SecondCompressedBytes += int64_t(archiveBytes);
    if (Now() - lastSent_ < g_interval.load(std::memory_order_relaxed)) return 0;
    return Send();
}

int32_t ProgressMeter::EndMember() {
    const uint64_t done = memberStart_ + uint64_t(record_.SecondTotalBytes);
    if (uint64_t(record_.ProcessedBytes) < done) record_.ProcessedBytes = int64_t(done);
    if (record_.ProcessedBytes > record_.TotalBytes) record_.TotalBytes = record_.ProcessedBytes;
    return Send();
}

int32_t ProgressMeter::Send() {
    lastSent_ = Now();
    AceProgressRecord copy = record_;  // the program gets a record it may not keep
    return notifier_.Progress(&copy);
}

}  // namespace unace
