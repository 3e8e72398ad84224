#include "codec/PictureModel.h"

namespace unace::picture {

namespace {

// Gradient classes -4..4 for differences -255..255.
int Quantise(int diff) {
    const int m = diff < 0 ? -diff : diff;
    const int q = m == 0 ? 0 : m <= 2 ? 1 : m <= 6 ? 2 : m <= 20 ? 3 : 4;
    return diff < 0 ? -q : q;
}

// Cost of a prediction error in bits, the error taken as a signed byte.
int ErrorBits(int x, int predicted) {
    return BitLength(FoldResidual(int8_t(uint8_t(x - predicted))));
}

}  // namespace

// Mirror-image gradient patterns share a context.
int ContextIndex(int a, int b, int c, int d) {
    const int index = 81 * Quantise(d - a) + 9 * Quantise(a - c) + Quantise(c - b);
    return index < 0 ? -index : index;
}

void Learn(ErrorContext& ctx, const Neighbours& n, int x, int residual) {
    ctx.average += residual < 0 ? -residual : residual;
    if (ctx.used == 128) {
        ctx.used >>= 1;
        ctx.average >>= 1;
    }
    int best = 0;
    bool halve = false;
    for (int i = 0; i < 4; ++i) {
        ctx.errors[i] += ErrorBits(x, n.Predict(i));
        if (ctx.errors[i] < ctx.errors[best]) best = i;
        if (ctx.errors[i] > 0x7F) halve = true;
    }
    ctx.predictor = best;
    if (halve) {
        for (int& e : ctx.errors) e >>= 1;
    }
}

bool RowModel::Reset(int width, int planes) {
    if (width < 1 || width > kMaxWidth || planes < 1 || planes > kMaxPlanes) return false;
    width_ = width;
    planes_ = planes;
    const size_t size = size_t(width) + size_t(planes);
    previous_.assign(size, 0);
    current_.assign(size, 0);
    target_.assign(size, 0);
    firstPlane_.assign(kContexts, ErrorContext{});
    otherPlanes_.assign(kContexts, ErrorContext{});
    return true;
}

}  // namespace unace::picture
