#include "codec/Huffman.h"

#include <algorithm>
#include <utility>

namespace unace {

namespace {

// Width fields of the small table that codes the main widths.
constexpr int kWidthTreeFieldBits = 3;
constexpr int kWidthTreeMaxWidth = (1 << kWidthTreeFieldBits) - 1;

// Entries of the sort: width << 16 | symbol.
constexpr int kWidthShift = 16;

int WidthOf(uint32_t entry) { return int(entry >> kWidthShift); }

// Sorts entries[left..right] by width, widest first. Equal widths must end
// up exactly where this partitioning scheme leaves them, since the order of
// symbols of equal width decides which code each gets; a stable sort would
// assign different codes.
void SortByWidthDescending(uint32_t* entries, int left, int right) {
    int lo = left, hi = right;
    const int pivot = WidthOf(entries[right]);
    for (;;) {
        while (WidthOf(entries[lo]) > pivot) ++lo;
        while (WidthOf(entries[hi]) < pivot) --hi;
        if (lo <= hi) std::swap(entries[lo++], entries[hi--]);
        if (lo >= hi) break;
    }
    if (left < hi) {
        if (left < hi - 1) {
            SortByWidthDescending(entries, left, hi);
        } else if (WidthOf(entries[left]) < WidthOf(entries[hi])) {
            std::swap(entries[left], entries[hi]);
        }
    }
    if (right > lo) {
        if (lo < right - 1) {
            SortByWidthDescending(entries, lo, right);
        } else if (WidthOf(entries[lo]) < WidthOf(entries[right])) {
            std::swap(entries[lo], entries[right]);
        }
    }
}

}  // namespace

bool HuffmanTable::Build(const uint8_t* widths, int count, int maxWidth) {
    if (count < 1 || count > kMaxSymbols || maxWidth < 1 || maxWidth > kMaxWidth) return false;
    uint32_t sorted[kMaxSymbols];
    uint8_t codeWidths[kMaxSymbols];
    for (int i = 0; i < count; ++i) sorted[i] = uint32_t(widths[i]) << kWidthShift | uint32_t(i);
    std::copy(widths, widths + count, codeWidths);
    SortByWidthDescending(sorted, 0, count - 1);

    int used = 0;
    while (used < count && WidthOf(sorted[used]) != 0) ++used;
    // A table of fewer than two symbols still decodes one, with a one-bit
    // code; its share of the lookup keeps the width it was stored with (all
    // of it when none was stored).
    if (used < 2) {
        codeWidths[sorted[0] & 0xFFFF] = 1;
        used = 1;
    }

    // Shortest codes first, each taking its share of the maxWidth-bit lookup.
    const int size = 1 << maxWidth;
    int filled = 0;
    for (int i = used - 1; i >= 0; --i) {
        if (WidthOf(sorted[i]) > maxWidth) return false;
        filled += 1 << (maxWidth - WidthOf(sorted[i]));
        if (filled > size) return false;
    }
    uint16_t* next = entries_;
    for (int i = used - 1; i >= 0; --i) {
        const uint16_t symbol = uint16_t(sorted[i] & 0xFFFF);
        const uint16_t entry = uint16_t(symbol << kWidthBits | codeWidths[symbol]);
        next = std::fill_n(next, 1 << (maxWidth - WidthOf(sorted[i])), entry);
    }
    std::fill(next, entries_ + size, uint16_t(kUnassigned << kWidthBits));
    maxWidth_ = maxWidth;
    return true;
}

bool HuffmanTable::Read(BitReader& bits, int maxWidth, int numCodes) {
    const int count = std::min<int>(bits.Read(9) + 1, numCodes + 1);
    if (count > kMaxSymbols) return false;
    const int lowerWidth = bits.Read(4);
    const int deltaRange = bits.Read(4);

    // The widths are coded with a small table of deltaRange + 1 symbols:
    // 0..deltaRange-1 are width deltas, deltaRange starts a run of zero deltas.
    uint8_t treeWidths[16];
    for (int i = 0; i <= deltaRange; ++i) treeWidths[i] = uint8_t(bits.Read(kWidthTreeFieldBits));
    HuffmanTable widthTree;
    if (!widthTree.Build(treeWidths, deltaRange + 1, kWidthTreeMaxWidth)) return false;

    uint8_t widths[kMaxSymbols];
    for (int i = 0; i < count;) {
        const int symbol = widthTree.Decode(bits);
        if (symbol == kInvalidSymbol) return false;
        if (symbol < deltaRange) {
            widths[i++] = uint8_t(symbol);
        } else {
            const int run = std::min<int>(bits.Read(4) + 4, count - i);
            std::fill_n(widths + i, run, uint8_t(0));
            i += run;
        }
        if (bits.Overrun()) return false;
    }
    // Each stored value is the step from the previous width, modulo the range.
    if (deltaRange > 0) {
        for (int i = 1; i < count; ++i)
            widths[i] = uint8_t((widths[i] + widths[i - 1]) % deltaRange);
    }
    for (int i = 0; i < count; ++i) {
        if (widths[i] != 0) widths[i] = uint8_t(widths[i] + lowerWidth);
    }
    return Build(widths, count, maxWidth);
}

}  // namespace unace
