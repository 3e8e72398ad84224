// Readers the writer's tests check its output with: a header parser written
// from the format's layout, and a tracer that walks an LZ77 stream symbol by
// symbol (with the library's bit reader and code tables) and checks every
// match against the rules a decoder relies on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writertest {

struct Header {
    uint16_t crc = 0;
    uint16_t size = 0;  // bytes after the size field
    bool crcOk = false;
    uint8_t type = 0;
    uint16_t flags = 0;
    // Main header.
    uint8_t extractVersion = 0, creatorVersion = 0, host = 0, volume = 0;
    std::string magic, advert;
    std::vector<uint8_t> comment;
    // File header.
    uint64_t packedSize = 0, size64 = 0;
    uint32_t time = 0, attributes = 0, crc32 = 0;
    uint8_t method = 0, quality = 0;
    uint16_t params = 0;
    std::string name;
    uint64_t end = 0;  // offset just past the header
};

// Parses the header at offset; fails the current test and returns a default
// header when it does not fit in the bytes.
Header ParseHeader(const std::vector<uint8_t>& bytes, uint64_t offset);

struct Trace {
    std::vector<uint8_t> output;
    std::string error;  // empty when the stream is sound
    size_t blocks = 0;
    size_t matches = 0;
    size_t repeats = 0;  // matches with a cached distance
    size_t longestDistance = 0;
    size_t modeSwitches = 0;  // type symbols naming plain LZ77
};

// Walks an LZ77 stream that should give `size` bytes; a type symbol may only
// switch to plain LZ77 again. history holds what
// the decoder's dictionary already has (earlier members of a solid archive);
// no match may reach further back than it, or than the window. segmentEnds,
// when given, are output offsets no match may run across.
Trace TraceStream(const std::vector<uint8_t>& stream, size_t size, int dictionaryBits,
                  const std::vector<uint8_t>& history = {},
                  const std::vector<size_t>& segmentEnds = {});

}  // namespace writertest
