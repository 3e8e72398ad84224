#include "BlowfishSliced.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "ByteOrder.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 takes the undefined vectors some of its intrinsics start from for
// uninitialised variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define UNACE_SLICED 1
#endif

namespace unace {

using blowfish::kRounds;

SlicedDecryption::SlicedDecryption(const Blowfish& cipher) {
    for (int i = 0; i < kRounds + 2; ++i) p_[i] = cipher.Subkey(i);
    for (int b = 0; b < 4; ++b) {
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 256; ++i) bytes_[b][k][i] = uint8_t(cipher.SBox(b, i) >> (8 * k));
        }
    }
}

SlicedDecryption::~SlicedDecryption() {
    explicit_bzero(p_, sizeof p_);
    explicit_bzero(bytes_, sizeof bytes_);
}

#ifdef UNACE_SLICED

// Only these functions use the instructions; Available() says whether they
// may be called.
#define SLICED_CODE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace {

constexpr size_t kBlockSize = 8;
constexpr int kVectorBlocks = 64;  // a byte of each in one vector
constexpr size_t kVectorBytes = kVectorBlocks * kBlockSize;
constexpr int kGroups = int(SlicedDecryption::kChunkSize / kVectorBytes);

// One 32-bit half of 64 blocks, byte k of every block in b[k].
struct Half {
    __m512i b[4];
};

// The table's bytes at the 64 indexes in idx; high holds each index's top
// bit, which picks the table's upper half.
SLICED_CODE void LookUp(const uint8_t* table, __m512i idx, __mmask64 high, __m512i& out) {
    const __m512i low =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table), idx, _mm512_loadu_si512(table + 64));
    const __m512i upper = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), idx,
                                                   _mm512_loadu_si512(table + 192));
    out = _mm512_mask_blend_epi8(high, low, upper);
}

// One S-box looked up for every group's blocks; each table is loaded once
// for all groups.
SLICED_CODE void LookUpBox(const uint8_t (*box)[256], const __m512i* idx, Half* out) {
    __mmask64 high[kGroups];
    for (int g = 0; g < kGroups; ++g) high[g] = _mm512_movepi8_mask(idx[g]);
    for (int k = 0; k < 4; ++k) {
        for (int g = 0; g < kGroups; ++g) LookUp(box[k], idx[g], high[g], out[g].b[k]);
    }
}

// x += y modulo 2^32, the carry passed from byte to byte.
SLICED_CODE void Add(Half& x, const Half& y) {
    const __m512i one = _mm512_set1_epi8(1), zero = _mm512_setzero_si512();
    const __m512i low = _mm512_add_epi8(x.b[0], y.b[0]);
    __mmask64 carry = _mm512_cmplt_epu8_mask(low, x.b[0]);
    x.b[0] = low;
    for (int k = 1; k < 4; ++k) {
        const __m512i bytes = _mm512_add_epi8(x.b[k], y.b[k]);
        const __m512i carried = _mm512_mask_add_epi8(bytes, carry, bytes, one);
        if (k < 3) {
            carry = _mm512_cmplt_epu8_mask(bytes, x.b[k]) |
                    _mm512_mask_cmpeq_epi8_mask(carry, carried, zero);
        }
        x.b[k] = carried;
    }
}

SLICED_CODE void Xor(Half& x, const Half& y) {
    for (int k = 0; k < 4; ++k) x.b[k] = _mm512_xor_si512(x.b[k], y.b[k]);
}

SLICED_CODE void XorWord(Half& x, uint32_t word) {
    for (int k = 0; k < 4; ++k) {
        x.b[k] = _mm512_xor_si512(x.b[k], _mm512_set1_epi8(char(word >> (8 * k))));
    }
}

// to ^= F(from) for every group.
SLICED_CODE void Round(const uint8_t (*bytes)[4][256], const Half* from, Half* to) {
    __m512i idx[kGroups];
    Half f[kGroups], looked[kGroups];
    for (int g = 0; g < kGroups; ++g) idx[g] = from[g].b[3];
    LookUpBox(bytes[0], idx, f);
    for (int g = 0; g < kGroups; ++g) idx[g] = from[g].b[2];
    LookUpBox(bytes[1], idx, looked);
    for (int g = 0; g < kGroups; ++g) Add(f[g], looked[g]);
    for (int g = 0; g < kGroups; ++g) idx[g] = from[g].b[1];
    LookUpBox(bytes[2], idx, looked);
    for (int g = 0; g < kGroups; ++g) Xor(f[g], looked[g]);
    for (int g = 0; g < kGroups; ++g) idx[g] = from[g].b[0];
    LookUpBox(bytes[3], idx, looked);
    for (int g = 0; g < kGroups; ++g) {
        Add(f[g], looked[g]);
        Xor(to[g], f[g]);
    }
}

// Byte q of 64 consecutive blocks goes to each vector's qword q (lines of
// eight blocks), and back; the same permutation both ways.
alignas(64) constexpr uint8_t kByteOfBlock[64] = {
    0,  8,  16, 24, 32, 40, 48, 56, 1,  9,  17, 25, 33, 41, 49, 57, 2,  10, 18, 26, 34, 42,
    50, 58, 3,  11, 19, 27, 35, 43, 51, 59, 4,  12, 20, 28, 36, 44, 52, 60, 5,  13, 21, 29,
    37, 45, 53, 61, 6,  14, 22, 30, 38, 46, 54, 62, 7,  15, 23, 31, 39, 47, 55, 63};

// 64 blocks of memory into planes[q] = byte q of every block: bytes grouped
// within each vector, then an 8 x 8 transpose of qwords.
SLICED_CODE void ToPlanes(const uint8_t* in, __m512i planes[8]) {
    const __m512i group = _mm512_load_si512(kByteOfBlock);
    __m512i z[8], t[8], u[8];
    for (int i = 0; i < 8; ++i)
        z[i] = _mm512_permutexvar_epi8(group, _mm512_loadu_si512(in + 64 * i));
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_epi64(z[i], z[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi64(z[i], z[i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[i] = _mm512_shuffle_i64x2(t[i], t[i + 2], 0x88);
        u[i + 2] = _mm512_shuffle_i64x2(t[i], t[i + 2], 0xDD);
        u[i + 4] = _mm512_shuffle_i64x2(t[i + 4], t[i + 6], 0x88);
        u[i + 6] = _mm512_shuffle_i64x2(t[i + 4], t[i + 6], 0xDD);
    }
    for (int q = 0; q < 4; ++q) {
        planes[q] = _mm512_shuffle_i64x2(u[q], u[q + 4], 0x88);
        planes[q + 4] = _mm512_shuffle_i64x2(u[q], u[q + 4], 0xDD);
    }
}

// The inverse of ToPlanes, into eight vectors of 64 blocks' bytes.
SLICED_CODE void FromPlanes(const __m512i planes[8], __m512i out[8]) {
    const __m512i first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const __m512i group = _mm512_load_si512(kByteOfBlock);
    __m512i u[8], t[8];
    for (int q = 0; q < 4; ++q) {
        u[q] = _mm512_permutex2var_epi64(planes[q], first, planes[q + 4]);
        u[q + 4] = _mm512_permutex2var_epi64(planes[q], second, planes[q + 4]);
    }
    for (int i = 0; i < 2; ++i) {
        t[i] = _mm512_permutex2var_epi64(u[i], first, u[i + 2]);
        t[i + 2] = _mm512_permutex2var_epi64(u[i], second, u[i + 2]);
        t[i + 4] = _mm512_permutex2var_epi64(u[i + 4], first, u[i + 6]);
        t[i + 6] = _mm512_permutex2var_epi64(u[i + 4], second, u[i + 6]);
    }
    for (int i = 0; i < 8; i += 2) {
        out[i] = _mm512_permutexvar_epi8(group, _mm512_unpacklo_epi64(t[i], t[i + 1]));
        out[i + 1] = _mm512_permutexvar_epi8(group, _mm512_unpackhi_epi64(t[i], t[i + 1]));
    }
}

// One chunk deciphered in place; chain is the ciphertext block before it,
// little-endian halves in one word.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void DecryptChunk(
    const uint32_t* p, const uint8_t (*bytes)[4][256], uint8_t* data, uint64_t chain) {
    Half left[kGroups], right[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        __m512i planes[8];
        ToPlanes(data + g * kVectorBytes, planes);
        for (int k = 0; k < 4; ++k) {
            left[g].b[k] = planes[k];
            right[g].b[k] = planes[4 + k];
        }
    }
    for (int i = kRounds + 1; i > 1; i -= 2) {
        for (int g = 0; g < kGroups; ++g) XorWord(left[g], p[i]);
        Round(bytes, left, right);
        for (int g = 0; g < kGroups; ++g) XorWord(right[g], p[i - 1]);
        Round(bytes, right, left);
    }
    // Stored from the end backwards: each vector's CBC mask is the
    // ciphertext 8 bytes before it, not yet overwritten.
    for (int g = kGroups - 1; g >= 0; --g) {
        XorWord(right[g], p[0]);
        XorWord(left[g], p[1]);
        __m512i planes[8], plain[8];
        for (int k = 0; k < 4; ++k) {
            planes[k] = right[g].b[k];
            planes[4 + k] = left[g].b[k];
        }
        FromPlanes(planes, plain);
        uint8_t* at = data + g * kVectorBytes;
        for (int i = 7; i >= 0; --i) {
            const __m512i before =
                g == 0 && i == 0
                    // The zero-masked form: the plain one trips a false
                    // maybe-uninitialized warning inside GCC 12's own header.
                    ? _mm512_maskz_alignr_epi64(0xFF, _mm512_loadu_si512(at),
                                                _mm512_set1_epi64(static_cast<long long>(chain)), 7)
                    : _mm512_loadu_si512(at + 64 * i - 8);
            _mm512_storeu_si512(at + 64 * i, _mm512_xor_si512(plain[i], before));
        }
    }
}

}  // namespace

bool SlicedDecryption::Available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return available;
}

size_t SlicedDecryption::Decrypt(uint8_t* data, size_t size, uint32_t chain[2]) const {
    if (!Available()) return 0;
    size_t done = 0;
    uint64_t before = chain[0] | uint64_t(chain[1]) << 32;
    for (; done + kChunkSize <= size; done += kChunkSize) {
        const uint64_t last = LoadLittleEndian64(data + done + kChunkSize - kBlockSize);
        DecryptChunk(p_, bytes_, data + done, before);
        before = last;
    }
    // The blocks after a tail in a chunk do not change the tail's plaintext.
    if (const size_t tail = (size - done) / kBlockSize * kBlockSize; tail >= kShortestPaddedTail) {
        alignas(64) uint8_t chunk[kChunkSize] = {};
        std::memcpy(chunk, data + done, tail);
        const uint64_t last = LoadLittleEndian64(chunk + tail - kBlockSize);
        DecryptChunk(p_, bytes_, chunk, before);
        std::memcpy(data + done, chunk, tail);
        explicit_bzero(chunk, sizeof chunk);
        before = last;
        done += tail;
    }
    chain[0] = uint32_t(before);
    chain[1] = uint32_t(before >> 32);
    return done;
}

#pragma GCC diagnostic pop

#else

bool SlicedDecryption::Available() { return false; }

size_t SlicedDecryption::Decrypt(uint8_t*, size_t, uint32_t*) const { return 0; }

#endif

}  // namespace unace
