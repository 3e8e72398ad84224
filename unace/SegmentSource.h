// The packed bytes of one member in one volume, through a reader of its own
// (for a thread other than the walk's).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ArchiveFile.h"
#include "codec/Decoder.h"

namespace unace {

class SegmentSource final : public ByteSource {
public:
    SegmentSource(ArchiveFile& file, uint64_t offset, uint64_t size)
        : file_(file), offset_(offset), remaining_(size) {}

    size_t Read(uint8_t* buf, size_t size) override {
        const size_t want = size_t(std::min<uint64_t>(size, remaining_));
        if (want == 0 || failed_) return 0;
        size_t got = 0;
        if (!file_.ReadAt(offset_, buf, want, &got)) {
            failed_ = true;
            return 0;
        }
        offset_ += got;
        remaining_ -= got;
        return got;
    }
    bool Failed() const override { return failed_; }

private:
    ArchiveFile& file_;
    uint64_t offset_;
    uint64_t remaining_;
    bool failed_ = false;
};

}  // namespace unace
