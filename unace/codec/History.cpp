#include "History.h"

#include <algorithm>
#include <new>

namespace unace {

std::unique_ptr<History> History::Create() {
    std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[kRingSize]);
    if (!ring) return nullptr;
    return std::unique_ptr<History>(new (std::nothrow) History(std::move(ring)));
}

void History::Put(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t at = pos_ & kMask;
        const size_t n = std::min(size, kRingSize - at);
        std::memcpy(ring_.get() + at, data, n);
        pos_ += n;
        data += n;
        size -= n;
    }
}

void History::Copy(size_t distance, size_t length) {
    pos_ = CopyMatch(ring_.get(), pos_, distance, length);
}

void History::CopyOut(uint64_t from, uint8_t* out, size_t size) const {
    while (size > 0) {
        const size_t at = from & kMask;
        const size_t n = std::min(size, kRingSize - at);
        std::memcpy(out, ring_.get() + at, n);
        from += n;
        out += n;
        size -= n;
    }
}

}  // namespace unace
