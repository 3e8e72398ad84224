// Facts of the ACE archive format shared by the library, which reads
// archives, and the writer (tools/acewriter), which makes them for the
// tests: header types and flags, the magic, file attributes and dates, the
// dictionary's size, compression methods, the LZ77 stream's symbols and the
// modes of the blocked method. Inline, so that the library names them
// unqualified; the writer takes in unace::format alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AceRecords.h"

namespace unace {
inline namespace format {

// The type byte of a header body.
enum HeaderType : uint8_t {
    kHeaderMain = 0,
    kHeaderFile32 = 1,
    kHeaderRecovery32 = 2,
    kHeaderFile64 = 3,
    kHeaderRecovery64A = 4,
    kHeaderRecovery64B = 5,
};

// Header flags. Some bits mean one thing in the main header and another in
// a file header; both names are given.
enum : uint16_t {
    kFlagAddSize = 0x0001,  // data follow the header; their size opens its fields
    kFlagComment = 0x0002,
    kFlag64Bit = 0x0004,
    kFlagV20Format = 0x0100,              // main header
    kFlagSfx = 0x0200,                    // main header
    kFlagNtSecurity = 0x0400,             // file header
    kFlagMultiVolume = 0x0800,            // main header
    kFlagAdvert = 0x1000,                 // main header
    kFlagContinuedFromPrevious = 0x1000,  // file header
    kFlagRecovery = 0x2000,               // main header
    kFlagContinuedToNext = 0x2000,        // file header
    kFlagLocked = 0x4000,                 // main header
    kFlagEncrypted = 0x4000,              // file header
    kFlagSolid = 0x8000,
};

// The main header's magic, right after its type and flags.
constexpr char kMagic[] = "**ACE**";
constexpr size_t kMagicSize = 7;

// File attributes as file headers store them (the MS-DOS bits).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// The modes a blocked member's stream switches between; it starts in LZ77.
enum ModeId : int {
    kModeLz77 = 0,
    kModeLz77Delta = 1,  // LZ77 of byte planes, stored as differences
    kModeLz77Exe = 2,    // LZ77 of x86 code with call/jump targets made absolute
    kModeSound8 = 3,
    kModeSound16 = 4,
    kModeSound32A = 5,
    kModeSound32B = 6,
    kModePicture = 7,
    kModeCount = 8,
};

// The LZ77 symbol stream of the LZ77 method and of the blocked method's LZ77
// modes; comments use its code tables too.
namespace lz77 {
constexpr int kMaxCodeWidth = 11;          // widest code of a stored table
constexpr int kFirstCachedDistance = 256;  // 256..259: one of the last four distances
constexpr int kFirstDistanceWidth = 260;   // 260 + n: a distance of n significant bits
constexpr int kSwitchSymbol = 283;         // blocked method: a mode switch follows
constexpr int kMainSymbols = 284;
constexpr int kLengthSymbols = 255;
}  // namespace lz77

// A DOS date and time as the headers store them (local time), split into
// its fields as they stand, unchecked.
struct DosDateTime {
    int year, month, day, hour, minute, second;
};
constexpr DosDateTime SplitDosTime(uint32_t time) {
    return {int(time >> 25) + 1980,   int((time >> 21) & 0x0F), int((time >> 16) & 0x1F),
            int((time >> 11) & 0x1F), int((time >> 5) & 0x3F),  int(time & 0x1F) * 2};
}

// The dictionary a compressed member asks for: 2^n bytes, n in this range;
// the low four bits of the file header's parameters hold n - kMinDictionaryBits.
constexpr int kMinDictionaryBits = 10;
constexpr int kMaxDictionaryBits = 22;

// Compression methods of the file header; Blocked is the newest.
enum class Method : uint8_t { Stored = 0, Lz77 = 1, Blocked = 2 };
constexpr uint8_t kNewestMethod = uint8_t(Method::Blocked);

// The archive and file records hand the headers' flags on as they stand, so
// each flag the records name is the header's bit.
constexpr bool SameBit(int32_t recordFlag, uint16_t headerFlag) { return recordFlag == headerFlag; }
static_assert(SameBit(ACE_ARCHIVE_COMMENT, kFlagComment));
static_assert(SameBit(ACE_ARCHIVE_SFX, kFlagSfx));
static_assert(SameBit(ACE_ARCHIVE_MULTIVOLUME, kFlagMultiVolume));
static_assert(SameBit(ACE_ARCHIVE_AV, kFlagAdvert));
static_assert(SameBit(ACE_ARCHIVE_RECOVERY, kFlagRecovery));
static_assert(SameBit(ACE_ARCHIVE_LOCKED, kFlagLocked));
static_assert(SameBit(ACE_ARCHIVE_SOLID, kFlagSolid));
static_assert(SameBit(ACE_FILE_COMMENT, kFlagComment));
static_assert(SameBit(ACE_FILE_CONTINUED_FROM_PREVIOUS, kFlagContinuedFromPrevious));
static_assert(SameBit(ACE_FILE_CONTINUED_TO_NEXT, kFlagContinuedToNext));
static_assert(SameBit(ACE_FILE_ENCRYPTED, kFlagEncrypted));
static_assert(SameBit(ACE_FILE_SOLID, kFlagSolid));

}  // namespace format
}  // namespace unace
