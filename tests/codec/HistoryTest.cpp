#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "codec/History.h"

namespace {

using unace::History;

// Matches copied into the ring agree with a plain byte-by-byte model of the
// stream, wherever they fall: overlapping with short periods, near and
// across the ring's end, and reaching back (nearly) the whole window, where
// after a wrap the source lies ahead of the destination in the ring.
TEST(History, MatchesAgreeWithAByteModel) {
    const struct {
        const char* name;
        uint64_t written;  // bytes in the history before the match
        size_t distance, length;
    } cases[] = {
        {"overlap_1", 1000, 1, 259},
        {"overlap_7", 1000, 7, 259},
        {"overlap_8", 1000, 8, 259},
        {"no_overlap", 1000, 300, 259},
        {"short", 1000, 9, 3},
        {"destination_wraps", History::kSize - 5, 100, 40},
        {"source_wraps", History::kSize + 20, 30, 40},
        {"whole_ring", History::kSize + 1000, History::kSize, 259},
        {"whole_ring_less_5", History::kSize + 1000, History::kSize - 5, 259},
        {"whole_ring_less_300", History::kSize + 1000, History::kSize - 300, 259},
        {"whole_ring_less_5_at_the_end", 2 * History::kSize - 100, History::kSize - 5, 259},
        {"period_3", 1000, 3, 259},
        {"period_5", 1000, 5, 259},
        {"near_the_ring_end", History::kRingSize - 300, 1000, 259},
        {"destination_wraps_the_ring", History::kRingSize - 5, 100, 40},
        {"source_wraps_the_ring", History::kRingSize + 20, 30, 40},
        {"whole_window_after_the_ring_wrapped", History::kRingSize + 1000, History::kSize, 259},
    };
    auto history = History::Create();
    ASSERT_TRUE(history);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history->Clear();
        std::vector<uint8_t> model(c.written);
        for (uint64_t i = 0; i < c.written; ++i) model[i] = uint8_t(i * 7 + (i >> 9));
        history->Put(model.data(), model.size());
        history->Copy(c.distance, c.length);
        for (size_t i = 0; i < c.length; ++i) model.push_back(model[model.size() - c.distance]);
        ASSERT_EQ(history->Position(), model.size());
        // All the ring still holds.
        const size_t kept = std::min<size_t>(model.size(), History::kSize);
        std::vector<uint8_t> tail(kept);
        history->CopyOut(history->Position() - kept, tail.data(), kept);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), model.end() - std::ptrdiff_t(kept)));
    }
}

}  // namespace

namespace {

// Reaching back the whole ring less a few bytes puts the source just ahead
// of the destination; every length's last bytes must still be the old ones.
TEST(History, MatchesFromJustAheadInTheRing) {
    auto history = unace::History::Create();
    ASSERT_TRUE(history);
    std::vector<uint8_t> model(History::kSize + 1000);
    for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 13 + (i >> 11));
    for (size_t gap = 1; gap <= 9; ++gap) {
        for (size_t length = 2; length <= 27; ++length) {
            history->Clear();
            history->Put(model.data(), model.size());
            history->Copy(History::kSize - gap, length);
            std::vector<uint8_t> copied(length);
            history->CopyOut(model.size(), copied.data(), length);
            std::vector<uint8_t> expected;
            for (size_t i = 0; i < length; ++i) {
                const size_t at = model.size() + i - (History::kSize - gap);
                expected.push_back(at < model.size() ? model[at] : expected[at - model.size()]);
            }
            EXPECT_EQ(copied, expected) << "gap " << gap << " length " << length;
        }
    }
}

}  // namespace

namespace {

// Short matches at short distances, where the copy takes pieces of four or
// eight bytes or goes byte by byte.
TEST(History, ShortMatchesAgreeWithAByteModel) {
    auto history = unace::History::Create();
    ASSERT_TRUE(history);
    for (size_t distance = 1; distance <= 12; ++distance) {
        for (size_t length = 2; length <= 20; ++length) {
            std::vector<uint8_t> model(100);
            for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 31 + 7);
            // Stale bytes where the match goes, unlike anything it copies.
            const std::vector<uint8_t> stale(200, 0xA5);
            history->Clear();
            history->Put(stale.data(), stale.size());
            history->Clear();
            history->Put(model.data(), model.size());
            history->Copy(distance, length);
            for (size_t i = 0; i < length; ++i) model.push_back(model[model.size() - distance]);
            std::vector<uint8_t> copied(model.size());
            history->CopyOut(0, copied.data(), copied.size());
            EXPECT_EQ(copied, model) << "distance " << distance << " length " << length;
        }
    }
}

// A write past the ring's end, which the copies' spare room should make
// impossible, faults at once instead of landing in other memory.
TEST(HistoryDeathTest, WritingPastTheRingFaults) {
    std::unique_ptr<History> history = History::Create();
    ASSERT_NE(history, nullptr);
    uint8_t* const ring = history->Ring();
    ring[History::kRingSize - 1] = 1;  // the last byte is the ring's
    EXPECT_DEATH(*static_cast<volatile uint8_t*>(ring + History::kRingSize) = 1, "");
}

}  // namespace
