// The benchmark's corpus: real files of three kinds gathered from the system
// (text, executables, already-compressed data), topped up with generated data
// when the system has too little of a kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Kind { Text, Executable, Compressed };

struct CorpusFile {
    std::string path;  // the copy in the corpus folder
    std::string name;  // its member name, folders separated by backslashes
    Kind kind;
    uint64_t size;
};

// Copies files into dir/text, dir/exe and dir/packed until each kind holds
// its share of totalBytes. Returns the files in a fixed order.
std::vector<CorpusFile> BuildCorpus(const std::string& dir, uint64_t totalBytes);

std::vector<uint8_t> ReadAll(const std::string& path);

const char* KindName(Kind kind);

}  // namespace bench
