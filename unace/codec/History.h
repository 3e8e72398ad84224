// The dictionary: the most recent bytes of the stream in a ring of the
// largest window the format allows. Every mode appends what it decodes, so
// that matches may reach back across mode switches and, in solid archives,
// across members. Positions count bytes since the history was last cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/Decoder.h"

namespace unace {

class History {
public:
    static constexpr size_t kSize = size_t(1) << kMaxDictionaryBits;
    static constexpr size_t kMask = kSize - 1;

    // Null ring when the memory cannot be had.
    static std::unique_ptr<History> Create();

    void Clear() { pos_ = 0; }
    uint64_t Position() const { return pos_; }

    void Put(uint8_t byte) { ring_[pos_++ & kMask] = byte; }
    void Put(const uint8_t* data, size_t size);
    // Appends length bytes starting distance bytes back; the caller has
    // checked that 1 <= distance <= Position() (only bytes written since the
    // last Clear exist) and distance <= kSize. Overlapping copies repeat bytes.
    void Copy(size_t distance, size_t length);
    // Copies out size bytes written at positions from.., all still in the ring.
    void CopyOut(uint64_t from, uint8_t* out, size_t size) const;

    // Direct access for hot loops, which keep the position in a local and
    // write it back with SetPosition.
    uint8_t* Ring() { return ring_.get(); }
    void SetPosition(uint64_t pos) { pos_ = pos; }

private:
    explicit History(std::unique_ptr<uint8_t[]> ring) : ring_(std::move(ring)) {}

    std::unique_ptr<uint8_t[]> ring_;
    uint64_t pos_ = 0;
};

// Appends a match into ring at *pos (both as in History); shared by the
// hot loop and History::Copy.
inline void CopyMatch(uint8_t* ring, uint64_t& pos, size_t distance, size_t length) {
    const size_t to = pos & History::kMask;
    const size_t from = (pos - distance) & History::kMask;
    pos += length;
    if (to + length > History::kSize || from + length > History::kSize) {
        for (size_t i = 0; i < length; ++i) {
            ring[(to + i) & History::kMask] = ring[(from + i) & History::kMask];
        }
        return;
    }
    if (from >= to) {
        // Reaching back (nearly) the whole ring: the source lies ahead of the
        // destination, and a forward copy reads each byte before it is
        // overwritten.
        std::memmove(ring + to, ring + from, length);
        return;
    }
    uint8_t* dst = ring + to;
    const uint8_t* src = ring + from;
    if (length < 8 || distance < 8) {
        if (length >= 4 && distance >= 4 && length <= 8) {
            // Two four-byte pieces, the second ending at the match end: with
            // distance >= 4 the second reads only bytes already final.
            uint32_t piece;
            std::memcpy(&piece, src, 4);
            std::memcpy(dst, &piece, 4);
            std::memcpy(&piece, src + length - 4, 4);
            std::memcpy(dst + length - 4, &piece, 4);
            return;
        }
        for (size_t i = 0; i < length; ++i) dst[i] = src[i];
        return;
    }
    // Eight bytes at a time; with distance >= 8 each chunk reads only bytes
    // already final. The last chunk ends exactly at the match end, so nothing
    // beyond it (older history) is touched.
    size_t done = 0;
    for (; done + 8 <= length; done += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, src + done, 8);
        std::memcpy(dst + done, &chunk, 8);
    }
    if (done < length) {
        uint64_t chunk;
        std::memcpy(&chunk, src + length - 8, 8);
        std::memcpy(dst + length - 8, &chunk, 8);
    }
}

}  // namespace unace
