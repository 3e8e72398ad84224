// The dictionary: the most recent bytes of the stream in a ring twice the
// largest window the format allows. Every mode appends what it decodes, so
// that matches may reach back across mode switches and, in solid archives,
// across members. Positions count bytes since the history was last cleared.
//
// The ring's second window is room to spare: bytes written there are older
// than any match may reach, so a match copy may write whole 16-byte pieces
// past its end and need not care where it ends.
//
// The ring is mapped, not allocated: its pages take memory only once
// written, so a history that has seen only a small member since it was
// cleared holds little more than that member, and pages can be given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "AceFormat.h"

namespace unace {

class History {
public:
    // How far back a match may reach.
    static constexpr size_t kSize = size_t(1) << kMaxDictionaryBits;
    static constexpr size_t kRingSize = 2 * kSize;
    static constexpr size_t kMask = kRingSize - 1;

    // Null ring when the memory cannot be had.
    static std::unique_ptr<History> Create();
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The ring's bytes that writing bytes after a Clear may touch: the pages
    // they and the pieces written past their end fall in.
    static size_t Reach(uint64_t bytes);
    // Gives the ring's pages from keep (a multiple of the page size) on back
    // to the system; they read as zeros when next written, which only bytes
    // written since the last Clear may be read anyway, so the caller gives
    // back only what lies beyond them or clears next.
    void GiveBack(size_t keep);

    void Clear() { pos_ = 0; }
    uint64_t Position() const { return pos_; }

    void Put(uint8_t byte) { ring_[pos_++ & kMask] = byte; }
    void Put(const uint8_t* data, size_t size);
    // Appends length bytes starting distance bytes back; the caller has
    // checked that 1 <= distance <= Position() (only bytes written since the
    // last Clear exist) and distance <= kSize. Overlapping copies repeat bytes.
    void Copy(size_t distance, size_t length);
    // Copies out size bytes written at positions from.., all within the last
    // kSize bytes.
    void CopyOut(uint64_t from, uint8_t* out, size_t size) const;

    // Direct access for hot loops, which keep the position in a local and
    // write it back with SetPosition.
    uint8_t* Ring() { return ring_; }
    const uint8_t* Ring() const { return ring_; }
    void SetPosition(uint64_t pos) { pos_ = pos; }

private:
    explicit History(uint8_t* ring) : ring_(ring) {}

    uint8_t* const ring_;
    uint64_t pos_ = 0;
};

// Appends a match into ring at pos (both as in History); shared by the
// hot loop and History::Copy. Returns the position after the match.
inline uint64_t CopyMatch(uint8_t* ring, uint64_t pos, size_t distance, size_t length) {
    // Pieces of 16 bytes may write up to 15 bytes past the match end.
    constexpr size_t kPiece = 16;
    const size_t to = pos & History::kMask;
    const size_t from = (pos - distance) & History::kMask;
    if (to + length + 2 * kPiece > History::kRingSize ||
        from + length + 2 * kPiece > History::kRingSize) {
        // Near the ring's end: byte by byte, wrapping.
        for (size_t i = 0; i < length; ++i) {
            ring[(to + i) & History::kMask] = ring[(from + i) & History::kMask];
        }
        return pos + length;
    }
    uint8_t* dst = ring + to;
    const uint8_t* src = ring + from;
    uint8_t* const end = dst + length;
    // The source lies either distance bytes behind the destination or, after
    // the ring has wrapped, at least a window ahead of it: a piece no longer
    // than the distance reads only bytes already final.
    if (distance >= kPiece) {
        // Most matches are shorter than two pieces: those take no branch
        // on their length.
        std::memcpy(dst, src, kPiece);
        std::memcpy(dst + kPiece, src + kPiece, kPiece);
        for (dst += 2 * kPiece, src += 2 * kPiece; dst < end; dst += kPiece, src += kPiece)
            std::memcpy(dst, src, kPiece);
    } else if (distance >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else if (distance == 1) {
        std::memset(dst, *src, kPiece > length ? kPiece : length);
    } else {
        // A short period: its first eight bytes one by one, then pieces of
        // eight from a whole number of periods back, at least eight bytes.
        for (size_t i = 0; i < 8; ++i) dst[i] = src[i];
        const size_t period = (8 + distance - 1) / distance * distance;
        for (dst += 8; dst < end; dst += 8) std::memcpy(dst, dst - period, 8);
    }
    return pos + length;
}

}  // namespace unace
