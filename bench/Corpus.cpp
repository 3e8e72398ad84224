#include "Corpus.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "codec/Sha1.h"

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

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

std::string Sha1Of(const uint8_t* data, size_t size) {
    unace::sha1::Hasher hasher;
    hasher.Update(data, size);
    uint8_t digest[unace::sha1::kDigestSize];
    hasher.Final(digest);
    return Hex(digest, sizeof digest);
}

bool Readable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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

Corpus LoadCorpus(const std::string& list, const std::string& dir) {
    std::ifstream in(list);
    if (!in) throw std::runtime_error("cannot read the corpus list " + list);
    mkdir(dir.c_str(), 0755);
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        mkdir((dir + "/" + KindName(kind)).c_str(), 0755);
    Corpus corpus;
    std::string measured;  // digest and path of each measured file
    std::string line;
    size_t row = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, size, digest;
        CorpusFile f;
        if (!std::getline(fields, kind, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, digest, '\t') || !std::getline(fields, f.source))
            throw std::runtime_error("corpus list: bad line: " + line);
        f.kind = KindOf(kind);
        f.size = std::stoull(size);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%05zu-", row++);
        if (!Readable(f.source)) {
            corpus.leftOut.push_back({f.source, "missing"});
            continue;
        }
        const std::vector<uint8_t> data = ReadAll(f.source);
        if (data.size() != f.size) {
            corpus.leftOut.push_back(
                {f.source, std::to_string(data.size()) + " bytes, the list " + size});
            continue;
        }
        if (Sha1Of(data.data(), data.size()) != digest) {
            corpus.leftOut.push_back({f.source, "other bytes of the listed size"});
            continue;
        }
        f.path = dir + "/" + kind + "/" + prefix + Base(f.source);
        f.name = kind + "\\" + prefix + Base(f.source);
        WriteAll(f.path, data);
        corpus.files.push_back(f);
        measured += digest + " " + f.source + "\n";
    }
    if (corpus.files.empty()) throw std::runtime_error("corpus list: no listed file is here");
    corpus.digest = Sha1Of(reinterpret_cast<const uint8_t*>(measured.data()), measured.size());
    return corpus;
}

void PrintCorpus(const Corpus& corpus) {
    uint64_t total[3] = {}, count[3] = {};
    for (const CorpusFile& f : corpus.files) {
        std::printf("corpus %-6s %9llu %s\n", KindName(f.kind), (unsigned long long)f.size,
                    f.source.c_str());
        total[int(f.kind)] += f.size;
        ++count[int(f.kind)];
    }
    for (const LeftOut& l : corpus.leftOut)
        std::printf("corpus left out (%s): %s\n", l.why.c_str(), l.source.c_str());
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        std::printf("corpus total %-6s %llu files, %llu bytes\n", KindName(kind),
                    (unsigned long long)count[int(kind)], (unsigned long long)total[int(kind)]);
    std::printf("corpus: %zu files measured, %zu of the list left out; digest %s\n",
                corpus.files.size(), corpus.leftOut.size(), corpus.digest.c_str());
}

}  // namespace bench
