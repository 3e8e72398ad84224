// Modes of the blocked method. A blocked member starts in LZ77 mode; the
// stream may switch mode at any symbol. The member decoder runs LZ77 and its
// two filtered variants itself and hands the sound and picture modes to
// their decoders (SoundDecoder, PictureDecoder), which read the shared
// BitReader and append their output to the shared History, from which later
// LZ77 matches copy. Each mode decoder offers:
//
//   bool Enter(int mode, bool changed, BitReader& bits);
//     at each switch into one of its modes, before Decode; changed is false
//     when the stream switched to the mode it was in already, whose state
//     then carries on. False: the data are broken.
//   ModeStep Decode(BitReader& bits, History& history, size_t want,
//                   ModeSwitch* next);
//     appends between 1 and want bytes, or fewer (0 included) when it meets
//     a mode switch, which it reads with ReadModeSwitch into *next. want is
//     the number of bytes left in the member, or a multiple of 4096 smaller
//     than that. Reading past the end of the data counts as broken (the
//     member decoder checks bits.Overrun() after each call).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AceFormat.h"
#include "BitReader.h"
#include "History.h"

namespace unace {

// A mode switch as stored after the switch code; the parameters are present
// only for the modes that have them.
struct ModeSwitch {
    int mode = kModeLz77;
    int deltaDistance = 0;  // delta: number of byte planes
    int deltaLength = 0;    // delta: bytes per filtered block
    int exeMode = 0;        // exe: 0 for 16-bit call targets, else 32-bit
};

// Reads the mode number and its parameters that follow a switch code.
ModeSwitch ReadModeSwitch(BitReader& bits);

enum class ModeStep {
    Continue,  // at least one byte appended; the mode goes on
    Switch,    // the switch code was read; *next holds the new mode
    Broken,    // the data do not decode
};

}  // namespace unace
