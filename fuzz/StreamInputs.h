// The layout of the inputs of the in-memory decoder and deciphering targets,
// shared by the targets, which read any bytes as such an input, and by the
// seed generator, which writes members of the sample catalogue in it.
//
// Decoder input: one byte of settings (bit 4: the members after the first
// are solid; the other bits are ignored), then members, each a method
// byte (taken modulo 3: stored, LZ77, blocked), its original size (3 bytes,
// little-endian), the length of its packed bytes (3 bytes) and those bytes.
//
// Deciphering input: the password's length (1 byte) and the password, a
// byte of settings (bits 0-1: the method, modulo 3; bit 2 ignored;
// bits 3-7: the read sizes), the original size (3 bytes)
// and the packed bytes as stored, enciphered.
//
// Sizes and lengths are cut to what is left and to the limits below, so
// that every input decodes in a millisecond or so: a member longer than
// kMaxMemberOutput is decoded as far as that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzinputs {

constexpr uint32_t kMaxMemberOutput = 64 * 1024;
constexpr uint32_t kMaxInputOutput = 256 * 1024;
constexpr size_t kMaxPassword = 64;  // beyond the 50 bytes that make the key

struct StreamMember {
    uint8_t method = 0;
    uint32_t originalSize = 0;
    std::vector<uint8_t> packed;
};

struct DecoderInput {
    bool solid = false;
    std::vector<StreamMember> members;
};

struct DecipherInput {
    std::string password;
    uint8_t settings = 0;
    StreamMember member;

    uint8_t ReadPattern() const { return settings >> 3; }
};

namespace detail {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Left() const { return size_ - pos_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t Size3() {
        uint32_t value = 0;
        for (int i = 0; i < 3; ++i) value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    std::vector<uint8_t> Bytes(size_t count) {
        count = std::min(count, Left());
        std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline void PutSize3(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace detail

inline DecoderInput ParseDecoderInput(const uint8_t* data, size_t size) {
    detail::Reader in(data, size);
    DecoderInput input;
    const uint8_t settings = in.Byte();
    input.solid = (settings & 0x10) != 0;
    uint32_t output = 0;
    while (in.Left() >= 7 && output < kMaxInputOutput) {
        StreamMember m;
        m.method = in.Byte() % 3;
        m.originalSize = std::min({in.Size3(), kMaxMemberOutput, kMaxInputOutput - output});
        m.packed = in.Bytes(in.Size3());
        output += m.originalSize;
        input.members.push_back(std::move(m));
    }
    return input;
}

inline std::vector<uint8_t> EncodeDecoderInput(const DecoderInput& input) {
    std::vector<uint8_t> out = {uint8_t(input.solid ? 0x10 : 0)};
    for (const StreamMember& m : input.members) {
        out.push_back(m.method);
        detail::PutSize3(out, m.originalSize);
        detail::PutSize3(out, uint32_t(m.packed.size()));
        out.insert(out.end(), m.packed.begin(), m.packed.end());
    }
    return out;
}

inline DecipherInput ParseDecipherInput(const uint8_t* data, size_t size) {
    detail::Reader in(data, size);
    DecipherInput input;
    const size_t length = std::min(size_t(in.Byte()), kMaxPassword);
    const std::vector<uint8_t> password = in.Bytes(length);
    input.password.assign(password.begin(), password.end());
    input.settings = in.Byte();
    input.member.method = (input.settings & 3) % 3;
    input.member.originalSize = std::min(in.Size3(), kMaxMemberOutput);
    input.member.packed = in.Bytes(in.Left());
    return input;
}

inline std::vector<uint8_t> EncodeDecipherInput(const DecipherInput& input) {
    std::vector<uint8_t> out = {uint8_t(input.password.size())};
    out.insert(out.end(), input.password.begin(), input.password.end());
    out.push_back(input.settings);
    detail::PutSize3(out, input.member.originalSize);
    out.insert(out.end(), input.member.packed.begin(), input.member.packed.end());
    return out;
}

}  // namespace fuzzinputs
