#include "SoundDecoder.h"

namespace unace {

using sound::SymbolState;

void SoundDecoder::Reset(int mode) {
    mode_ = mode;
    layout_ = &sound::kLayouts[mode - sound::kFirstSoundMode];
    for (auto& p : predictors_) p = sound::Predictor();
    for (auto& s : symbols_) s = SymbolState();
    symbolsLeft_ = 0;
}

bool SoundDecoder::Enter(int mode, bool changed, BitReader&) {
    if (!sound::IsSoundMode(mode)) return false;
    if (changed || mode != mode_) Reset(mode);
    phase_ = 0;
    return true;
}

bool SoundDecoder::ReadTables(BitReader& bits) {
    const int tables = layout_->channels * sound::kTreesPerChannel;
    for (int t = 0; t < tables; ++t) {
        if (!tables_[t].Read(bits, sound::kMaxCodeWidth, sound::kCodes)) return false;
    }
    symbolsLeft_ = bits.Read(15);
    return true;
}

// The decoder takes bytes in groups of four counted from the start of the
// mode's run, and only whole groups that fit in the member: a group that
// would run past its end is never begun. want is either what is left of the
// member or a multiple of 4096 below it, so stopping short of a group that
// does not fit in want only ever defers it to the next call.
ModeStep SoundDecoder::Decode(BitReader& bits, History& history, size_t want, ModeSwitch* next) {
    size_t left = want;
    while (left >= size_t(4 - phase_)) {
        const int ch = layout_->channelOfByte[phase_];
        SymbolState& state = symbols_[ch];
        int folded;
        if (state.phase() == SymbolState::Phase::InRun) {
            folded = state.TakeRunByte();
        } else {
            if (symbolsLeft_ == 0 && !ReadTables(bits)) return ModeStep::Broken;
            --symbolsLeft_;
            const int symbol = tables_[ch * sound::kTreesPerChannel + state.Tree()].Decode(bits);
            if (symbol == sound::kTypeCode) {
                *next = ReadModeSwitch(bits);
                return ModeStep::Switch;
            }
            if (symbol < 0 || symbol >= sound::kCodes) return ModeStep::Broken;
            folded = state.TakeSymbol(symbol);
        }
        sound::Predictor& predictor = predictors_[ch];
        const uint8_t byte = uint8_t(sound::UnfoldDifference(folded) + predictor.Predict());
        predictor.Update(byte);
        history.Put(byte);
        phase_ = (phase_ + 1) & 3;
        --left;
        if (bits.Overrun()) return ModeStep::Broken;
    }
    return ModeStep::Continue;
}

}  // namespace unace
