// Writes ACE archives for the tests, the fuzzer and the benchmark.
//
// Nothing here sanitises or second-guesses: names are raw bytes, and header
// fields can be made to lie, so that hostile and damaged archives are as easy
// to make as good ones. Impossible requests (a header over 64 KiB, a dictionary
// outside 10..22 bits, an unreadable source file) throw std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AceFormat.h"
#include "Lz77Encoder.h"

namespace acewriter {

enum class Host : uint8_t { MsDos = 0, Os2 = 1, Win32 = 2, Unix = 3 };

// The format's header types and flags, file attributes and methods, as the
// library defines them.
using namespace unace::format;

// MS-DOS date and time as the headers store them (two-second resolution).
constexpr uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t(year - 1980) << 25) | (uint32_t(month) << 21) | (uint32_t(day) << 16) |
           (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
}
constexpr uint32_t kDefaultDosTime = DosTime(2021, 3, 14, 15, 9, 26);

// Replaces the plain LZ77 coding of a compressed member's data: the hook
// drives the encoder itself (mode switches, filtered data, bits of other
// modes). Without one, the data is coded as plain LZ77, which is also a valid
// stream of the blocked method (it starts in its LZ77 mode).
using StreamHook = std::function<void(Lz77Encoder& encoder, const uint8_t* data, size_t size)>;

// Rewrites a member's packed bytes before they are stored (encryption); it may
// change their size. Runs for stored members too.
using PackedHook = std::function<void(std::vector<uint8_t>& packed)>;

struct Member {
    std::string name;           // raw bytes, written as they are
    std::vector<uint8_t> data;  // contents; a directory writes none
    std::string sourceFile;     // when set, the contents are read from this file instead
    bool directory = false;
    uint32_t dosTime = kDefaultDosTime;
    std::optional<uint32_t> attributes;  // default: kAttrDirectory or kAttrArchive
    Method method = Method::Lz77;
    uint8_t quality = 3;  // 0 store .. 5 best; informative only
    std::optional<std::string> comment;
    bool sizes64 = false;  // 64-bit size fields (header type 3)
    StreamHook streamHook;
    PackedHook packedHook;
    uint16_t extraFlags = 0;  // ORed into every header of the member, e.g. kFlagEncrypted

    // Header fields as declared; the bytes written stay the true ones. For
    // damaged archives: a lying size, a wrong CRC, an unknown method.
    std::optional<uint64_t> declaredSize;
    std::optional<uint64_t> declaredPackedSize;
    std::optional<uint32_t> declaredCrc;
    std::optional<uint8_t> declaredMethod;
    std::optional<uint16_t> declaredParams;  // low 4 bits: dictionary bits - 10
};

struct ArchiveOptions {
    int version = 20;  // 10 or 20: the extract and creator versions of the main header
    bool solid = false;
    int dictionaryBits = 20;  // 10..22, the window of every compressed member
    Host host = Host::Win32;
    uint32_t dosTime = kDefaultDosTime;
    std::optional<std::string> comment;  // main comment, in the first volume
    std::optional<std::string> advert;
    // 0: a single file. Otherwise each volume holds at most this many bytes
    // (unless one header alone is larger) and members continue across them.
    uint64_t volumeSize = 0;
    std::vector<uint8_t> sfxStub;  // bytes before the main header of the first volume
    uint16_t extraMainFlags = 0;   // ORed into every main header, e.g. kFlagLocked
    Lz77Options lz77;
};

enum class HeaderKind { Main, File };

// Where a header landed, so tests can damage exactly that byte.
struct HeaderInfo {
    HeaderKind kind = HeaderKind::Main;
    int member = -1;          // index into the member list; -1 for a main header
    uint64_t offset = 0;      // its first byte (the CRC field) within the volume
    uint64_t size = 0;        // the whole header, CRC and size fields included
    uint64_t dataOffset = 0;  // file headers: the first byte of its data segment
    uint64_t dataSize = 0;    // file headers: bytes of data in this volume
    uint16_t flags = 0;
};

struct Volume {
    std::string path;            // empty for an archive built in memory
    std::vector<uint8_t> bytes;  // the volume's bytes; empty when written to disk
    uint64_t size = 0;
    std::vector<HeaderInfo> headers;
};

struct WrittenArchive {
    std::vector<Volume> volumes;
    // Packed bytes of each member in all volumes, in member order.
    std::vector<uint64_t> packedSizes;
};

// Builds the archive in memory.
WrittenArchive BuildArchive(const std::vector<Member>& members, const ArchiveOptions& options);

// Writes the archive to path and, with volumes, to the names VolumeFileName
// gives. Volume::bytes stay empty.
WrittenArchive WriteArchive(const std::string& path, const std::vector<Member>& members,
                            const ArchiveOptions& options);

// Name of volume index (0 is the path itself): "x.ace" gives x.c00, x.c01, ...
// x.c99, then x.c100 and so on.
std::string VolumeFileName(const std::string& firstVolume, int index);

// The format's checksums: CRC-32 with the usual polynomial, started at all
// ones and not inverted at the end; the header CRC is its low 16 bits.
uint32_t AceCrc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu);
uint16_t AceCrc16(const uint8_t* data, size_t size);

// Recomputes the CRC of the header starting at offset, after a test changed
// a field on purpose and wants the header to look sound.
void RefreshHeaderCrc(std::vector<uint8_t>& volume, size_t offset);

// A comment as the headers store it (after its 16-bit size field).
std::vector<uint8_t> CompressComment(const std::string& text);

}  // namespace acewriter
