// fuzz_seeds DIR: writes the fuzzers' seed corpora. DIR/archive, for the
// targets that take whole archives, holds small archives of every shape the
// writer makes: the sample catalogue (the small ones: ACE 2.0 modes and
// encrypted members among them), hostile names and damaged headers.
// DIR/decoder and DIR/decipher hold the packed bytes of the catalogue's
// members in the layout of StreamInputs.h: plain members (a solid archive's
// in one seed) and encrypted ones.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Samples.h"
#include "StreamInputs.h"

namespace {

using acesamples::File;
using acewriter::ArchiveOptions;
using acewriter::Member;
using acewriter::Method;

constexpr size_t kMaxSeedBytes = 96 * 1024;
constexpr size_t kMaxSeedOutput = 1 << 20;
// Longer members are decoded only in part (StreamInputs.h); their start is
// still worth a seed.
constexpr size_t kMaxStreamSeedOutput = 4 * fuzzinputs::kMaxMemberOutput;

std::string outDir;
int written = 0;

void Save(const std::string& name, const std::vector<uint8_t>& bytes,
          const char* corpus = "archive") {
    std::string path = outDir + "/" + corpus + "/" + name;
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

// The members of a single-volume archive as the decoder and deciphering
// targets take them.
void Streams(const acesamples::Sample& s, const acewriter::Volume& volume) {
    fuzzinputs::DecoderInput plain;
    plain.solid = s.options.solid;
    uint32_t output = 0;
    for (const acewriter::HeaderInfo& h : volume.headers) {
        if (h.kind != acewriter::HeaderKind::File) continue;
        const Member& m = s.members[size_t(h.member)];
        if (m.directory || m.data.size() > kMaxStreamSeedOutput) continue;
        fuzzinputs::StreamMember stream;
        stream.method = uint8_t(m.method);
        stream.originalSize = uint32_t(m.data.size());
        stream.packed.assign(volume.bytes.begin() + std::ptrdiff_t(h.dataOffset),
                             volume.bytes.begin() + std::ptrdiff_t(h.dataOffset + h.dataSize));
        const std::string name = s.name + "-" + std::to_string(h.member);
        if (h.flags & unace::kFlagEncrypted) {
            fuzzinputs::DecipherInput secret;
            secret.password = acesamples::kSamplePassword;
            // Each member with read sizes of its own.
            secret.settings = uint8_t(stream.method | h.member << 3);
            secret.member = stream;
            Save(name, fuzzinputs::EncodeDecipherInput(secret), "decipher");
        } else if (!s.options.solid) {
            Save(name, fuzzinputs::EncodeDecoderInput({false, {stream}}), "decoder");
        } else if (output < fuzzinputs::kMaxInputOutput) {
            output += std::min(stream.originalSize, fuzzinputs::kMaxMemberOutput);
            plain.members.push_back(std::move(stream));
        }
    }
    if (!plain.members.empty()) Save(s.name, fuzzinputs::EncodeDecoderInput(plain), "decoder");
}

void Catalogue() {
    for (const acesamples::Sample& s : acesamples::Catalogue()) {
        size_t output = 0;
        for (const Member& m : s.members) output += m.data.size();
        if (output > kMaxSeedOutput) continue;
        acewriter::WrittenArchive archive = acewriter::BuildArchive(s.members, s.options);
        uint64_t bytes = 0;
        for (const acewriter::Volume& v : archive.volumes) bytes += v.size;
        if (archive.volumes.size() == 1) Streams(s, archive.volumes[0]);
        if (bytes > kMaxSeedBytes) continue;
        SaveArchive(s.name, s.members, s.options);
    }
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
    for (const std::string& dir :
         {outDir, outDir + "/archive", outDir + "/decoder", outDir + "/decipher"}) {
        mkdir(dir.c_str(), 0755);
    }
    try {
        Catalogue();
        Hostile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    std::printf("fuzz_seeds: %d seeds in %s\n", written, outDir.c_str());
    return 0;
}
