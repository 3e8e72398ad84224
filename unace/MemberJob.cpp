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

namespace {

// The decoder's pieces of the current member, filled one after another into
// one buffer.
class DecoderPieces final : public DecodedPieces {
public:
    DecoderPieces(MemberDecoder& decoder, uint8_t* buffer, size_t capacity)
        : decoder_(decoder), buffer_(buffer), capacity_(capacity) {}
    DecodeStatus Next(const uint8_t** data, size_t* size) override {
        *data = buffer_;
        return FillFromDecoder(decoder_, buffer_, capacity_, size);
    }

private:
    MemberDecoder& decoder_;
    uint8_t* buffer_;
    size_t capacity_;
};

}  // namespace

DecodeStatus FillFromDecoder(MemberDecoder& decoder, uint8_t* out, size_t capacity,
                             size_t* filled) {
    *filled = 0;
    for (int idle = 0;;) {
        size_t got = 0;
        const DecodeStatus status = decoder.Produce(out + *filled, capacity - *filled, &got);
        *filled += got;
        if (status != DecodeStatus::Ok || *filled == capacity) return status;
        idle = got == 0 ? idle + 1 : 0;
        if (idle > kIdleLimit) return DecodeStatus::Broken;
    }
}

void MemberJob::Run(ByteSource& packed, MemberDecoder* decoder, uint8_t* buffer, size_t capacity,
                    JobProgress& progress, const Finish& finish) {
    Conclude(
        [&] {
            std::optional<DecryptingSource> plain;
            ByteSource* source = &packed;
            if (key) source = &plain.emplace(packed, *key);
            // Stored data of a solid archive join its history, so they too
            // pass through the decoder; elsewhere they are copied straight.
            Outcome data = Outcome::NoMemory;
            if (method == Method::Stored && !solid) {
                data = Copy(*source, buffer, capacity, progress);
            } else if (decoder != nullptr) {
                decoder->BeginMember(*source, method, originalSize, solid);
                DecoderPieces pieces(*decoder, buffer, capacity);
                data = Relay(pieces, progress);
            }
            if (data == Outcome::Ok && plain && plain->Truncated()) return Outcome::Broken;
            return data;
        },
        finish);
}

void MemberJob::Run(DecodedPieces& decoded, JobProgress& progress, const Finish& finish) {
    Conclude([&] { return Relay(decoded, progress); }, finish);
}

void MemberJob::Conclude(const std::function<Outcome()>& data, const Finish& finish) {
    outcome = [&] {
        if (creation != Creation::None) {
            const Outcome opened = Open();
            if (opened != Outcome::Ok) return opened;
        }
        const Outcome taken = data();
        if (taken != Outcome::Ok) return taken;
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

Outcome MemberJob::Relay(DecodedPieces& decoded, JobProgress& progress) {
    for (;;) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        const DecodeStatus status = decoded.Next(&data, &size);
        const Outcome put = Put(data, size, progress);
        if (put != Outcome::Ok) return put;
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
