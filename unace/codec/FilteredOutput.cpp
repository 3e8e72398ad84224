#include "FilteredOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ExeFilter.h"

namespace unace {

bool FilteredOutput::Allocate() {
    filtered_.reset(new (std::nothrow) uint8_t[kSize]);
    block_.reset(new (std::nothrow) uint8_t[kSize]);
    return filtered_ && block_;
}

void FilteredOutput::Reset(uint64_t historyPosition) {
    plainFrom_ = plainTo_ = historyPosition;
    readFrom_ = readyEnd_ = filteredEnd_ = exeScan_ = 0;
    filteredBase_ = 0;
    unrestored_.reset();
    lastDelta_ = 0;
}

size_t FilteredOutput::Deliver(const History& history, uint8_t* out, size_t capacity) {
    if (unrestored_) {
        const DeltaBlock block = *unrestored_;
        unrestored_.reset();
        // A block too large for the caller's space is restored into filtered_ and handed out in
        // parts; the running sum advances once in both cases.
        if (capacity >= block.length) {
            RestoreDelta(block.raw, out, block.shape, &lastDelta_);
            return block.length;
        }
        RestoreDelta(block.raw, filtered_.get(), block.shape, &lastDelta_);
        filteredEnd_ = readyEnd_ = exeScan_ = block.length;
    }
    if (readFrom_ < readyEnd_) {
        const size_t n = std::min(capacity, readyEnd_ - readFrom_);
        std::memcpy(out, filtered_.get() + readFrom_, n);
        readFrom_ += n;
        return n;
    }
    if (plainFrom_ < plainTo_) {
        const size_t n = size_t(std::min<uint64_t>(capacity, plainTo_ - plainFrom_));
        history.CopyOut(plainFrom_, out, n);
        plainFrom_ += n;
        return n;
    }
    return 0;
}

void FilteredOutput::Compact(uint64_t memberPosition) {
    const size_t held = filteredEnd_ - readyEnd_;
    std::memmove(filtered_.get(), filtered_.get() + readyEnd_, held);
    readFrom_ = readyEnd_ = 0;
    // Subtracts the old readyEnd_, the distance the held bytes moved, so the scan resumes at the
    // same byte.
    exeScan_ -= filteredEnd_ - held;
    filteredEnd_ = held;
    // Held bytes are the last ones decoded.
    filteredBase_ = memberPosition - held;
}

void FilteredOutput::AddExe(const History& history, uint64_t from, size_t size, int exeMode) {
    history.CopyOut(from, filtered_.get() + filteredEnd_, size);
    filteredEnd_ += size;
    // Works on the copy, leaving the history as decoded for later matches. An incomplete operand
    // at the end stays behind exeScan_ and is not yet ready.
    exeScan_ = RestoreExeTargets(filtered_.get(), exeScan_, filteredEnd_, filteredBase_, exeMode);
    readyEnd_ = exeScan_;
}

void FilteredOutput::EndExeRun(bool carry) {
    const size_t carryFrom = exeScan_ < filteredEnd_
                                 ? ExeCarryStart(filtered_.get(), exeScan_, filteredEnd_)
                                 : filteredEnd_;
    // Without carry the unscanned tail goes out unchanged.
    readyEnd_ = exeScan_ = carry ? carryFrom : filteredEnd_;
}

void FilteredOutput::AddDeltaBlock(const History& history, uint64_t start, uint64_t memberStart,
                                   const DeltaShape& shape, size_t length) {
    // Straight from the ring unless the block wraps around its end.
    const uint8_t* raw = history.Ring() + (start & History::kMask);
    // A 4096-byte block starting 1000 bytes before the ring's end is joined in block_ from pieces
    // of 1000 and 3096.
    if ((start & History::kMask) + length > History::kRingSize) {
        history.CopyOut(start, block_.get(), length);
        raw = block_.get();
    }
    unrestored_ = DeltaBlock{raw, shape, length};
    filteredBase_ = memberStart;
}

}  // namespace unace
