// bench_whole_path: extraction to disk, the whole way from the archive to
// the files, against the tools a user would otherwise reach for, on the
// same files: the fixed corpus of bench/corpus.list, and many small files
// made afresh from a fixed seed. Each comparison runs its sides in turn;
// the destination is removed, untimed, before every run.
//
//   bench_whole_path CORPUS_LIST WORK_DIR [SMALL_FILES]
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "Corpus.h"
#include "Extraction.h"
#include "Measure.h"

namespace bench {
namespace {

constexpr int kRounds = 3;
constexpr double kMiB = 1024.0 * 1024.0;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Text-like files of 1.3 to 4.1 KB (2.7 KB on average), a thousand to a
// folder, from a fixed seed.
void MakeSmallFiles(const std::string& dir, int count) {
    static const char* const kWords[] = {"the ",    "archive ", "of ",   "files ", "window ",
                                         "stream ", "block ",   "data ", "and ",   "header\n"};
    uint32_t s = 12345;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const std::string folder = dir + "/" + std::to_string(i / 1000);
        if (i % 1000 == 0) mkdir(folder.c_str(), 0755);
        const size_t size = 1300 + next() % 2800;
        std::string text;
        while (text.size() < size) text += kWords[next() % 10];
        text.resize(size);
        const std::string path = folder + "/f" + std::to_string(i) + ".txt";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
            throw std::runtime_error("cannot write " + path);
        std::fclose(f);
    }
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path.c_str(), "r");
    char buf[4096];
    while (f && std::fgets(buf, sizeof buf, f)) {
        lines.emplace_back(buf);
        lines.back().pop_back();
    }
    if (f) std::fclose(f);
    return lines;
}

// Every regular file below dir as a member, named by its path below dir.
std::vector<acewriter::Member> MembersOf(const std::string& dir) {
    const std::string list = dir + ".files";
    Run("find " + Quoted(dir) + " -type f | sort > " + Quoted(list));
    std::vector<acewriter::Member> members;
    for (const std::string& line : Lines(list)) {
        acewriter::Member m;
        m.name = line.substr(dir.size() + 1);
        for (char& c : m.name)
            if (c == '/') c = '\\';
        m.sourceFile = line;
        members.push_back(std::move(m));
    }
    return members;
}

void Print(const std::string& what, uint64_t bytes, const Comparison& c, const std::string& other,
           double floor) {
    auto rate = [bytes](const Sample& s) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%4.0f MB/s cpu %.2f/%.2fs", double(bytes) / kMiB / s.wall,
                      s.cpu, s.wall);
        return std::string(buf);
    };
    std::printf("%-46s %-28s %-8s %-28s %.2f [%.2f-%.2f]  our peak %.1f MiB  >= %.2f %s\n",
                what.c_str(), rate(c.a.median).c_str(), other.c_str(), rate(c.b.median).c_str(),
                c.ratio, c.low, c.high, c.a.peakMiB, floor, c.ratio >= floor ? "met" : "MISSED");
}

// The library's extraction of dir's files from an LZ77 archive against
// gzip -dc | tar -x of the same files and, where copyFloor > 0, cp -r of
// them.
void MeasureTree(const std::string& what, const std::string& work, const std::string& dir,
                 double tarFloor, double copyFloor) {
    const std::vector<acewriter::Member> members = MembersOf(dir);
    uint64_t bytes = 0;
    for (const acewriter::Member& m : members) {
        struct stat st {};
        stat(m.sourceFile.c_str(), &st);
        bytes += uint64_t(st.st_size);
    }
    std::printf("%s: %zu files, %llu bytes\n", what.c_str(), members.size(),
                (unsigned long long)bytes);
    const std::string archive = dir + ".ace", tarball = dir + ".tar.gz";
    acewriter::ArchiveOptions options;
    options.dictionaryBits = 22;
    acewriter::WriteArchive(archive, members, options);
    Run("tar -C " + Quoted(dir) + " -cf - . | gzip -6 > " + Quoted(tarball));
    const std::string target = work + "/extracted", copy = work + "/copied";
    const auto clean = [&] { Run("rm -rf " + Quoted(target) + " " + Quoted(copy)); };
    const auto ours = [&] {
        if (Extract(archive, target) != 0) throw std::runtime_error("ACEExtract failed");
    };
    Print(what + ": extraction vs gzip -dc | tar -x", bytes,
          Compare(
              kRounds, ours,
              [&] {
                  Run("mkdir -p " + Quoted(target) + " && gzip -dc " + Quoted(tarball) +
                      " | tar -x -C " + Quoted(target));
              },
              clean),
          "tar", tarFloor);
    if (copyFloor <= 0) return;
    Print(what + ": extraction vs cp -r of the files", bytes,
          Compare(
              kRounds, ours, [&] { Run("cp -r " + Quoted(dir) + " " + Quoted(copy)); }, clean),
          "cp -r", copyFloor);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_whole_path CORPUS_LIST WORK_DIR [SMALL_FILES]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Large blocks come fresh from the kernel, so the peak counts them.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::string work = argv[2];
    const int small = argc > 3 ? std::atoi(argv[3]) : 100000;
    try {
        Run("rm -rf " + Quoted(work) + " && mkdir -p " + Quoted(work));
        PrintCorpus(LoadCorpus(argv[1], work + "/corpus"));
        MakeSmallFiles(work + "/small", small);
        InitLibrary();
        MeasureTree("corpus", work, work + "/corpus", 2.5, 1.0);
        MeasureTree(std::to_string(small) + " small files", work, work + "/small", 1.2, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_whole_path: %s\n", e.what());
        return 1;
    }
    return 0;
}
