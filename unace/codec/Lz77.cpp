#include "Lz77.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ByteOrder.h"

namespace unace {

using namespace lz77;

namespace {

constexpr int kBlockCountBits = 15;

// The widest distance's bits below its leading one and the length's code
// after them fit in one topped-up cursor.
static_assert(kSwitchSymbol - 1 - kFirstDistanceWidth - 1 + kMaxCodeWidth <= 32);

// Match lengths are stored less a minimum that grows with the distance;
// summed from comparisons, since which one holds is unpredictable.
size_t MinimumLength(size_t storedDistance) {
    return 2 + size_t(storedDistance > 255) + size_t(storedDistance > 8191);
}

}  // namespace

void Lz77Decoder::Reset() {
    symbolsLeft_ = 0;
    for (size_t& d : recent_) d = 1;
}

bool Lz77Decoder::ReadTables(BitReader& bits) {
    if (!main_.Read(bits, kMaxCodeWidth, kMainSymbols)) return false;
    if (!lengths_.Read(bits, kMaxCodeWidth, kLengthSymbols)) return false;
    symbolsLeft_ = bits.Read(kBlockCountBits);
    NoteByteCodes();
    return true;
}

void Lz77Decoder::NoteByteCodes() {
    // A code of width 8 fills the eight lookup entries from its first one;
    // if the first entries of all 256 byte values are literals of width 8,
    // the table holds those and nothing else.
    // Most blocks have far fewer byte-wide literal codes than either path
    // needs; their widths say so without the lookups below.
    if (main_.StoredWidthCount(8, kFirstCachedDistance) < kMostlyByteCodes) {
        byteCodes_ = mostlyByteCodes_ = false;
        return;
    }
    constexpr int kSpread = kMaxCodeWidth - 8;
    constexpr uint16_t kNotLiteral = 0x100;
    uint16_t literalOfCode[256];
    int literals = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        const uint16_t entry = main_.Entry(code << kSpread);
        const int symbol = entry >> HuffmanTable::kWidthBits;
        const bool literal =
            (entry & HuffmanTable::kWidthMask) == 8 && symbol < kFirstCachedDistance;
        literalOfCode[code] = literal ? uint16_t(symbol) : kNotLiteral;
        literals += literal;
    }
    // All 256 literals in 8 bits each leave the format's sort one order of
    // them, whatever else the table stores: each code is its literal XOR
    // one byte. Checked all the same, since the words rely on it.
    xorKey_ = uint8_t(literalOfCode[0]);
    byteCodes_ = literals == 256;
    for (uint32_t code = 0; code < 256 && byteCodes_; ++code)
        byteCodes_ = literalOfCode[code] == (code ^ xorKey_);
    mostlyByteCodes_ = !byteCodes_ && literals >= kMostlyByteCodes;
    if (!mostlyByteCodes_) return;
    for (uint32_t code = 0; code < 256; ++code) {
        const uint64_t literal = literalOfCode[code] & 0xFF;
        const uint64_t miss = literalOfCode[code] == kNotLiteral;
        for (int k = 0; k < 4; ++k) byteCodeWords_[k][code] = literal << (8 * k) | miss << (32 + k);
    }
}

size_t Lz77Decoder::CachedDistance(int index) {
    // Moves it to the front; selections rather than a loop of index steps,
    // whose count is unpredictable.
    const size_t distance = recent_[index];
    recent_[3] = index >= 3 ? recent_[2] : recent_[3];
    recent_[2] = index >= 2 ? recent_[1] : recent_[2];
    recent_[1] = index >= 1 ? recent_[0] : recent_[1];
    recent_[0] = distance;
    return distance;
}

void Lz77Decoder::RememberDistance(size_t distance) {
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = distance;
}

// One call of Decode: the bit cursor, the position and the block's symbol
// count live here, in locals of the call, since stores into the ring could
// alias the decoder's members. Split into the steps of the symbol stream:
// a block's tables, a run of literals, and a match or mode switch.
class Lz77Decoder::Run {
public:
    Run(Lz77Decoder& decoder, BitReader& bits, History& history, uint64_t limit)
        : d_(decoder),
          bits_(bits),
          ring_(history.Ring()),
          limit_(limit),
          in_(bits.Save()),
          pos_(history.Position()),
          symbolsLeft_(decoder.symbolsLeft_) {
        if (symbolsLeft_ != 0) LookAhead();
    }

    uint64_t Position() const { return pos_; }
    bool Done() const { return pos_ >= limit_; }

    // Reads the next block's tables once the current one has ended.
    bool TableStep() {
        if (symbolsLeft_ != 0) return true;
        bits_.Restore(in_);
        const bool read = d_.ReadTables(bits_);
        symbolsLeft_ = d_.symbolsLeft_;
        in_ = bits_.Save();
        if (read) LookAhead();
        return read;
    }

    // Literals until a match, the block's end or the limit. Returns the
    // symbol that ended the run, or a literal when a bound did.
    int LiteralRun() {
        if (d_.byteCodes_ && WordLiterals()) return 0;
        // Both bounds move by one per symbol, so one count serves for both.
        const uint64_t bound = std::min<uint64_t>(uint64_t(symbolsLeft_), limit_ - pos_);
        uint64_t taken = 0;
        int ended = 0;
        if (d_.mostlyByteCodes_ && (ByteLiterals(bound, &taken, &ended) || taken >= bound)) {
            symbolsLeft_ -= int64_t(taken);
            return ended;
        }
        uint16_t entry = next_;
        for (;;) {
            in_.Consume(entry & HuffmanTable::kWidthMask);
            const int symbol = entry >> HuffmanTable::kWidthBits;
            ++taken;
            // The next entry is looked up before the cursor is topped up:
            // at least 21 bits are left, and topping up adds bits below
            // them, so the lookup need not wait for it.
            entry = Lookup(d_.main_);
            in_.Refill(bits_);
            if (symbol >= kFirstCachedDistance) {
                symbolsLeft_ -= int64_t(taken);
                return symbol;
            }
            ring_[pos_++ & History::kMask] = uint8_t(symbol);
            if (taken >= bound) {
                symbolsLeft_ -= int64_t(taken);
                next_ = entry;
                return symbol;
            }
        }
    }

    // The match or switch that symbol starts. Continue: decoding goes on.
    ModeStep MatchStep(int symbol, uint64_t end, bool switchAllowed, ModeSwitch* next) {
        // The literal run topped the cursor up after the symbol: at least 32
        // bits, enough for a distance's 21 bits at most and the length's code
        // after them.
        size_t distance, length;
        if (symbol < kFirstDistanceWidth) {
            const int index = symbol & 3;
            const int lengthSymbol = Take(d_.lengths_);
            if (lengthSymbol > kLengthSymbols) return ModeStep::Broken;
            distance = d_.CachedDistance(index);
            length = size_t(lengthSymbol) + (index > 1 ? 3 : 2);
        } else if (symbol < kSwitchSymbol) {
            const int width = symbol - kFirstDistanceWidth;
            size_t stored = size_t(width);
            if (width >= 2) stored = (size_t(1) << (width - 1)) | in_.Take(width - 1);
            const int lengthSymbol = Take(d_.lengths_);
            if (lengthSymbol > kLengthSymbols) return ModeStep::Broken;
            distance = stored + 1;
            length = size_t(lengthSymbol) + MinimumLength(stored);
            d_.RememberDistance(distance);
        } else if (symbol == kSwitchSymbol && switchAllowed) {
            bits_.Restore(in_);
            *next = ReadModeSwitch(bits_);
            in_ = bits_.Save();
            return ModeStep::Switch;
        } else {
            // Past the alphabet, a switch where none may be, or an unassigned code.
            return ModeStep::Broken;
        }
        // Matches may not run past the end of what is being decoded, nor
        // reach before the first byte of the history.
        if (length > end - pos_ || distance > pos_) return ModeStep::Broken;
        // The next code is looked up before the copy, so that a mispredicted
        // branch in the copy does not hold the lookup back.
        LookAhead();
        pos_ = CopyMatch(ring_, pos_, distance, length);
        return ModeStep::Continue;
    }

    // Hands the cursor, the position and the count back.
    void Finish(History& history) {
        bits_.Restore(in_);
        history.SetPosition(pos_);
        d_.symbolsLeft_ = symbolsLeft_;
    }

private:
    // Tops the cursor up and looks up its next code in the main table.
    void LookAhead() {
        in_.Refill(bits_);
        next_ = Lookup(d_.main_);
    }
    // The lookup entry of the next code of table; the cursor holds at
    // least 11 bits.
    uint16_t Lookup(const HuffmanTable& table) const {
        return table.Entry(in_.Peek(kMaxCodeWidth));
    }
    // The next symbol of table, consumed.
    int Take(const HuffmanTable& table) {
        const uint16_t entry = Lookup(table);
        in_.Consume(entry & HuffmanTable::kWidthMask);
        return int(entry >> HuffmanTable::kWidthBits);
    }

    // Literals while most of the block's codes are bytes, up to the bound,
    // the ring's end or the input's end. The input buffer is topped up as
    // it runs low, since a block of such codes may hold few matches and
    // literals left to the main loop go one lookup after another. True when
    // a symbol other than a literal ended the run (*ended); *taken counts
    // the symbols consumed either way.
    bool ByteLiterals(uint64_t bound, uint64_t* taken, int* ended) {
        constexpr size_t kReplenishBelow = 4096;
        *taken = 0;
        for (;;) {
            if (in_.BytesAhead() < kReplenishBelow) {
                bits_.Restore(in_);
                bits_.Replenish();
                in_ = bits_.Save();
            }
            uint64_t run = 0;
            const bool matched = ByteLiteralSteps(bound - *taken, &run, ended);
            *taken += run;
            if (matched || run == 0) return matched;
        }
    }

    // ByteLiterals within the buffer: four bytes of code are looked up at
    // once, each on its own, so that their lookups do not wait for each
    // other; the first that is not a literal's whole code goes through the
    // main table. Ends before the bound, the ring's end or the buffer's end
    // comes near.
    bool ByteLiteralSteps(uint64_t bound, uint64_t* taken, int* ended) {
        const size_t at = pos_ & History::kMask;
        // A step takes four symbols at most and tops the cursor up twice at
        // most, each time by one word; every top-up needs two words ahead.
        const size_t ahead = in_.BytesAhead();
        if (ahead < 8) return false;
        const size_t steps = std::min<size_t>(
            size_t(std::min<uint64_t>(bound, History::kRingSize - at) / 4), (ahead - 8) / 8);
        if (steps == 0) return false;
        const auto& words = d_.byteCodeWords_;
        uint8_t* const start = ring_ + at;
        uint8_t* out = start;
        in_.RefillFromWords();
        for (size_t step = 0; step < steps; ++step) {
            const uint32_t codes = in_.Peek(32);
            const uint64_t four = words[0][codes >> 24] | words[1][(codes >> 16) & 0xFF] |
                                  words[2][(codes >> 8) & 0xFF] | words[3][codes & 0xFF];
            // All four are stored; only those before the first miss count.
            StoreLittleEndian32(out, uint32_t(four));
            const unsigned misses = unsigned(four >> 32);
            if (misses == 0) {
                in_.Consume(32);
                in_.RefillFromWords();
                out += 4;
                continue;
            }
            const int bytes = std::countr_zero(misses);
            in_.Consume(8 * bytes);
            out += bytes;
            in_.RefillFromWords();
            const int symbol = Take(d_.main_);
            in_.RefillFromWords();
            if (symbol >= kFirstCachedDistance) {
                pos_ += uint64_t(out - start);
                *taken = uint64_t(out - start) + 1;
                *ended = symbol;
                return true;
            }
            *out++ = uint8_t(symbol);
        }
        pos_ += uint64_t(out - start);
        *taken = uint64_t(out - start);
        next_ = Lookup(d_.main_);
        return false;
    }

    // Runs of literals whose codes are the bytes of the stream's words, four
    // to a word, up to the block's end, the limit or the ring's end. False
    // when there was no room for a word.
    bool WordLiterals() {
        const size_t at = pos_ & History::kMask;
        const uint64_t room =
            std::min<uint64_t>({uint64_t(symbolsLeft_), limit_ - pos_, History::kRingSize - at});
        const size_t words = size_t(room / 4);
        if (words == 0) return false;
        uint8_t* out = ring_ + at;
        const uint32_t key = d_.xorKey_ * 0x01010101u;
        bits_.Restore(in_);
        uint32_t codes[64];
        for (size_t done = 0; done < words;) {
            const size_t n = std::min<size_t>(64, words - done);
            bits_.Read32s(codes, n);
            for (size_t w = 0; w < n; ++w, out += 4) StoreBigEndian32(out, codes[w] ^ key);
            done += n;
        }
        in_ = bits_.Save();
        pos_ += 4 * words;
        symbolsLeft_ -= int64_t(4 * words);
        LookAhead();
        return true;
    }

    Lz77Decoder& d_;
    BitReader& bits_;
    uint8_t* const ring_;
    const uint64_t limit_;
    BitReader::Cursor in_;
    uint64_t pos_;
    int64_t symbolsLeft_;
    // The main table's entry for the cursor's next bits, while the block's
    // tables stand and the cursor is topped up.
    uint16_t next_ = 0;
};

ModeStep Lz77Decoder::Decode(BitReader& bits, History& history, uint64_t limit, uint64_t end,
                             bool switchAllowed, ModeSwitch* next) {
    Run run(*this, bits, history, limit);
    ModeStep result = ModeStep::Continue;
    while (!run.Done()) {
        if (!run.TableStep()) {
            result = ModeStep::Broken;
            break;
        }
        const int symbol = run.LiteralRun();
        if (symbol < kFirstCachedDistance) continue;
        result = run.MatchStep(symbol, end, switchAllowed, next);
        if (result != ModeStep::Continue) break;
    }
    run.Finish(history);
    return result;
}

ModeSwitch ReadModeSwitch(BitReader& bits) {
    ModeSwitch change;
    change.mode = int(bits.Read(8));
    if (change.mode == kModeLz77Delta) {
        change.deltaDistance = int(bits.Read(8));
        change.deltaLength = int(bits.Read(17));
    } else if (change.mode == kModeLz77Exe) {
        change.exeMode = int(bits.Read(8));
    }
    return change;
}

}  // namespace unace
