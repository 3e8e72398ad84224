// A catalogue of archives of every shape the writer makes, with the contents
// each should extract to. It feeds the cross-check against other readers and
// the fuzzer's seed corpus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceWriter.h"

namespace acesamples {

// The password of the encrypted samples.
constexpr char kSamplePassword[] = "sample";

struct Sample {
    std::string name;  // file name stem of the archive
    std::vector<acewriter::Member> members;
    acewriter::ArchiveOptions options;
};

// Deterministic test data.
std::vector<uint8_t> Text(size_t size, uint32_t seed);
std::vector<uint8_t> Noise(size_t size, uint32_t seed);
std::vector<uint8_t> Binary(size_t size, uint32_t seed);  // structured, like machine code tables
std::vector<uint8_t> Repeats(size_t size, size_t period);

acewriter::Member File(std::string name, std::vector<uint8_t> data,
                       acewriter::Method method = acewriter::Method::Lz77);
acewriter::Member Directory(std::string name);

std::vector<Sample> Catalogue();

}  // namespace acesamples
