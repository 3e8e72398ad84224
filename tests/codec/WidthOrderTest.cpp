#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "codec/WidthOrder.h"

namespace {

// The format's quicksort as plainly as it can be written: every partition
// and every two-entry step, zeros sorted like any other width.
void ReferenceSort(uint8_t* keys, uint16_t* values, int left, int right) {
    int lo = left, hi = right;
    const uint8_t pivot = keys[right];
    for (;;) {
        while (keys[lo] > pivot) ++lo;
        while (keys[hi] < pivot) --hi;
        if (lo <= hi) {
            std::swap(keys[lo], keys[hi]);
            std::swap(values[lo++], values[hi--]);
        }
        if (lo >= hi) break;
    }
    if (left < hi) {
        if (left < hi - 1) {
            ReferenceSort(keys, values, left, hi);
        } else if (keys[left] < keys[hi]) {
            std::swap(keys[left], keys[hi]);
            std::swap(values[left], values[hi]);
        }
    }
    if (right > lo) {
        if (lo < right - 1) {
            ReferenceSort(keys, values, lo, right);
        } else if (keys[lo] < keys[right]) {
            std::swap(keys[lo], keys[right]);
            std::swap(values[lo], values[right]);
        }
    }
}

// The symbols in the order each sort leaves them. With zerosUnordered the
// symbols of width 0 are compared as a set.
void ExpectSameOrder(const std::vector<uint8_t>& widths, bool zerosUnordered) {
    const int count = int(widths.size());
    std::vector<uint8_t> refWidths = widths, ourWidths = widths;
    std::vector<uint16_t> refSymbols(widths.size()), ourSymbols(widths.size());
    std::iota(refSymbols.begin(), refSymbols.end(), uint16_t(0));
    std::iota(ourSymbols.begin(), ourSymbols.end(), uint16_t(0));
    ReferenceSort(refWidths.data(), refSymbols.data(), 0, count - 1);
    unace::SortByWidthDescending(ourWidths.data(), ourSymbols.data(), count, zerosUnordered);
    int ordered = count;
    if (zerosUnordered) {
        ordered = int(std::count_if(widths.begin(), widths.end(), [](uint8_t w) { return w; }));
        std::sort(refSymbols.begin() + ordered, refSymbols.end());
        std::sort(ourSymbols.begin() + ordered, ourSymbols.end());
    }
    ASSERT_EQ(ourWidths, refWidths) << testing::PrintToString(widths);
    ASSERT_EQ(ourSymbols, refSymbols)
        << "widths " << testing::PrintToString(widths) << " symbols in order up to " << ordered;
}

void ExpectSameOrderBothWays(const std::vector<uint8_t>& widths) {
    ExpectSameOrder(widths, false);
    if (std::any_of(widths.begin(), widths.end(), [](uint8_t w) { return w; }))
        ExpectSameOrder(widths, true);
}

// Every vector of up to seven widths from 0 to 3: all the shapes small
// partitions and the two-entry steps meet.
TEST(WidthOrder, MatchesTheFormatsSortOnEverySmallVector) {
    for (int count = 1; count <= 7; ++count) {
        std::vector<uint8_t> widths(size_t(count), 0);
        for (;;) {
            ExpectSameOrderBothWays(widths);
            if (testing::Test::HasFatalFailure()) return;
            int i = 0;
            while (i < count && widths[size_t(i)] == 3) widths[size_t(i++)] = 0;
            if (i == count) break;
            ++widths[size_t(i)];
        }
    }
}

// Three runs of up to twelve widths each, from 0 to 2: scans that pass
// long runs, ending just inside or just past a group of keys they take at
// once, at either end of the vector.
TEST(WidthOrder, MatchesTheFormatsSortOnRuns) {
    for (int pattern = 0; pattern < 27; ++pattern) {
        const uint8_t a = uint8_t(pattern % 3), b = uint8_t(pattern / 3 % 3),
                      c = uint8_t(pattern / 9);
        for (int x = 0; x <= 12; ++x) {
            for (int y = 0; y <= 12; ++y) {
                for (int z = x + y == 0 ? 1 : 0; z <= 12; ++z) {
                    std::vector<uint8_t> widths(size_t(x), a);
                    widths.insert(widths.end(), size_t(y), b);
                    widths.insert(widths.end(), size_t(z), c);
                    ExpectSameOrderBothWays(widths);
                    if (testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

// Long vectors as stored tables describe them: few or many distinct widths,
// mostly zeros, long runs of one width, already sorted either way; and the
// widest widths the sort takes.
TEST(WidthOrder, MatchesTheFormatsSortOnLongVectors) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const int count = 1 + int(rng() % 512);
        const int distinct = 1 + int(rng() % 16);
        const int zeroPercent = int(rng() % 101);
        std::vector<uint8_t> widths(static_cast<size_t>(count), 0);
        for (uint8_t& w : widths)
            w = int(rng() % 100) < zeroPercent ? 0 : uint8_t(1 + rng() % distinct);
        switch (round % 6) {
            case 1:  // runs
                for (int i = 1; i < count; ++i) {
                    if (rng() % 8) widths[size_t(i)] = widths[size_t(i - 1)];
                }
                break;
            case 2:
                std::sort(widths.begin(), widths.end());
                break;
            case 3:
                std::sort(widths.rbegin(), widths.rend());
                break;
            case 4:
                std::fill(widths.begin(), widths.end(), uint8_t(rng() % 3));
                break;
            case 5:  // the widest widths the sort takes
                for (uint8_t& w : widths) w = w == 0 ? 0 : uint8_t(128 - w);
                break;
        }
        ExpectSameOrderBothWays(widths);
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
