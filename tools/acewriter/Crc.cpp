/*
 * Computes the CRC a byte at a time from a table built at start-up; passing a result back as crc
 * continues the sum over further data.
 */
#include <array>

#include "AceWriter.h"

namespace acewriter {
namespace {

std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Bits leave at the low end, hence the reflected polynomial.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

const std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t AceCrc32(const uint8_t* data, size_t size, uint32_t crc) {
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint16_t AceCrc16(const uint8_t* data, size_t size) { return uint16_t(AceCrc32(data, size)); }

}  // namespace acewriter
