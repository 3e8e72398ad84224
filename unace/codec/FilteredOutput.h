// What the member decoder has ready for its caller. Bytes of the plain modes
// are handed out straight from the history; the filtered modes' bytes go
// through a buffer of their own: the exe mode's with their call and jump
// targets restored (the last few held back until the next run shows whether
// an instruction continues), and the delta mode's blocks, restored straight
// into the caller's buffer when they fit there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "DeltaFilter.h"
#include "History.h"

namespace unace {

class FilteredOutput {
public:
    // Holds a whole delta block (its length field has 17 bits).
    static constexpr size_t kSize = size_t(1) << 17;

    // False when memory for the buffers cannot be had.
    bool Allocate();
    // Forgets everything of the member before.
    void Reset(uint64_t historyPosition);

    // Hands out up to capacity ready bytes; 0 when a decoding step is needed.
    size_t Deliver(const History& history, uint8_t* out, size_t capacity);

    // Plain modes: the history's bytes from the step's start to pos are ready.
    void BeginStep(uint64_t pos) { plainFrom_ = plainTo_ = pos; }
    void ReadyUpTo(uint64_t pos) { plainTo_ = pos; }

    // Exe mode. Before each step of decoding, what is left is moved to the
    // buffer's front; memberPosition is where the history stands in the
    // member. Room is what the step may decode.
    void Compact(uint64_t memberPosition);
    size_t ExeRoom(size_t maxMatch) const { return kSize - filteredEnd_ - maxMatch; }
    // Appends the history's bytes from..from+size and restores the targets
    // in them that are complete.
    void AddExe(const History& history, uint64_t from, size_t size, int exeMode);
    // Ends a run of exe mode; carry keeps its last opcode bytes for the next.
    void EndExeRun(bool carry);

    // Delta mode, after Compact: false while exe bytes are held back.
    bool Empty() const { return filteredEnd_ == 0; }
    // A block of length bytes at history position start (member position
    // memberStart), to be restored when handed out.
    void AddDeltaBlock(const History& history, uint64_t start, uint64_t memberStart,
                       const DeltaShape& shape, size_t length);

private:
    std::unique_ptr<uint8_t[]> filtered_, block_;  // block_: a delta block across the ring's end

    // Ready bytes straight from the history: [plainFrom_, plainTo_).
    uint64_t plainFrom_ = 0, plainTo_ = 0;
    // filtered_: [0, readFrom_) handed out, [readFrom_, readyEnd_) ready,
    // [readyEnd_, filteredEnd_) held back; exeScan_ is where the exe filter
    // resumes; filteredBase_ is the member position of filtered_[0].
    size_t readFrom_ = 0, readyEnd_ = 0, filteredEnd_ = 0, exeScan_ = 0;
    uint64_t filteredBase_ = 0;

    // A delta block decoded but not yet restored.
    struct DeltaBlock {
        const uint8_t* raw;  // in the history or block_, unchanged until the next step
        DeltaShape shape;
        size_t length;
    };
    std::optional<DeltaBlock> unrestored_;
    uint8_t lastDelta_ = 0;  // the running sum, from block to block
};

}  // namespace unace
