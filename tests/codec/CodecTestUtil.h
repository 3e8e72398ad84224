// Helpers of the decoding engine's tests: sources that hand out data in
// awkward pieces, sample data of several shapes, and stream encoding through
// the archive-writing tool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "Lz77Encoder.h"
#include "codec/MemberDecoder.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Hands out data at most chunk bytes per Read; can fail after failAfter bytes.
class ChunkedSource : public unace::ByteSource {
public:
    ChunkedSource(Bytes data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
    void FailAfter(size_t bytes) { failAfter_ = bytes; }

    size_t Read(uint8_t* buf, size_t size) override {
        const size_t limit = std::min(data_.size(), failAfter_);
        const size_t n = std::min({size, chunk_, limit - at_});
        if (n > 0) std::memcpy(buf, data_.data() + at_, n);
        at_ += n;
        if (n == 0 && limit < data_.size()) failed_ = true;
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    Bytes data_;
    size_t chunk_;
    size_t at_ = 0;
    size_t failAfter_ = SIZE_MAX;
    bool failed_ = false;
};

struct Decoded {
    unace::DecodeStatus status = unace::DecodeStatus::Ok;
    Bytes bytes;
};

// Runs Produce until it stops, with the given output capacity per call.
inline Decoded ProduceAll(unace::MemberDecoder& decoder, size_t capacity = 65536) {
    Decoded result;
    Bytes buffer(capacity);
    for (int calls = 0;; ++calls) {
        size_t produced = 0;
        result.status = decoder.Produce(buffer.data(), capacity, &produced);
        result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + produced);
        if (result.status != unace::DecodeStatus::Ok) break;
        // Ok must come with progress, or the caller would spin.
        if (produced == 0) {
            result.status = unace::DecodeStatus::Broken;
            ADD_FAILURE() << "Produce returned Ok without output";
            break;
        }
    }
    return result;
}

inline Decoded DecodeMember(unace::MemberDecoder& decoder, const Bytes& stream,
                            unace::Method method, uint64_t size, bool solid,
                            size_t capacity = 65536, size_t chunk = SIZE_MAX) {
    ChunkedSource source(stream, chunk);
    decoder.BeginMember(source, method, size, solid);
    return ProduceAll(decoder, capacity);
}

inline Bytes Text(size_t size) {
    static const char* const kWords[] = {"the ",   "archive ", "holds ",  "members ", "whose ",
                                         "bytes ", "repeat ",  "often, ", "and ",     "so\n"};
    std::mt19937 rng(11);
    std::string out;
    while (out.size() < size) out += kWords[rng() % 10];
    out.resize(size);
    return Bytes(out.begin(), out.end());
}

inline Bytes Random(size_t size, uint32_t seed = 5) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// Structured binary: little-endian counters and small records, as in
// executables and tables.
inline Bytes Binary(size_t size) {
    Bytes out(size);
    std::mt19937 rng(3);
    for (size_t i = 0; i < size; ++i) {
        out[i] = (i % 16 < 4) ? uint8_t((i / 16) >> (8 * (i % 4))) : uint8_t(rng() % 8);
    }
    return out;
}

inline Bytes Repeated(size_t size, uint8_t value) { return Bytes(size, value); }

// Encodes members into one stream per member, as the test tool writes them.
class StreamEncoder {
public:
    explicit StreamEncoder(int dictionaryBits = 22, acewriter::Lz77Options options = {})
        : encoder_(dictionaryBits, options) {}
    acewriter::Lz77Encoder& Lz77() { return encoder_; }

    Bytes Encode(const Bytes& data, bool keepWindow = false) {
        encoder_.BeginMember(keepWindow);
        encoder_.Encode(data.data(), data.size());
        return encoder_.FinishMember();
    }

private:
    acewriter::Lz77Encoder encoder_;
};

// Builds an archive in memory. When the environment names a folder in
// TORVEXA_CODEC_ARCHIVES, the archive is also written there as <name>.ace,
// so that other readers can check the very streams these tests decode.
// Cases that other readers are known to reject pass writeOut false.
inline acewriter::WrittenArchive BuildCase(const std::string& name,
                                           const std::vector<acewriter::Member>& members,
                                           const acewriter::ArchiveOptions& options,
                                           bool writeOut = true) {
    const char* folder = std::getenv("TORVEXA_CODEC_ARCHIVES");
    if (folder && writeOut) {
        acewriter::WriteArchive(std::string(folder) + "/" + name + ".ace", members, options);
    }
    return acewriter::BuildArchive(members, options);
}

// The packed bytes of each file header's data, in order, of a one-volume
// archive.
inline std::vector<Bytes> PackedStreams(const acewriter::WrittenArchive& archive) {
    std::vector<Bytes> out;
    const acewriter::Volume& volume = archive.volumes.at(0);
    for (const acewriter::HeaderInfo& header : volume.headers) {
        if (header.kind != acewriter::HeaderKind::File) continue;
        const auto first = volume.bytes.begin() + std::ptrdiff_t(header.dataOffset);
        out.emplace_back(first, first + std::ptrdiff_t(header.dataSize));
    }
    return out;
}

// Decodes the members of a one-volume archive in order with one decoder.
inline std::vector<Decoded> DecodeArchive(unace::MemberDecoder& decoder,
                                          const acewriter::WrittenArchive& archive,
                                          const std::vector<acewriter::Member>& members,
                                          const acewriter::ArchiveOptions& options,
                                          size_t capacity = 65536) {
    std::vector<Decoded> out;
    const std::vector<Bytes> packed = PackedStreams(archive);
    for (size_t i = 0; i < packed.size(); ++i) {
        const acewriter::Member& member = members.at(i);
        out.push_back(DecodeMember(decoder, packed[i], unace::Method(member.method),
                                   member.data.size(), options.solid, capacity));
    }
    return out;
}

}  // namespace codec_test
