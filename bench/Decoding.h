// Decoding members in memory through the library's decoder, as the library
// does: one decoder for a run of members, the key prepared once.
#pragma once

#include <cstdint>
#include <vector>

#include "References.h"
#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"

namespace bench {

struct Stream {
    Bytes packed;
    uint64_t size = 0;  // original bytes
    unace::Method method = unace::Method::Lz77;
};

// Decodes every stream in order, each a member of its own, into out (room
// for the largest). With key the packed bytes are enciphered and go through
// the library's deciphering source; with crcs each member's CRC-32 is taken
// too. Throws when a stream does not decode to its size.
void DecodeAll(const std::vector<Stream>& streams, uint8_t* out,
               const unace::KeySchedule* key = nullptr, std::vector<uint32_t>* crcs = nullptr);

// Each stream's decoded bytes, for checking against the original.
std::vector<Bytes> DecodedCopies(const std::vector<Stream>& streams,
                                 const unace::KeySchedule* key = nullptr);

}  // namespace bench
