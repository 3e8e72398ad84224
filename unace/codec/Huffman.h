// Prefix-code tables as the format stores them. A table is described by one
// code width per symbol; codes are handed out in the order the format's own
// sort leaves the symbols in (see WidthOrder.h), and decoding is a single
// lookup of the next maxWidth bits.
#pragma once

#include <cstdint>

#include "AceFormat.h"
#include "BitReader.h"

namespace unace {

class HuffmanTable {
public:
    // The widest code any table of the format may use.
    static constexpr int kMaxWidth = lz77::kMaxCodeWidth;
    // Most symbols a stored table may describe (the largest alphabet plus one).
    static constexpr int kMaxSymbols = 512;
    static constexpr int kInvalidSymbol = -1;

    // An empty table: every code unassigned.
    HuffmanTable() { entries_[0] = entries_[1] = kUnassigned << kWidthBits; }

    // Builds the table from count widths (0: symbol unused). False for a
    // damaged description: a width beyond maxWidth or more codes than fit.
    // Codes that no symbol takes are left unassigned; decoding one is an
    // error the caller sees as kInvalidSymbol.
    bool Build(const uint8_t* widths, int count, int maxWidth);

    // Reads a table stored in the stream for an alphabet of numCodes symbols
    // (a stored table may describe one symbol more; the caller rejects it
    // when decoded) and builds it. False when the description is damaged.
    bool Read(BitReader& bits, int maxWidth, int numCodes);

    // The next symbol, or kInvalidSymbol for a code no symbol has.
    int Decode(BitReader& bits) const {
        const uint16_t entry = entries_[bits.Peek(maxWidth_)];
        const int width = entry & kWidthMask;
        if (width == 0) return kInvalidSymbol;
        bits.Skip(width);
        return entry >> kWidthBits;
    }

    // How many of symbols 0..symbols-1 the stored widths give width: a
    // count of the codes of that width, but for a table of fewer than two
    // symbols, whose one code is a bit wide.
    int StoredWidthCount(int width, int symbols) const;

    // The raw lookup entry for the next maxWidth bits (hot loops decode
    // inline): symbol << kWidthBits | width. An unassigned code has width 0
    // and symbol kUnassigned, beyond every alphabet, so a loop that rejects
    // symbols it does not know needs no separate check.
    uint16_t Entry(uint32_t nextBits) const { return entries_[nextBits]; }

    // Six bits for the width, so that a 64-bit shift by the whole entry
    // shifts by the width (the processor takes the count modulo 64): hot
    // loops save a masking step between the lookup and the next one.
    static constexpr int kWidthBits = 6;
    static constexpr uint16_t kWidthMask = (1 << kWidthBits) - 1;
    static constexpr int kUnassigned = (1 << (16 - kWidthBits)) - 1;

private:
    // Only the first 1 << maxWidth_ entries are ever read; Build fills them,
    // so a table costs nothing to set up.
    int maxWidth_ = 1;
    // Build stores eight entries at a time: seven spare entries past the end.
    uint16_t entries_[(1 << kMaxWidth) + 7];
    // The widths the entries were built from (none while builtCount_ is 0):
    // blocks of data that changes little often store the same table again,
    // which then needs no sort and no filling.
    int builtCount_ = 0;
    uint8_t builtWidths_[kMaxSymbols];
};

}  // namespace unace
