/*
 * Reads a tab-separated list of files, checks each against its listed size and copies it into its
 * kind's folder under a numbered name. LoadCorpus works line by line and throws at the first
 * mismatch, so the vector it returns holds just files that were checked and written. KindName
 * gives the one spelling of each kind that list parsing, folder names and printed rows share.
 */
#include "Corpus.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

Kind KindOf(const std::string& word) {
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        if (word == KindName(kind)) return kind;
    throw std::runtime_error("corpus list: unknown kind " + word);
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Empty data counts as written: fwrite returns 0, which equals data.size().
    const bool written = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f) std::fclose(f);
    if (!written) throw std::runtime_error("cannot write " + path);
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "text";
        case Kind::Executable:
            return "exe";
        case Kind::Compressed:
            return "packed";
    }
    return "?";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<CorpusFile> LoadCorpus(const std::string& list, const std::string& dir) {
    std::ifstream in(list);
    if (!in) throw std::runtime_error("cannot read the corpus list " + list);
    mkdir(dir.c_str(), 0755);
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        mkdir((dir + "/" + KindName(kind)).c_str(), 0755);
    std::vector<CorpusFile> files;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, size;
        CorpusFile f;
        // The third field runs to the end of the line, so a source path may contain spaces and
        // tabs.
        if (!std::getline(fields, kind, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, f.source))
            throw std::runtime_error("corpus list: bad line: " + line);
        f.kind = KindOf(kind);
        f.size = std::stoull(size);
        const std::vector<uint8_t> data = ReadAll(f.source);
        if (data.size() != f.size)
            throw std::runtime_error("corpus file changed size: " + f.source + " has " +
                                     std::to_string(data.size()) + " bytes, the list " + size);
        char prefix[16];
        // The number counts files of all kinds and keeps equal base names apart. With two files
        // already loaded, the text file /a/b.txt is copied to dir/text/00002-b.txt.
        std::snprintf(prefix, sizeof prefix, "%05zu-", files.size());
        f.path = dir + "/" + kind + "/" + prefix + Base(f.source);
        f.name = kind + "\\" + prefix + Base(f.source);
        WriteAll(f.path, data);
        files.push_back(f);
    }
    return files;
}

void PrintCorpus(const std::vector<CorpusFile>& files) {
    // Indexed by the enum's values 0 to 2; a fourth Kind needs larger arrays and an entry in each
    // list of kinds here.
    uint64_t total[3] = {}, count[3] = {};
    for (const CorpusFile& f : files) {
        std::printf("corpus %-6s %9llu %s\n", KindName(f.kind), (unsigned long long)f.size,
                    f.source.c_str());
        total[int(f.kind)] += f.size;
        ++count[int(f.kind)];
    }
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        std::printf("corpus total %-6s %llu files, %llu bytes\n", KindName(kind),
                    (unsigned long long)count[int(kind)], (unsigned long long)total[int(kind)]);
}

}  // namespace bench
