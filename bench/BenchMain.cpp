// bench_ace: measures the library against reference tools on a corpus of at
// least 256 MiB and prints a table of ratios.
//
//   bench_ace WORK_DIR [CORPUS_MIB]
//
// WORK_DIR receives the corpus, the archives and the extraction targets.
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "AceWriter.h"
#include "Corpus.h"
#include "Decoding.h"
#include "EntryPoints.h"
#include "ModeFilters.h"
#include "ModeStream.h"
#include "codec/Crypto.h"

namespace bench {
namespace {

constexpr int kDictionaryBits = 22;
constexpr int kRuns = 3;
constexpr double kMiB = 1024.0 * 1024.0;
const char kPassword[] = "benchmark";

struct Row {
    std::string what, ours, reference, ratio, target;
    bool met;
    bool judged;
};
std::vector<Row> rows;

std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

void Judge(const std::string& what, const std::string& ours, const std::string& reference,
           double ratio, const std::string& target, bool met) {
    rows.push_back({what, ours, reference, Format("%.2f", ratio), target, met, true});
}

void Note(const std::string& what, const std::string& ours) {
    rows.push_back({what, ours, "", "", "", true, false});
}

std::string Rate(uint64_t bytes, double seconds) {
    return Format("%.0f MB/s", double(bytes) / kMiB / seconds);
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

int32_t Answer0(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

void InitLibrary() {
    static char comment[8192], temp[] = "/tmp/";
    AceInitRecord init{};
    init.CommentBuffer = comment;
    init.CommentBufferSize = sizeof comment - 1;
    init.TempDir = temp;
    init.InfoCallback = init.ErrorCallback = init.RequestCallback = init.StateCallback = Answer0;
    if (ACEInitDll(&init) != 0) throw std::runtime_error("ACEInitDll failed");
}

int32_t Extract(const std::string& archive, const std::string& destination) {
    static char outputPath[ACE_OUTPUT_PATH_BUFFER_SIZE];
    AceExtractRecord record{};
    record.FileList = "";
    record.ExcludeList = "";
    record.OutputPathBuffer = outputPath;
    record.DestinationDir = destination.c_str();
    record.SubFolder = "";
    record.OverwriteMode = ACE_OVERWRITE_ALWAYS;
    return ACEExtract(archive.c_str(), &record);
}

// The child of the memory measurement: initialises the library and, unless
// it is the baseline, extracts; then prints its peak resident size in KiB.
// The peak is the kernel's high-water mark of this process image, which
// starts afresh at exec (unlike the rusage figure, which a forked child
// inherits from its parent).
int Child(bool extract, const std::string& archive, const std::string& destination) {
    InitLibrary();
    if (extract && Extract(archive, destination) != 0) return 1;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    std::printf("%ld\n", kib);
    return kib < 0 ? 1 : 0;
}

long PeakKiB(bool extract, const std::string& archive, const std::string& destination) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find the benchmark's own path");
    self[n] = 0;
    std::string command = "'";
    command.append(self).append("' ").append(extract ? "--child-extract" : "--child-baseline");
    command.append(" '").append(archive).append("' '").append(destination).append("'");
    std::FILE* child = popen(command.c_str(), "r");
    long kib = -1;
    if (!child || std::fscanf(child, "%ld", &kib) != 1 || pclose(child) != 0 || kib < 0)
        throw std::runtime_error("memory child failed");
    return kib;
}

std::vector<Stream> StreamsOf(const acewriter::WrittenArchive& archive,
                              const std::vector<uint8_t>& bytes, const std::vector<uint64_t>& sizes,
                              unace::Method method) {
    std::vector<Stream> streams;
    for (const acewriter::HeaderInfo& h : archive.volumes[0].headers) {
        if (h.kind != acewriter::HeaderKind::File) continue;
        Stream s;
        s.packed.assign(bytes.begin() + h.dataOffset, bytes.begin() + h.dataOffset + h.dataSize);
        s.size = sizes[h.member];
        s.method = method;
        streams.push_back(std::move(s));
    }
    return streams;
}

// Codes each piece of data in memory through a writer member of its own.
std::vector<Stream> Encode(const std::vector<std::vector<uint8_t>>& data, acewriter::Method method,
                           const std::function<acewriter::StreamHook(size_t)>& hook) {
    std::vector<acewriter::Member> members;
    std::vector<uint64_t> sizes;
    for (size_t i = 0; i < data.size(); ++i) {
        acewriter::Member m;
        m.name = "m";
        m.name += std::to_string(i);
        m.data = data[i];
        m.method = method;
        if (hook) m.streamHook = hook(data[i].size());
        members.push_back(std::move(m));
        sizes.push_back(data[i].size());
    }
    acewriter::ArchiveOptions options;
    options.dictionaryBits = kDictionaryBits;
    acewriter::WrittenArchive archive = acewriter::BuildArchive(members, options);
    return StreamsOf(
        archive, archive.volumes[0].bytes, sizes,
        method == acewriter::Method::Blocked ? unace::Method::Blocked : unace::Method::Lz77);
}

void Verify(const std::vector<Stream>& streams, const std::vector<std::vector<uint8_t>>& data,
            const char* what, const char* password = nullptr) {
    std::vector<std::vector<uint8_t>> out;
    if (!DecodeAll(streams, kDictionaryBits, &out, password) || out != data)
        throw std::runtime_error(std::string(what) + ": decoded data differ from the original");
}

double DecodeSeconds(const std::vector<Stream>& streams, const char* password = nullptr) {
    return BestOf(kRuns, [&] {
        if (!DecodeAll(streams, kDictionaryBits, nullptr, password))
            throw std::runtime_error("decoding failed");
    });
}

uint64_t Total(const std::vector<std::vector<uint8_t>>& data) {
    uint64_t n = 0;
    for (const auto& d : data) n += d.size();
    return n;
}

uint64_t PackedTotal(const std::vector<Stream>& streams) {
    uint64_t n = 0;
    for (const auto& s : streams) n += s.packed.size();
    return n;
}

// LZ77 against zlib, and the price of decryption on the same streams.
double InflateSeconds(const std::vector<std::vector<uint8_t>>& data,
                      const std::vector<std::vector<uint8_t>>& deflated,
                      const std::vector<size_t>& which) {
    static std::vector<uint8_t> out(16 << 20);
    return BestOf(kRuns, [&] {
        for (size_t i : which) {
            uLongf size = uLongf(data[i].size());
            if (uncompress(out.data(), &size, deflated[i].data(), uLong(deflated[i].size())) !=
                    Z_OK ||
                size != data[i].size())
                throw std::runtime_error("inflate failed");
        }
    });
}

// LZ77 against zlib, over the whole corpus and by kind of file (zlib stores
// what does not compress, which a symbol stream cannot), and the price of
// decryption on the same streams.
void MeasureLz77(const std::vector<std::vector<uint8_t>>& data, const std::vector<Stream>& lz77,
                 const std::vector<Kind>& kinds) {
    const uint64_t total = Total(data);
    Verify(lz77, data, "LZ77");
    double ours = DecodeSeconds(lz77);

    std::vector<std::vector<uint8_t>> deflated(data.size());
    double deflateSeconds = BestOf(1, [&] {
        for (size_t i = 0; i < data.size(); ++i) {
            uLongf size = compressBound(uLong(data[i].size()));
            deflated[i].resize(size);
            compress2(deflated[i].data(), &size, data[i].data(), uLong(data[i].size()), 6);
            deflated[i].resize(size);
        }
    });
    std::vector<size_t> all(data.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    double zlibSeconds = InflateSeconds(data, deflated, all);
    uint64_t zlibPacked = 0;
    for (const auto& d : deflated) zlibPacked += d.size();
    Judge("LZ77 decoding to memory vs zlib inflate (speed)", Rate(total, ours),
          "zlib " + Rate(total, zlibSeconds), zlibSeconds / ours, ">= 1.0",
          zlibSeconds / ours >= 1.0);
    // As archivers do (and deflate within its stream), a member that LZ77
    // does not shrink is kept stored.
    std::vector<Stream> archived = lz77;
    for (size_t i = 0; i < archived.size(); ++i) {
        if (archived[i].packed.size() < data[i].size()) continue;
        archived[i].packed = data[i];
        archived[i].method = unace::Method::Stored;
    }
    Verify(archived, data, "LZ77 with stored fallback");
    double archivedSeconds = DecodeSeconds(archived);
    Judge("  members LZ77 cannot shrink kept stored", Rate(total, archivedSeconds),
          "zlib " + Rate(total, zlibSeconds), zlibSeconds / archivedSeconds, ">= 1.0",
          zlibSeconds / archivedSeconds >= 1.0);
    Note("  packed size: ours / zlib level 6", Format("%.1f%%", 100.0 * PackedTotal(lz77) / total) +
                                                   " / " +
                                                   Format("%.1f%%", 100.0 * zlibPacked / total));
    Note("  zlib level 6 deflate speed", Rate(total, deflateSeconds));
    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed}) {
        std::vector<size_t> which;
        std::vector<Stream> streams;
        uint64_t bytes = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            if (kinds[i] != kind) continue;
            which.push_back(i);
            streams.push_back(lz77[i]);
            bytes += data[i].size();
        }
        double kindOurs = DecodeSeconds(streams);
        double kindZlib = InflateSeconds(data, deflated, which);
        Note(std::string("  ") + KindName(kind) + " files: ours / zlib",
             Rate(bytes, kindOurs) + " / " + Rate(bytes, kindZlib));
    }

    std::vector<Stream> secret = lz77;
    const unace::KeySchedule key(kPassword, std::strlen(kPassword));
    for (Stream& s : secret) {
        s.packed.resize(size_t(unace::EncryptedSize(s.packed.size())), 0);
        unace::MemberCipher cipher(key);
        cipher.Encrypt(s.packed.data(), s.packed.size());
    }
    Verify(secret, data, "encrypted LZ77", kPassword);
    double deciphered = DecodeSeconds(secret, kPassword);
    double overhead = (deciphered / ours - 1) * 100;
    Judge("Decryption overhead on LZ77 decoding", Format("+%.1f%%", overhead),
          Rate(total, deciphered), deciphered / ours, "<= 1.25", overhead <= 25);
}

// Delta blocks of 64 KiB in four planes over a member, its tail plain.
std::vector<acewriter::FilterSegment> DeltaSegments(size_t size) {
    const int deltaLength = 65536;
    std::vector<acewriter::FilterSegment> segments;
    const size_t blocks = size / deltaLength * deltaLength;
    if (blocks > 0) segments.push_back({acewriter::kModeLz77Delta, blocks, 1, 4, deltaLength});
    if (size > blocks) segments.push_back({acewriter::kModeLz77, size - blocks});
    return segments;
}

// The blocked method's filtered modes on the executables, against plain LZ77.
// The delta mode is applied to every block, where it packs worse; plain LZ77
// of the same filtered bytes tells what the filter itself costs.
void MeasureFilters(const std::vector<std::vector<uint8_t>>& exes) {
    const uint64_t total = Total(exes);
    std::vector<Stream> plain = Encode(exes, acewriter::Method::Lz77, nullptr);
    std::vector<Stream> exe = Encode(exes, acewriter::Method::Blocked, [](size_t size) {
        return acewriter::FilterStreamHook({{acewriter::kModeLz77Exe, size, 1}});
    });
    std::vector<Stream> delta = Encode(exes, acewriter::Method::Blocked, [](size_t size) {
        return acewriter::FilterStreamHook(DeltaSegments(size));
    });
    std::vector<std::vector<uint8_t>> filtered;
    for (const auto& e : exes)
        filtered.push_back(acewriter::FilterSegments(DeltaSegments(e.size()), e.data(), e.size()));
    std::vector<Stream> filteredPlain = Encode(filtered, acewriter::Method::Lz77, nullptr);
    Verify(plain, exes, "plain LZ77");
    Verify(exe, exes, "EXE mode");
    Verify(delta, exes, "DELTA mode");
    Verify(filteredPlain, filtered, "LZ77 of delta-filtered bytes");
    double plainSeconds = DecodeSeconds(plain);
    double exeSeconds = DecodeSeconds(exe);
    double deltaSeconds = DecodeSeconds(delta);
    double filteredSeconds = DecodeSeconds(filteredPlain);
    Judge("EXE mode decoding vs plain LZ77 (time)", Rate(total, exeSeconds),
          "LZ77 " + Rate(total, plainSeconds), exeSeconds / plainSeconds, "<= 1.2",
          exeSeconds / plainSeconds <= 1.2);
    Judge("DELTA mode decoding vs plain LZ77 (time)", Rate(total, deltaSeconds),
          "LZ77 " + Rate(total, plainSeconds), deltaSeconds / plainSeconds, "<= 1.2",
          deltaSeconds / plainSeconds <= 1.2);
    Note("  packed size: DELTA / plain LZ77",
         Format("%.1f%%", 100.0 * PackedTotal(delta) / total) + " / " +
             Format("%.1f%%", 100.0 * PackedTotal(plain) / total));
    Note("  DELTA vs LZ77 of the same filtered bytes",
         Rate(total, deltaSeconds) + " / " + Rate(total, filteredSeconds) + " = " +
             Format("%.2f", deltaSeconds / filteredSeconds));
}

std::vector<uint8_t> Sound(size_t frames) {
    std::vector<uint8_t> out;
    out.reserve(frames * 4);
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            noise = noise * 1103515245u + 12345u;
            double t = double(i) / 44100.0;
            int v = int(8000 * std::sin(t * 440 * 6.2832 * (channel + 1)) +
                        3000 * std::sin(t * 97 * 6.2832) + int(noise >> 24) - 128);
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

std::vector<uint8_t> Picture(int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * height * 3);
    uint32_t noise = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int n = int(noise >> 29);
            out.push_back(uint8_t(x / 4 + y / 8 + n));
            out.push_back(uint8_t(128 + 100 * std::sin(x * 0.01 + y * 0.02) + n));
            out.push_back(uint8_t((x ^ y) / 16 + n));
        }
    }
    return out;
}

void MeasureSoundAndPicture() {
    const std::vector<std::vector<uint8_t>> sound = {Sound(4 << 20)};  // 16 MiB, 16-bit stereo
    std::vector<Stream> soundStreams = Encode(sound, acewriter::Method::Blocked, [](size_t size) {
        return acewriter::ModeStreamHook({{acewriter::kModeSound16, size}});
    });
    Verify(soundStreams, sound, "sound");
    double soundSeconds = DecodeSeconds(soundStreams);
    Note("Sound decoding (16-bit stereo, 16 MiB)", Rate(Total(sound), soundSeconds));

    const int width = 2048, height = 2048;  // 12 MiB of 24-bit rows
    const std::vector<std::vector<uint8_t>> picture = {Picture(width, height)};
    std::vector<Stream> pictureStreams =
        Encode(picture, acewriter::Method::Blocked, [](size_t size) {
            return acewriter::ModeStreamHook({{acewriter::kModePicture, size, width * 3, 3}});
        });
    Verify(pictureStreams, picture, "picture");
    double pictureSeconds = DecodeSeconds(pictureStreams);
    Note("Picture decoding (24-bit, 2048x2048)", Rate(Total(picture), pictureSeconds));
}

void MeasureExtraction(const std::string& work, const std::vector<CorpusFile>& files,
                       const std::string& lz77Archive) {
    std::vector<acewriter::Member> members;
    uint64_t total = 0;
    for (const CorpusFile& f : files) {
        acewriter::Member m;
        m.name = f.name;
        m.sourceFile = f.path;
        m.method = acewriter::Method::Stored;
        members.push_back(std::move(m));
        total += f.size;
    }
    const std::string stored = work + "/stored.ace";
    acewriter::WriteArchive(stored, members, {});

    const std::string target = work + "/extracted";
    InitLibrary();
    double extractSeconds = 1e300, copySeconds = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        Run("rm -rf '" + target + "'");
        extractSeconds = std::min(extractSeconds, BestOf(1, [&] {
                                      if (Extract(stored, target) != 0)
                                          throw std::runtime_error("ACEExtract failed");
                                  }));
        Run("rm -rf '" + target + "'");
        copySeconds = std::min(
            copySeconds, BestOf(1, [&] { Run("cp -r '" + work + "/corpus' '" + target + "'"); }));
    }
    Run("rm -rf '" + target + "'");
    Judge("Stored extraction to disk vs cp (speed)", Rate(total, extractSeconds),
          "cp " + Rate(total, copySeconds), copySeconds / extractSeconds, ">= 0.8",
          copySeconds / extractSeconds >= 0.8);

    long baseline = PeakKiB(false, lz77Archive, target);
    long peak = PeakKiB(true, lz77Archive, target);
    Run("rm -rf '" + target + "'");
    double mib = double(peak - baseline) / 1024.0;
    Judge("Peak memory extracting the LZ77 corpus", Format("%.1f MiB", mib),
          Format("baseline %.1f MiB", baseline / 1024.0), mib, "< 32 MiB", mib < 32);
}

void PrintTable(uint64_t corpusBytes, size_t fileCount) {
    std::printf("\nCorpus: %.0f MiB in %zu files; dictionary 2^%d; best of %d runs\n\n",
                corpusBytes / kMiB, fileCount, kDictionaryBits, kRuns);
    std::printf("%-50s %-22s %-24s %-7s %-9s %s\n", "measure", "ours", "reference", "ratio",
                "target", "");
    for (const Row& r : rows) {
        std::printf("%-50s %-22s %-24s %-7s %-9s %s\n", r.what.c_str(), r.ours.c_str(),
                    r.reference.c_str(), r.ratio.c_str(), r.target.c_str(),
                    r.judged ? (r.met ? "met" : "MISSED") : "");
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc == 4 && (std::strcmp(argv[1], "--child-extract") == 0 ||
                      std::strcmp(argv[1], "--child-baseline") == 0))
        return Child(std::strcmp(argv[1], "--child-extract") == 0, argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ace WORK_DIR [CORPUS_MIB]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines show up when piped
    const std::string work = argv[1];
    const uint64_t corpusBytes = uint64_t(argc > 2 ? std::atoi(argv[2]) : 256) << 20;
    try {
        Run("rm -rf '" + work + "' && mkdir -p '" + work + "'");
        std::printf("Building the corpus...\n");
        std::vector<CorpusFile> files = BuildCorpus(work + "/corpus", corpusBytes);
        std::vector<std::vector<uint8_t>> data, exes;
        std::vector<uint64_t> sizes;
        std::vector<Kind> kinds;
        std::vector<acewriter::Member> members;
        for (const CorpusFile& f : files) {
            data.push_back(ReadAll(f.path));
            sizes.push_back(f.size);
            kinds.push_back(f.kind);
            if (f.kind == Kind::Executable) exes.push_back(data.back());
            acewriter::Member m;
            m.name = f.name;
            m.sourceFile = f.path;
            members.push_back(std::move(m));
        }

        std::printf("Writing the LZ77 archive...\n");
        acewriter::ArchiveOptions options;
        options.dictionaryBits = kDictionaryBits;
        const std::string lz77Archive = work + "/lz77.ace";
        acewriter::WrittenArchive archive;
        double encodeSeconds =
            BestOf(1, [&] { archive = acewriter::WriteArchive(lz77Archive, members, options); });
        Note("Writer's LZ77 encoding (whole corpus, to disk)", Rate(corpusBytes, encodeSeconds));
        std::vector<Stream> lz77 =
            StreamsOf(archive, ReadAll(lz77Archive), sizes, unace::Method::Lz77);

        std::printf("Measuring LZ77 and decryption...\n");
        MeasureLz77(data, lz77, kinds);
        std::printf("Measuring the EXE and DELTA modes...\n");
        MeasureFilters(exes);
        std::printf("Measuring sound and picture...\n");
        MeasureSoundAndPicture();
        std::printf("Measuring extraction to disk and memory...\n");
        MeasureExtraction(work, files, lz77Archive);
        PrintTable(corpusBytes, files.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ace: %s\n", e.what());
        return 1;
    }
    return 0;
}
