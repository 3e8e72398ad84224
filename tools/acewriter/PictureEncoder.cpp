/*
 * Codes picture data row by row: each row is copied into the row model, which calls back into
 * RowCoder for the plane codings and residuals to write. The model outlives a call, so a later
 * segment can go on with the same picture. After each row the model's result is compared with the
 * input, and a mismatch throws instead of returning a bad stream.
 */
#include "PictureEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "codec/PictureModel.h"

namespace acewriter {

namespace picture = unace::picture;

struct PictureEncoder::State {
    picture::RowModel model;
    bool started = false;
};

namespace {

// Sum of horizontal steps of the plane as the coding would see it: a cheap
// stand-in for the bits it will cost.
long PlaneCost(const uint8_t* row, int width, int planes, int plane, picture::PlaneCoding coding) {
    // Steps wrap like the residuals do: from 250 to 5 is -245, which as a signed byte costs 11.
    // The first sample has no predecessor and costs nothing. The read of col - 1 requires plane to
    // be at least 1.
    long cost = 0;
    int previous = -1;
    for (int col = plane; col < width; col += planes) {
        const int seen = picture::SeenValue(coding, row[col], row[col - 1]);
        if (previous >= 0) cost += std::abs(int(int8_t(uint8_t(seen - previous))));
        previous = seen;
    }
    return cost;
}

struct RowCoder {
    static constexpr bool kEncodes = true;
    BitWriter& out;
    const uint8_t* target;
    int width, planes, forced;

    bool Coding(int plane, picture::PlaneCoding* coding) {
        int chosen = forced;
        if (chosen < 0) {
            long best = -1;
            for (int c = 0; c < picture::kPlaneCodings; ++c) {
                const long cost = PlaneCost(target, width, planes, plane, picture::PlaneCoding(c));
                // On a tie the lower-numbered coding stays.
                if (best < 0 || cost < best) {
                    best = cost;
                    chosen = c;
                }
            }
        }
        *coding = picture::PlaneCoding(chosen);
        out.Write(uint32_t(chosen), picture::kPlaneCodingBits);
        return true;
    }

    bool Residual(int riceBits, int predicted, int, int seenTarget, int* residual) {
        *residual = int8_t(uint8_t(seenTarget - predicted));
        // The difference is taken modulo 256, so it fits a signed byte; FoldResidual then makes it
        // the unsigned value that Rice coding needs.
        WriteRice(out, picture::FoldResidual(*residual), riceBits);
        return true;
    }
};

}  // namespace

// With bits = 2, the value 13 becomes the low bits 1, then three ones (13 >> 2) and the closing
// zero.
void WriteRice(BitWriter& out, uint32_t value, int bits) {
    if (bits > 0) out.Write(value & ((uint32_t(1) << bits) - 1), bits);
    for (uint32_t ones = value >> bits; ones > 0;) {
        const int n = int(std::min<uint32_t>(ones, 32));
        // A run of 32 ones has its own constant because shifting a 32-bit value by 32 is
        // undefined.
        out.Write(n == 32 ? 0xFFFFFFFFu : (uint32_t(1) << n) - 1, n);
        ones -= uint32_t(n);
    }
    out.Write(0, 1);
}

PictureEncoder::PictureEncoder(const PictureOptions& options)
    : options_(options), state_(std::make_unique<State>()) {
    if (options.planeCoding < -1 || options.planeCoding >= picture::kPlaneCodings) {
        throw std::invalid_argument("picture plane coding out of range");
    }
}

PictureEncoder::~PictureEncoder() = default;

BitWriter PictureEncoder::Encode(const uint8_t* data, size_t size, int width, int planes,
                                 bool continues, const BitWriter* nextMode) {
    picture::RowModel& model = state_->model;
    BitWriter out;
    if (continues) {
        if (!state_->started || model.width() != width || model.planes() != planes) {
            throw std::invalid_argument("picture continues with other dimensions");
        }
    } else {
        if (!model.Reset(width, planes)) throw std::invalid_argument("picture dimensions");
        state_->started = true;
        WriteRice(out, uint32_t(width), picture::kWidthRiceBits);
        WriteRice(out, uint32_t(planes), picture::kPlanesRiceBits);
    }
    // Size 15 at width 6 leaves a last row of 3 bytes, which is accepted only without a next mode.
    if (nextMode && size % size_t(width) != 0) {
        throw std::invalid_argument("a partial row can only end the member");
    }
    RowCoder coder{out, model.Target(), width, planes, options_.planeCoding};
    for (size_t at = 0; at < size; at += size_t(width)) {
        const size_t n = std::min(size - at, size_t(width));
        // Clearing first pads a short row with zeros rather than leftovers of an earlier row.
        std::memset(model.Target(), 0, size_t(width));
        std::memcpy(model.Target(), data + at, n);
        // A one announces another row; the zero after the loop ends the mode.
        out.Write(1, 1);
        model.CodeRow(coder);
        if (std::memcmp(model.Row(), data + at, n) != 0) {
            throw std::logic_error("picture row does not reproduce");
        }
    }
    if (nextMode) {
        out.Write(0, 1);
        out.Append(*nextMode);
    }
    return out;
}

}  // namespace acewriter
