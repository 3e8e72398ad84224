#include "Crypto.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "Sha1.h"

namespace unace {

// One SHA block holds the password, a 0x80 marker, zeros and the bit length
// in the last word. Words are loaded little-endian and expanded without
// rotation; the key is the resulting state, big-endian, as a 20-byte
// Blowfish key.
void DeriveMemberKey(const char* password, size_t length, uint8_t key[kMemberKeySize]) {
    if (length > kMaxPasswordLength) length = kMaxPasswordLength;
    uint8_t block[sha1::kBlockSize] = {};
    std::memcpy(block, password, length);
    block[length] = 0x80;
    uint32_t words[16];
    for (int i = 0; i < 15; ++i) words[i] = LoadLittleEndian32(block + 4 * i);
    words[15] = uint32_t(length) << 3;
    uint32_t state[5];
    std::memcpy(state, sha1::kInitialState, sizeof state);
    sha1::Compress(state, words, sha1::Expansion::Unrotated);
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b) key[4 * i + b] = uint8_t(state[i] >> (24 - 8 * b));
    }
    explicit_bzero(block, sizeof block);
    explicit_bzero(words, sizeof words);
    explicit_bzero(state, sizeof state);
}

namespace {

// The member key on its way into the cipher; wiped however it is copied.
struct KeyBytes {
    uint8_t bytes[kMemberKeySize];
    ~KeyBytes() { explicit_bzero(bytes, sizeof bytes); }
};

KeyBytes MemberKeyOf(const char* password, size_t length) {
    KeyBytes key;
    DeriveMemberKey(password, length, key.bytes);
    return key;
}

}  // namespace

KeySchedule::KeySchedule(const char* password, size_t length)
    : cipher_(MemberKeyOf(password, length).bytes, kMemberKeySize, Blowfish::Variant::Archive),
      sliced_(cipher_) {}

MemberCipher::~MemberCipher() { explicit_bzero(chain_, sizeof chain_); }

void DecryptChained(const KeySchedule& key, uint8_t* data, size_t size, uint32_t chain[2]) {
    constexpr int n = Blowfish::kParallelBlocks;
    const Blowfish& bf = key.Cipher();
    size_t i = key.Sliced().Decrypt(data, size, chain);
    uint32_t prevL = chain[0], prevR = chain[1];
    for (; i + n * kCipherBlockSize <= size; i += n * kCipherBlockSize) {
        uint32_t l[n], r[n], cl[n], cr[n];
        for (int k = 0; k < n; ++k) {
            cl[k] = l[k] = LoadLittleEndian32(data + i + 8 * k);
            cr[k] = r[k] = LoadLittleEndian32(data + i + 8 * k + 4);
        }
        bf.DecryptBlocks(l, r);
        for (int k = 0; k < n; ++k) {
            StoreLittleEndian32(data + i + 8 * k, l[k] ^ (k == 0 ? prevL : cl[k - 1]));
            StoreLittleEndian32(data + i + 8 * k + 4, r[k] ^ (k == 0 ? prevR : cr[k - 1]));
        }
        prevL = cl[n - 1];
        prevR = cr[n - 1];
    }
    for (; i + kCipherBlockSize <= size; i += kCipherBlockSize) {
        const uint32_t cl = LoadLittleEndian32(data + i), cr = LoadLittleEndian32(data + i + 4);
        uint32_t l = cl, r = cr;
        bf.DecryptBlock(l, r);
        StoreLittleEndian32(data + i, l ^ prevL);
        StoreLittleEndian32(data + i + 4, r ^ prevR);
        prevL = cl;
        prevR = cr;
    }
    chain[0] = prevL;
    chain[1] = prevR;
}

void MemberCipher::Decrypt(uint8_t* data, size_t size) { DecryptChained(key_, data, size, chain_); }

void MemberCipher::Encrypt(uint8_t* data, size_t size) {
    const Blowfish& bf = key_.Cipher();
    uint32_t l = chain_[0], r = chain_[1];
    for (size_t i = 0; i + kCipherBlockSize <= size; i += kCipherBlockSize) {
        l ^= LoadLittleEndian32(data + i);
        r ^= LoadLittleEndian32(data + i + 4);
        bf.EncryptBlock(l, r);
        StoreLittleEndian32(data + i, l);
        StoreLittleEndian32(data + i + 4, r);
    }
    chain_[0] = l;
    chain_[1] = r;
}

DecryptingSource::~DecryptingSource() { explicit_bzero(buffer_, sizeof buffer_); }

// Moves the undeciphered tail to the front, reads more ciphertext and
// deciphers the whole blocks. Returns false once nothing more will come.
bool DecryptingSource::Refill() {
    const size_t tail = filled_ - plainEnd_;
    std::memmove(buffer_, buffer_ + plainEnd_, tail);
    begin_ = plainEnd_ = 0;
    filled_ = tail;
    while (!rawEnded_ && filled_ - plainEnd_ < kCipherBlockSize) {
        const size_t n = raw_.Read(buffer_ + filled_, kBufferSize - filled_);
        if (n == 0) {
            rawEnded_ = true;
            break;
        }
        filled_ += n;
    }
    const size_t whole = (filled_ / kCipherBlockSize) * kCipherBlockSize;
    cipher_.Decrypt(buffer_, whole);
    plainEnd_ = whole;
    if (rawEnded_ && filled_ != whole) truncated_ = true;
    return whole > 0;
}

// Deciphers straight into out, sparing the copy through the buffer; the
// ciphertext tail left over (less than a block) goes first and a new one is
// kept back. Returns the plaintext bytes, 0 once nothing more will come.
size_t DecryptingSource::ReadDirect(uint8_t* out, size_t size) {
    size_t got = filled_ - plainEnd_;
    std::memcpy(out, buffer_ + plainEnd_, got);
    begin_ = plainEnd_ = filled_ = 0;
    while (!rawEnded_ && got < kCipherBlockSize) {
        const size_t n = raw_.Read(out + got, size - got);
        if (n == 0) rawEnded_ = true;
        got += n;
    }
    const size_t whole = (got / kCipherBlockSize) * kCipherBlockSize;
    filled_ = got - whole;
    std::memcpy(buffer_, out + whole, filled_);
    cipher_.Decrypt(out, whole);
    if (rawEnded_ && filled_ != 0) truncated_ = true;
    return whole;
}

size_t DecryptingSource::Read(uint8_t* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (begin_ == plainEnd_ && size - done >= kBufferSize) {
            const size_t n = ReadDirect(buf + done, size - done);
            if (n == 0) break;
            done += n;
            continue;
        }
        if (begin_ == plainEnd_ && !Refill()) break;
        const size_t n = std::min(plainEnd_ - begin_, size - done);
        std::memcpy(buf + done, buffer_ + begin_, n);
        begin_ += n;
        done += n;
    }
    return done;
}

}  // namespace unace
