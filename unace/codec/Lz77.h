// The LZ77 symbol stream shared by the LZ77 method and the LZ77 modes of the
// blocked method: blocks of symbols under two stored code tables, literals,
// matches with explicit distances or distances from a cache of the last four,
// and (in the blocked method) the mode-switch code.
#pragma once

#include <cstdint>

#include "AceFormat.h"
#include "BitReader.h"
#include "History.h"
#include "Huffman.h"
#include "Modes.h"

namespace unace {

class Lz77Decoder {
public:
    static constexpr int kMaxMatch = 259;

    // Forgets the tables and the distance cache: each member starts afresh.
    void Reset();

    // Decodes into history until its position reaches limit (a match may run
    // past it) or a switch code is read into *next (only when switchAllowed).
    // No match may run past end. Returns Continue when limit was reached.
    ModeStep Decode(BitReader& bits, History& history, uint64_t limit, uint64_t end,
                    bool switchAllowed, ModeSwitch* next);

private:
    class Run;
    bool ReadTables(BitReader& bits);
    size_t CachedDistance(int index);
    void RememberDistance(size_t distance);

    // Notes which literal each byte of code stands for, when it is a whole
    // code of 8 bits, and how many are: when all 256 literals are (what
    // near-random data gets), a word of codes is a word of literals after
    // one XOR; when most are, four bytes of code are looked up at once.
    void NoteByteCodes();

    // Byte codes from which looking four up at once pays: most runs of four
    // codes are then bytes.
    static constexpr int kMostlyByteCodes = 224;

    HuffmanTable main_, lengths_;
    bool byteCodes_ = false, mostlyByteCodes_ = false;
    uint8_t xorKey_ = 0;  // with byteCodes_, each code XOR this is its literal
    // Four byte codes, highest first, become the four literals in the low
    // half of the OR of byteCodeWords_[k][code k], lowest first; bit 32 + k
    // of the high half is set when code k is not a literal's whole code.
    // Filled with mostlyByteCodes_: most byte values are literals' codes,
    // but not all.
    uint64_t byteCodeWords_[4][256] = {};
    // Symbols left in the current block; tables are read when it is zero. A
    // stored count of zero is never reached again, so its tables last.
    int64_t symbolsLeft_ = 0;
    size_t recent_[4] = {1, 1, 1, 1};  // most recent first
};

}  // namespace unace
