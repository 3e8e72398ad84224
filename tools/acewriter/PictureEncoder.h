// Picture segments of the blocked method, the inverse of the decoder's
// picture mode: rows of interleaved planes, gradient contexts, adaptive
// predictors and Rice-coded residuals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BitWriter.h"

namespace acewriter {

struct PictureOptions {
    // -1: each plane after the first picks the coding (direct, difference to
    // the previous plane, scaled difference) that looks cheapest per row;
    // 0..2 forces one, so that tests reach every decoder path.
    int planeCoding = -1;
};

class PictureEncoder {
public:
    explicit PictureEncoder(const PictureOptions& options = {});
    ~PictureEncoder();

    // Codes size bytes as rows of width bytes with planes interleaved planes.
    // A new picture starts with its width and planes; with continues set the
    // segment goes on with the previous segment's picture, as the decoder
    // does when the stream switches to the mode it is already in (width and
    // planes must then match). A partial last row is allowed only when the
    // segment ends the member (nextMode null): it is padded, and the decoder
    // stops at the member's size. With nextMode the segment ends with the
    // end-of-mode flag and those bits.
    BitWriter Encode(const uint8_t* data, size_t size, int width, int planes, bool continues,
                     const BitWriter* nextMode);

private:
    struct State;
    PictureOptions options_;
    std::unique_ptr<State> state_;
};

// Golomb-Rice code as the picture mode reads it: the low `bits` bits, then
// the rest in unary (ones closed by a zero).
void WriteRice(BitWriter& out, uint32_t value, int bits);

}  // namespace acewriter
