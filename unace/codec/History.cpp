#include "History.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace unace {
namespace {

// The page every size handed to the system is a multiple of; where pages
// are larger, giving back covers fewer of them, never more.
constexpr size_t kPage = 4096;
// How far past the last byte written a match copy or a literal run may
// write: whole pieces of 16 bytes, kept clear of the ring's end.
constexpr size_t kOvershoot = 64;

// A page no access is allowed to follows the ring: a write past its end
// faults at once, in every build, where a heap block's bounds would have
// been checked by the sanitizers alone.
constexpr size_t kMapped = History::kRingSize + kPage;

}  // namespace

std::unique_ptr<History> History::Create() {
    void* ring = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ring == MAP_FAILED) return nullptr;
    uint8_t* const bytes = static_cast<uint8_t*>(ring);
    if (mprotect(bytes + kRingSize, kPage, PROT_NONE) != 0) {
        munmap(ring, kMapped);
        return nullptr;
    }
    std::unique_ptr<History> history(new (std::nothrow) History(bytes));
    if (!history) munmap(ring, kMapped);
    return history;
}

History::~History() { munmap(ring_, kMapped); }

size_t History::Reach(uint64_t bytes) {
    if (bytes >= kRingSize) return kRingSize;
    const size_t touched = size_t(bytes) + kOvershoot;
    return std::min(kRingSize, (touched + kPage - 1) / kPage * kPage);
}

void History::GiveBack(size_t keep) {
    // Failing, the pages stay: more memory held, nothing wrong.
    if (keep < kRingSize) madvise(ring_ + keep, kRingSize - keep, MADV_DONTNEED);
}

void History::Put(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t at = pos_ & kMask;
        const size_t n = std::min(size, kRingSize - at);
        std::memcpy(ring_ + at, data, n);
        pos_ += n;
        data += n;
        size -= n;
    }
}

void History::Copy(size_t distance, size_t length) {
    pos_ = CopyMatch(ring_, pos_, distance, length);
}

void History::CopyOut(uint64_t from, uint8_t* out, size_t size) const {
    while (size > 0) {
        const size_t at = from & kMask;
        const size_t n = std::min(size, kRingSize - at);
        std::memcpy(out, ring_ + at, n);
        from += n;
        out += n;
        size -= n;
    }
}

}  // namespace unace
