#include "Corpus.h"

#include <ftw.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bench {
namespace {

struct Candidate {
    std::string path;
    uint64_t size;
};

std::vector<Candidate>* found = nullptr;

int Collect(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(st->st_mode) && st->st_size >= 1024 && st->st_size <= (16 << 20))
        found->push_back({path, uint64_t(st->st_size)});
    return 0;
}

std::vector<Candidate> FilesUnder(const std::vector<std::string>& roots) {
    std::vector<Candidate> all;
    found = &all;
    for (const std::string& root : roots) nftw(root.c_str(), Collect, 32, FTW_PHYS);
    found = nullptr;
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return all;
}

std::vector<uint8_t> Head(const std::string& path, size_t size) {
    std::vector<uint8_t> head(size);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    head.resize(std::fread(head.data(), 1, size, f));
    std::fclose(f);
    return head;
}

bool StartsWith(const std::vector<uint8_t>& head, std::initializer_list<uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

Kind* Classify(const std::string& path, Kind* kind) {
    std::vector<uint8_t> head = Head(path, 4096);
    if (head.size() < 16) return nullptr;
    if (StartsWith(head, {0x7F, 'E', 'L', 'F'})) return &(*kind = Kind::Executable);
    if (StartsWith(head, {0x1F, 0x8B}) || StartsWith(head, {0xFD, '7', 'z', 'X', 'Z'}) ||
        StartsWith(head, {0x89, 'P', 'N', 'G'}) || StartsWith(head, {'B', 'Z', 'h'}) ||
        StartsWith(head, {0x28, 0xB5, 0x2F, 0xFD}))
        return &(*kind = Kind::Compressed);
    size_t printable = 0;
    for (uint8_t b : head) {
        if (b == 0) return nullptr;
        printable += (b >= 32 && b < 127) || b == '\n' || b == '\t' || b == '\r';
    }
    if (printable * 100 >= head.size() * 97) return &(*kind = Kind::Text);
    return nullptr;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(f);
}

std::string Base(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Filler for a kind the system lacks: word salad for text, noise otherwise.
std::vector<uint8_t> Generated(Kind kind, size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t s = seed * 2654435761u + 1;
    static const char* const kWords[] = {"data ", "block ", "the ", "window ", "of ", "stream\n"};
    size_t i = 0;
    while (i < size) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        if (kind == Kind::Text) {
            for (const char* p = kWords[s % 6]; *p && i < size; ++p) out[i++] = uint8_t(*p);
        } else {
            out[i++] = uint8_t(s >> 24);
        }
    }
    return out;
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

std::vector<CorpusFile> BuildCorpus(const std::string& dir, uint64_t totalBytes) {
    struct Share {
        Kind kind;
        uint64_t target;
        std::vector<std::string> roots;
    };
    const Share shares[] = {
        {Kind::Text, totalBytes * 3 / 8, {"/usr/include", "/usr/share/doc", "/usr/lib/python3"}},
        {Kind::Executable, totalBytes * 3 / 8, {"/usr/bin", "/usr/lib"}},
        {Kind::Compressed, totalBytes - 2 * (totalBytes * 3 / 8), {"/usr/share", "/usr/lib"}},
    };
    std::vector<CorpusFile> files;
    mkdir(dir.c_str(), 0755);
    for (const Share& share : shares) {
        const std::string sub = KindName(share.kind);
        mkdir((dir + "/" + sub).c_str(), 0755);
        uint64_t have = 0;
        int index = 0;
        auto add = [&](const std::vector<uint8_t>& data, const std::string& base) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "%05d-", index++);
            CorpusFile f{dir + "/" + sub + "/" + prefix + base, sub + "\\" + prefix + base,
                         share.kind, data.size()};
            WriteAll(f.path, data);
            files.push_back(f);
            have += data.size();
        };
        for (const Candidate& c : FilesUnder(share.roots)) {
            if (have >= share.target) break;
            Kind kind;
            if (!Classify(c.path, &kind) || kind != share.kind) continue;
            std::vector<uint8_t> data = ReadAll(c.path);
            if (data.size() > share.target - have) data.resize(size_t(share.target - have));
            add(data, Base(c.path));
        }
        for (uint32_t seed = 1; have < share.target; ++seed)
            add(Generated(share.kind, size_t(std::min<uint64_t>(share.target - have, 1 << 20)),
                          seed),
                "generated.bin");
    }
    return files;
}

}  // namespace bench
