// The benchmark's corpus: a fixed list of files of three kinds (text,
// executables, already-compressed data), read from bench/corpus.list with
// each file's size and SHA-1, so that every run measures the same bytes or
// says which it could not have.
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

// A listed file that is not measured: missing, or not the listed bytes.
struct LeftOut {
    std::string source;
    std::string why;
};

struct Corpus {
    std::vector<CorpusFile> files;
    std::vector<LeftOut> leftOut;
    // SHA-1 of the measured files' digests and paths, in order: two runs
    // measured the same bytes when theirs are equal.
    std::string digest;
};

// Copies the listed files whose size and digest are the list's into
// dir/text, dir/exe and dir/packed, in the list's order, each named after
// its row so that leaving one out renames no other. Throws when the list
// cannot be read or leaves nothing to measure.
Corpus LoadCorpus(const std::string& list, const std::string& dir);

// Prints the files measured with their sizes, the ones left out and why,
// the totals and the corpus digest.
void PrintCorpus(const Corpus& corpus);

std::vector<uint8_t> ReadAll(const std::string& path);

const char* KindName(Kind kind);

}  // namespace bench
