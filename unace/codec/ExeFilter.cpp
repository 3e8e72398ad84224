#include "ExeFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ByteOrder.h"

namespace unace {

namespace {

constexpr uint8_t kCall = 0xE8;
constexpr uint8_t kJump = 0xE9;
constexpr size_t kLookahead = 4;

// Bit j set when p[j], j < 64, is E8 or E9.
inline uint64_t OpcodeMask(const uint8_t* p) {
#if defined(__SSE2__)
    const __m128i opcodes = _mm_set1_epi8(char(kCall));
    const __m128i lowBit = _mm_set1_epi8(char(0xFE));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(bytes, lowBit), opcodes);
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(hits))) << (16 * k);
    }
    return mask;
#else
    const uint64_t ones = 0x0101010101010101u;
    const uint64_t low7 = ones * 0x7F;
    uint64_t mask = 0;
    for (int w = 0; w < 8; ++w) {
        const uint64_t word = LoadLittleEndian64(p + 8 * w);
        // Bytes that are E8 or E9 become zero; each zero byte then gets its
        // top bit set, and no other byte does.
        const uint64_t v = (word ^ (ones * kCall)) & (ones * 0xFE);
        const uint64_t zero = ~(((v & low7) + low7) | v | low7);
        // Gathers the eight top bits, byte j's into bit j.
        mask |= (((zero >> 7) * 0x0102040810204080u) >> 56) << (8 * w);
    }
    return mask;
#endif
}

// Restores the operand of the opcode at data[i] and returns the index after
// the instruction. Written without branches on the opcode, whose kind is
// unpredictable; a 16-bit operand leaves the two bytes after it as they were.
template <bool kCalls32>
inline size_t RestoreOne(uint8_t* data, size_t i, uint64_t base) {
    uint8_t* operand = data + i + 1;
    const uint32_t value = LoadLittleEndian32(operand);
    const uint32_t position = uint32_t(base + i);
    const bool wide = kCalls32 && data[i] == kCall;
    const uint32_t narrow = (value & 0xFFFF0000u) | ((value - position) & 0xFFFFu);
    StoreLittleEndian32(operand, wide ? value - position : narrow);
    return i + (wide ? 5 : 3);
}

// Scans 64 bytes at a time for opcodes, so that the code between them costs
// little and the branches depend on their count rather than each byte.
template <bool kCalls32>
size_t RestoreRun(uint8_t* data, size_t from, size_t stop, uint64_t base) {
    size_t i = from;
    while (i + 64 <= stop) {
        const size_t block = i;
        i += 64;
        for (uint64_t mask = OpcodeMask(data + block); mask != 0;) {
            const size_t after =
                RestoreOne<kCalls32>(data, block + size_t(std::countr_zero(mask)), base);
            // Marks inside the operand just taken are not opcodes.
            const size_t used = after - block;
            mask = used >= 64 ? 0 : mask & (~uint64_t(0) << used);
            i = std::max(i, after);
        }
    }
    while (i < stop) {
        if (data[i] == kCall || data[i] == kJump) {
            i = RestoreOne<kCalls32>(data, i, base);
        } else {
            ++i;
        }
    }
    return i;
}

}  // namespace

size_t RestoreExeTargets(uint8_t* data, size_t from, size_t size, uint64_t base, int exeMode) {
    if (size <= kLookahead) return from;
    // Opcodes are taken only before stop, with four bytes after them.
    const size_t stop = size - kLookahead;
    return exeMode != 0 ? RestoreRun<true>(data, from, stop, base)
                        : RestoreRun<false>(data, from, stop, base);
}

size_t ExeCarryStart(const uint8_t* data, size_t from, size_t size) {
    for (size_t i = from + 1; i < size; ++i) {
        if (data[i] == kCall || data[i] == kJump) return i;
    }
    return size;
}

}  // namespace unace
