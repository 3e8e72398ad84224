// Members of the blocked method made of several mode segments: plain LZ77,
// the sound modes and the picture mode, switched in and out with the
// format's type symbols. Used as a Member's streamHook.
#pragma once

#include <cstddef>
#include <vector>

#include "AceWriter.h"
#include "PictureEncoder.h"
#include "SoundEncoder.h"

namespace acewriter {

struct ModeSegment {
    int mode = kModeLz77;
    size_t size = 0;
    int width = 0;   // picture: bytes per row
    int planes = 0;  // picture: interleaved planes
};

struct ModeStreamOptions {
    SoundOptions sound;
    PictureOptions picture;
};

// The segments cover the member's data in order and must add up to its
// size (checked when the hook runs). A segment of the mode before it
// continues that mode's state, as the decoder does; for a picture its width
// and planes must then match.
StreamHook ModeStreamHook(std::vector<ModeSegment> segments, ModeStreamOptions options = {});

// The bits that name a mode without parameters after a type symbol.
BitWriter ModeBits(int mode);

}  // namespace acewriter
