#include "ProgressMeter.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace unace {
namespace {

constexpr int64_t kDefaultInterval = 50'000'000;  // twenty notices a second
std::atomic<int64_t> g_interval{kDefaultInterval};

// The largest count a progress record can carry.
constexpr uint64_t kMaxCount = uint64_t(INT64_MAX);

uint64_t Add(uint64_t a, uint64_t b) {
    return b > kMaxCount - std::min(a, kMaxCount) ? kMaxCount : a + b;
}

// A done count as the program gets it: never above its total.
int64_t Within(uint64_t done, uint64_t total) {
    return int64_t(std::min({done, total, kMaxCount}));
}

int64_t Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void SetProgressIntervalForTesting(int64_t nanoseconds) {
    g_interval.store(nanoseconds < 0 ? kDefaultInterval : nanoseconds);
}

ProgressMeter::ProgressMeter(Notifier& notifier) : notifier_(notifier) {}

void ProgressMeter::AddArchiveTotals(uint64_t originalBytes, uint64_t archiveBytes) {
    total_ = Add(total_, originalBytes);
    archiveTotal_ = Add(archiveTotal_, archiveBytes);
}

void ProgressMeter::BeginMember(uint64_t originalSize) {
    memberStart_ = processed_;
    memberArchiveStart_ = archiveProcessed_;
    sent_.SecondProcessedBytes = 0;
    sent_.SecondCompressedBytes = 0;
    memberProcessed_ = 0;
    memberArchive_ = 0;
    memberTotal_ = std::min(originalSize, kMaxCount);
}

int32_t ProgressMeter::Advance(uint64_t originalBytes, uint64_t archiveBytes) {
    processed_ = Add(processed_, originalBytes);
    memberProcessed_ = Add(memberProcessed_, originalBytes);
    Skip(archiveBytes);
    memberArchive_ = Add(memberArchive_, archiveBytes);
    return SendWhenDue();
}

void ProgressMeter::Skip(uint64_t archiveBytes) {
    archiveProcessed_ = Add(archiveProcessed_, archiveBytes);
}

void ProgressMeter::RestartMember() {
    processed_ = memberStart_;
    archiveProcessed_ = memberArchiveStart_;
    memberProcessed_ = 0;
    memberArchive_ = 0;
}

int32_t ProgressMeter::EndMember() {
    processed_ = std::max(processed_, Add(memberStart_, memberTotal_));
    // Members larger than their headers' totals said raise the total.
    total_ = std::max(total_, processed_);
    return SendWhenDue();
}

int32_t ProgressMeter::Finish() {
    if (!anySent_) return 0;  // no member was counted
    // A display that sets its progress before its maximum takes the maximum
    // from the notice before: new totals come once before the last notice.
    const int64_t shownTotal = sent_.TotalBytes;
    Update();
    if (sent_.TotalBytes != shownTotal) {
        const int32_t answer = Send(Repeat::Allowed);
        if (answer == ACE_CALLBACK_RETURN_CANCEL) return answer;
    }
    // Always sent, even when it repeats the notice before.
    return Send(Repeat::Allowed);
}

int32_t ProgressMeter::SendWhenDue() {
    unsent_ = true;
    // The first notice goes at once, so that the program shows the totals
    // and can cancel from the start.
    if (anySent_ && Now() - lastSent_ < g_interval.load(std::memory_order_relaxed)) return 0;
    return Send(Repeat::Skipped);
}

void ProgressMeter::Update() {
    // Totals only grow, so a count the program saw stays within them.
    sent_.TotalBytes = Within(total_, total_);
    sent_.CompressedTotalBytes = Within(archiveTotal_, archiveTotal_);
    sent_.SecondTotalBytes = Within(memberTotal_, memberTotal_);
    sent_.ProcessedBytes = std::max(sent_.ProcessedBytes, Within(processed_, total_));
    sent_.CompressedProcessedBytes =
        std::max(sent_.CompressedProcessedBytes, Within(archiveProcessed_, archiveTotal_));
    sent_.SecondProcessedBytes =
        std::max(sent_.SecondProcessedBytes, Within(memberProcessed_, memberTotal_));
    sent_.SecondCompressedBytes =
        std::max(sent_.SecondCompressedBytes, Within(memberArchive_, archiveTotal_));
}

int32_t ProgressMeter::Send(Repeat repeat) {
    unsent_ = false;
    // A notice that would repeat the last one tells the program nothing.
    const AceProgressRecord last = sent_;
    Update();
    if (repeat == Repeat::Skipped && anySent_ && std::memcmp(&last, &sent_, sizeof last) == 0) {
        return 0;
    }
    anySent_ = true;
    lastSent_ = Now();
    AceProgressRecord record = sent_;  // the program gets a record it may not keep
    return notifier_.Progress(&record);
}

}  // namespace unace
