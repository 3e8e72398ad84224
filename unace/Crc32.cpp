/*
 * Computes a running CRC-32 by two routes that give the same value. UpdateCrc32 sends long input
 * to the carry-less multiplication code when the processor supports it and the rest to the table
 * loop, which also finishes the tail that folding leaves. The sum is taken and returned as it
 * stands, without inversion, so a result can be passed back in to continue over the next buffer.
 */
#include "Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define UNACE_CRC_CLMUL 1
#endif

#include "codec/ByteOrder.h"

namespace unace {
namespace {

// Eight tables, so that the portable loop consumes eight bytes per step.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 holds the effect of one byte on the sum; table k holds that of the same byte followed by
// k zero bytes, obtained by pushing each entry of table k - 1 through one more zero byte.
constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // The polynomial is bit-reflected, so bits leave at the low end and the shift goes right.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return t;
}

constexpr Tables kTables = MakeTables();

uint32_t UpdateWithTables(uint32_t crc, const uint8_t* data, size_t size) {
    while (size >= 8) {
        // The old sum is mixed into the first four bytes. The first byte has seven more after it
        // in the step and so uses table 7, the last uses table 0.
        const uint32_t lo = LoadLittleEndian32(data) ^ crc;
        const uint32_t hi = LoadLittleEndian32(data + 4);
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *data++) & 0xFF];
    return crc;
}

#ifdef UNACE_CRC_CLMUL
// Carry-less multiplication folds 64 bytes at a time into four 128-bit
// lanes, which are then folded into one and reduced to 32 bits. The
// constants are powers of x modulo the (bit-reflected) polynomial.
constexpr size_t kFoldBlock = 64;

// Lets the marked functions use these instructions while the rest of the file is built for the
// baseline processor, so they may run only after HaveClmul has said yes.
#define UNACE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

UNACE_CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times the two constants of k (low half by low, high by high), plus next.
UNACE_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Needs at least 64 bytes, since the four lanes are loaded before size is looked at. For 200
// bytes, the load and two rounds of the loop take 192 and the tables take the last 8.
UNACE_CLMUL_TARGET uint32_t UpdateWithClmul(uint32_t crc, const uint8_t* data, size_t size) {
    // _mm_set_epi64x takes the high half first, so the second constant is the one that multiplies
    // a lane's low half.
    const __m128i fold4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i fold32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
    data += kFoldBlock;
    size -= kFoldBlock;
    while (size >= kFoldBlock) {
        x0 = Fold(x0, fold4, Load(data));
        x1 = Fold(x1, fold4, Load(data + 16));
        x2 = Fold(x2, fold4, Load(data + 32));
        x3 = Fold(x3, fold4, Load(data + 48));
        data += kFoldBlock;
        size -= kFoldBlock;
    }
    // The lanes are merged in data order, each fold carrying the sum 16 bytes forward onto the
    // next lane.
    x0 = Fold(x0, fold1, x1);
    x0 = Fold(x0, fold1, x2);
    x0 = Fold(x0, fold1, x3);
    while (size >= 16) {
        x0 = Fold(x0, fold1, Load(data));
        data += 16;
        size -= 16;
    }
    // 128 bits to 64, then to 32, then the Barrett reduction.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, fold1, 0x10), _mm_srli_si128(x0, 8));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x0, low32), fold32, 0x00));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10), low32);
    x0 = _mm_xor_si128(x0, _mm_clmulepi64_si128(t, barrett, 0x00));
    // The reduction leaves the sum in the second 32-bit element, not the lowest.
    crc = uint32_t(_mm_extract_epi32(x0, 1));
    return UpdateWithTables(crc, data, size);
}

bool HaveClmul() {
    // The processor is asked once, and later calls reuse the answer.
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef UNACE_CRC_CLMUL
    // Below 128 bytes the folding loop would not run even once, so the tables take such input.
    if (size >= 2 * kFoldBlock && HaveClmul()) return UpdateWithClmul(crc, data, size);
#endif
    return UpdateWithTables(crc, data, size);
}

uint32_t UpdateCrc32Portable(uint32_t crc, const uint8_t* data, size_t size) {
    return UpdateWithTables(crc, data, size);
}

}  // namespace unace
