// Encoders of the blocked method's filtered LZ77 modes: the exe mode (x86
// call and jump targets made absolute) and the delta mode (blocks split into
// byte planes and stored as differences). A member is described as segments,
// each in one mode; the hook filters the data, emits the mode switches with
// their parameters and codes the filtered bytes with the LZ77 encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AceWriter.h"
#include "BitWriter.h"

namespace acewriter {

struct FilterSegment {
    int mode = kModeLz77;
    size_t size = 0;
    // Exe: 0 makes call operands 16-bit, anything else 32-bit (jumps are
    // always 16-bit).
    int exeMode = 1;
    // Delta: planes and block length; size must be a whole number of blocks
    // (0 blocks: the mode is switched in and straight out again).
    int deltaDistance = 0;
    int deltaLength = 0;
    // Delta: when set, the switch to the next segment is coded this many
    // bytes into the segment's last block instead of after it (the decoder
    // then switches once the block is complete).
    size_t switchInsideLastBlock = 0;
};

// The bits after a type symbol that switch to the segment's mode.
BitWriter FilterModeBits(const FilterSegment& segment);

// The bytes the LZ77 coder sees for data split into these segments: exe
// segments with their targets made absolute (position = offset in data),
// delta segments reordered and differenced. Throws std::invalid_argument
// when the segments do not cover data or a delta segment is malformed.
std::vector<uint8_t> FilterSegments(const std::vector<FilterSegment>& segments, const uint8_t* data,
                                    size_t size);

// A Member::streamHook coding data as these segments (method Blocked).
StreamHook FilterStreamHook(std::vector<FilterSegment> segments);

}  // namespace acewriter
