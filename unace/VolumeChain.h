// The volumes of one archive, opened one after the other as the members
// need them, and the place in the current one where the next header is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AceRecords.h"
#include "Notifier.h"
#include "ProgressMeter.h"
#include "Volume.h"

namespace unace {

enum class ChainStatus {
    Ok,
    Refused,    // the program did not want the next volume
    Cancelled,  // it ended the operation while a volume was missing
    Broken,     // the next volume is damaged or does not continue this one
    ReadError,
};

class VolumeChain {
public:
    // archive is the record every notice carries; the chain keeps its
    // name and volume fields up to date.
    VolumeChain(Notifier& notifier, AceArchiveRecord& archive, ProgressMeter& progress);

    // Opens the first volume (behind a stub, if any) and fills the archive
    // record from it.
    VolumeStatus OpenFirst(const char* path);

    Volume& Current() { return *volume_; }
    uint64_t& Offset() { return offset_; }
    bool MultiVolume() const;

    // Asks the program for the next volume (request 801) and opens it; a
    // volume that is missing or unreadable is reported (error 550) and asked
    // for again.
    ChainStatus Advance();
    // True when the file of the next volume exists and continues this
    // series (a series may end with a whole member and a stale file of
    // another series lie beside it).
    bool NextBelongs() const;

private:
    void Adopt(std::unique_ptr<Volume> volume);
    std::string ExistingNextName() const;

    Notifier& notifier_;
    AceArchiveRecord& archive_;
    ProgressMeter& progress_;
    std::unique_ptr<Volume> volume_;
    uint64_t offset_ = 0;
    std::string name_;  // what archive_.ArchiveName points to
};

// Original bytes of the members that start in this volume.
uint64_t MemberBytesIn(Volume& volume);

}  // namespace unace
