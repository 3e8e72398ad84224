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
    // record from it; one whose main header is damaged (Broken) is taken
    // all the same, with its facts unknown, for a walk that salvages the
    // members after it. The progress totals are those of the whole series: the
    // first volume and the volumes of the series that lie beside it now.
    VolumeStatus OpenFirst(const char* path);

    // A place in the chain: where the walk stood after a member's header.
    struct Place {
        std::string path;
        int volumeNumber;
        uint64_t offset;
    };
    Place Here() const { return {name_, volume_->Main().volumeNumber, offset_}; }
    // Goes back to an earlier place, to read a member's data once more.
    ChainStatus Return(const Place& place);

    Volume& Current() { return *volume_; }
    uint64_t& Offset() { return offset_; }
    bool MultiVolume() const;

    // Asks the program for the next volume (request 801), unless the
    // operation went past it before, and opens it; a volume that is missing
    // or unreadable is reported (error 550) and asked for again.
    ChainStatus Advance();
    // True when the file of the next volume exists and continues this
    // series (a series may end with a whole member and a stale file of
    // another series lie beside it).
    bool NextBelongs() const;

private:
    void Adopt(std::unique_ptr<Volume> volume, const std::string& name);
    // Counts the volumes of the series that follow the current one on disk.
    void CountFollowingVolumes();
    static std::string ExistingNextName(const std::string& path);

    Notifier& notifier_;
    AceArchiveRecord& archive_;
    ProgressMeter& progress_;
    std::unique_ptr<Volume> volume_;
    uint64_t offset_ = 0;
    std::string name_;   // what archive_.ArchiveName points to
    int counted_ = -1;   // the last volume whose bytes are in the totals
    int farthest_ = -1;  // the last volume opened
};

// Original bytes of the members that start in this volume.
uint64_t MemberBytesIn(Volume& volume);

}  // namespace unace
