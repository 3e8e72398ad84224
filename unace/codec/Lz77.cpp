#include "codec/Lz77.h"

#include <algorithm>
#include <cstring>

namespace unace {

namespace {

constexpr int kLiteralLimit = 256;
constexpr int kFirstWidthSymbol = 260;  // 260 + n: a distance of n significant bits
constexpr int kBlockCountBits = 15;

// Match lengths are stored less a minimum that grows with the distance.
size_t MinimumLength(size_t storedDistance) {
    if (storedDistance <= 255) return 2;
    if (storedDistance <= 8191) return 3;
    return 4;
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
    constexpr int kSpread = kMaxCodeWidth - 8;
    byteCodes_ = false;
    for (uint32_t code = 0; code < 256; ++code) {
        const uint16_t entry = main_.Entry(code << kSpread);
        const int symbol = entry >> HuffmanTable::kWidthBits;
        if ((entry & HuffmanTable::kWidthMask) != 8 || symbol >= kLiteralLimit) return;
        literalOfCode_[code] = uint8_t(symbol);
    }
    byteCodes_ = true;
}

size_t Lz77Decoder::CachedDistance(int index) {
    const size_t distance = recent_[index];
    for (int i = index; i > 0; --i) recent_[i] = recent_[i - 1];
    recent_[0] = distance;
    return distance;
}

void Lz77Decoder::RememberDistance(size_t distance) {
    recent_[3] = recent_[2];
    recent_[2] = recent_[1];
    recent_[1] = recent_[0];
    recent_[0] = distance;
}

ModeStep Lz77Decoder::Decode(BitReader& bits, History& history, uint64_t limit, uint64_t end,
                             bool switchAllowed, ModeSwitch* next) {
    // The loop keeps the bit cursor, the position and the block's symbol
    // count in locals: stores into the ring could alias members.
    uint8_t* const ring = history.Ring();
    uint64_t pos = history.Position();
    int64_t symbolsLeft = symbolsLeft_;
    bool byteCodes = byteCodes_;
    BitReader::Cursor in = bits.Save();
    ModeStep result = ModeStep::Continue;

    // The next symbol of table; the cursor holds at least 11 bits.
    static_assert(HuffmanTable::kWidthMask == 63, "the shift takes the entry's low six bits");
    auto take = [&in](const HuffmanTable& table) {
        const uint16_t entry = table.Entry(uint32_t(in.bits >> (64 - kMaxCodeWidth)));
        in.bits <<= (entry & 63);  // the width: see HuffmanTable::kWidthBits
        in.count -= entry & HuffmanTable::kWidthMask;
        return int(entry >> HuffmanTable::kWidthBits);
    };

    while (pos < limit) {
        if (symbolsLeft == 0) {
            bits.Restore(in);
            const bool read = ReadTables(bits);
            symbolsLeft = symbolsLeft_;
            byteCodes = byteCodes_;
            in = bits.Save();
            if (!read) {
                result = ModeStep::Broken;
                break;
            }
        }
        if (byteCodes && symbolsLeft >= 4 && limit - pos >= 4) {
            // Runs of literals whose codes are the bytes of the stream's words,
            // four to a word, up to the block's end, the limit or the ring's end.
            const size_t at = pos & History::kMask;
            const uint64_t room =
                std::min<uint64_t>({uint64_t(symbolsLeft), limit - pos, History::kSize - at});
            uint8_t* out = ring + at;
            const size_t words = size_t(room / 4);
            bits.Restore(in);
            uint32_t codes[64];
            for (size_t done = 0; done < words;) {
                const size_t n = std::min<size_t>(64, words - done);
                bits.Read32s(codes, n);
                for (size_t w = 0; w < n; ++w, out += 4) {
                    const uint32_t c = codes[w];
                    const uint8_t four[4] = {
                        literalOfCode_[c >> 24], literalOfCode_[(c >> 16) & 0xFF],
                        literalOfCode_[(c >> 8) & 0xFF], literalOfCode_[c & 0xFF]};
                    std::memcpy(out, four, 4);
                }
                done += n;
            }
            in = bits.Save();
            pos += 4 * words;
            symbolsLeft -= int64_t(4 * words);
            if (words > 0) continue;
        }
        // Literals until a match, the block's end or the limit: both bounds
        // move by one per literal, so one count serves for both.
        const uint64_t bound = std::min<uint64_t>(uint64_t(symbolsLeft), limit - pos);
        uint64_t taken = 0;
        int symbol;
        do {
            bits.Refill(in);
            symbol = take(main_);
            ++taken;
            if (symbol >= kLiteralLimit) break;
            ring[pos++ & History::kMask] = uint8_t(symbol);
        } while (taken < bound);
        symbolsLeft -= int64_t(taken);
        if (symbol < kLiteralLimit) continue;

        // Up to 11 bits went to the symbol, so at least 21 are buffered: enough
        // for the distance; the length's code is topped up for separately.
        size_t distance, length;
        if (symbol < kFirstWidthSymbol) {
            const int index = symbol & 3;
            const int lengthSymbol = take(lengths_);
            if (lengthSymbol > kLengthSymbols) {
                result = ModeStep::Broken;
                break;
            }
            distance = CachedDistance(index);
            length = size_t(lengthSymbol) + (index > 1 ? 3 : 2);
        } else if (symbol < kSwitchSymbol) {
            const int width = symbol - kFirstWidthSymbol;
            size_t stored = size_t(width);
            if (width >= 2) {
                const int extra = width - 1;
                stored = (size_t(1) << extra) | size_t(in.bits >> (64 - extra));
                in.bits <<= extra;
                in.count -= extra;
            }
            bits.Refill(in);
            const int lengthSymbol = take(lengths_);
            if (lengthSymbol > kLengthSymbols) {
                result = ModeStep::Broken;
                break;
            }
            distance = stored + 1;
            length = size_t(lengthSymbol) + MinimumLength(stored);
            RememberDistance(distance);
        } else if (symbol == kSwitchSymbol && switchAllowed) {
            bits.Restore(in);
            *next = ReadModeSwitch(bits);
            in = bits.Save();
            result = ModeStep::Switch;
            break;
        } else {
            // Past the alphabet, a switch where none may be, or an unassigned code.
            result = ModeStep::Broken;
            break;
        }
        // Matches may not run past the end of what is being decoded, nor
        // reach before the first byte of the history.
        if (length > end - pos || distance > pos) {
            result = ModeStep::Broken;
            break;
        }
        CopyMatch(ring, pos, distance, length);
    }
    bits.Restore(in);
    history.SetPosition(pos);
    symbolsLeft_ = symbolsLeft;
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
