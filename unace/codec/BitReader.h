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

#include "codec/Decoder.h"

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
                uint32_t word;
                std::memcpy(&word, buffer_ + pos, 4);
                pos += 4;
                bits |= uint64_t(LittleEndian(word)) << (32 - held);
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

    // The reader's position copied into locals by hot loops, which refill it
    // with Refill(Cursor&) and hand it back with Restore before any other
    // call on the reader.
    struct Cursor {
        uint64_t bits;
        int count;
        size_t pos;
        size_t end;
    };
    Cursor Save() const { return {bits_, count_, pos_, end_}; }
    void Restore(const Cursor& cursor) {
        bits_ = cursor.bits;
        count_ = cursor.count;
        pos_ = cursor.pos;
        end_ = cursor.end;
    }
    // Tops the cursor up to at least 32 bits.
    void Refill(Cursor& cursor) {
        if (cursor.count >= 32) return;
        if (cursor.end - cursor.pos >= 4) {
            uint32_t word;
            std::memcpy(&word, buffer_ + cursor.pos, 4);
            cursor.pos += 4;
            cursor.bits |= uint64_t(LittleEndian(word)) << (32 - cursor.count);
            cursor.count += 32;
            return;
        }
        Restore(cursor);
        Refill();
        cursor = Save();
    }

    // True once bits beyond the end of the data have been consumed.
    bool Overrun() const { return padBits_ > uint64_t(count_); }
    // True when the source reported a failure rather than an end.
    bool SourceFailed() const { return sourceFailed_; }

private:
    // Tops the bit container up to more than 32 bits.
    void Refill() {
        while (count_ <= 32) {
            if (end_ - pos_ < 4 && !FillBuffer()) {
                // Past the end: zero words, counted so that Overrun can tell.
                padBits_ += 32;
                count_ += 32;
                continue;
            }
            uint32_t word;
            std::memcpy(&word, buffer_ + pos_, 4);
            pos_ += 4;
            bits_ |= uint64_t(LittleEndian(word)) << (32 - count_);
            count_ += 32;
        }
    }
    static uint32_t LittleEndian(uint32_t word) {
        if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(word);
        return word;
    }
    // Moves the unread tail to the front and reads more. False when fewer
    // than four bytes are left at the end of the data.
    bool FillBuffer();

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
