// Sound segments of the blocked method, the inverse of the decoder's sound
// modes: per-channel prediction, zero runs and the three code trees per
// channel, sent anew for every block of symbols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "BitWriter.h"

namespace acewriter {

struct SoundOptions {
    int maxBlockSymbols = 32767;  // 1..32767
    int minRun = 2;               // shortest zero run coded as a run symbol (1..32)
};

// Codes consecutive sound segments. State carries over from one segment to
// the next of the same mode, as the decoder's does when the stream switches
// to the mode it is already in; any other mode starts afresh.
class SoundEncoder {
public:
    explicit SoundEncoder(const SoundOptions& options = {});
    ~SoundEncoder();

    // mode is 3..6. The bits hold the segment's blocks and, when nextMode is
    // given, the end-of-mode symbol followed by those bits. The caller keeps
    // to the decoder's length rules (see SoundSegmentFits).
    BitWriter Encode(int mode, const uint8_t* data, size_t size, const BitWriter* nextMode);

    // Forgets the state: the next segment starts afresh whatever its mode.
    void Reset();

private:
    struct State;
    SoundOptions options_;
    std::unique_ptr<State> state_;
};

// The decoder takes sound bytes only in whole groups of four from the
// member's remaining length: a segment may end the member only when that
// length is a multiple of four, and otherwise must leave at least four bytes.
bool SoundSegmentFits(size_t size, size_t remaining, bool endsMember);

}  // namespace acewriter
