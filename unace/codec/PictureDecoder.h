// Decoder of the blocked method's picture mode (see PictureModel.h).
#pragma once

#include "Modes.h"
#include "PictureModel.h"

namespace unace {

class PictureDecoder {
public:
    bool Enter(int mode, bool changed, BitReader& bits);
    ModeStep Decode(BitReader& bits, History& history, size_t want, ModeSwitch* next);

private:
    picture::RowModel model_;
    bool ready_ = false;
    // A decoded row is handed out over as many calls as want requires.
    size_t rowHandedOut_ = 0;
};

// Golomb-Rice code of the picture mode: `bits` low bits, then the rest in
// unary. False when the value would exceed limit.
bool ReadRice(BitReader& bits, int lowBits, uint32_t limit, uint32_t* value);

}  // namespace unace
