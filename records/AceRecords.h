// Records exchanged between the program and the decompression library
// UnAceV2.Dll. This header is the one definition both sides compile.
//
// Layout: on a 32-bit target every offset and size below is fixed to the byte
// and checked at compile time (pointers and integers 4 bytes, 64-bit counters
// at 8-byte multiples). On a 64-bit target each record is the natural C layout
// of the same fields in the same order: pointers are 8 bytes wide and padded to
// 8-byte alignment, and every reserved zero area keeps its 32-bit length as a
// byte array. Offsets in the comments are the 32-bit ones.
//
// All texts are zero-terminated 8-bit texts in the platform's code page
// (UTF-8 here). All entry points and callbacks use the C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct AceCallbackRecord;

// Every callback answers a signed 32-bit value: 0, 1 or 2 (see below).
typedef int32_t (*AceCallbackProc)(AceCallbackRecord* record);

// Answers the library understands.
enum : int32_t {
    ACE_CALLBACK_RETURN_OK = 0,      // go on / yes for overwrite and password
    ACE_CALLBACK_RETURN_NO = 1,      // skip this item / yes for next volume
    ACE_CALLBACK_RETURN_CANCEL = 2,  // end the whole operation now
};

// Kinds of callback record (offset 0), by callback.
enum : int32_t {
    // ErrorCallback
    ACE_ERROR_GENERAL = 0,  // Code: 512.., no archive or file
    ACE_ERROR_ARCHIVE = 1,  // Code: 544.., Archive is set
    ACE_ERROR_FILE = 2,     // Code: 576.., File is set
    // RequestCallback
    ACE_REQUEST_GENERAL = 0,
    ACE_REQUEST_ARCHIVE = 1,  // Code 801: continue with the next volume?
    ACE_REQUEST_FILE = 2,     // Code 832: overwrite? Code 835: password?
    // StateCallback
    ACE_STATE_OPERATION = 2,  // Code 1040, Operation set, File set
    ACE_STATE_PROGRESS = 7,   // Code 1056, Progress set
    ACE_STATE_CRC = 8,        // Code 1072, CrcOk set
};

// Codes of callback records (offset 4).
enum : int32_t {
    ACE_ERROR_MEMORY = 512,
    ACE_ERROR_NETWORK_SPACE = 518,
    ACE_ERROR_AV = 546,
    ACE_ERROR_OPEN_ARCHIVE = 550,
    ACE_ERROR_READ_ARCHIVE = 552,
    ACE_ERROR_BROKEN_ARCHIVE = 556,  // damage; see "Damaged archives" below
    ACE_ERROR_NO_FILES = 558,
    ACE_ERROR_NOT_ACE = 559,
    ACE_ERROR_VERSION = 561,
    ACE_ERROR_NAME_IS_DIRECTORY = 576,
    ACE_ERROR_WRITE = 580,
    ACE_ERROR_OPEN_WRITE = 582,
    ACE_ERROR_UNKNOWN_METHOD = 586,
    ACE_ERROR_DISK_FULL = 587,
    ACE_ERROR_CREATE = 588,

    ACE_REQUEST_NEXT_VOLUME = 801,
    ACE_REQUEST_OVERWRITE = 832,
    ACE_REQUEST_PASSWORD = 835,

    ACE_STATE_CODE_OPERATION = 1040,
    ACE_STATE_CODE_PROGRESS = 1056,
    ACE_STATE_CODE_CRC = 1072,
};

// Request 835 comes at the first encrypted member and again after a member
// failed its check: answered 0, the text DecryptPassword points to is tried; 1
// skips the member; 2 ends the operation. A member is tried with at most three
// passwords. A member that failed its check and is then not extracted (out of
// tries, declined, or the same password given again) is a failed member
// (result 3), and the next encrypted member asks afresh; declining at the
// first request skips the member without failing it.
//
// The format holds no check of the password itself: a wrong password and
// damaged data both show as a failed check. In a solid archive, whose members
// rest on the ones before, a failed member is not read again and the password
// is not asked for again. Once a member deciphered with the password passed
// its check, a later failure is damage, taken as in an unencrypted archive
// (error 556): a failed CRC costs that member alone and the members after it
// are decoded and checked as before, while undecodable data end the operation
// (result 7). Until then, the operation ends (result 3) at the second failed
// member in a row, or at once when a member's data cannot be decoded to their
// end, as a wrong password fails every member.
//
// Damaged archives. A member whose data fail their check gets its CRC
// notice (CrcOk 0), then error 556; the walk goes on with the next member
// (in a solid archive, as said above).
// A header that does not hold (a wrong CRC, fields out of range, data
// claimed past the volume's end, the archive cut short) and bytes between
// members that are no header at all are reported once, as error 556 with
// the archive, after the members before them; the walk then searches
// forward for the next file header that holds and is followed by a header
// that holds (or by the volume's end), and goes on there, in ACEList too.
// The search reads nothing past the volume's end and passes each byte once.
// A damaged main header is passed over the same way; the archive's facts
// are then unknown (all zero: neither solid nor one of a series), and
// ACEReadArchiveData fails with ACE_RESULT_BROKEN. In a solid run the
// members after a lost one cannot be decoded: each gets its operation
// notice and, like a member the program skips, no CRC notice, until a
// member that is not solid; stored members of the run are extracted still.
// An operation that passed damage returns ACE_RESULT_MEMBER_FAILED.

// Operations of an operation notice (offset 8).
enum : int32_t {
    ACE_OPERATION_LIST = 0,
    ACE_OPERATION_TEST = 1,
    ACE_OPERATION_ANALYZE = 2,
    ACE_OPERATION_EXTRACT = 3,
};

// Handed to ACEInitDll; valid only during that call. 320 bytes.
struct AceInitRecord {
    int32_t Reserved0;              //   0: 0
    int32_t ReadBufferSize;         //   4: bytes read from an archive at a time (0: default)
    int32_t WriteBufferSize;        //   8: kept for callers; files are written from four
                                    //      fixed 256 KiB buffers whatever it says
    char* CommentBuffer;            //  12: receives the archive comment, zero-terminated
    int32_t CommentBufferSize;      //  16: characters CommentBuffer holds, not counting the zero
    uint8_t Reserved1[76];          //  20: zero
    char* TempDir;                  //  96: temporary directory, with a trailing separator
    uint8_t Reserved2[76];          // 100: zero
    AceCallbackProc InfoCallback;   // 176
    AceCallbackProc ErrorCallback;  // 180
    AceCallbackProc RequestCallback;  // 184
    AceCallbackProc StateCallback;    // 188
    uint8_t Reserved3[128];           // 192: zero
};

// The library's own lasting settings, built from the init record and reached
// through every callback record (offset 12). It belongs to the library; the
// program writes only DecryptPassword, in answer to request 835.
struct AceGlobalRecord {
    int32_t Reserved0;                //  0
    int32_t ReadBufferSize;           //  4: as in the init record
    int32_t WriteBufferSize;          //  8: as in the init record
    char* CommentBuffer;              // 12: as in the init record
    int32_t CommentBufferSize;        // 16: as in the init record
    int32_t CommentLength;            // 20: length of the comment last stored in CommentBuffer
    const char* DecryptPassword;      // 24: password for encrypted files, set by the program
    uint8_t Reserved1[68];            // 28
    const char* TempDir;              // 96: as in the init record
    uint8_t Reserved2[76];            // 100
    AceCallbackProc InfoCallback;     // 176
    AceCallbackProc ErrorCallback;    // 180
    AceCallbackProc RequestCallback;  // 184
    AceCallbackProc StateCallback;    // 188
    uint8_t Reserved3[128];           // 192
};

// Handed to ACEExtract, ACETest and ACEList; valid only during that call.
// 156 bytes.
struct AceExtractRecord {
    const char*
        FileList;  //   0: names to take, one per line, '*' and '?' allowed; empty: all files
    char* OutputPathBuffer;   //   4: 32768 bytes; receives the path of the file last written
    const char* ExcludeList;  //   8: names to leave out, same form; empty: none excluded
    int32_t ExcludePaths;  //  12: 0 keeps the archive's folders, nonzero puts every file at the top
    uint8_t Reserved1[64];       //  16: zero
    const char* DestinationDir;  // 80: where files go (see below)
    int32_t OverwriteMode;       // 84: 0 asks (request 832), 1 overwrites, 2 keeps existing files
    const char* SubFolder;       // 88: relative folder beneath DestinationDir; empty: none
    uint8_t Reserved2[64];       // 92: zero
};

// DestinationDir: an absolute folder is taken as it is; "~" and a leading
// "~/" stand for the user's home folder; any other name is relative to the
// folder of the archive, and the empty name is that folder itself. Missing
// folders are made.

enum : size_t { ACE_OUTPUT_PATH_BUFFER_SIZE = 32768 };

enum : int32_t {
    ACE_OVERWRITE_ASK = 0,
    ACE_OVERWRITE_ALWAYS = 1,
    ACE_OVERWRITE_NEVER = 2,
};

// Host systems of archives and members.
enum : int32_t {
    ACE_HOST_MSDOS = 0,
    ACE_HOST_OS2 = 1,
    ACE_HOST_WIN32 = 2,
    ACE_HOST_UNIX = 3,
};

// Facts about the archive an operation works on. Belongs to the library.
struct AceArchiveRecord {
    const char* ArchiveName;  // 0: the archive's file name, as given
    int32_t ExtractVersion;   // 4: version needed to extract, 10 for 1.0, 20 for 2.0
    int32_t CreatorVersion;   // 8
    int32_t Host;             // 12: ACE_HOST_*
    int32_t VolumeNumber;     // 16: 0 for the first volume
    int32_t Flags;            // 20: ACE_ARCHIVE_*
    uint32_t TimeCreated;     // 24: DOS date and time
};

enum : int32_t {
    ACE_ARCHIVE_COMMENT = 0x0002,
    ACE_ARCHIVE_SFX = 0x0200,
    ACE_ARCHIVE_LOCKED = 0x4000,
    ACE_ARCHIVE_SOLID = 0x8000,
    ACE_ARCHIVE_MULTIVOLUME = 0x0800,
    ACE_ARCHIVE_AV = 0x1000,
    ACE_ARCHIVE_RECOVERY = 0x2000,
};

// Facts about the member an operation works on. Belongs to the library.
// Archives store names (and comments) in the OEM code page of the system
// that made them; FileName is a stored name that is valid UTF-8 as it is,
// else the stored name read in the OEM code page of the user's language
// (from LC_ALL, LC_CTYPE or LANG: CP850 Western European, CP852 Central
// European, CP866 Cyrillic, CP737 Greek, CP857 Turkish, CP862 Hebrew, CP932
// Japanese, CP936 and CP950 Chinese, CP949 Korean, CP437 all others), with
// U+FFFD for bytes that page lacks. The archive comment follows the same rule.
struct AceFileRecord {
    const char* FileName;    //  0: the member's name as stored, converted to UTF-8
    int32_t Method;          //  4: 0 stored, 1 LZ77, 2 blocked
    int32_t Attributes;      //  8: DOS attributes
    uint32_t Time;           // 12: DOS date and time
    uint32_t Crc32;          // 16: CRC as stored in the header
    int32_t Flags;           // 20: ACE_FILE_*
    int64_t Size;            // 24: original size
    int64_t CompressedSize;  // 32: size of its data in this volume
};

enum : int32_t {
    ACE_FILE_COMMENT = 0x0002,
    ACE_FILE_CONTINUED_FROM_PREVIOUS = 0x1000,
    ACE_FILE_CONTINUED_TO_NEXT = 0x2000,
    ACE_FILE_ENCRYPTED = 0x4000,
    ACE_FILE_SOLID = 0x8000,
};

// Progress of an operation, sent with kind 7, code 1056. When: the first
// notice at once, at the first piece of a member's data or the end of a
// member that has none (so an answer of 2 stops the operation from its first
// member); then at most one every 50 ms; and a last one when
// the last member has ended, with every counter at its total, sent even when
// it repeats the notice before. When the totals changed since the notice
// before, the last notice comes twice, so that a display which takes its
// maximum from one notice and its progress from the next ends full. Counters
// are 64-bit and lie between 0 and their totals; the archive's never go back,
// the member's start again at 0 with each member.
struct AceProgressRecord {
    int64_t CompressedProcessedBytes;  //  0: archive bytes read so far
    int64_t ProcessedBytes;            //  8: original bytes of the archive done
    int64_t CompressedTotalBytes;      // 16: archive bytes in all
    int64_t TotalBytes;                // 24: original bytes of the archive in all
    int64_t SecondProcessedBytes;      // 32: original bytes of the current member done
    int64_t SecondCompressedBytes;     // 40: archive bytes of the current member read
    int64_t SecondTotalBytes;          // 48: original bytes of the current member in all
};

// One record for every notice, valid during the callback only.
struct AceCallbackRecord {
    int32_t Type;               // 0: kind
    int32_t Code;               // 4
    int32_t Operation;          // 8: operation notices: ACE_OPERATION_*
    AceGlobalRecord* Global;    // 12
    AceArchiveRecord* Archive;  // 16
    union {
        AceFileRecord* File;  // 20: error kind 2, request kind 2, operation notices
        const char* Name;     // 20: error kinds 3 to 5: the name itself
    };
    union {
        AceProgressRecord* Progress;  // 24: progress notices
        int32_t CrcOk;                // 24: CRC notices: 0 failed, else passed
    };
};

// Entry points of UnAceV2.Dll. Each returns 0 on success.
typedef int32_t (*AceInitDllProc)(AceInitRecord* init);
typedef int32_t (*AceReadArchiveDataProc)(const char* archiveName, AceArchiveRecord* data);
typedef int32_t (*AceListProc)(const char* archiveName, AceExtractRecord* list);
typedef int32_t (*AceTestProc)(const char* archiveName, AceExtractRecord* test);
typedef int32_t (*AceExtractProc)(const char* archiveName, AceExtractRecord* extract);

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
#define ACE_CHECK_OFFSET(rec, field, off) \
    static_assert(offsetof(rec, field) == (off), #rec "." #field " must be at offset " #off)
ACE_CHECK_OFFSET(AceInitRecord, Reserved0, 0);
ACE_CHECK_OFFSET(AceInitRecord, ReadBufferSize, 4);
ACE_CHECK_OFFSET(AceInitRecord, WriteBufferSize, 8);
ACE_CHECK_OFFSET(AceInitRecord, CommentBuffer, 12);
ACE_CHECK_OFFSET(AceInitRecord, CommentBufferSize, 16);
ACE_CHECK_OFFSET(AceInitRecord, Reserved1, 20);
ACE_CHECK_OFFSET(AceInitRecord, TempDir, 96);
ACE_CHECK_OFFSET(AceInitRecord, Reserved2, 100);
ACE_CHECK_OFFSET(AceInitRecord, InfoCallback, 176);
ACE_CHECK_OFFSET(AceInitRecord, ErrorCallback, 180);
ACE_CHECK_OFFSET(AceInitRecord, RequestCallback, 184);
ACE_CHECK_OFFSET(AceInitRecord, StateCallback, 188);
ACE_CHECK_OFFSET(AceInitRecord, Reserved3, 192);
static_assert(sizeof(AceInitRecord) == 320);

ACE_CHECK_OFFSET(AceGlobalRecord, DecryptPassword, 24);
ACE_CHECK_OFFSET(AceGlobalRecord, TempDir, 96);
ACE_CHECK_OFFSET(AceGlobalRecord, StateCallback, 188);
static_assert(sizeof(AceGlobalRecord) == 320);

ACE_CHECK_OFFSET(AceExtractRecord, FileList, 0);
ACE_CHECK_OFFSET(AceExtractRecord, OutputPathBuffer, 4);
ACE_CHECK_OFFSET(AceExtractRecord, ExcludeList, 8);
ACE_CHECK_OFFSET(AceExtractRecord, ExcludePaths, 12);
ACE_CHECK_OFFSET(AceExtractRecord, Reserved1, 16);
ACE_CHECK_OFFSET(AceExtractRecord, DestinationDir, 80);
ACE_CHECK_OFFSET(AceExtractRecord, OverwriteMode, 84);
ACE_CHECK_OFFSET(AceExtractRecord, SubFolder, 88);
ACE_CHECK_OFFSET(AceExtractRecord, Reserved2, 92);
static_assert(sizeof(AceExtractRecord) == 156);

ACE_CHECK_OFFSET(AceArchiveRecord, ArchiveName, 0);
ACE_CHECK_OFFSET(AceFileRecord, FileName, 0);

ACE_CHECK_OFFSET(AceProgressRecord, ProcessedBytes, 8);
ACE_CHECK_OFFSET(AceProgressRecord, TotalBytes, 24);
ACE_CHECK_OFFSET(AceProgressRecord, SecondProcessedBytes, 32);
ACE_CHECK_OFFSET(AceProgressRecord, SecondTotalBytes, 48);
static_assert(sizeof(AceProgressRecord) == 56);

ACE_CHECK_OFFSET(AceCallbackRecord, Type, 0);
ACE_CHECK_OFFSET(AceCallbackRecord, Code, 4);
ACE_CHECK_OFFSET(AceCallbackRecord, Operation, 8);
ACE_CHECK_OFFSET(AceCallbackRecord, Global, 12);
ACE_CHECK_OFFSET(AceCallbackRecord, Archive, 16);
ACE_CHECK_OFFSET(AceCallbackRecord, File, 20);
ACE_CHECK_OFFSET(AceCallbackRecord, Name, 20);
ACE_CHECK_OFFSET(AceCallbackRecord, Progress, 24);
ACE_CHECK_OFFSET(AceCallbackRecord, CrcOk, 24);
static_assert(sizeof(AceCallbackRecord) == 28);
#undef ACE_CHECK_OFFSET
#endif
