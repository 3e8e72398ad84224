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

// Bit j set when p[j], j < 64, is E8 or E9 (with ignore 0xFE) or E8 alone
// (ignore 0xFF).
inline uint64_t OpcodeMask(const uint8_t* p, uint8_t ignore) {
#if defined(__SSE2__)
    const __m128i opcodes = _mm_set1_epi8(char(kCall));
    const __m128i kept = _mm_set1_epi8(char(ignore));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(bytes, kept), opcodes);
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(hits))) << (16 * k);
    }
    return mask;
#else
    const uint64_t ones = 0x0101010101010101u;
    const uint64_t low7 = ones * 0x7F;
    uint64_t mask = 0;
    for (int w = 0; w < 8; ++w) {
        const uint64_t word = LoadLittleEndian64(p + 8 * w);
        // Bytes that are opcodes become zero; each zero byte then gets its
        // top bit set, and no other byte does.
        const uint64_t v = (word ^ (ones * kCall)) & (ones * ignore);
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
// little. Opcodes are taken four to a step, a step for the few that most
// blocks of code hold, so that the loop's branch does not depend on their
// count; an empty slot stores its bytes back as they are. Each opcode's
// kind comes from the scan too, so that where the next instruction may
// start is known without waiting for the bytes: an opcode inside the
// operand just taken is not one.
template <bool kCalls32>
size_t RestoreRun(uint8_t* data, size_t from, size_t stop, uint64_t base) {
    size_t i = from;
    size_t next = from;  // where the next instruction may start
    for (; i + 64 <= stop; i += 64) {
        const uint64_t calls = kCalls32 ? OpcodeMask(data + i, 0xFF) : 0;
        uint64_t mask = OpcodeMask(data + i, 0xFE);
        while (mask != 0) {
            for (int slot = 0; slot < 4; ++slot) {
                const bool present = mask != 0;
                const int bit = std::countr_zero(mask) & 63;
                mask &= mask - 1;
                const size_t at = i + size_t(bit);
                const bool taken = present && at >= next;
                const bool wide = (calls >> bit) & 1;
                uint8_t* operand = data + at + 1;
                const uint32_t value = LoadLittleEndian32(operand);
                const uint32_t position = uint32_t(base + at);
                const uint32_t narrow = (value & 0xFFFF0000u) | ((value - position) & 0xFFFFu);
                const uint32_t restored = wide ? value - position : narrow;
                StoreLittleEndian32(operand, taken ? restored : value);
                next = taken ? at + (wide ? 5 : 3) : next;
            }
        }
    }
    i = std::max(i, next);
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
