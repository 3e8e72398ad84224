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

void RestoreDelta(const uint8_t* in, uint8_t* out, const DeltaShape& shape, uint8_t* last) {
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

}  // namespace unace
