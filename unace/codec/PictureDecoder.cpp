#include "PictureDecoder.h"

#include <bit>
#include <cstring>

namespace unace {

namespace {

struct StreamCoder {
    static constexpr bool kEncodes = false;
    BitReader& bits;

    bool Coding(int, picture::PlaneCoding* coding) {
        const uint32_t c = bits.Read(picture::kPlaneCodingBits);
        // Two bits can hold 3, which names no coding.
        if (c >= uint32_t(picture::kPlaneCodings)) return false;
        *coding = picture::PlaneCoding(c);
        return true;
    }

    bool Residual(int riceBits, int, int, int, int* residual) {
        uint32_t folded;
        if (!ReadRice(bits, riceBits, picture::kMaxFoldedResidual, &folded)) return false;
        *residual = picture::UnfoldResidual(folded);
        return true;
    }
};

}  // namespace

bool ReadRice(BitReader& bits, int lowBits, uint32_t limit, uint32_t* value) {
    // Short codes, nearly all of them, come out of one look at the next word.
    const uint32_t peek = bits.Peek(32);
    const uint32_t low = lowBits == 0 ? 0 : peek >> (32 - lowBits);
    // The shift brings in zeros, so a sum of 32 below means the run reached the window's end and
    // its closing zero is still unseen.
    const int ones = lowBits == 32 ? 32 : std::countl_one(peek << lowBits);
    if (lowBits + ones < 32) {
        const uint32_t v = low + (uint32_t(ones) << lowBits);
        if (v > limit) return false;
        // With lowBits 2, the bits 10 110 give low 2 and two ones: 2 + (2 << 2) = 10, and five
        // bits are used.
        bits.Skip(lowBits + ones + 1);
        *value = v;
        return true;
    }
    uint32_t v = bits.Read(lowBits);
    const uint32_t step = uint32_t(1) << lowBits;
    for (;;) {
        const uint32_t next = bits.Peek(32);
        const int run = std::countl_one(next);
        const uint32_t add = uint32_t(run) * step;
        // Testing add first keeps limit - add from wrapping.
        if (add > limit || v > limit - add) return false;
        v += add;
        if (run < 32) {
            bits.Skip(run + 1);
            break;
        }
        bits.Skip(32);
    }
    *value = v;
    return true;
}

bool PictureDecoder::Enter(int mode, bool changed, BitReader& bits) {
    if (mode != picture::kPictureMode) return false;
    // A switch to the same mode carries no dimensions; the model and a partly delivered row carry
    // on.
    if (!changed && ready_) return true;
    // Cleared first, so that after a failed Enter Decode reports Broken.
    ready_ = false;
    rowHandedOut_ = 0;
    uint32_t width, planes;
    if (!ReadRice(bits, picture::kWidthRiceBits, picture::kMaxWidth, &width) ||
        !ReadRice(bits, picture::kPlanesRiceBits, picture::kMaxPlanes, &planes)) {
        return false;
    }
    ready_ = !bits.Overrun() && model_.Reset(int(width), int(planes));
    return ready_;
}

ModeStep PictureDecoder::Decode(BitReader& bits, History& history, size_t want, ModeSwitch* next) {
    if (!ready_) return ModeStep::Broken;
    const size_t width = size_t(model_.width());
    size_t left = want;
    while (left > 0) {
        // Only between rows does the stream hold a flag bit: 0 for a mode switch, 1 for another
        // row. With width 5000 and want 4096, the next call delivers the other 904 bytes before
        // reading a flag.
        if (rowHandedOut_ == 0) {
            if (bits.Read(1) == 0) {
                *next = ReadModeSwitch(bits);
                return ModeStep::Switch;
            }
            StreamCoder coder{bits};
            if (!model_.CodeRow(coder) || bits.Overrun()) return ModeStep::Broken;
        }
        const size_t n = std::min(left, width - rowHandedOut_);
        history.Put(model_.Row() + rowHandedOut_, n);
        rowHandedOut_ += n;
        left -= n;
        if (rowHandedOut_ == width) rowHandedOut_ = 0;
    }
    return ModeStep::Continue;
}

}  // namespace unace
