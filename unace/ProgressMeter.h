// Counts the bytes of an operation and sends progress notices: at the end of
// every member, and in between at most once per interval (50 ms), which is
// often enough for the program to repaint and see Cancel.
//
// Headers may declare any size: every count saturates, and each counter the
// program sees lies between 0 and its total.
#pragma once

#include <cstdint>

#include "AceRecords.h"
#include "Notifier.h"

namespace unace {

class ProgressMeter {
public:
    explicit ProgressMeter(Notifier& notifier);

    void AddArchiveTotals(uint64_t originalBytes, uint64_t archiveBytes);
    void BeginMember(uint64_t originalSize);
    // Counts bytes of the current member. Returns the program's answer, or 0
    // when no notice was due.
    int32_t Advance(uint64_t originalBytes, uint64_t archiveBytes);
    // Counts archive bytes passed over outside any member's data.
    void Skip(uint64_t archiveBytes);
    // Sends the closing notice of the member, whose whole size now counts as
    // done whether or not it was written.
    int32_t EndMember();

private:
    int32_t Send();

    Notifier& notifier_;
    uint64_t processed_ = 0;  // original bytes
    uint64_t total_ = 0;
    uint64_t archiveProcessed_ = 0;
    uint64_t archiveTotal_ = 0;
    uint64_t memberStart_ = 0;  // processed_ when the member began
    uint64_t memberProcessed_ = 0;
    uint64_t memberArchive_ = 0;
    uint64_t memberTotal_ = 0;
    int64_t lastSent_ = 0;  // monotonic clock, nanoseconds
};

// The shortest time between two notices inside a member; tests set 0 to see
// a notice after every piece of work.
void SetProgressIntervalForTesting(int64_t nanoseconds);

}  // namespace unace
