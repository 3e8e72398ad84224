// The archive format's checksums: CRC-32 with the usual reflected polynomial,
// started at all ones and, unlike most uses, not inverted at the end. Header
// checksums are the low 16 bits of the same sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unace {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// Continues crc over size bytes of data (with carry-less multiplication
// where the processor has it).
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t size);
// The same with tables only, which the fast path is checked against.
uint32_t UpdateCrc32Portable(uint32_t crc, const uint8_t* data, size_t size);

inline uint16_t HeaderCrc(const uint8_t* data, size_t size) {
    return uint16_t(UpdateCrc32(kCrcStart, data, size) & 0xFFFF);
}

}  // namespace unace
