// Counts the bytes of an operation and sends progress notices: the first at
// once, at the first piece of a member's data (or the end of a member that
// has none); then at most once per interval (50 ms), which is often enough
// for the program to repaint and see Cancel; and a last one when the last
// member has ended, every counter at its total, even when it repeats the
// notice before (preceded by one more when the totals changed since the
// notice before). Many small members thus cost no more notices than one
// large one.
//
// Headers may declare any size: every count saturates, and each counter the
// program sees lies between 0 and its total. No counter the program sees
// goes back, not even when a member is read again.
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
    // The member is read once more from its start; the program's counters
    // stay where they are until the new reading passes them.
    void RestartMember();
    // The member's whole size now counts as done, whether or not it was
    // written. Returns the program's answer, or 0 when no notice was due.
    int32_t EndMember();
    // The operation's last member has ended: sends the last notice. Returns
    // the program's answer, or 0 when nothing was ever counted.
    int32_t Finish();

private:
    enum class Repeat { Skipped, Allowed };

    int32_t SendWhenDue();
    // Brings the record the program is to get up to the counts.
    void Update();
    int32_t Send(Repeat repeat);

    Notifier& notifier_;
    uint64_t processed_ = 0;  // original bytes
    uint64_t total_ = 0;
    uint64_t archiveProcessed_ = 0;
    uint64_t archiveTotal_ = 0;
    uint64_t memberStart_ = 0;  // processed_ when the member began
    uint64_t memberArchiveStart_ = 0;
    uint64_t memberProcessed_ = 0;
    uint64_t memberArchive_ = 0;
    uint64_t memberTotal_ = 0;
    int64_t lastSent_ = 0;      // monotonic clock, nanoseconds; set by the first notice
    AceProgressRecord sent_{};  // what the program got last
    bool unsent_ = false;       // counts changed since
    bool anySent_ = false;
};

// The shortest time between two notices; tests set 0 to see a notice after
// every piece of work and at the end of every member.
void SetProgressIntervalForTesting(int64_t nanoseconds);

}  // namespace unace
