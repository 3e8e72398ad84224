#include "Lz77Encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "HuffmanEncoder.h"

namespace acewriter {
namespace {

constexpr unsigned kLongestLengthSymbol = kLengthSymbols - 1;
constexpr size_t kMaxMatch = 4 + kLongestLengthSymbol;  // far distances add 4
constexpr size_t kStep = size_t(1) << 20;               // bytes taken into the window at once
constexpr uint16_t kNoLength = 0xFFFF;
constexpr uint16_t kRawBits = 0xFFFF;
constexpr int kLiteralCost = 8;    // rough bits of a literal, to weigh matches against
constexpr size_t kSkipAfter = 64;  // literals in a row before the search thins out

// The decoder adds this to the length symbol of a match with a new distance
// (distance - 1 given), so shorter matches cannot be coded at that distance.
size_t ShortestAtDistance(uint32_t distanceMinusOne) {
    return distanceMinusOne <= 255 ? 2 : distanceMinusOne <= 8191 ? 3 : 4;
}

// The same for the four cached distances: the two most recent add 2.
size_t ShortestAtRepeat(int index) { return index < 2 ? 2 : 3; }

struct Token {
    uint16_t symbol;  // main symbol, or kRawBits
    uint16_t length;  // length symbol, or kNoLength
    uint32_t extra;   // distance bits, or the index of raw bits
    uint8_t extraBits;
};

struct Match {
    size_t length = 0;
    uint32_t distance = 0;  // bytes back
    int repeat = -1;        // index into the distance cache, or -1 for a new distance
    int value = 0;          // rough bits saved against literals
};

}  // namespace

struct Lz77Encoder::State {
    State(int bits, const Lz77Options& o)
        : dictionaryBits(bits),
          dictionarySize(size_t(1) << bits),
          options(o),
          hashBits(std::clamp(bits - 2, 12, 20)),
          window(dictionarySize + kMaxMatch + kStep),
          head(size_t(1) << hashBits, -1),
          prev(dictionarySize, -1) {}

    int dictionaryBits;
    size_t dictionarySize;
    Lz77Options options;
    // Enough buckets that a chain holds mostly true matches: on data that
    // does not repeat, chains stay short even in a 4 MiB window.
    int hashBits;

    // window[i] holds the byte at absolute position windowBase + i, up to end.
    std::vector<uint8_t> window;
    uint64_t windowBase = 0;
    uint64_t end = 0;
    uint64_t hashed = 0;       // positions below are in the hash chains
    uint64_t memberStart = 0;  // no match reaches before this
    std::vector<int64_t> head;
    std::vector<int64_t> prev;  // by position modulo the dictionary size

    std::array<uint32_t, 4> repeats{};  // distance - 1, most recent first
    std::vector<Token> block;
    int blockSymbols = 0;
    std::vector<BitWriter> raws;
    BitWriter out;

    const uint8_t* At(uint64_t pos) const { return window.data() + (pos - windowBase); }

    uint32_t Hash(const uint8_t* p) const {
        uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        return (v * 2654435761u) >> (32 - hashBits);
    }

    // Takes bytes into the window, keeping everything from keepFrom on.
    void Append(const uint8_t* data, size_t size, uint64_t keepFrom) {
        if (end - windowBase + size > window.size()) {
            uint64_t from = std::max(windowBase, keepFrom);
            std::memmove(window.data(), At(from), size_t(end - from));
            windowBase = from;
        }
        std::memcpy(window.data() + (end - windowBase), data, size);
        end += size;
    }

    void InsertUpTo(uint64_t target) {
        if (end < 3) return;
        target = std::min(target, end - 2);
        uint64_t mask = dictionarySize - 1;
        hashed = std::max(hashed, windowBase);
        for (; hashed < target; ++hashed) {
            uint32_t h = Hash(At(hashed));
            prev[hashed & mask] = head[h];
            head[h] = int64_t(hashed);
        }
    }

    size_t MatchLength(uint64_t pos, uint64_t from, size_t limit) const {
        const uint8_t* a = At(pos);
        const uint8_t* b = At(from);
        size_t n = 0;
        while (n < limit && a[n] == b[n]) ++n;
        return n;
    }

    Match Find(uint64_t pos, uint64_t matchEnd) const {
        Match best;
        const uint64_t low = std::max(memberStart, pos > dictionarySize ? pos - dictionarySize : 0);
        const size_t room = size_t(std::min<uint64_t>(matchEnd - pos, kMaxMatch));
        if (room < 2) return best;

        for (int i = 0; i < 4; ++i) {
            uint64_t distance = uint64_t(repeats[i]) + 1;
            if (pos < low + distance) continue;
            size_t limit = std::min(room, ShortestAtRepeat(i) + kLongestLengthSymbol);
            size_t length = MatchLength(pos, pos - distance, limit);
            if (length < ShortestAtRepeat(i)) continue;
            int value = int(length) * kLiteralCost - 10;
            if (value > best.value) best = {length, uint32_t(distance), i, value};
        }

        if (room >= 3 && pos + 3 <= end) {
            size_t longest = 0;
            int64_t candidate = head[Hash(At(pos))];
            const uint64_t mask = dictionarySize - 1;
            for (int depth = options.chainDepth; depth > 0 && candidate >= int64_t(low); --depth) {
                uint64_t from = uint64_t(candidate);
                if (from >= pos || longest == room) break;
                if (At(from)[longest] == At(pos)[longest] || longest == 0) {
                    uint32_t d = uint32_t(pos - from - 1);
                    size_t limit = std::min(room, ShortestAtDistance(d) + kLongestLengthSymbol);
                    size_t length = MatchLength(pos, from, limit);
                    if (length > longest && length >= ShortestAtDistance(d)) {
                        longest = length;
                        int value = int(length) * kLiteralCost - 12 - std::bit_width(d);
                        if (value > best.value) best = {length, d + 1, -1, value};
                        if (length >= size_t(options.niceLength)) break;
                    }
                }
                int64_t next = prev[from & mask];
                if (next >= candidate) break;
                candidate = next;
            }
        }
        return best;
    }

    void AddToken(Token token) {
        if (blockSymbols == options.maxBlockSymbols) FlushBlock();
        block.push_back(token);
        ++blockSymbols;
    }

    void EmitLiteral(uint8_t byte) { AddToken({byte, kNoLength, 0, 0}); }

    void EmitMatch(const Match& m) {
        if (m.repeat >= 0) {
            AddToken({uint16_t(kFirstCachedDistance + m.repeat),
                      uint16_t(m.length - ShortestAtRepeat(m.repeat)), 0, 0});
            uint32_t d = repeats[m.repeat];
            for (int i = m.repeat; i > 0; --i) repeats[i] = repeats[i - 1];
            repeats[0] = d;
            return;
        }
        uint32_t d = m.distance - 1;
        int width = std::bit_width(d);
        uint32_t extra = width >= 2 ? d - (uint32_t(1) << (width - 1)) : 0;
        AddToken({uint16_t(kFirstDistanceWidth + width), uint16_t(m.length - ShortestAtDistance(d)),
                  extra, uint8_t(width >= 2 ? width - 1 : 0)});
        for (int i = 3; i > 0; --i) repeats[i] = repeats[i - 1];
        repeats[0] = d;
    }

    // Codes [pos, codeEnd) of the window; matches may run on to matchEnd.
    // Returns where coding stopped (a match may end past codeEnd).
    uint64_t CodeRange(uint64_t pos, uint64_t codeEnd, uint64_t matchEnd) {
        bool haveCurrent = false;
        Match current;
        size_t misses = 0;
        InsertUpTo(pos);  // the last bytes of the previous call, now that more follow
        while (pos < codeEnd) {
            if (!haveCurrent) {
                // Data that has not matched for a while is probably not
                // compressible: search ever more sparsely until it matches.
                size_t skip =
                    misses < kSkipAfter ? 0 : std::min<size_t>((misses - kSkipAfter) / 16, 31);
                if (skip > 0) {
                    for (; skip > 0 && pos < codeEnd; --skip) EmitLiteral(*At(pos++));
                    hashed = std::max(hashed, pos);
                    if (pos >= codeEnd) break;
                }
                current = Find(pos, matchEnd);
            }
            haveCurrent = false;
            if (current.length == 0) {
                ++misses;
                EmitLiteral(*At(pos));
                ++pos;
                InsertUpTo(pos);
                continue;
            }
            misses = 0;
            if (options.lazy && current.length < size_t(options.niceLength) && pos + 1 < codeEnd) {
                InsertUpTo(pos + 1);
                Match next = Find(pos + 1, matchEnd);
                if (next.value > current.value + kLiteralCost) {
                    EmitLiteral(*At(pos));
                    ++pos;
                    current = next;
                    haveCurrent = true;
                    continue;
                }
            }
            EmitMatch(current);
            pos += current.length;
            InsertUpTo(pos);
        }
        return pos;
    }

    void FlushBlock() {
        std::vector<uint32_t> mainCounts(kMainSymbols, 0);
        std::vector<uint32_t> lengthCounts(kLengthSymbols, 0);
        for (const Token& t : block) {
            if (t.symbol == kRawBits) continue;
            ++mainCounts[t.symbol];
            if (t.length != kNoLength) ++lengthCounts[t.length];
        }
        // Bits of another mode that came before any symbol of the block are
        // read before the decoder needs this block's codes.
        size_t first = 0;
        while (first < block.size() && block[first].symbol == kRawBits)
            out.Append(raws[block[first++].extra]);
        if (blockSymbols > 0) {
            HuffmanCode mainCode = WriteCode(out, mainCounts, kMaxCodeWidth);
            HuffmanCode lengthCode = WriteCode(out, lengthCounts, kMaxCodeWidth);
            out.Write(uint32_t(blockSymbols), 15);
            for (size_t i = first; i < block.size(); ++i) {
                const Token& t = block[i];
                if (t.symbol == kRawBits) {
                    out.Append(raws[t.extra]);
                    continue;
                }
                mainCode.Put(out, t.symbol);
                out.Write(t.extra, t.extraBits);
                if (t.length != kNoLength) lengthCode.Put(out, t.length);
            }
        }
        block.clear();
        raws.clear();
        blockSymbols = 0;
    }
};

Lz77Encoder::Lz77Encoder(int dictionaryBits, const Lz77Options& options) {
    if (dictionaryBits < unace::kMinDictionaryBits || dictionaryBits > unace::kMaxDictionaryBits)
        throw std::runtime_error("dictionary bits must be 10..22");
    if (options.maxBlockSymbols < 1 || options.maxBlockSymbols > 32767)
        throw std::runtime_error("block symbols must be 1..32767");
    state_ = std::make_unique<State>(dictionaryBits, options);
}

Lz77Encoder::~Lz77Encoder() = default;

int Lz77Encoder::DictionaryBits() const { return state_->dictionaryBits; }

void Lz77Encoder::BeginMember(bool keepWindow) {
    State& s = *state_;
    s.repeats = {};
    s.block.clear();
    s.raws.clear();
    s.blockSymbols = 0;
    s.out.Clear();
    if (!keepWindow) {
        s.memberStart = s.end;
        s.hashed = std::max(s.hashed, s.end);
        std::fill(s.head.begin(), s.head.end(), -1);
    }
}

void Lz77Encoder::Encode(const uint8_t* data, size_t size) {
    State& s = *state_;
    const uint64_t callEnd = s.end + size;
    uint64_t pos = s.end;
    size_t taken = 0;
    while (pos < callEnd) {
        size_t piece = std::min(kStep, size - taken);
        uint64_t keepFrom = pos > s.dictionarySize ? pos - s.dictionarySize : 0;
        s.Append(data + taken, piece, keepFrom);
        taken += piece;
        // Leave the last bytes of a piece for the next round, so that matches
        // can run on into it.
        uint64_t codeEnd = taken == size ? callEnd : s.end - kMaxMatch;
        pos = s.CodeRange(pos, std::max(codeEnd, pos), s.end);
    }
}

void Lz77Encoder::AddToWindow(const uint8_t* data, size_t size) {
    State& s = *state_;
    for (size_t taken = 0; taken < size;) {
        size_t piece = std::min(kStep, size - taken);
        s.Append(data + taken, piece, s.end > s.dictionarySize ? s.end - s.dictionarySize : 0);
        s.InsertUpTo(s.end);
        taken += piece;
    }
}

void Lz77Encoder::EmitModeSwitch(const BitWriter& modeBits) {
    state_->AddToken({uint16_t(kSwitchSymbol), kNoLength, 0, 0});
    AppendBits(modeBits);
}

void Lz77Encoder::AppendBits(const BitWriter& bits) {
    State& s = *state_;
    s.raws.push_back(bits);
    s.block.push_back({kRawBits, kNoLength, uint32_t(s.raws.size() - 1), 0});
}

std::vector<uint8_t> Lz77Encoder::FinishMember() {
    State& s = *state_;
    if (!s.block.empty()) s.FlushBlock();
    std::vector<uint8_t> bytes = s.out.Bytes();
    s.out.Clear();
    return bytes;
}

}  // namespace acewriter
