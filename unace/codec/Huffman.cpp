#include "Huffman.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "WidthOrder.h"

namespace unace {

namespace {

// Width fields of the small table that codes the main widths.
constexpr int kWidthTreeFieldBits = 3;
constexpr int kWidthTreeMaxWidth = (1 << kWidthTreeFieldBits) - 1;
// Runs of unchanged widths: a field of 4 bits, from 4 long.
constexpr int kRunFieldBits = 4;
constexpr int kShortestRun = 4;
constexpr int kLongestRun = kShortestRun + (1 << kRunFieldBits) - 1;

}  // namespace

bool HuffmanTable::Build(const uint8_t* widths, int count, int maxWidth) {
    if (count < 1 || count > kMaxSymbols || maxWidth < 1 || maxWidth > kMaxWidth) return false;
    // No code may be wider than the lookup, so none reaches the sort.
    if (*std::max_element(widths, widths + count) > maxWidth) return false;
    if (count == builtCount_ && maxWidth == maxWidth_ &&
        std::memcmp(widths, builtWidths_, size_t(count)) == 0)
        return true;
    builtCount_ = 0;
    uint8_t sortedWidths[kMaxSymbols];
    uint16_t sortedSymbols[kMaxSymbols];
    uint8_t codeWidths[kMaxSymbols];
    std::copy(widths, widths + count, sortedWidths);
    std::copy(widths, widths + count, codeWidths);
    std::iota(sortedSymbols, sortedSymbols + count, uint16_t(0));
    // When every width is 0, the symbol the sort leaves first gets the code.
    const bool anyCode = std::any_of(widths, widths + count, [](uint8_t w) { return w != 0; });
    SortByWidthDescending(sortedWidths, sortedSymbols, count, anyCode);

    int used = 0;
    while (used < count && sortedWidths[used] != 0) ++used;
    // A table of fewer than two symbols still decodes one, with a one-bit
    // code; its share of the lookup keeps the width it was stored with (all
    // of it when none was stored).
    if (used < 2) {
        codeWidths[sortedSymbols[0]] = 1;
        used = 1;
    }

    // Shortest codes first, each taking its share of the maxWidth-bit lookup.
    const int size = 1 << maxWidth;
    int filled = 0;
    for (int i = used - 1; i >= 0; --i) {
        filled += 1 << (maxWidth - sortedWidths[i]);
        if (filled > size) return false;
    }
    // Eight entries to a store: a code's share is a power of two, and a
    // share of fewer leaves the rest of its store to the next code (or the
    // unassigned tail, or the spare entries past the end).
    uint16_t* next = entries_;
    for (int i = used - 1; i >= 0; --i) {
        const uint16_t symbol = sortedSymbols[i];
        const uint64_t entry = uint16_t(symbol << kWidthBits | codeWidths[symbol]);
        const uint64_t four[2] = {entry * 0x0001000100010001, entry * 0x0001000100010001};
        uint16_t* const end = next + (1 << (maxWidth - sortedWidths[i]));
        do {
            std::memcpy(next, four, sizeof four);
            next += 8;
        } while (next < end);
        next = end;
    }
    std::fill(next, entries_ + size, uint16_t(kUnassigned << kWidthBits));
    maxWidth_ = maxWidth;
    std::copy(widths, widths + count, builtWidths_);
    builtCount_ = count;
    return true;
}

int HuffmanTable::StoredWidthCount(int width, int symbols) const {
    const int n = std::min(symbols, builtCount_);
    return int(std::count(builtWidths_, builtWidths_ + n, uint8_t(width)));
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

    // Each stored value is the step from the previous width, modulo the
    // range; both terms are below the range, so one subtraction reduces the
    // sum. The widths are built as they are decoded, the stream read through
    // a cursor held in locals. Which symbols start runs is unpredictable, so
    // both kinds take the same path, and every step stores a whole run: the
    // next one overwrites what lies beyond.
    uint8_t widths[kMaxSymbols + kLongestRun];
    int step = 0;  // the width so far less lowerWidth; 0: symbol unused
    BitReader::Cursor in = bits.Save();
    int i = 0;
    // One value and its run field; false for a code no delta has.
    auto take = [&] {
        const uint16_t entry = widthTree.Entry(in.Peek(kWidthTreeMaxWidth));
        const int width = entry & kWidthMask;
        if (width == 0) return false;
        in.Consume(width);
        const int symbol = entry >> kWidthBits;
        const bool startsRun = symbol >= deltaRange;
        const int runField = int(in.Peek(kRunFieldBits));
        in.Consume(startsRun ? kRunFieldBits : 0);
        step += startsRun ? 0 : symbol;
        step -= step >= deltaRange ? deltaRange : 0;
        std::memset(widths + i, step == 0 ? 0 : step + lowerWidth, kLongestRun);
        i += startsRun ? runField + kShortestRun : 1;  // a run may reach past the end
        return true;
    };
    // Two values take 22 bits at most of the 32 a top-up leaves.
    static_assert(2 * (kWidthTreeMaxWidth + kRunFieldBits) <= 32);
    in.Refill(bits);
    while (i < count && take() && (i >= count || take())) in.Refill(bits);
    bits.Restore(in);
    if (i < count || bits.Overrun()) return false;
    return Build(widths, count, maxWidth);
}

}  // namespace unace
