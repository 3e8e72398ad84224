#include "codec/DeltaFilter.h"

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
    for (size_t i = 0; i < size; ++i, out += Planes) {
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
