// Reads a member's compressed stream as the format stores it: 32-bit
// little-endian words whose bits are taken from the most significant end.
// Bytes come from the ByteSource in bulk; past the end of the data the
// reader yields zero bits and records that it ran over, so that a damaged
// stream ends as broken instead of looping on invented input.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "Decoder.h"

namespace unace {

class BitReader {
public:
    static constexpr size_t kBufferSize = 64 * 1024;
    // Widest field Read and Peek accept.
    static constexpr int kMaxFieldBits = 32;

    BitReader() = default;
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Starts reading a new stream from source (nullptr: an empty stream).
    void Reset(ByteSource* source);

    // The next count bits (0..32) as an unsigned number, without consuming them.
    uint32_t Peek(int count) {
        if (count_ < count) Refill();
        return count == 0 ? 0 : uint32_t(bits_ >> (64 - count));
    }
    // Consumes count bits (0..32) that are known to be buffered, as after a
    // Peek of at least that many.
    void Skip(int count) {
        bits_ <<= count;
        count_ -= count;
    }
    uint32_t Read(int count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    // Reads count consecutive 32-bit fields into out.
    void Read32s(uint32_t* out, size_t count) {
        uint64_t bits = bits_;
        int held = count_;
        size_t pos = pos_;
        size_t i = 0;
        for (; i < count; ++i) {
            if (held < 32) {
                if (end_ - pos < 4) break;
                bits |= uint64_t(LoadWord(buffer_ + pos)) << (32 - held);
                pos += 4;
                held += 32;
            }
            out[i] = uint32_t(bits >> 32);
            bits <<= 32;
            held -= 32;
        }
        bits_ = bits;
        count_ = held;
        pos_ = pos;
        // Near the end of the buffer (or of the data), field by field.
        for (; i < count; ++i) out[i] = Read(32);
    }

    // The reader's position held by a hot loop in its own locals, where
    // stores through byte pointers cannot touch it: taken with Save, handed
    // back with Restore before any other call on the reader.
    class Cursor {
    public:
        // The next count bits (1..32) of the at least count buffered.
        uint32_t Peek(int count) const { return uint32_t(bits_ >> (64 - count)); }
        void Consume(int count) {
            bits_ <<= count;
            count_ -= count;
        }
        uint32_t Take(int count) {
            const uint32_t value = Peek(count);
            Consume(count);
            return value;
        }
        // Bytes of the buffer not yet in the cursor.
        size_t BytesAhead() const { return size_t(end_ - next_); }
        // Refill for loops that have checked BytesAhead() >= 8 themselves.
        void RefillFromWords() { RefillFromTwoWords(); }
        // Tops the cursor up to at least 32 buffered bits.
        void Refill(BitReader& reader) {
            if (end_ - next_ >= 8) {
                RefillFromTwoWords();
                return;
            }
            if (count_ >= 32) return;
            if (end_ - next_ < 4) {
                *this = reader.Refilled(*this);
                return;
            }
            bits_ |= uint64_t(LoadWord(next_)) << (32 - count_);
            next_ += 4;
            count_ += 32;
        }

    private:
        friend class BitReader;
        // Without a branch whose outcome depends on the codes' widths: the
        // next two words go in below the buffered bits, and the first of
        // them counts as taken when fewer than 32 bits were buffered. Bits
        // below the count are the stream's own next bits or zero, so putting
        // them in again changes nothing.
        void RefillFromTwoWords() {
            // The first word in the upper half, as the stream orders them.
            const uint64_t two = std::rotl(LoadLittleEndian64(next_), 32);
            bits_ |= two >> count_;
            next_ += (~count_ & 32) >> 3;
            count_ |= 32;
        }
        uint64_t bits_;
        int count_;
        const uint8_t* next_;
        const uint8_t* end_;
    };
    Cursor Save() const {
        Cursor cursor;
        cursor.bits_ = bits_;
        cursor.count_ = count_;
        cursor.next_ = buffer_ + pos_;
        cursor.end_ = buffer_ + end_;
        return cursor;
    }
    void Restore(const Cursor& cursor) {
        bits_ = cursor.bits_;
        count_ = cursor.count_;
        pos_ = size_t(cursor.next_ - buffer_);
    }

    // Moves the buffer's unread bytes to its front and reads once behind
    // them, unless the source has ended: for loops that want many bytes
    // ahead without going round each refill. Between Restore and Save, so
    // that no cursor's address leaves a hot loop.
    void Replenish();

    // True once bits beyond the end of the data have been consumed.
    bool Overrun() const { return padBits_ > uint64_t(count_); }
    // True when the source reported a failure rather than an end.
    bool SourceFailed() const { return sourceFailed_; }

private:
    // Tops the bit container up to at least 32 bits; it never holds more
    // than 63, so that the cursor may shift a word in by the count.
    void Refill() {
        while (count_ < 32) {
            if (end_ - pos_ < 4 && !FillBuffer()) {
                // Past the end: zero words, counted so that Overrun can tell.
                padBits_ += 32;
                count_ += 32;
                continue;
            }
            bits_ |= uint64_t(LoadWord(buffer_ + pos_)) << (32 - count_);
            pos_ += 4;
            count_ += 32;
        }
    }
    static uint32_t LoadWord(const uint8_t* p) { return LoadLittleEndian32(p); }
    // The cursor refilled past the buffer's end, where the data may end.
    Cursor Refilled(const Cursor& cursor) {
        Restore(cursor);
        Refill();
        return Save();
    }
    // Moves the unread tail to the front and reads more. False when fewer
    // than four bytes are left at the end of the data.
    bool FillBuffer();
    void MoveTailToFront();
    void ReadOnce();  // behind what the buffer holds

    ByteSource* source_ = nullptr;
    bool sourceEnded_ = true;
    bool sourceFailed_ = false;
    uint64_t bits_ = 0;     // next bit in the most significant place
    int count_ = 0;         // valid bits in bits_
    uint64_t padBits_ = 0;  // zero bits made up past the end
    size_t pos_ = 0, end_ = 0;
    uint8_t buffer_[kBufferSize];
};

}  // namespace unace
