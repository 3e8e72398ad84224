// Huffman codes as the format stores and rebuilds them.
#pragma once

#include <cstdint>
#include <vector>

#include "AceFormat.h"
#include "BitWriter.h"

namespace acewriter {

// Widest code of the small tree that codes the widths of the others.
constexpr int kMaxWidthWidth = 7;
using unace::lz77::kMaxCodeWidth;

// Code widths for the given symbol counts, none wider than maxWidth. Unused
// symbols get 0; a lone used symbol gets 1. All zero when nothing is used.
std::vector<uint8_t> CodeWidths(const std::vector<uint32_t>& counts, int maxWidth);

// The code of every symbol, assigned the way the decoder assigns them from
// the widths alone: narrower codes first, and among equal widths the order
// the decoder's own sort leaves them in. Unused symbols get 0.
std::vector<uint32_t> AssignCodes(const std::vector<uint8_t>& widths, int maxWidth);

// A code ready to write: widths and codes per symbol.
struct HuffmanCode {
    std::vector<uint8_t> widths;
    std::vector<uint32_t> codes;
    void Put(BitWriter& out, unsigned symbol) const { out.Write(codes[symbol], widths[symbol]); }
};

// Builds the code for these counts (at least one symbol is always usable) and
// writes its widths in the format's table form. Returns the code.
HuffmanCode WriteCode(BitWriter& out, std::vector<uint32_t> counts, int maxWidth);

}  // namespace acewriter
