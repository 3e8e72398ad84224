#include "VolumeChain.h"

namespace unace {

VolumeChain::VolumeChain(Notifier& notifier, AceArchiveRecord& archive, ProgressMeter& progress)
    : notifier_(notifier), archive_(archive), progress_(progress) {}

bool VolumeChain::MultiVolume() const {
    return volume_ && (volume_->Main().flags & kFlagMultiVolume) != 0;
}

void VolumeChain::Adopt(std::unique_ptr<Volume> volume) {
    volume_ = std::move(volume);
    offset_ = volume_->FirstHeader();
    const MainHeader& main = volume_->Main();
    archive_.ExtractVersion = main.extractVersion;
    archive_.CreatorVersion = main.creatorVersion;
    archive_.Host = main.host;
    archive_.VolumeNumber = main.volumeNumber;
    archive_.Flags = main.flags;
    archive_.TimeCreated = main.time;
    progress_.AddArchiveTotals(MemberBytesIn(*volume_), volume_->File().Size());
    progress_.Skip(offset_);
}

VolumeStatus VolumeChain::OpenFirst(const char* path) {
    name_ = path;
    archive_.ArchiveName = path;
    std::unique_ptr<Volume> volume;
    const VolumeStatus status = Volume::Open(name_, true, &volume);
    if (status == VolumeStatus::Ok) Adopt(std::move(volume));
    return status;
}

std::string VolumeChain::ExistingNextName() const {
    const auto names = NextVolumeNames(volume_->Path());
    for (const auto& name : names) {
        if (FileExists(name)) return name;
    }
    return names.front();
}

bool VolumeChain::NextBelongs() const {
    std::unique_ptr<Volume> next;
    return Volume::Open(ExistingNextName(), false, &next) == VolumeStatus::Ok &&
           next->Main().volumeNumber == volume_->Main().volumeNumber + 1;
}

ChainStatus VolumeChain::Advance() {
    const int expected = volume_->Main().volumeNumber + 1;
    for (;;) {
        if (notifier_.VolumeRequest() != ACE_CALLBACK_RETURN_NO) return ChainStatus::Refused;
        const std::string name = ExistingNextName();
        std::unique_ptr<Volume> next;
        const VolumeStatus status = Volume::Open(name, false, &next);
        // A volume of another series counts as missing: the right one may
        // still be brought.
        if (status == VolumeStatus::Ok && next->Main().volumeNumber == expected) {
            name_ = name;
            archive_.ArchiveName = name_.c_str();
            Adopt(std::move(next));
            return ChainStatus::Ok;
        }
        if (status == VolumeStatus::ReadError) return ChainStatus::ReadError;
        // Report the volume by the name it was looked for under.
        const std::string previous = name_;
        name_ = name;
        archive_.ArchiveName = name_.c_str();
        const int32_t answer = notifier_.ArchiveError(ACE_ERROR_OPEN_ARCHIVE);
        name_ = previous;
        archive_.ArchiveName = name_.c_str();
        if (answer == ACE_CALLBACK_RETURN_CANCEL) return ChainStatus::Cancelled;
    }
}

uint64_t MemberBytesIn(Volume& volume) {
    uint64_t total = 0;
    uint64_t offset = volume.FirstHeader();
    FileHeader header;
    while (volume.NextFile(&offset, &header) == WalkStatus::File) {
        if (!header.Has(kFlagContinuedFromPrevious)) total += header.originalSize;
    }
    return total;
}

}  // namespace unace
