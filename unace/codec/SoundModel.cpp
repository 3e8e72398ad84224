#include "SoundModel.h"

#include <array>
#include <bit>
#include <cstdlib>

namespace unace::sound {

namespace {

int SignedByte(int v) { return int8_t(uint8_t(v)); }

// Bit length of the magnitude of a signed byte, indexed by the byte's bits.
constexpr std::array<uint8_t, 256> MakeMagnitudes() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t(std::bit_width(unsigned(i <= 128 ? i : 256 - i)));
    return t;
}
constexpr std::array<uint8_t, 256> kMagnitude = MakeMagnitudes();

int Magnitude(int byteBits) { return kMagnitude[size_t(byteBits & 0xFF)]; }

}  // namespace

int Predictor::Filter() const {
    // Weights are in eighths, so all-zero coefficients simply repeat the last byte.
    int sum = 8 * lastByte_;
    for (int i = 0; i < 4; ++i) sum += coefficient_[i] * delta_[i];
    return (sum >> 3) & 0xFF;
}

void Predictor::Update(uint8_t byte) {
    const int sample = int8_t(byte);
    ++count_;
    // The difference wraps modulo 256: filtered_ 250 against sample -4 gives 254, read as -2,
    // scaled to -16.
    const int error = SignedByte(filtered_ - sample) * 8;
    for (int i = 0; i < 4; ++i) {
        // Even sums track the error with coefficient i one lower, odd sums one higher.
        errorSum_[2 * i] += std::abs(error - delta_[i]);
        errorSum_[2 * i + 1] += std::abs(error + delta_[i]);
    }
    errorSum_[8] += std::abs(error);

    const int delta = SignedByte(sample - lastByte_);
    predictorCost_[0] += Magnitude(error >> 3);
    predictorCost_[1] += Magnitude(lastByte_ - sample);
    lastByte_ = sample;

    if ((count_ & 0x1F) == 0) {
        // Ties go to the lower index; sum 8 means "leave the filter alone".
        int best = 8;
        for (int i = 7; i >= 0; --i) {
            if (errorSum_[i] <= errorSum_[best]) best = i;
        }
        for (int& sum : errorSum_) sum = 0;
        if (best != 8) {
            int& c = coefficient_[best >> 1];
            if ((best & 1) == 0) {
                // Testing before stepping bounds coefficients to -17..17.
                if (c >= -16) --c;
            } else {
                if (c <= 16) ++c;
            }
        }
        if ((count_ & 0xFF) == 0) {
            for (int i = 0; i < 2; ++i) {
                // Removes the older window: costs of 300, then 200 more, leave 200.
                predictorCost_[i] -= lastPredictorCost_[i];
                lastPredictorCost_[i] = predictorCost_[i];
            }
        }
    }

    delta_[3] = delta_[2];
    delta_[2] = delta_[1];
    // Needs the previous delta, so delta_[0] is overwritten afterwards.
    delta_[1] = delta - delta_[0];
    delta_[0] = delta;
    filtered_ = Filter();
}

void SymbolState::Adapt(int folded) {
    // A steady 5 settles at 33, a steady 6 at 41, which selects the second tree.
    adaptCount_ = (adaptCount_ * 7 >> 3) + folded;
    useSecondTree_ = adaptCount_ > 40;
}

int SymbolState::TakeSymbol(int symbol) {
    if (phase_ == Phase::AfterRun) {
        phase_ = Phase::Normal;
        return symbol;
    }
    if (symbol >= kRunCodes) {
        const int folded = symbol - kRunCodes;
        Adapt(folded);
        return folded;
    }
    phase_ = Phase::InRun;
    // Symbol 2 gives three zeros: this call's and two more.
    runLeft_ = symbol;
    return TakeRunByte();
}

int SymbolState::TakeRunByte() {
    if (runLeft_ == 0) {
        phase_ = Phase::AfterRun;
    } else {
        --runLeft_;
    }
    return 0;
}

}  // namespace unace::sound
