#include "DeltaFilter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unace {

bool DeltaShapeOf(int distance, int length, DeltaShape* shape) {
    if (distance <= 0 || length <= 0) return false;
    const size_t planeSize = size_t(length) / size_t(distance);
    // The plane size is what the format derives from the two parameters;
    // a block that is not a whole number of such planes cannot be laid out.
    if (planeSize == 0 || size_t(length) % planeSize != 0) return false;
    shape->planeSize = planeSize;
    shape->planes = size_t(length) / planeSize;
    return true;
}

namespace {

// One running sum through all planes: a chain of dependent additions.
void RestoreInOrder(const uint8_t* in, uint8_t* out, const DeltaShape& shape, uint8_t* last) {
    uint8_t sum = *last;
    const size_t stride = shape.planes;
    for (size_t plane = 0; plane < shape.planes; ++plane) {
        uint8_t* to = out + plane;
        const uint8_t* const planeEnd = in + shape.planeSize;
        while (in < planeEnd) {
            sum = uint8_t(sum + *in++);
            *to = sum;
            to += stride;
        }
    }
    *last = sum;
}

#if defined(__SSE2__)
// Sixteen bytes of each of four planes at a time: each vector's running sums
// in four doubling steps, plus the sum carried in, then the planes
// interleaved. Returns the bytes of each plane done; sums carry on.
size_t RestoreFourPlanes(const uint8_t* in, uint8_t* out, size_t size, uint8_t sums[4]) {
    __m128i carry[4];
    for (int p = 0; p < 4; ++p) carry[p] = _mm_set1_epi8(char(sums[p]));
    size_t i = 0;
    for (; i + 16 <= size; i += 16, out += 64) {
        __m128i v[4];
        for (int p = 0; p < 4; ++p) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p * size + i));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi8(x, carry[p]);
            // The last byte in every lane: the sum the next vector starts from.
            const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF);
            carry[p] = _mm_unpackhi_epi64(high, high);
            v[p] = x;
        }
        const __m128i ab0 = _mm_unpacklo_epi8(v[0], v[1]), ab1 = _mm_unpackhi_epi8(v[0], v[1]);
        const __m128i cd0 = _mm_unpacklo_epi8(v[2], v[3]), cd1 = _mm_unpackhi_epi8(v[2], v[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(ab0, cd0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(ab0, cd0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(ab1, cd1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(ab1, cd1));
    }
    for (int p = 0; p < 4; ++p) sums[p] = uint8_t(_mm_cvtsi128_si32(carry[p]));
    return i;
}
#endif

// The same sums, each plane's started from the total of the planes before
// it, so the planes are summed side by side and the output is written in
// order. Planes is fixed at compile time so the sums stay in registers.
template <size_t Planes>
void RestoreSideBySide(const uint8_t* in, uint8_t* out, size_t size, uint8_t* last) {
    uint8_t sums[Planes];
    uint8_t start = *last;
#pragma GCC unroll 4
    for (size_t p = 0; p < Planes; ++p) {
        sums[p] = start;
        uint8_t total = 0;
        for (size_t i = 0; i < size; ++i) total = uint8_t(total + in[p * size + i]);
        start = uint8_t(start + total);
    }
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (Planes == 4) {
        i = RestoreFourPlanes(in, out, size, sums);
        out += i * Planes;
    }
#endif
    for (; i < size; ++i, out += Planes) {
#pragma GCC unroll 4
        for (size_t p = 0; p < Planes; ++p) {
            sums[p] = uint8_t(sums[p] + in[p * size + i]);
            out[p] = sums[p];
        }
    }
    *last = start;
}

}  // namespace

// Two, three and four planes: 16-bit and 32-bit samples, 24-bit and 32-bit
// pixels.
void RestoreDelta(const uint8_t* in, uint8_t* out, const DeltaShape& shape, uint8_t* last) {
    switch (shape.planes) {
        case 2:
            return RestoreSideBySide<2>(in, out, shape.planeSize, last);
        case 3:
            return RestoreSideBySide<3>(in, out, shape.planeSize, last);
        case 4:
            return RestoreSideBySide<4>(in, out, shape.planeSize, last);
        default:
            return RestoreInOrder(in, out, shape, last);
    }
}

}  // namespace unace
