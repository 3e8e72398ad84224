#include "codec/WidthOrder.h"

#include <algorithm>
#include <utility>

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
void OrderOfEqualKeys(uint16_t* values, int n) {
    if (n < 3) return;
    std::reverse(values, values + n);
    const int half = (n + 1) / 2;
    OrderOfEqualKeys(values, half);
    OrderOfEqualKeys(values + n - half, half);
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
void Sort(uint8_t* keys, uint16_t* values, int left, int right, bool zerosUnordered) {
    const uint8_t pivot = keys[right];
    if (AllEqual(keys, left, right)) {
        if (pivot != 0 || !zerosUnordered) OrderOfEqualKeys(values + left, right - left + 1);
        return;
    }
    int lo = left, hi = right;
    for (;;) {
        while (keys[lo] > pivot) ++lo;
        while (keys[hi] < pivot) --hi;
        if (lo <= hi) SwapEntries(keys, values, lo++, hi--);
        if (lo >= hi) break;
    }
    if (left < hi) {
        if (left < hi - 1) {
            Sort(keys, values, left, hi, zerosUnordered);
        } else if (keys[left] < keys[hi]) {
            SwapEntries(keys, values, left, hi);
        }
    }
    // Every key above hi is at most the pivot; the one at lo may be unexamined.
    if (pivot == 0 && zerosUnordered && (lo > right || keys[lo] == 0)) return;
    if (right > lo) {
        if (lo < right - 1) {
            Sort(keys, values, lo, right, zerosUnordered);
        } else if (keys[lo] < keys[right]) {
            SwapEntries(keys, values, lo, right);
        }
    }
}

}  // namespace

void SortByWidthDescending(uint8_t* widths, uint16_t* symbols, int count, bool zerosUnordered) {
    if (count >= 3) {
        Sort(widths, symbols, 0, count - 1, zerosUnordered);
    } else if (count == 2 && widths[0] <= widths[1]) {
        // A partition of two swaps them unless the first is the wider.
        SwapEntries(widths, symbols, 0, 1);
    }
}

}  // namespace unace
