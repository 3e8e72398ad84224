#include "MemberJob.h"

#include <algorithm>
#include <optional>

#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"

namespace unace {
namespace {

// A decoder that keeps reporting progress without producing anything is
// treated as stuck on damaged data.
constexpr int kIdleLimit = 1 << 16;

}  // namespace

void MemberJob::Run(ByteSource& packed, MemberDecoder* decoder, uint8_t* buffer, size_t capacity,
                    JobProgress& progress, const Finish& finish) {
    outcome = [&] {
        if (creation != Creation::None) {
            const Outcome opened = Open();
            if (opened != Outcome::Ok) return opened;
        }
        std::optional<DecryptingSource> plain;
        ByteSource* source = &packed;
        if (key) source = &plain.emplace(packed, *key);
        // Stored data of a solid archive join its history, so they too pass
        // through the decoder; elsewhere they are copied straight.
        Outcome data = Outcome::NoMemory;
        if (method == Method::Stored && !solid) {
            data = Copy(*source, buffer, capacity, progress);
        } else if (decoder != nullptr) {
            data = Decode(*source, *decoder, buffer, capacity, progress);
        }
        if (data != Outcome::Ok) return data;
        if (plain && plain->Truncated()) return Outcome::Broken;
        uint32_t stored = 0;
        if (!finish(&stored)) return Outcome::SourceFailed;
        if (crc != stored) return Outcome::CrcMismatch;
        if (writeError != OutputError::None) return Outcome::WriteFailed;
        if (file) {
            writeError = file->Finish(dosTime, readOnly);
            if (writeError != OutputError::None) return Outcome::WriteFailed;
        }
        return Outcome::Ok;
    }();
    // Nothing of a failed or wrong decoding stays.
    if (outcome != Outcome::Ok) file.reset();
}

Outcome MemberJob::Open() {
    bool existed = false;
    const OutputError error = creation == Creation::New
                                  ? OutputFile::CreateNew(folder->Get(), name, &file, &existed)
                                  : OutputFile::Create(folder->Get(), name, &file);
    if (existed) return Outcome::Existed;
    if (error == OutputError::None) return Outcome::Ok;
    writeError = error;
    // A solid archive's later members need this one decoded to its end.
    return solid ? Outcome::Ok : Outcome::WriteFailed;
}

Outcome MemberJob::Put(const uint8_t* data, size_t size, JobProgress& progress) {
    crc = UpdateCrc32(crc, data, size);
    if (file) {
        writeError = file->Write(data, size);
        if (writeError != OutputError::None) {
            file.reset();
            if (!solid) return Outcome::WriteFailed;
        }
    }
    const uint64_t total = produced.load(std::memory_order_relaxed) + size;
    produced.store(total, std::memory_order_seq_cst);
    return progress.Produced(total) ? Outcome::Ok : Outcome::Cancelled;
}

Outcome MemberJob::Copy(ByteSource& source, uint8_t* buffer, size_t capacity,
                        JobProgress& progress) {
    for (uint64_t remaining = originalSize; remaining > 0;) {
        const size_t want = size_t(std::min<uint64_t>(capacity, remaining));
        size_t got = 0;
        while (got < want) {
            const size_t n = source.Read(buffer + got, want - got);
            if (n == 0) break;
            got += n;
        }
        if (got == 0) return source.Failed() ? Outcome::SourceFailed : Outcome::Broken;
        remaining -= got;
        const Outcome put = Put(buffer, got, progress);
        if (put != Outcome::Ok) return put;
    }
    // A member of no bytes is seen to end too.
    return originalSize == 0 ? Put(buffer, 0, progress) : Outcome::Ok;
}

Outcome MemberJob::Decode(ByteSource& source, MemberDecoder& decoder, uint8_t* buffer,
                          size_t capacity, JobProgress& progress) {
    decoder.BeginMember(source, method, originalSize, solid);
    size_t filled = 0;
    for (int idle = 0;;) {
        size_t got = 0;
        const DecodeStatus status = decoder.Produce(buffer + filled, capacity - filled, &got);
        filled += got;
        if (status == DecodeStatus::Ok && filled < capacity) {
            idle = got == 0 ? idle + 1 : 0;
            if (idle > kIdleLimit) return Outcome::Broken;
            continue;
        }
        const Outcome put = Put(buffer, filled, progress);
        if (put != Outcome::Ok) return put;
        filled = 0;
        switch (status) {
            case DecodeStatus::End:
                return Outcome::Ok;
            case DecodeStatus::Broken:
                return Outcome::Broken;
            case DecodeStatus::SourceFailed:
                return Outcome::SourceFailed;
            case DecodeStatus::Ok:
                break;
        }
    }
}

}  // namespace unace
