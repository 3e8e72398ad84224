// The delta mode's filter. Before compression a block was split into
// planes (every planes-th byte, for multi-byte samples or pixels), the planes
// laid one after another, and each byte replaced by its difference to the
// byte before it in that order, the last byte of a block leading into the
// next. Decoding sums the differences and interleaves the planes again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unace {

struct DeltaShape {
    size_t planeSize = 0;
    size_t planes = 0;
};

// The layout of a block of length bytes split by distance; false when the
// parameters do not describe whole planes.
bool DeltaShapeOf(int distance, int length, DeltaShape* shape);

// Restores in[0, planeSize * planes) into out; *last carries the running sum
// from block to block.
void RestoreDelta(const uint8_t* in, uint8_t* out, const DeltaShape& shape, uint8_t* last);

}  // namespace unace
