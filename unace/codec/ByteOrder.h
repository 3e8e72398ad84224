// Loads and stores of integers at any address in either byte order:
// little-endian as the format and its cipher lay them out, big-endian where
// a word's bytes come most significant first (SHA-1's message words, a word
// of byte codes as the bit reader hands it out).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace unace {

inline uint32_t LoadLittleEndian32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline void StoreLittleEndian32(uint8_t* p, uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    std::memcpy(p, &value, sizeof value);
}

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    return value;
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
    std::memcpy(p, &value, sizeof value);
}

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

}  // namespace unace
