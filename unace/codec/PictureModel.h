// The picture mode's model, shared by the decoder and the test encoder.
//
// A picture is coded row by row; a row of `width` bytes holds `planes`
// interleaved colour planes (width need not be a multiple of planes). Each
// byte X is predicted from its neighbours in the same plane,
//
//     C A D      (the row above)
//     B X
//
// by one of four predictors, the one with the smallest recent error in the
// error context that the quantised gradients D-A, A-C and C-B select. The
// residual is Golomb-Rice coded with a parameter from the context's mean
// residual. Planes after the first may instead code their difference to the
// previous plane, plain or scaled by 11/16, chosen per plane and row.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AceFormat.h"

namespace unace::picture {

constexpr int kPictureMode = kModePicture;
constexpr int kContexts = 365;
constexpr int kWidthRiceBits = 12;
constexpr int kPlanesRiceBits = 2;
constexpr int kPlaneCodingBits = 2;
// Limits of this decoder: rows and plane counts beyond them are refused as
// damage (real pictures stay far below), and so are residuals whose folded
// value exceeds kMaxFoldedResidual (real ones stay within a byte).
constexpr int kMaxWidth = 1 << 17;
constexpr int kMaxPlanes = 1 << 17;
constexpr int kMaxFoldedResidual = 0xFFFF;

enum class PlaneCoding : uint8_t { Direct = 0, Difference = 1, ScaledDifference = 2 };
constexpr int kPlaneCodings = 3;

struct ErrorContext {
    int used = 0;
    int predictor = 0;
    int average = 4;
    int errors[4] = {};
};

inline int BitLength(unsigned v) { return std::bit_width(v); }

// Residuals are folded 0, -1, 1, -2, ... -> 0, 1, 2, 3, ... for the Rice code.
inline unsigned FoldResidual(int e) { return e >= 0 ? unsigned(2 * e) : unsigned(-2 * e - 1); }
inline int UnfoldResidual(unsigned v) { return (v & 1) ? -int(v >> 1) - 1 : int(v >> 1); }

// Same-plane value seen through the plane's coding (the D neighbour).
inline int SeenValue(PlaneCoding coding, int value, int reference) {
    switch (coding) {
        case PlaneCoding::Direct:
            return value;
        case PlaneCoding::Difference:
            return (128 + value - reference) & 0xFF;
        case PlaneCoding::ScaledDifference:
            return (128 + value - (reference * 11 >> 4)) & 0xFF;
    }
    return value;
}

// The byte a coded value stands for, given the previous plane's byte.
inline int OutputValue(PlaneCoding coding, int coded, int reference) {
    switch (coding) {
        case PlaneCoding::Direct:
            return coded;
        case PlaneCoding::Difference:
            return (coded + reference - 128) & 0xFF;
        case PlaneCoding::ScaledDifference:
            return (coded + (reference * 11 >> 4) - 128) & 0xFF;
    }
    return coded;
}

namespace detail {

// Gradient classes -4..4 of differences -255..255, indexed by difference + 255.
constexpr std::array<int8_t, 511> MakeGradientClasses() {
    std::array<int8_t, 511> t{};
    for (int diff = -255; diff <= 255; ++diff) {
        const int m = diff < 0 ? -diff : diff;
        const int q = m == 0 ? 0 : m <= 2 ? 1 : m <= 6 ? 2 : m <= 20 ? 3 : 4;
        t[size_t(diff + 255)] = int8_t(diff < 0 ? -q : q);
    }
    return t;
}
inline constexpr std::array<int8_t, 511> kGradientClass = MakeGradientClasses();

// Cost in bits of a prediction error taken as a signed byte, indexed by the
// error's low eight bits.
constexpr std::array<uint8_t, 256> MakeErrorBits() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const int e = i < 128 ? i : i - 256;
        t[size_t(i)] = uint8_t(std::bit_width(e >= 0 ? unsigned(2 * e) : unsigned(-2 * e - 1)));
    }
    return t;
}
inline constexpr std::array<uint8_t, 256> kErrorBits = MakeErrorBits();

}  // namespace detail

// The error context of the gradients D-A, A-C and C-B; mirror-image
// patterns share one.
inline int ContextIndex(int a, int b, int c, int d) {
    const int index = 81 * detail::kGradientClass[size_t(d - a + 255)] +
                      9 * detail::kGradientClass[size_t(a - c + 255)] +
                      detail::kGradientClass[size_t(c - b + 255)];
    return index < 0 ? -index : index;
}

struct Neighbours {
    int a, b, c;
    int Predict(int predictor) const {
        switch (predictor) {
            case 0:
                return a;
            case 1:
                return b;
            case 2:
                return (a + b) >> 1;
            default:
                return (a + b - c) & 0xFF;
        }
    }
};

// Rice parameter for the context's next residual; counts the use.
inline int RiceBits(ErrorContext& ctx) {
    ++ctx.used;
    return BitLength(unsigned(ctx.average / ctx.used));
}

// Lets the context learn from coded value x and its residual: its mean
// residual, and which predictor has lately erred least.
inline void Learn(ErrorContext& ctx, const Neighbours& n, int x, int residual) {
    ctx.average += residual < 0 ? -residual : residual;
    if (ctx.used == 128) {
        ctx.used >>= 1;
        ctx.average >>= 1;
    }
    int best = 0;
    bool halve = false;
    for (int i = 0; i < 4; ++i) {
        ctx.errors[i] += detail::kErrorBits[size_t((x - n.Predict(i)) & 0xFF)];
        if (ctx.errors[i] < ctx.errors[best]) best = i;
        if (ctx.errors[i] > 0x7F) halve = true;
    }
    ctx.predictor = best;
    if (halve) {
        for (int& e : ctx.errors) e >>= 1;
    }
}

// Row state of one picture segment. A Coder supplies, for the decoder, what
// the stream says and, for the encoder, what the picture needs:
//   bool Coding(int plane, PlaneCoding* coding)       planes 1 and up
//   bool Residual(int riceBits, int predicted, int column, int seenTarget,
//                 int* residual)
//   static constexpr bool kEncodes
// where seenTarget, the target byte as the plane's coding sees it, is only
// worked out for an encoder (see Target()).
class RowModel {
public:
    // False when the dimensions are outside this decoder's limits.
    bool Reset(int width, int planes);
    int width() const { return width_; }
    int planes() const { return planes_; }

    // For an encoder: the row about to be coded. Call before CodeRow.
    uint8_t* Target() { return target_.data(); }

    // Codes one row; afterwards Row() holds it. False when the coder fails.
    template <class Coder>
    bool CodeRow(Coder& coder);
    const uint8_t* Row() const { return previous_.data(); }

private:
    int width_ = 0, planes_ = 0;
    std::vector<uint8_t> previous_, current_, target_;  // width + planes each
    std::vector<ErrorContext> firstPlane_, otherPlanes_;
};

template <class Coder>
bool RowModel::CodeRow(Coder& coder) {
    const int stride = planes_;
    const uint8_t* above = previous_.data();
    uint8_t* row = current_.data();
    for (int plane = 0; plane < planes_; ++plane) {
        PlaneCoding coding = PlaneCoding::Direct;
        if (plane > 0 && !coder.Coding(plane, &coding)) return false;
        std::vector<ErrorContext>& contexts = plane == 0 ? firstPlane_ : otherPlanes_;
        const int start = coding == PlaneCoding::Direct ? 0 : 128;
        Neighbours n{start, start, start};
        int x = start;
        int d = SeenValue(coding, above[plane], plane > 0 ? above[plane - 1] : 0);
        for (int col = plane; col < width_; col += stride) {
            n.c = n.a;
            n.a = d;
            n.b = x;
            d = SeenValue(coding, above[col + stride], above[col + stride - 1]);
            ErrorContext& ctx = contexts[ContextIndex(n.a, n.b, n.c, d)];
            const int k = RiceBits(ctx);
            const int predicted = n.Predict(ctx.predictor);
            const int reference = col > 0 ? row[col - 1] : 0;
            const int seenTarget = Coder::kEncodes ? SeenValue(coding, target_[col], reference) : 0;
            int residual;
            if (!coder.Residual(k, predicted, col, seenTarget, &residual)) return false;
            x = (predicted + residual) & 0xFF;
            Learn(ctx, n, x, residual);
            row[col] = uint8_t(OutputValue(coding, x, reference));
        }
    }
    previous_.swap(current_);
    return true;
}

}  // namespace unace::picture
