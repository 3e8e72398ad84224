// Modes of the blocked method and the seam by which a mode decoder plugs in.
//
// A blocked member starts in LZ77 mode; the stream may switch mode at any
// symbol. The engine (Engine.cpp) runs LZ77 and its two filtered variants
// itself and hands the other modes to a ModeDecoder:
//
//   1. Implement ModeDecoder (below) for one family of modes.
//   2. Return an instance for that family from CreatePluggedModeDecoder
//      (ModeRegistry.cpp). The engine asks once per MemberDecoder and keeps
//      the instance for the life of the archive, so state the format carries
//      across members stays inside it.
//   3. On every switch into one of the family's modes the engine calls
//      Enter, then Decode repeatedly until Decode reports a switch.
//
// A mode decoder reads the shared BitReader (HuffmanTable reads and decodes
// the format's stored code tables from it) and appends its output to the
// shared History, from which the engine hands bytes to the caller and from
// which later LZ77 matches copy. A family without a registered decoder makes
// any switch into it a broken stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "AceFormat.h"
#include "codec/BitReader.h"
#include "codec/History.h"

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

class ModeDecoder {
public:
    virtual ~ModeDecoder() = default;

    // Called at each switch into mode, one of this family's, before Decode.
    // changed is false when the stream switched to the mode it was in
    // already: the mode's state then carries on. False: the data are broken.
    virtual bool Enter(int mode, bool changed, BitReader& bits) = 0;

    // Appends between 1 and want bytes to history, or fewer (0 included) when
    // it meets a mode switch, which it reads with ReadModeSwitch into *next.
    // want is the number of bytes left in the member, or a multiple of 4096
    // smaller than that. Continue with nothing appended counts as broken, and
    // so does reading past the end of the data (the engine checks
    // bits.Overrun() after each call).
    virtual ModeStep Decode(BitReader& bits, History& history, size_t want, ModeSwitch* next) = 0;
};

enum class ModeFamily {
    Sound,    // kModeSound8 .. kModeSound32B
    Picture,  // kModePicture
};

// The registered decoder of a family, or nullptr when there is none.
std::unique_ptr<ModeDecoder> CreatePluggedModeDecoder(ModeFamily family);

}  // namespace unace
