// Bit output in the order the format reads it: 32-bit little-endian words,
// each filled from its most significant bit down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace acewriter {

class BitWriter {
public:
    // Appends the low `count` bits of value, most significant first; count <= 32.
    void Write(uint32_t value, int count);
    // Appends everything another writer holds, bit for bit.
    void Append(const BitWriter& other);
    uint64_t BitCount() const { return uint64_t(words_.size()) * 32 + used_; }
    // The bytes so far, the last word padded with zero bits.
    std::vector<uint8_t> Bytes() const;
    void Clear();

private:
    std::vector<uint32_t> words_;  // complete words
    uint32_t current_ = 0;         // bits of the word being filled, left-aligned
    int used_ = 0;                 // bits used in current_
};

}  // namespace acewriter
