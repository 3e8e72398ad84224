// bench_ace: measures the library against reference decoders and tools on
// the fixed corpus of bench/corpus.list and prints a table of ratios. Each
// comparison runs its two sides in turn, several rounds, and reports the
// median and the spread of the per-round ratios.
//
//   bench_ace CORPUS_LIST WORK_DIR [decoding|onecore|decryption]
//
// WORK_DIR receives the corpus copy, the archives and the extraction targets.
// With "decoding" only the rows of LZ77 decoding to memory are measured; with
// "onecore" only the rows that compare decoders on one core by CPU time; with
// "decryption" only the rows of what deciphering adds.
#include <libdeflate.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "AceWriter.h"
#include "Corpus.h"
#include "Crc32.h"
#include "Decoding.h"
#include "Encrypt.h"
#include "Extraction.h"
#include "Measure.h"
#include "ModeFilters.h"
#include "ModeStream.h"
#include "References.h"
#include "WholeMemberModes.h"
#include "codec/Crypto.h"

namespace bench {
namespace {

// A dictionary of 2^22 bytes, 4 MiB, for the archives built with explicit options; the stored
// archive uses the writer's defaults.
constexpr int kDictionaryBits = 22;
// On a shared machine single rounds vary by a third; the median of eleven holds.
constexpr int kRounds = 11;
// Rates printed as MB/s divide by this too, so they count units of 1048576 bytes.
constexpr double kMiB = 1024.0 * 1024.0;

// One line of the result table, already formatted as text. Cells that do not apply stay empty.
struct Row {
    std::string what, ours, reference, ratio, peak, target, verdict;
};
// Collected in the order of measuring and printed by PrintTable at the end, so an exception on the
// way leaves no table.
std::vector<Row> rows;

// fmt must contain exactly one conversion for a double. Results are cut at 63 characters.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string Rate(uint64_t bytes, const Sample& s) {
    return Format("%.0f MiB/s", double(bytes) / kMiB / s.wall) + Format(" cpu %.2f", s.cpu) +
           Format("/%.2fs", s.wall);
}

// Side A comes first, which is our side in the rows of Faster. Slower has its sides the other way
// round and formats its own peaks.
std::string Peaks(const Comparison& c) {
    return Format("%.1f", c.a.peakMiB) + Format(" / %.1f", c.b.peakMiB);
}

// A median of 1.35 between 1.2 and 1.5 prints as "1.35 [1.20-1.50]".
std::string Spread(const Comparison& c) {
    return Format("%.2f", c.ratio) + Format(" [%.2f", c.low) + Format("-%.2f]", c.high);
}

std::string CpuRate(uint64_t bytes, const Sample& s) {
    return Format("%.0f MiB/s", double(bytes) / kMiB / s.cpu) + Format(" cpu %.3fs", s.cpu);
}

// The decoders under comparison run on the calling thread alone; pinned to
// the core it is on, both sides get the same core, its caches and its
// clock, and CPU time is what they cost there.
class OneCore {
public:
    OneCore() {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            throw std::runtime_error("cannot read the thread's cores");
        cpu_ = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu_, &one);
        if (cpu_ < 0 || sched_setaffinity(0, sizeof one, &one) != 0)
            throw std::runtime_error("cannot pin the benchmark to one core");
    }
    ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    int Cpu() const { return cpu_; }

private:
    cpu_set_t saved_;
    int cpu_ = -1;
};

// A row of CPU times on one core. With floor, A's speed relative to B (B's
// time over A's); with ceiling, what A costs beyond B (A's time over B's).
void OnCore(const std::string& what, uint64_t bytes, const Comparison& c,
            const std::string& reference, int cpu, double floor, double ceiling = 0) {
    const bool cost = ceiling > 0;
    const double ratio = cost ? 1 / c.cpuRatio : c.cpuRatio;
    const double low = cost ? 1 / c.cpuHigh : c.cpuLow, high = cost ? 1 / c.cpuLow : c.cpuHigh;
    std::string target, verdict;
    if (floor > 0) {
        target = Format(">= %.2f", floor);
        verdict = ratio >= floor ? "met" : "MISSED";
    } else if (cost) {
        target = Format("<= %.2f", ceiling);
        verdict = ratio <= ceiling ? "met" : "MISSED";
    }
    rows.push_back({what + " (cpu " + std::to_string(cpu) + ")", CpuRate(bytes, c.a.median),
                    reference + " " + CpuRate(bytes, c.b.median),
                    Format("%.2f", ratio) + Format(" [%.2f", low) + Format("-%.2f]", high),
                    Peaks(c), target, verdict});
}

// A row whose ratio is B's time over A's: A's speed relative to B.
void Faster(const std::string& what, uint64_t bytes, const Comparison& c,
            const std::string& reference, double floor) {
    // Our side must be passed to Compare as A. If A takes 2 s and B 3 s, the ratio is 1.5 and
    // meets a floor of 1.3. A floor of 0 means no target: the target and verdict cells stay empty.
    rows.push_back({what, Rate(bytes, c.a.median), reference + " " + Rate(bytes, c.b.median),
                    Spread(c), Peaks(c), floor > 0 ? Format(">= %.2f", floor) : "",
                    floor > 0 ? (c.ratio >= floor ? "met" : "MISSED") : ""});
}

// A row whose ratio is B's time over A's: what B costs beyond A.
void Slower(const std::string& what, uint64_t bytes, const Comparison& c,
            const std::string& reference, double ceiling) {
    // Here our side is B, so the rates and peaks are swapped to keep ours in the first column. If
    // A takes 2 s and B 2.4 s, the ratio is 1.2 and meets a ceiling of 1.25.
    rows.push_back({what, Rate(bytes, c.b.median), reference + " " + Rate(bytes, c.a.median),
                    Spread(c), Format("%.1f", c.b.peakMiB) + Format(" / %.1f", c.a.peakMiB),
                    Format("<= %.2f", ceiling), c.ratio <= ceiling ? "met" : "MISSED"});
}

// For figures without a target; a reference, if there is one, is part of the text in ours.
void Note(const std::string& what, const std::string& ours, const std::string& peak = "") {
    rows.push_back({what, ours, "", "", peak, "", ""});
}

// The child of the memory measurement: initialises the library and, unless
// it is the baseline, extracts; then prints its peak resident size in KiB.
// The peak is the kernel's high-water mark of this process image, which
// starts afresh at exec (unlike the rusage figure, which a forked child
// inherits from its parent).
int Child(bool extract, const std::string& archive, const std::string& destination) {
    // The baseline child initialises as well, so subtracting its peak removes the cost of the
    // process and of the library's set-up.
    InitLibrary();
    if (extract && Extract(archive, destination) != 0) return 1;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 1;
    char line[256];
    // Stays -1 when no line matches, which turns into exit status 1 below.
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    std::printf("%ld\n", kib);
    return kib < 0 ? 1 : 0;
}

// Runs this same program again as a child and reads the single number it prints. A new process is
// needed because a peak cannot be lowered again within one.
long PeakKiB(bool extract, const std::string& archive, const std::string& destination) {
    char self[4096];
    // readlink adds no terminator, so one byte is kept back for the zero written below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find the benchmark's own path");
    self[n] = 0;
    std::string command = "'";
    // The child gets a mode and two paths, which makes its argc 4, the count main tests for. The
    // quotes keep a path with spaces in one argument.
    command.append(self).append("' ").append(extract ? "--child-extract" : "--child-baseline");
    command.append(" '").append(archive).append("' '").append(destination).append("'");
    std::FILE* child = popen(command.c_str(), "r");
    long kib = -1;
    // The order of the tests matters: the number has to be read before pclose closes the pipe, and
    // pclose then yields the child's exit status. A child that failed to extract prints nothing,
    // so reading already fails.
    if (!child || std::fscanf(child, "%ld", &kib) != 1 || pclose(child) != 0 || kib < 0)
        throw std::runtime_error("memory child failed");
    return kib;
}

// Cuts the packed data of each member out of the archive's bytes, using the offsets the writer
// recorded. Just the first volume is looked at, so bytes must be that volume's content, and sizes
// must be in the order in which the members were given to the writer.
std::vector<Stream> StreamsOf(const acewriter::WrittenArchive& archive,
                              const std::vector<uint8_t>& bytes, const std::vector<uint64_t>& sizes,
                              unace::Method method) {
    std::vector<Stream> streams;
    for (const acewriter::HeaderInfo& h : archive.volumes[0].headers) {
        // Headers of other kinds carry no member to decode.
        if (h.kind != acewriter::HeaderKind::File) continue;
        Stream s;
        s.packed.assign(bytes.begin() + h.dataOffset, bytes.begin() + h.dataOffset + h.dataSize);
        // The unpacked size comes from the original data; packed holds just the coded bytes.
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
        // Names the members m0, m1 and so on, so that they are distinct.
        m.name += std::to_string(i);
        m.data = data[i];
        m.method = method;
        // The hook is made per piece because the segments it describes depend on the piece's size.
        // An empty hook leaves the member's coding to its method.
        if (hook) m.streamHook = hook(data[i].size());
        members.push_back(std::move(m));
        sizes.push_back(data[i].size());
    }
    acewriter::ArchiveOptions options;
    options.dictionaryBits = kDictionaryBits;
    acewriter::WrittenArchive archive = acewriter::BuildArchive(members, options);
    // The writer and the library have separate Method types. Anything but Blocked is decoded as
    // LZ77 here, so a further method would need its own case.
    return StreamsOf(
        archive, archive.volumes[0].bytes, sizes,
        method == acewriter::Method::Blocked ? unace::Method::Blocked : unace::Method::Lz77);
}

// Makes 16-bit stereo samples, 4 bytes a frame, low byte first. The noise starts from a fixed
// seed, so each run measures the same data.
std::vector<uint8_t> Sound(size_t frames) {
    std::vector<uint8_t> out;
    out.reserve(frames * 4);
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The top 8 bits
            // are used below, as noise from -128 to 127.
            noise = noise * 1103515245u + 12345u;
            double t = double(i) / 44100.0;
            // The two channels carry 440 and 880 Hz over a shared 97 Hz tone. The sum stays within
            // 8000 + 3000 + 128 = 11128 either way, so it fits a signed 16-bit sample.
            int v = int(8000 * std::sin(t * 440 * 6.2832 * (channel + 1)) +
                        3000 * std::sin(t * 97 * 6.2832) + int(noise >> 24) - 128);
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

// Makes rows of width * 3 bytes without padding, three bytes a pixel. The fixed seed makes the
// picture the same in each run.
std::vector<uint8_t> Picture(int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * height * 3);
    uint32_t noise = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The top three bits give noise from 0 to 7, added to all three bytes of the pixel, so
            // they vary together.
            int n = int(noise >> 29);
            // Wraps modulo 256: at x = 2047, y = 2047 the sum is 511 + 255 = 766 plus noise, and
            // the gradient has started again twice.
            out.push_back(uint8_t(x / 4 + y / 8 + n));
            // This sum is a double, and converting one outside a byte's range is undefined. It
            // stays between 28 and 235, so changing the amplitude needs care.
            out.push_back(uint8_t(128 + 100 * std::sin(x * 0.01 + y * 0.02) + n));
            out.push_back(uint8_t((x ^ y) / 16 + n));
        }
    }
    return out;
}

// Called before the timed runs, so that no speed is reported for streams that decode wrongly. The
// key is needed just for encrypted streams.
void Verify(const std::vector<Stream>& streams, const std::vector<Bytes>& data, const char* what,
            const unace::KeySchedule* key = nullptr) {
    if (DecodedCopies(streams, key) != data)
        throw std::runtime_error(std::string(what) + ": decoded data differ from the original");
}

uint64_t Total(const std::vector<Bytes>& data) {
    uint64_t n = 0;
    for (const auto& d : data) n += d.size();
    return n;
}

uint64_t PackedTotal(const std::vector<Stream>& streams) {
    uint64_t n = 0;
    for (const auto& s : streams) n += s.packed.size();
    return n;
}

// Lets the deflated streams, which are plain byte vectors, be counted by the same name as ours.
uint64_t PackedTotal(const std::vector<Bytes>& streams) { return Total(streams); }

// Sizes the one output buffer that the pieces are decoded into in turn.
size_t Largest(const std::vector<Bytes>& data) {
    size_t n = 0;
    for (const auto& d : data) n = std::max(n, d.size());
    return n;
}

// The pieces of data, its streams and its deflated streams chosen by which.
struct Selection {
    std::vector<Bytes> data, deflated;
    std::vector<Stream> ours;
};

// LZ77 against zlib and libdeflate on the same original bytes, each from
// its own stream of them, all into one large buffer.
void MeasureLz77(const std::string& label, const Selection& s, bool withRefs) {
    const uint64_t total = Total(s.data);
    Bytes out(Largest(s.data));
    // The decoders are made once, outside the timed lambdas, so their set-up does not count in the
    // rounds.
    ZlibInflater zlib;
    Libdeflate libdeflate;
    // Our streams, like the reference ones, go into the shared buffer out, each overwriting what
    // was there; correctness was checked earlier by Verify.
    auto ours = [&] { DecodeAll(s.ours, out.data()); };
    auto inflate = [&] {
        for (size_t i = 0; i < s.data.size(); ++i)
            zlib.Inflate(s.deflated[i], out.data(), s.data[i].size());
    };
    Faster(label + " vs zlib raw inflate", total, Compare(kRounds, ours, inflate), "zlib",
           withRefs ? 1.3 : 0);
    // Without references the zlib row above is the whole result, and it carries no target because
    // its floor was 0.
    if (!withRefs) return;
    auto ceiling = [&] {
        for (size_t i = 0; i < s.data.size(); ++i)
            libdeflate.Inflate(s.deflated[i], out.data(), s.data[i].size());
    };
    // The floor of 0 makes this row informative, without a verdict.
    Faster(label + " vs libdeflate", total, Compare(kRounds, ours, ceiling), "libdeflate", 0);

    // The CRC-32 each side would check, with each side's own fast CRC.
    std::vector<uint32_t> crcs;
    // Being volatile, it forces each checksum to be stored, so the compiler cannot drop the CRC
    // work from the timed loops.
    volatile uint32_t sink = 0;
    // The null pointer stands for no key; the checksums of our side end up in crcs.
    auto oursCrc = [&] { DecodeAll(s.ours, out.data(), nullptr, &crcs); };
    auto zlibCrc = [&] {
        for (size_t i = 0; i < s.data.size(); ++i) {
            zlib.Inflate(s.deflated[i], out.data(), s.data[i].size());
            // zlib takes the length as uInt, so a piece must be smaller than 4 GiB.
            sink = sink + uint32_t(crc32(0, out.data(), uInt(s.data[i].size())));
        }
    };
    auto libdeflateCrc = [&] {
        for (size_t i = 0; i < s.data.size(); ++i) {
            libdeflate.Inflate(s.deflated[i], out.data(), s.data[i].size());
            sink = sink + libdeflate_crc32(0, out.data(), s.data[i].size());
        }
    };
    Faster("  with CRC-32 on both sides vs zlib", total, Compare(kRounds, oursCrc, zlibCrc), "zlib",
           1.3);
    Faster("  with CRC-32 on both sides vs libdeflate", total,
           Compare(kRounds, oursCrc, libdeflateCrc), "libdeflate", 0);
}

Selection PartOf(const Selection& all, const std::vector<Kind>& kinds, Kind kind) {
    Selection part;
    for (size_t i = 0; i < all.data.size(); ++i) {
        if (kinds[i] != kind) continue;
        part.data.push_back(all.data[i]);
        part.deflated.push_back(all.deflated[i]);
        part.ours.push_back(all.ours[i]);
    }
    return part;
}

// Decoding with the CRC-32 each side checks, on one core by CPU time.
void MeasureOneCore(const std::string& label, const Selection& s, double floor, bool withZlib) {
    if (s.data.empty()) return;
    const uint64_t total = Total(s.data);
    Bytes out(Largest(s.data));
    ZlibInflater zlib;
    Libdeflate libdeflate;
    std::vector<uint32_t> crcs;
    volatile uint32_t sink = 0;
    auto ours = [&] { DecodeAll(s.ours, out.data(), nullptr, &crcs); };
    auto libdeflateCrc = [&] {
        for (size_t i = 0; i < s.data.size(); ++i) {
            libdeflate.Inflate(s.deflated[i], out.data(), s.data[i].size());
            sink = sink + libdeflate_crc32(0, out.data(), s.data[i].size());
        }
    };
    auto zlibCrc = [&] {
        for (size_t i = 0; i < s.data.size(); ++i) {
            zlib.Inflate(s.deflated[i], out.data(), s.data[i].size());
            sink = sink + uint32_t(crc32(0, out.data(), uInt(s.data[i].size())));
        }
    };
    const OneCore core;
    OnCore("One core, LZ77 + CRC-32 vs libdeflate + CRC-32, " + label, total,
           Compare(kRounds, ours, libdeflateCrc), "libdeflate", core.Cpu(), floor);
    if (withZlib)
        OnCore("One core, LZ77 + CRC-32 vs zlib raw inflate + CRC-32, " + label, total,
               Compare(kRounds, ours, zlibCrc), "zlib", core.Cpu(), 0);
}

void MeasureOneCoreRows(const Selection& all, const std::vector<Kind>& kinds) {
    MeasureOneCore("whole corpus", all, 1.0, true);
    MeasureOneCore("text files", PartOf(all, kinds, Kind::Text), 0.9, false);
    MeasureOneCore("executables", PartOf(all, kinds, Kind::Executable), 1.0, false);
}

void MeasureDecoding(const std::vector<Bytes>& data, const std::vector<Stream>& lz77,
                     const std::vector<Kind>& kinds, bool oneCoreOnly) {
    Selection all{data, Deflate(data, 6), lz77};
    Verify(lz77, data, "LZ77");
    MeasureOneCoreRows(all, kinds);
    if (oneCoreOnly) return;
    Note("  packed size: ours / zlib level 6",
         Format("%.1f%%", 100.0 * PackedTotal(lz77) / Total(data)) + " / " +
             Format("%.1f%%", 100.0 * PackedTotal(all.deflated) / Total(data)));
    MeasureLz77("LZ77 decoding to memory", all, true);

    // As archivers do (and deflate within its stream), a member that LZ77
    // does not shrink is kept stored.
    Selection archived = all;
    for (size_t i = 0; i < data.size(); ++i) {
        if (archived.ours[i].packed.size() < data[i].size()) continue;
        archived.ours[i].packed = data[i];
        archived.ours[i].method = unace::Method::Stored;
    }
    Verify(archived.ours, data, "LZ77 with stored fallback");
    MeasureLz77("  members LZ77 cannot shrink kept stored", archived, false);

    for (Kind kind : {Kind::Text, Kind::Executable, Kind::Compressed})
        MeasureLz77(std::string("  ") + KindName(kind) + " files", PartOf(all, kinds, kind), false);
}

void MeasureDecryption(const std::vector<Bytes>& data, const std::vector<Stream>& lz77) {
    std::vector<Stream> secret = lz77;
    const unace::KeySchedule key(kPassword, std::strlen(kPassword));
    for (Stream& s : secret) {
        s.packed.resize(size_t(unace::EncryptedSize(s.packed.size())), 0);
        unace::MemberCipher cipher(key);
        cipher.Encrypt(s.packed.data(), s.packed.size());
    }
    Verify(secret, data, "encrypted LZ77", &key);
    Bytes out(Largest(data));
    const auto plain = [&] { DecodeAll(lz77, out.data()); };
    for (const bool loaded : {false, true}) {
        // Every core kept busy by threads of equal priority, as on a machine
        // whose other programs want all of it.
        std::optional<BusyCores> load;
        if (loaded) load.emplace();
        const Comparison c = Compare(kRounds, plain, [&] { DecodeAll(secret, out.data(), &key); });
        Slower(std::string("Decryption added to LZ77 decoding") +
                   (loaded ? ", every core busy" : "") + " (wall)",
               Total(data), c, "plain", 1.25);
        Note("  cpu time: deciphered / plain", Format("%.2f", c.b.median.cpu / c.a.median.cpu));
    }
    // The cipher alone, in line over the same ciphertext (each round
    // deciphers the last one's output: the cost does not depend on it).
    std::vector<Stream> scratch = secret;
    const SideFigures alone = MeasureOne(kRounds, [&] {
        for (Stream& s : scratch)
            unace::MemberCipher(key).Decrypt(s.packed.data(), s.packed.size());
    });
    Note(std::string("  deciphering the ciphertext alone, in line, ") +
             (unace::SlicedDecryption::Available() ? "byte-sliced" : "interleaved"),
         Rate(PackedTotal(secret), alone.median));
}

// Applies just the filter, without coding. It has to be given the same segment function as the
// mode it is compared with, or the two sides would not code the same bytes.
std::vector<Bytes> Filtered(
    const std::vector<Bytes>& data,
    const std::function<std::vector<acewriter::FilterSegment>(size_t)>& of) {
    std::vector<Bytes> out;
    for (const auto& d : data)
        out.push_back(acewriter::FilterSegments(of(d.size()), d.data(), d.size()));
    return out;
}

// A filtered mode against plain LZ77 of the bytes its filter makes, which
// tells what undoing the filter costs, and against plain LZ77 of the
// original bytes.
void MeasureFilter(const std::string& name, const std::vector<Bytes>& exes,
                   const std::function<std::vector<acewriter::FilterSegment>(size_t)>& segments,
                   const std::vector<Stream>& plain, bool oneCoreOnly) {
    const uint64_t total = Total(exes);
    std::vector<Stream> mode = Encode(exes, acewriter::Method::Blocked, [&](size_t size) {
        return acewriter::FilterStreamHook(segments(size));
    });
    const std::vector<Bytes> filtered = Filtered(exes, segments);
    std::vector<Stream> filteredPlain = Encode(filtered, acewriter::Method::Lz77, nullptr);
    Verify(mode, exes, name.c_str());
    Verify(filteredPlain, filtered, "LZ77 of filtered bytes");
    Bytes out(Largest(exes));
    auto modeSide = [&] { DecodeAll(mode, out.data()); };
    {
        const OneCore core;
        OnCore("One core, " + name + " mode vs LZ77 of the same filtered bytes", total,
               Compare(kRounds, modeSide, [&] { DecodeAll(filteredPlain, out.data()); }), "LZ77",
               core.Cpu(), 0, 1.05);
    }
    if (oneCoreOnly) return;
    Slower(name + " mode vs LZ77 of the same filtered bytes", total,
           Compare(
               kRounds, [&] { DecodeAll(filteredPlain, out.data()); }, modeSide),
           "LZ77", 1.2);
    Slower(name + " mode vs LZ77 of the original bytes", total,
           Compare(
               kRounds, [&] { DecodeAll(plain, out.data()); }, modeSide),
           "LZ77", 1.2);
    Note("  packed size: " + name + " / plain LZ77",
         Format("%.1f%%", 100.0 * PackedTotal(mode) / total) + " / " +
             Format("%.1f%%", 100.0 * PackedTotal(plain) / total));
}

void MeasureFilters(const std::vector<Bytes>& exes, bool oneCoreOnly) {
    std::vector<Stream> plain = Encode(exes, acewriter::Method::Lz77, nullptr);
    Verify(plain, exes, "plain LZ77");
    // As acewrite -M exe and -M delta code them.
    for (const char* mode : {"exe", "delta"}) {
        const acewriter::WholeMemberMode m = acewriter::ParseWholeMemberMode(mode);
        std::string name = mode;
        for (char& c : name) c = char(std::toupper(c));
        MeasureFilter(
            name, exes, [&](size_t size) { return acewriter::FilterPlan(m, size); }, plain,
            oneCoreOnly);
    }
}

void MeasureModel(const std::string& what, const std::vector<Bytes>& data,
                  const acewriter::StreamHook& hook) {
    // The hook is the same whatever the piece's size. It describes a fixed length, so data should
    // hold just the one piece it was made for, as both callers ensure.
    std::vector<Stream> streams =
        Encode(data, acewriter::Method::Blocked, [&](size_t) { return hook; });
    Verify(streams, data, what.c_str());
    Bytes out(Largest(data));
    const SideFigures f = MeasureOne(kRounds, [&] { DecodeAll(streams, out.data()); });
    Note(what, Rate(Total(data), f.median), Format("%.1f", f.peakMiB));
}

void MeasureSoundAndPicture() {
    const std::vector<Bytes> sound = {Sound(4 << 20)};  // 16 MiB, 16-bit stereo
    MeasureModel("Sound decoding (16-bit stereo, 16 MiB)", sound,
                 acewriter::ModeStreamHook({{acewriter::kModeSound16, sound[0].size()}}));
    const int width = 2048, height = 2048;  // 12 MiB of 24-bit rows
    const std::vector<Bytes> picture = {Picture(width, height)};
    // The segment is told the layout Picture uses: rows of 2048 * 3 = 6144 bytes and 3 bytes a
    // pixel. These must change along with the generator.
    MeasureModel(
        "Picture decoding (24-bit, 2048x2048)", picture,
        acewriter::ModeStreamHook({{acewriter::kModePicture, picture[0].size(), width * 3, 3}}));
}

void MeasureExtraction(const std::string& work, const std::vector<CorpusFile>& files,
                       const std::string& lz77Archive) {
    std::vector<acewriter::Member> members;
    uint64_t total = 0;
    for (const CorpusFile& f : files) {
        acewriter::Member m;
        m.name = f.name;
        m.sourceFile = f.path;
        // Stored members need no decompression, so the row mostly measures reading and writing
        // files.
        m.method = acewriter::Method::Stored;
        members.push_back(std::move(m));
        total += f.size;
    }
    const std::string stored = work + "/stored.ace";
    acewriter::WriteArchive(stored, members, {});

    const std::string target = work + "/extracted";
    // Needed once in this process before Extract is timed; the memory children initialise their
    // own copy.
    InitLibrary();
    const Comparison c = Compare(
        kRounds,
        [&] {
            // Both sides remove the target first, so each round writes into a missing directory
            // and the cost of removal falls on both.
            Run("rm -rf '" + target + "'");
            if (Extract(stored, target) != 0) throw std::runtime_error("ACEExtract failed");
        },
        [&] {
            Run("rm -rf '" + target + "'");
            Run("cp -r '" + work + "/corpus' '" + target + "'");
        });
    Run("rm -rf '" + target + "'");
    // A floor of 0.8 allows extraction to take up to 1 / 0.8 = 1.25 times as long as cp.
    Faster("Stored extraction to disk vs cp -r (incl. rm -rf)", total, c, "cp", 0.8);

    // The two children differ just in whether they extract, so the difference of their peaks is
    // what extraction adds.
    long baseline = PeakKiB(false, lz77Archive, target);
    long peak = PeakKiB(true, lz77Archive, target);
    Run("rm -rf '" + target + "'");
    // Converts KiB to MiB: a peak of 22528 over a baseline of 6144 gives 16384 / 1024 = 16 MiB.
    const double mib = double(peak - baseline) / 1024.0;
    // Built by hand because there is no time comparison. The limit is strict: exactly 32 MiB is a
    // miss.
    rows.push_back({"Peak memory extracting the LZ77 corpus", Format("%.1f MiB", mib),
                    Format("baseline %.1f MiB", baseline / 1024.0), "", "", "< 32 MiB",
                    mib < 32 ? "met" : "MISSED"});
}

// The price of decryption as the library pays it: testing the whole archive,
// every member encrypted, against testing the plain one.
void MeasureLibraryDecryption(const std::string& work, std::vector<acewriter::Member> members,
                              const std::string& plainArchive, uint64_t total) {
    for (acewriter::Member& m : members) acewriter::EncryptMember(m, kPassword);
    acewriter::ArchiveOptions options;
    options.dictionaryBits = kDictionaryBits;
    const std::string secretArchive = work + "/encrypted.ace";
    acewriter::WriteArchive(secretArchive, members, options);
    InitLibrary();
    const auto test = [](const std::string& archive) {
        if (Test(archive) != 0) throw std::runtime_error("ACETest failed on " + archive);
    };
    for (const bool loaded : {false, true}) {
        std::optional<BusyCores> load;
        if (loaded) load.emplace();
        const Comparison c = Compare(
            kRounds, [&] { test(plainArchive); }, [&] { test(secretArchive); });
        Slower(std::string("Decryption added to testing the archive") +
                   (loaded ? ", every core busy" : "") + " (wall)",
               total, c, "plain", 1.15);
        Note("  cpu time: deciphered / plain", Format("%.2f", c.b.median.cpu / c.a.median.cpu));
    }
}

void PrintTable(const Corpus& corpus) {
    uint64_t bytes = 0;
    for (const CorpusFile& f : corpus.files) bytes += f.size;
    std::printf(
        "\nCorpus: %.1f MiB in %zu files (%zu of the list left out), digest %.16s; "
        "dictionary 2^%d; %d alternated rounds a row\n",
        bytes / kMiB, corpus.files.size(), corpus.leftOut.size(), corpus.digest.c_str(),
        kDictionaryBits, kRounds);
    std::printf(
        "ratio: median [lowest-highest] of the rounds' time ratios, wall time or, on one "
        "core, CPU time; peak: MiB added\n\n");
    const char* format = "%-60s %-30s %-41s %-18s %-13s %-8s %s\n";
    std::printf(format, "measure", "ours (median)", "reference (median)", "ratio", "peak", "target",
                "");
    for (const Row& r : rows)
        std::printf(format, r.what.c_str(), r.ours.c_str(), r.reference.c_str(), r.ratio.c_str(),
                    r.peak.c_str(), r.target.c_str(), r.verdict.c_str());
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc == 4 && (std::strcmp(argv[1], "--child-extract") == 0 ||
                      std::strcmp(argv[1], "--child-baseline") == 0))
        return Child(std::strcmp(argv[1], "--child-extract") == 0, argv[2], argv[3]);
    const bool decodingOnly = argc == 4 && std::strcmp(argv[3], "decoding") == 0;
    const bool oneCoreOnly = argc == 4 && std::strcmp(argv[3], "onecore") == 0;
    const bool decryptionOnly = argc == 4 && std::strcmp(argv[3], "decryption") == 0;
    if (argc != 3 && !decodingOnly && !oneCoreOnly && !decryptionOnly) {
        std::fprintf(stderr,
                     "usage: bench_ace CORPUS_LIST WORK_DIR [decoding|onecore|decryption]\n");
        return 2;
    }
    // Large blocks always come fresh from the kernel and go back to it, so
    // that each row's peak memory counts what it allocates.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines show up when piped
    const std::string work = argv[2];
    try {
        Run("rm -rf '" + work + "' && mkdir -p '" + work + "'");
        const Corpus corpus = LoadCorpus(argv[1], work + "/corpus");
        PrintCorpus(corpus);
        const std::vector<CorpusFile>& files = corpus.files;
        std::vector<Bytes> data, exes;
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
        const acewriter::WrittenArchive archive =
            acewriter::WriteArchive(lz77Archive, members, options);
        std::vector<Stream> lz77 =
            StreamsOf(archive, ReadAll(lz77Archive), sizes, unace::Method::Lz77);

        std::printf("Measuring LZ77 and decryption...\n");
        if (!decryptionOnly) MeasureDecoding(data, lz77, kinds, oneCoreOnly);
        if (!oneCoreOnly) {
            MeasureDecryption(data, lz77);
            MeasureLibraryDecryption(work, members, lz77Archive, Total(data));
        }
        if (decodingOnly || decryptionOnly) {
            PrintTable(corpus);
            return 0;
        }
        std::printf("Measuring the EXE and DELTA modes...\n");
        MeasureFilters(exes, oneCoreOnly);
        if (oneCoreOnly) {
            PrintTable(corpus);
            return 0;
        }
        std::printf("Measuring sound and picture...\n");
        MeasureSoundAndPicture();
        std::printf("Measuring extraction to disk and memory...\n");
        MeasureExtraction(work, files, lz77Archive);
        PrintTable(corpus);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ace: %s\n", e.what());
        return 1;
    }
    return 0;
}
