// Loads and stores of integers at any address in either byte order:
// little-endian as the format and its cipher lay them out, big-endian where
// a word's bytes come most significant first (SHA-1's message words, a word
// of byte codes as the bit reader hands it out).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace unace {

namespace byte_order {

inline uint32_t Swapped(uint32_t value) { return __builtin_bswap32(value); }
inline uint64_t Swapped(uint64_t value) { return __builtin_bswap64(value); }

// The integer stored at p in the given order.
template <typename Integer, std::endian Order>
Integer Load(const uint8_t* p) {
    Integer value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native != Order) value = Swapped(value);
    return value;
}

template <std::endian Order, typename Integer>
void Store(uint8_t* p, Integer value) {
    if constexpr (std::endian::native != Order) value = Swapped(value);
    std::memcpy(p, &value, sizeof value);
}

}  // namespace byte_order

inline uint32_t LoadLittleEndian32(const uint8_t* p) {
    return byte_order::Load<uint32_t, std::endian::little>(p);
}
inline uint64_t LoadLittleEndian64(const uint8_t* p) {
    return byte_order::Load<uint64_t, std::endian::little>(p);
}
inline uint32_t LoadBigEndian32(const uint8_t* p) {
    return byte_order::Load<uint32_t, std::endian::big>(p);
}
inline void StoreLittleEndian32(uint8_t* p, uint32_t value) {
    byte_order::Store<std::endian::little>(p, value);
}
inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
    byte_order::Store<std::endian::big>(p, value);
}

}  // namespace unace
