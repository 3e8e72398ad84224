// Small helpers shared by the mode and encryption tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AceWriter.h"
#include "Lz77Encoder.h"
#include "ModeStream.h"
#include "codec/MemberDecoder.h"

namespace unace::modes_test {

// Takes two digits per byte, so "4f0a" gives 0x4f, 0x0a. An odd last digit is dropped: the loop
// needs a full pair. std::stoul throws when a pair does not start with a number.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes the high four bits first and in lower case, so 0x4f becomes "4f" and FromHex reads it
// back.
inline std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// Hands out a byte vector at most `chunk` bytes per Read.
class VectorSource : public ByteSource {
public:
    VectorSource(std::vector<uint8_t> data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}

    size_t Read(uint8_t* buf, size_t size) override {
        // at_ never passes data_.size(), so the subtraction cannot wrap. Ten bytes with a chunk of
        // 4 come out as 4, 4, 2 and then 0.
        const size_t n = std::min({size, chunk_, data_.size() - at_});
        std::memcpy(buf, data_.data() + at_, n);
        at_ += n;
        // The failure shows only on a read that returns nothing, after the real bytes have been
        // handed out.
        if (n == 0 && failAtEnd_) failed_ = true;
        return n;
    }
    bool Failed() const override { return failed_; }
    void FailAtEnd() { failAtEnd_ = true; }

private:
    std::vector<uint8_t> data_;
    size_t chunk_;
    size_t at_ = 0;
    bool failAtEnd_ = false;
    bool failed_ = false;
};

// After a failure, bytes still holds whatever was produced up to then.
struct Decoded {
    DecodeStatus status = DecodeStatus::Ok;
    std::vector<uint8_t> bytes;
};

// Runs one member through the decoder, collecting what it produces until it
// ends or fails.
inline Decoded DecodeMember(MemberDecoder& decoder, ByteSource& source, Method method,
                            uint64_t size, bool solid, size_t capacity = 70000) {
    decoder.BeginMember(source, method, size, solid);
    Decoded out;
    std::vector<uint8_t> buf(capacity);
    for (;;) {
        size_t produced = 0;
        out.status = decoder.Produce(buf.data(), buf.size(), &produced);
        // Appended before the status is checked, so bytes that come with the final End are kept.
        out.bytes.insert(out.bytes.end(), buf.begin(), buf.begin() + produced);
        if (out.status != DecodeStatus::Ok) return out;
        if (produced == 0) {
            out.status = DecodeStatus::Broken;  // no progress: treat as a fault
            return out;
        }
    }
}

// For a solid series, pass the same decoder for each member in order, with solid set from the
// second on.
inline Decoded DecodeStream(MemberDecoder& decoder, const std::vector<uint8_t>& stream,
                            uint64_t size, bool solid = false, size_t chunk = 4096) {
    VectorSource source(stream, chunk);
    return DecodeMember(decoder, source, Method::Blocked, size, solid);
}

// The blocked-method stream of one member coded as the given segments.
inline std::vector<uint8_t> EncodeSegments(acewriter::Lz77Encoder& encoder,
                                           const std::vector<uint8_t>& data,
                                           std::vector<acewriter::ModeSegment> segments,
                                           bool keepWindow = false,
                                           acewriter::ModeStreamOptions options = {}) {
    // keepWindow lets matches reach into members coded earlier with this encoder, so such a stream
    // must be decoded with solid set.
    encoder.BeginMember(keepWindow);
    acewriter::ModeStreamHook(std::move(segments), options)(encoder, data.data(), data.size());
    return encoder.FinishMember();
}

// Uses a new encoder per call, so the stream depends on no earlier member; solid series need the
// overload above.
inline std::vector<uint8_t> EncodeSegments(const std::vector<uint8_t>& data,
                                           std::vector<acewriter::ModeSegment> segments,
                                           acewriter::ModeStreamOptions options = {}) {
    acewriter::Lz77Encoder encoder(22);
    return EncodeSegments(encoder, data, std::move(segments), false, options);
}

}  // namespace unace::modes_test
