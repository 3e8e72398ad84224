// Decoding members in memory through the library's decoder, and timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec/Decoder.h"

namespace bench {

struct Stream {
    std::vector<uint8_t> packed;
    uint64_t size = 0;  // original bytes
    unace::Method method = unace::Method::Lz77;
};

// Decodes every stream in order (each a member of its own) into a scratch
// buffer, or into *out when given. With a password the packed bytes are
// enciphered and go through the library's deciphering source. False when a
// stream does not decode to its size.
bool DecodeAll(const std::vector<Stream>& streams, int dictionaryBits,
               std::vector<std::vector<uint8_t>>* out = nullptr, const char* password = nullptr);

// Seconds of the fastest of `runs` calls.
double BestOf(int runs, const std::function<void()>& work);

}  // namespace bench
