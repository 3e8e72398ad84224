// The archive's headers as stored. Every header is a 16-bit CRC and a 16-bit
// size followed by that many bytes (the body): type, flags and the fields of
// its type. A header whose flags carry kFlagAddSize is followed by data whose
// length is the 32- or 64-bit field at the start of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AceFormat.h"

namespace unace {

constexpr size_t kHeaderPrefixSize = 4;  // CRC and size
constexpr size_t kMaxHeaderBody = 0xFFFF;
// The largest size a file header is taken to declare (2^63 - 1, the largest
// count a progress or file record carries).
constexpr uint64_t kMaxDeclaredSize = uint64_t(INT64_MAX);
// Where the magic sits, counted from the header's first byte.
constexpr size_t kMagicOffset = kHeaderPrefixSize + 3;

// The first bytes of every body.
struct HeaderHead {
    uint8_t type = 0;
    uint16_t flags = 0;
    uint64_t addSize = 0;  // bytes of data after the header
};

struct MainHeader {
    uint16_t flags = 0;
    int extractVersion = 0;  // 10 for 1.0, 20 for 2.0
    int creatorVersion = 0;
    int host = 0;
    int volumeNumber = 0;
    uint32_t time = 0;                   // DOS date and time
    std::vector<uint8_t> packedComment;  // as stored, see Comment.h
};

struct FileHeader {
    uint8_t type = 0;
    uint16_t flags = 0;
    uint64_t packedSize = 0;  // bytes of data in this volume
    uint64_t originalSize = 0;
    uint32_t time = 0;
    uint32_t attributes = 0;
    uint32_t crc32 = 0;
    uint8_t method = 0;
    uint8_t quality = 0;
    uint16_t params = 0;
    std::string rawName;  // bytes as stored, in the archive's code page
    std::vector<uint8_t> packedComment;
    uint64_t dataOffset = 0;  // in its volume; set by the reader

    bool Has(uint16_t flag) const { return (flags & flag) != 0; }
};

// Type, flags and the size of the data that follows; nullopt when the body
// is too short for the fields its flags promise.
std::optional<HeaderHead> ParseHeaderHead(const uint8_t* body, size_t size);

// nullopt when the body is not a well-formed header of that type.
std::optional<MainHeader> ParseMainHeader(const uint8_t* body, size_t size);
std::optional<FileHeader> ParseFileHeader(const uint8_t* body, size_t size);

}  // namespace unace
