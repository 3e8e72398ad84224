// Decoder of the blocked method's four sound modes (see SoundModel.h).
#pragma once

#include "Huffman.h"
#include "Modes.h"
#include "SoundModel.h"

namespace unace {

class SoundDecoder {
public:
    bool Enter(int mode, bool changed, BitReader& bits);
    ModeStep Decode(BitReader& bits, History& history, size_t want, ModeSwitch* next);

private:
    void Reset(int mode);
    bool ReadTables(BitReader& bits);

    const sound::Layout* layout_ = &sound::kLayouts[0];
    int mode_ = -1;
    // Bytes are dealt to channels by their position within the current run
    // of the mode modulo 4; a switch, even to the same mode, restarts it.
    int phase_ = 0;
    sound::Predictor predictors_[sound::kMaxChannels];
    sound::SymbolState symbols_[sound::kMaxChannels];
    HuffmanTable tables_[sound::kMaxChannels * sound::kTreesPerChannel];
    // Symbols left in the block; a stored count of zero is never reached
    // again, so its tables last (as in the LZ77 stream).
    int64_t symbolsLeft_ = 0;
};

}  // namespace unace
