// The sound modes' model, shared by the decoder and the test encoder so the
// two cannot drift apart: how bytes are dealt to channels, each channel's
// adaptive predictor, and the choice among its three code trees.
//
// Sound data is treated byte by byte. Every byte belongs to one channel by
// its position modulo 4, and each channel predicts its bytes only from its
// own earlier bytes. A channel codes the zigzag-folded difference between the
// byte and its prediction with symbols of one Huffman alphabet:
//   0..31    a run of symbol+1 zero differences, then one literal in tree 2
//   32..287  the difference symbol-32 (tree 0 or 1, chosen adaptively)
//   288      end of the mode: a mode switch follows
#pragma once

#include <cstdint>

#include "AceFormat.h"

namespace unace::sound {

constexpr int kRunCodes = 32;
constexpr int kTypeCode = 256 + kRunCodes;
constexpr int kCodes = kTypeCode + 1;
constexpr int kMaxCodeWidth = 10;
constexpr int kTreesPerChannel = 3;
constexpr int kMaxChannels = 3;
constexpr int kMaxRun = kRunCodes;  // zero differences one run symbol stands for

// Mode numbers of the blocked method that select a sound layout.
constexpr int kFirstSoundMode = kModeSound8;  // then 16-bit, 32-bit A, 32-bit B
constexpr int kSoundModes = kModeSound32B - kModeSound8 + 1;

struct Layout {
    int channels;
    int channelOfByte[4];  // indexed by the byte's position modulo 4
};

// Indexed by mode - kFirstSoundMode.
constexpr Layout kLayouts[kSoundModes] = {
    {1, {0, 0, 0, 0}},  // 8-bit samples
    {2, {0, 1, 0, 1}},  // 16-bit samples: low and high bytes
    {3, {0, 1, 0, 2}},  // 32-bit frames: shared low bytes, separate high bytes
    {3, {1, 0, 2, 0}},  // the same with the byte order swapped
};

inline bool IsSoundMode(int mode) {
    return mode >= kFirstSoundMode && mode < kFirstSoundMode + kSoundModes;
}

// Differences are folded so that small magnitudes get small numbers:
// 0, -1, +1, -2, ... become 0, 1, 2, 3, ...
inline uint8_t UnfoldDifference(int folded) {
    return uint8_t((folded & 1) ? 255 - (folded >> 1) : folded >> 1);
}
inline int FoldDifference(uint8_t difference) {
    return difference < 128 ? 2 * difference : 2 * (255 - difference) + 1;
}

// A channel's adaptive linear predictor. Its four coefficients follow the
// smallest of nine error sums every 32 bytes; it falls back to repeating the
// last byte while that has been doing better.
class Predictor {
public:
    uint8_t Predict() const {
        return uint8_t(predictorCost_[0] > predictorCost_[1] ? lastByte_ : filtered_);
    }
    // Learns the actual byte once it is known.
    void Update(uint8_t byte);

private:
    int Filter() const;

    int coefficient_[4] = {};
    int delta_[4] = {};  // last delta, its change, and the two before
    int errorSum_[9] = {};
    int predictorCost_[2] = {};  // filter vs. repeat, over the current window
    int lastPredictorCost_[2] = {};
    int lastByte_ = 0;  // signed
    int filtered_ = 0;  // the filter's prediction of the next byte
    uint32_t count_ = 0;
};

// Which of a channel's trees codes the next symbol, and the run state that
// lets one symbol stand for several bytes.
class SymbolState {
public:
    enum class Phase { Normal, AfterRun, InRun };

    Phase phase() const { return phase_; }
    // The channel's tree for the next symbol: 0..2. Not asked during a run.
    int Tree() const { return phase_ == Phase::AfterRun ? 2 : (useSecondTree_ ? 1 : 0); }

    // Consumes a symbol other than kTypeCode; returns the folded difference
    // of the byte it gives.
    int TakeSymbol(int symbol);
    // During a run: the folded difference of the next byte, zero.
    int TakeRunByte();

private:
    void Adapt(int folded);

    Phase phase_ = Phase::Normal;
    int runLeft_ = 0;
    int adaptCount_ = 0;
    bool useSecondTree_ = false;
};

}  // namespace unace::sound
