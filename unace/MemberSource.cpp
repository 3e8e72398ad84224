/*
 * Feeds the decoder one member's packed bytes, moving along the volume chain when a segment is
 * used up. Read and SkipRest both go on through NextSegment, which replaces the position, size,
 * continuation flag and CRC with those of the next header. The first failure stays in failure_ and
 * ends all further reading.
 */
#include "MemberSource.h"

#include <algorithm>

namespace unace {

MemberSource::MemberSource(VolumeChain& chain, const FileHeader& first)
    : chain_(chain),
      rawName_(first.rawName),
      position_(first.dataOffset),
      remaining_(first.packedSize),
      continues_(first.Has(kFlagContinuedToNext)),
      crc_(first.crc32) {}

size_t MemberSource::Read(uint8_t* buf, size_t size) {
    while (failure_ == ChainStatus::Ok) {
        if (remaining_ > 0) {
            // One call never crosses a segment: with 100 bytes left and a size of 64, calls give
            // at most 64, then 36.
            const size_t want = size_t(std::min<uint64_t>(size, remaining_));
            size_t got = 0;
            if (!chain_.Current().File().ReadAt(position_, buf, want, &got)) {
                failure_ = ChainStatus::ReadError;
                return 0;
            }
            if (got == 0) {  // the volume shrank since its headers were read
                failure_ = ChainStatus::Broken;
                return 0;
            }
            position_ += got;
            remaining_ -= got;
            count_ += got;
            return got;
        }
        // Looping again passes over empty segments, so a result of 0 means the end or a failure,
        // which Failed tells apart.
        if (!continues_ || !NextSegment()) break;
    }
    return 0;
}

bool MemberSource::NextSegment() {
    failure_ = chain_.Advance();
    if (failure_ != ChainStatus::Ok) return false;
    FileHeader next;
    switch (chain_.Current().NextFile(&chain_.Offset(), &next)) {
        case WalkStatus::File:
            break;
        case WalkStatus::ReadError:
            failure_ = ChainStatus::ReadError;
            return false;
        default:
            // The previous header promised a continuation, so a volume that yields no file here is
            // broken.
            failure_ = ChainStatus::Broken;
            return false;
    }
    if (!next.Has(kFlagContinuedFromPrevious) || next.rawName != rawName_) {
        failure_ = ChainStatus::Broken;
        return false;
    }
    position_ = next.dataOffset;
    remaining_ = next.packedSize;
    continues_ = next.Has(kFlagContinuedToNext);
    // Replaced with each segment, so Crc is the member's own only once the last segment is
    // reached.
    crc_ = next.crc32;
    return true;
}

bool MemberSource::SkipRest() {
    while (failure_ == ChainStatus::Ok) {
        count_ += remaining_;
        remaining_ = 0;
        if (!continues_) return true;
        // The result can be ignored because the loop condition checks failure_.
        NextSegment();
    }
    return false;
}

}  // namespace unace
