// One member's data on their way from the archive to the member's file: read,
// deciphered, decoded, checked against the stored CRC and written, on
// whichever thread runs the job. Every decision was taken before (where the
// file goes, whether it may replace one, the key); the job only reports what
// became of the data, and no callback runs in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AceFormat.h"
#include "Crc32.h"
#include "OutputError.h"
#include "OutputFile.h"
#include "UniqueFd.h"
#include "codec/Decoder.h"

namespace unace {

class KeySchedule;
class MemberDecoder;
class Volume;

// How a member's data went.
enum class Outcome {
    Ok,
    CrcMismatch,
    Broken,
    SourceFailed,
    WriteFailed,  // writeError says how
    Existed,      // a new file's name was taken by someone else meanwhile
    Cancelled,
    NoMemory
};

// How the member's file is made.
enum class Creation {
    None,     // nothing is written: testing, or decoding for a solid history
    New,      // the name was free: it is created only while it still is
    Replace,  // written beside the file there and renamed over it
};

// A member's original bytes decoded elsewhere, handed over in the pieces the
// decoder filled.
class DecodedPieces {
public:
    // The next piece, valid until the next call: Ok while more follow, else
    // how the member's decoding ended.
    virtual DecodeStatus Next(const uint8_t** data, size_t* size) = 0;

protected:
    ~DecodedPieces() = default;
};

// Fills out with the decoder's next original bytes, up to capacity unless the
// member's data end first; a decoder that stops making progress is taken for
// one stuck on damaged data (Broken).
DecodeStatus FillFromDecoder(MemberDecoder& decoder, uint8_t* out, size_t capacity, size_t* filled);

// Told of the original bytes a job has produced so far; false stops it.
class JobProgress {
public:
    virtual bool Produced(uint64_t total) = 0;

protected:
    ~JobProgress() = default;
};

struct MemberJob {
    // The member.
    Method method = Method::Stored;
    uint64_t originalSize = 0;
    uint32_t storedCrc = 0;  // of a member in one segment
    bool solid = false;
    std::shared_ptr<const KeySchedule> key;  // null unless encrypted
    // Its file.
    Creation creation = Creation::None;
    std::shared_ptr<const OutputFolder> folder;
    std::string name;
    uint32_t dosTime = 0;
    bool readOnly = false;
    // Its packed bytes, for a job another thread reads itself.
    std::shared_ptr<Volume> volume;
    uint64_t dataOffset = 0;
    uint64_t packedSize = 0;

    // What became of it, valid once done.
    Outcome outcome = Outcome::Ok;
    OutputError writeError = OutputError::None;
    // Finished, to be put in place (Publish) by whoever takes the outcome;
    // destroying the job takes it away.
    std::unique_ptr<OutputFile> file;
    uint32_t crc = kCrcStart;
    std::atomic<uint64_t> produced{0};
    std::atomic<bool> done{false};
    std::atomic<bool> abort{false};

    // Reads packed, which holds the member's data; then finish is to say
    // whether they were read to their end, with the stored CRC.
    // decoder may be null for stored members outside a solid archive.
    using Finish = std::function<bool(uint32_t* storedCrc)>;
    void Run(ByteSource& packed, MemberDecoder* decoder, uint8_t* buffer, size_t capacity,
             JobProgress& progress, const Finish& finish);
    // The same with the member's data decoded already.
    void Run(DecodedPieces& decoded, JobProgress& progress, const Finish& finish);

private:
    // Makes the file, takes the data (data: how that went) and checks them.
    void Conclude(const std::function<Outcome()>& data, const Finish& finish);
    Outcome Copy(ByteSource& source, uint8_t* buffer, size_t capacity, JobProgress& progress);
    Outcome Relay(DecodedPieces& decoded, JobProgress& progress);
    // Checks and writes the bytes produced; Cancelled when told to stop.
    Outcome Put(const uint8_t* data, size_t size, JobProgress& progress);
    Outcome Open();
};

}  // namespace unace
