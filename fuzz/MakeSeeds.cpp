// fuzz_seeds DIR: writes the fuzzer's seed corpus, small archives of every
// shape the writer makes: the sample catalogue (the small ones), the ACE 2.0
// modes, encrypted members, hostile names and damaged headers.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Encrypt.h"
#include "ModeFilters.h"
#include "ModeStream.h"
#include "Samples.h"

namespace {

using acesamples::File;
using acewriter::ArchiveOptions;
using acewriter::Member;
using acewriter::Method;

constexpr size_t kMaxSeedBytes = 96 * 1024;
constexpr size_t kMaxSeedOutput = 1 << 20;

std::string outDir;
int written = 0;

void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = outDir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    ++written;
}

// The archive as a seed; with volumes, also each volume alone. The target
// cuts an input into volumes before each main header, so the whole series
// in one seed reaches the volume chain.
void SaveArchive(const std::string& name, const std::vector<Member>& members,
                 const ArchiveOptions& options) {
    acewriter::WrittenArchive archive = acewriter::BuildArchive(members, options);
    std::vector<uint8_t> joined;
    for (const acewriter::Volume& v : archive.volumes)
        joined.insert(joined.end(), v.bytes.begin(), v.bytes.end());
    Save(name + ".ace", joined);
    if (archive.volumes.size() == 1) return;
    for (size_t v = 0; v < archive.volumes.size(); ++v)
        Save(name + ".volume" + std::to_string(v), archive.volumes[v].bytes);
}

std::vector<uint8_t> Wave(size_t samples, int bytesPerSample, int channels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            int v = int(std::lround(std::sin(double(i) * 0.05 * (c + 1)) * 3000));
            for (int b = 0; b < bytesPerSample; ++b) out.push_back(uint8_t(v >> (8 * b)));
        }
    }
    return out;
}

void Catalogue() {
    for (const acesamples::Sample& s : acesamples::Catalogue()) {
        size_t output = 0;
        for (const Member& m : s.members) output += m.data.size();
        if (output > kMaxSeedOutput) continue;
        acewriter::WrittenArchive archive = acewriter::BuildArchive(s.members, s.options);
        uint64_t bytes = 0;
        for (const acewriter::Volume& v : archive.volumes) bytes += v.size;
        if (bytes > kMaxSeedBytes) continue;
        SaveArchive(s.name, s.members, s.options);
    }
    // Short series of small volumes, stored and packed, solid and not.
    std::vector<Member> small = {File("a.txt", acesamples::Text(9000, 2), Method::Stored),
                                 File("b.txt", acesamples::Text(9000, 3)),
                                 acesamples::Directory("d"),
                                 File("d\\c.bin", acesamples::Binary(5000, 4))};
    for (bool solid : {false, true}) {
        ArchiveOptions o;
        o.volumeSize = 4000;
        o.solid = solid;
        SaveArchive(solid ? "small-volumes-solid" : "small-volumes", small, o);
    }
}

void Modes() {
    std::vector<uint8_t> text = acesamples::Text(6000, 3);
    std::vector<uint8_t> code = acesamples::Binary(12000, 4);

    Member exe = File("prog.exe", code, Method::Blocked);
    exe.streamHook = acewriter::FilterStreamHook(
        {{acewriter::kModeLz77Exe, 8000, 1}, {acewriter::kModeLz77Exe, 4000, 0}});
    Member delta = File("table.bin", acesamples::Repeats(8000, 4), Method::Blocked);
    delta.streamHook = acewriter::FilterStreamHook({{acewriter::kModeLz77Delta, 8000, 1, 4, 2000}});

    std::vector<uint8_t> s8 = Wave(2000, 1, 1), s16 = Wave(1000, 2, 2), s32 = Wave(500, 4, 1);
    std::vector<uint8_t> picture;
    for (int row = 0; row < 24; ++row)
        for (int x = 0; x < 48; ++x) picture.push_back(uint8_t(row * 5 + x * 3));
    std::vector<uint8_t> mixed = text;
    for (const auto* part : {&s8, &s16, &s32, &s32, &picture})
        mixed.insert(mixed.end(), part->begin(), part->end());
    mixed.insert(mixed.end(), text.begin(), text.end());
    Member modes = File("modes.bin", mixed, Method::Blocked);
    modes.streamHook = acewriter::ModeStreamHook({{acewriter::kModeLz77, text.size()},
                                                  {acewriter::kModeSound8, s8.size()},
                                                  {acewriter::kModeSound16, s16.size()},
                                                  {acewriter::kModeSound32A, s32.size()},
                                                  {acewriter::kModeSound32B, s32.size()},
                                                  {acewriter::kModePicture, picture.size(), 48, 3},
                                                  {acewriter::kModeLz77, text.size()}});
    SaveArchive("modes", {exe, delta, modes}, {});
    ArchiveOptions solid;
    solid.solid = true;
    SaveArchive("modes-solid", {exe, delta, modes, File("after", text)}, solid);

    std::vector<Member> secret = {File("s.txt", text, Method::Stored), File("l.txt", text), modes};
    for (Member& m : secret) acewriter::EncryptMember(m, "fuzz");
    SaveArchive("encrypted", secret, {});
    SaveArchive("encrypted-solid", secret, solid);
}

void Hostile() {
    std::vector<Member> names;
    for (const char* n : {"../escape", "..\\escape", "C:\\abs", "\\\\srv\\share\\x", "/abs",
                          "a/../../b", "a\\..\\..\\b", "dots..ok", ".", "", "con", "a\\\\b"})
        names.push_back(File(n, {'x'}, Method::Stored));
    SaveArchive("hostile-names", names, {});

    std::vector<Member> liars(5, File("liar", acesamples::Text(3000, 7)));
    liars[0].declaredSize = 0xFFFFFFFFu;
    liars[1].declaredSize = 10;
    liars[2].declaredCrc = 0x12345678;
    liars[3].declaredMethod = 7;
    liars[4].declaredParams = 0x000F;
    for (size_t i = 0; i < liars.size(); ++i) {
        liars[i].name += std::to_string(i);
        SaveArchive("lying-" + std::to_string(i), {liars[i], File("next", {'n'})}, {});
    }

    acewriter::WrittenArchive a =
        acewriter::BuildArchive({File("f", acesamples::Text(2000, 8)), File("g", {'g'})}, {});
    std::vector<uint8_t> bytes = a.volumes[0].bytes;
    const acewriter::HeaderInfo& file = a.volumes[0].headers[1];
    std::vector<uint8_t> badCrc = bytes;
    badCrc[file.offset + 6] ^= 1;
    Save("bad-header-crc.ace", badCrc);
    std::vector<uint8_t> badData = bytes;
    badData[file.dataOffset + file.dataSize / 2] ^= 0x55;
    Save("bad-data.ace", badData);
    Save("truncated.ace", std::vector<uint8_t>(bytes.begin(), bytes.begin() + file.dataOffset + 9));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    outDir = argv[1];
    mkdir(outDir.c_str(), 0755);
    try {
        Catalogue();
        Modes();
        Hostile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    std::printf("fuzz_seeds: %d seeds in %s\n", written, outDir.c_str());
    return 0;
}
