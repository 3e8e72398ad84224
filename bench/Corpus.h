// The benchmark's corpus: a fixed list of files of three kinds (text,
// executables, already-compressed data), read from bench/corpus.list, so
// that every run measures the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Kind { Text, Executable, Compressed };

struct CorpusFile {
    std::string source;  // where the list says it is
    std::string path;    // its copy in the corpus folder
    std::string name;    // its member name, folders separated by backslashes
    Kind kind;
    uint64_t size;
};

// Copies the listed files into dir/text, dir/exe and dir/packed, in the
// list's order. Throws when a file is missing or its size differs from the
// list's.
std::vector<CorpusFile> LoadCorpus(const std::string& list, const std::string& dir);

// Prints the list with the sizes found, and the totals.
void PrintCorpus(const std::vector<CorpusFile>& files);

std::vector<uint8_t> ReadAll(const std::string& path);

const char* KindName(Kind kind);

}  // namespace bench
