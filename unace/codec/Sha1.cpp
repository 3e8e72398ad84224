#include "Sha1.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "ByteOrder.h"

namespace unace::sha1 {

namespace {

// n must be 1 to 31: for 0 the right shift would be by 32, which is undefined.
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Compress(uint32_t state[5], const uint32_t words[16], Expansion expansion) {
    uint32_t w[80];
    std::memcpy(w, words, 16 * sizeof(uint32_t));
    for (int i = 16; i < 80; ++i) {
        uint32_t x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
        w[i] = expansion == Expansion::Rotated ? Rotl(x, 1) : x;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // A plain memset of an array about to go out of scope may be optimised away.
    explicit_bzero(w, sizeof w);
}

Hasher::Hasher() { std::memcpy(state_, kInitialState, sizeof state_); }

Hasher::~Hasher() {
    explicit_bzero(state_, sizeof state_);
    explicit_bzero(buffer_, sizeof buffer_);
}

void Hasher::CompressBuffer() {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = LoadBigEndian32(buffer_ + 4 * i);
    Compress(state_, words, Expansion::Rotated);
    explicit_bzero(words, sizeof words);
    buffered_ = 0;
}

void Hasher::Update(const uint8_t* data, size_t size) {
    totalBytes_ += size;
    while (size > 0) {
        size_t n = kBlockSize - buffered_;
        if (n > size) n = size;
        std::memcpy(buffer_ + buffered_, data, n);
        buffered_ += n;
        data += n;
        size -= n;
        // Compressing at once keeps buffered_ below 64 between calls, so Final has room for its
        // 0x80 byte.
        if (buffered_ == kBlockSize) CompressBuffer();
    }
}

void Hasher::Final(uint8_t digest[kDigestSize]) {
    const uint64_t bits = totalBytes_ * 8;
    buffer_[buffered_++] = 0x80;
    // The last 8 bytes of the final block hold the length. A tail of 55 bytes becomes 56 and still
    // fits; one of 56 becomes 57 and needs a further block.
    if (buffered_ > kBlockSize - 8) {
        std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
        CompressBuffer();
    }
    std::memset(buffer_ + buffered_, 0, kBlockSize - 8 - buffered_);
    // Big-endian bit count: the lowest byte lands at index 63.
    for (int i = 0; i < 8; ++i) buffer_[kBlockSize - 1 - i] = uint8_t(bits >> (8 * i));
    CompressBuffer();
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b) digest[4 * i + b] = uint8_t(state_[i] >> (24 - 8 * b));
    }
}

}  // namespace unace::sha1
