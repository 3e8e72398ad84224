#include "VolumeChain.h"

#include "Resync.h"

namespace unace {

VolumeChain::VolumeChain(Notifier& notifier, AceArchiveRecord& archive, ProgressMeter& progress)
    : notifier_(notifier), archive_(archive), progress_(progress) {}

bool VolumeChain::MultiVolume() const {
    return volume_ && (volume_->Main().flags & kFlagMultiVolume) != 0;
}

void VolumeChain::Adopt(std::unique_ptr<Volume> volume, const std::string& name) {
    volume_ = std::move(volume);
    name_ = name;
    // The record points into name_, so this must be set again after every change to name_, which
    // may move its characters.
    archive_.ArchiveName = name_.c_str();
    offset_ = volume_->FirstHeader();
    const MainHeader& main = volume_->Main();
    archive_.ExtractVersion = main.extractVersion;
    archive_.CreatorVersion = main.creatorVersion;
    archive_.Host = main.host;
    archive_.VolumeNumber = main.volumeNumber;
    archive_.Flags = main.flags;
    archive_.TimeCreated = main.time;
    // A volume that was not beside the first one when the operation began
    // raises the totals now.
    if (main.volumeNumber > counted_) {
        // With volumes 0 to 2 counted at the start, adopting 2 adds nothing and adopting 3 adds
        // its bytes. The count walks with its own offset, so offset_ stays at the first header.
        progress_.AddArchiveTotals(MemberBytesIn(*volume_), volume_->File().Size());
        counted_ = main.volumeNumber;
    }
    // The bytes before the first header belong to no member. They are counted on the first visit
    // only, not when Return comes back.
    if (main.volumeNumber > farthest_) {
        progress_.Skip(offset_);
        farthest_ = main.volumeNumber;
    }
}

VolumeStatus VolumeChain::OpenFirst(const char* path) {
    name_ = path;
    archive_.ArchiveName = path;
    std::unique_ptr<Volume> volume;
    const VolumeStatus status = Volume::Open(path, true, &volume);
    if (!volume) return status;
    Adopt(std::move(volume), path);
    if (MultiVolume()) CountFollowingVolumes();
    return status;
}

// Opens each volume just long enough to count it; volume_ stays the first. The numbers must run on
// without a gap: if volume 2 is missing, counting stops after 1, and Adopt adds the later ones
// when they are reached.
void VolumeChain::CountFollowingVolumes() {
    std::string path = name_;
    for (;;) {
        const std::string name = ExistingNextName(path);
        std::unique_ptr<Volume> next;
        if (Volume::Open(name, false, &next) != VolumeStatus::Ok ||
            next->Main().volumeNumber != counted_ + 1) {
            return;
        }
        progress_.AddArchiveTotals(MemberBytesIn(*next), next->File().Size());
        counted_ = next->Main().volumeNumber;
        if ((next->Main().flags & kFlagMultiVolume) == 0) return;
        path = name;
    }
}

std::string VolumeChain::ExistingNextName(const std::string& path) {
    const auto names = NextVolumeNames(path);
    for (const auto& name : names) {
        if (FileExists(name)) return name;
    }
    // With no such file the likeliest name is still returned, so that opening it fails and Advance
    // has a name to report.
    return names.front();
}

// Looks at the next volume through a temporary object, so the chain stays where it is and the
// program gets no notice.
bool VolumeChain::NextBelongs() const {
    std::unique_ptr<Volume> next;
    return Volume::Open(ExistingNextName(volume_->Path()), false, &next) == VolumeStatus::Ok &&
           next->Main().volumeNumber == volume_->Main().volumeNumber + 1;
}

ChainStatus VolumeChain::Return(const Place& place) {
    if (place.path != name_ || place.volumeNumber != volume_->Main().volumeNumber) {
        std::unique_ptr<Volume> earlier;
        const VolumeStatus status = Volume::Open(place.path, false, &earlier);
        if (status == VolumeStatus::ReadError) return ChainStatus::ReadError;
        if (status != VolumeStatus::Ok || earlier->Main().volumeNumber != place.volumeNumber) {
            return ChainStatus::Broken;  // it changed since it was read
        }
        Adopt(std::move(earlier), place.path);
    }
    // Must come after Adopt, which sets offset_ to the volume's first header.
    offset_ = place.offset;
    return ChainStatus::Ok;
}

ChainStatus VolumeChain::Advance() {
    // If the chain reached volume 3 and went back to 1, volumes 2 and 3 open without a question
    // and 4 is asked for.
    const int expected = volume_->Main().volumeNumber + 1;
    // The program agreed to a volume it is brought back to.
    bool ask = expected > farthest_;
    for (;;) {
        if (ask && notifier_.VolumeRequest() != ACE_CALLBACK_RETURN_NO) {
            return ChainStatus::Refused;
        }
        // Only the first try may go unasked; once it has failed, the program must be asked even
        // for a volume it agreed to before.
        ask = true;
        const std::string name = ExistingNextName(volume_->Path());
        std::unique_ptr<Volume> next;
        const VolumeStatus status = Volume::Open(name, false, &next);
        // A volume of another series counts as missing: the right one may
        // still be brought.
        if (status == VolumeStatus::Ok && next->Main().volumeNumber == expected) {
            Adopt(std::move(next), name);
            return ChainStatus::Ok;
        }
        if (status == VolumeStatus::ReadError) return ChainStatus::ReadError;
        // Report the volume by the name it was looked for under.
        const std::string previous = name_;
        name_ = name;
        archive_.ArchiveName = name_.c_str();
        const int32_t answer = notifier_.ArchiveError(ACE_ERROR_OPEN_ARCHIVE);
        // The chain still stands in the old volume, and Here and Return take name_ for the name of
        // that one.
        name_ = previous;
        archive_.ArchiveName = name_.c_str();
        // Any other answer goes round again, and the request at the top gives the program another
        // chance to refuse.
        if (answer == ACE_CALLBACK_RETURN_CANCEL) return ChainStatus::Cancelled;
    }
}

uint64_t MemberBytesIn(Volume& volume) {
    uint64_t total = 0;
    uint64_t offset = volume.FirstHeader();
    FileHeader header;
    for (;;) {
        switch (volume.NextFile(&offset, &header)) {
            case WalkStatus::File:
                if (!header.Has(kFlagContinuedFromPrevious)) total += header.originalSize;
                break;
            case WalkStatus::Broken:
                // The members the operation will salvage count too.
                if (FindNextMember(volume, offset + 1, &offset) != ResyncStatus::Found) {
                    return total;
                }
                break;
            case WalkStatus::End:
            case WalkStatus::ReadError:
                return total;
        }
    }
}

}  // namespace unace
