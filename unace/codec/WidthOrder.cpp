#include "WidthOrder.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

#include "ByteOrder.h"

namespace unace {

namespace {

void SwapEntries(uint8_t* keys, uint16_t* values, int a, int b) {
    std::swap(keys[a], keys[b]);
    std::swap(values[a], values[b]);
}

// Where the sort leaves the values of n equal keys. Each partition of equal
// keys stops its scans at every key, so it swaps the run end for end; then
// both halves are sorted, which share the middle entry when n is odd. Runs
// of fewer than three are left as they are.
void OrderOfEqualKeysBySteps(uint16_t* values, int n) {
    if (n < 3) return;
    std::reverse(values, values + n);
    const int half = (n + 1) / 2;
    OrderOfEqualKeysBySteps(values, half);
    OrderOfEqualKeysBySteps(values + n - half, half);
}

// The same order for the runs stored tables have, worked out once: the
// place each entry comes from, for every n up to kShortRun.
constexpr int kShortRun = 64;
struct ShortRunOrders {
    ShortRunOrders() {
        for (int n = 0; n <= kShortRun; ++n) {
            uint16_t order[kShortRun];
            std::iota(order, order + n, uint16_t(0));
            OrderOfEqualKeysBySteps(order, n);
            std::copy(order, order + n, from[n]);
        }
    }
    uint8_t from[kShortRun + 1][kShortRun];
};

void OrderOfEqualKeys(uint16_t* values, int n) {
    if (n > kShortRun) return OrderOfEqualKeysBySteps(values, n);
    static const ShortRunOrders orders;
    uint16_t run[kShortRun];
    std::copy(values, values + n, run);
    for (int i = 0; i < n; ++i) values[i] = run[orders.from[n][i]];
}

// Scans pass runs of keys eight at a time: with keys below 128, adding
// 128 - limit to each byte sets its top bit where the key is at least
// limit, and no sum carries into the next byte.
constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kTopBits = kEachByte * 0x80;
constexpr int kWindow = 8;

uint64_t KeysAtLeast(uint64_t keys, int limit) {
    return (keys + kEachByte * uint64_t(128 - limit)) & kTopBits;
}

// The first index from lo whose key is at most pivot; there is one before
// count.
int ScanUp(const uint8_t* keys, int lo, int count, uint8_t pivot) {
    if (keys[lo] <= pivot) return lo;
    for (++lo; lo + kWindow <= count; lo += kWindow) {
        const uint64_t stops = ~KeysAtLeast(LoadLittleEndian64(keys + lo), pivot + 1) & kTopBits;
        if (stops != 0) return lo + std::countr_zero(stops) / 8;
    }
    while (keys[lo] > pivot) ++lo;
    return lo;
}

// The last index up to hi whose key is at least pivot; there is one.
int ScanDown(const uint8_t* keys, int hi, uint8_t pivot) {
    if (keys[hi] >= pivot) return hi;
    for (--hi; hi >= kWindow - 1; hi -= kWindow) {
        const uint64_t stops = KeysAtLeast(LoadLittleEndian64(keys + hi - (kWindow - 1)), pivot);
        if (stops != 0) return hi - (kWindow - 1) + (63 - std::countl_zero(stops)) / 8;
    }
    while (keys[hi] < pivot) --hi;
    return hi;
}

bool AllEqual(const uint8_t* keys, int left, int right) {
    const uint8_t key = keys[right];
    for (int i = left; i < right; ++i) {
        if (keys[i] != key) return false;
    }
    return true;
}

// The format's sort of keys[left..right] (at least three entries). A run of
// equal keys is ordered without comparing them, as the sort would order it;
// with zerosUnordered, a run of zeros is not ordered at all. Likewise, once
// partitioning around a zero pivot leaves only zeros in the upper part,
// sorting that part would move nothing but unused symbols.
void Sort(uint8_t* keys, uint16_t* values, int count, int left, int right, bool zerosUnordered) {
    const uint8_t pivot = keys[right];
    if (AllEqual(keys, left, right)) {
        if (pivot != 0 || !zerosUnordered) OrderOfEqualKeys(values + left, right - left + 1);
        return;
    }
    int lo = left, hi = right;
    for (;;) {
        lo = ScanUp(keys, lo, count, pivot);
        hi = ScanDown(keys, hi, pivot);
        if (lo <= hi) SwapEntries(keys, values, lo++, hi--);
        if (lo >= hi) break;
    }
    if (left < hi) {
        if (left < hi - 1) {
            Sort(keys, values, count, left, hi, zerosUnordered);
        } else if (keys[left] < keys[hi]) {
            SwapEntries(keys, values, left, hi);
        }
    }
    // Every key above hi is at most the pivot; the one at lo may be unexamined.
    if (pivot == 0 && zerosUnordered && (lo > right || keys[lo] == 0)) return;
    if (right > lo) {
        if (lo < right - 1) {
            Sort(keys, values, count, lo, right, zerosUnordered);
        } else if (keys[lo] < keys[right]) {
            SwapEntries(keys, values, lo, right);
        }
    }
}

}  // namespace

void SortByWidthDescending(uint8_t* widths, uint16_t* symbols, int count, bool zerosUnordered) {
    if (count >= 3) {
        Sort(widths, symbols, count, 0, count - 1, zerosUnordered);
    } else if (count == 2 && widths[0] <= widths[1]) {
        // A partition of two swaps them unless the first is the wider.
        SwapEntries(widths, symbols, 0, 1);
    }
}

}  // namespace unace
