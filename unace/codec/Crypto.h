// Encrypted members. Each member's packed data is enciphered on its own with
// the format's Blowfish variant in CBC mode, a zero IV and a key derived from
// the password, and padded to whole cipher blocks; the padding follows the
// member's data inside its packed size. The format has no password check: a wrong password shows
// only as undecodable data (DecodeStatus::Broken) or, at the latest, as a
// CRC mismatch over the original bytes.
//
// Reading an encrypted member (the archive reader's side):
//
//     RawMemberSource raw(...);                 // the packed bytes, all volumes
//     DecryptingSource plain(raw, password, passwordLength);
//     // the key is set up: a password copy kept only for this member can
//     // be wiped now (SecureWipe)
//     // stored: read originalSize bytes from plain; the rest is padding
//     // otherwise: decoder->BeginMember(plain, method, ...)
//     // then: plain.Truncated() -> damaged; CRC mismatch -> wrong password
//     //       or damage, the two cannot be told apart
//
// One DecryptingSource serves one member; solid archives too restart the
// chain at every member.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/Blowfish.h"
#include "codec/Decoder.h"

namespace unace {

constexpr size_t kCipherBlockSize = 8;
// Password bytes beyond this many do not enter the key.
constexpr size_t kMaxPasswordLength = 50;
constexpr size_t kMemberKeySize = 20;

// The member key of a password given as 8-bit text (not zero-terminated).
void DeriveMemberKey(const char* password, size_t length, uint8_t key[kMemberKeySize]);

// Packed size of a member after encryption: whole cipher blocks.
constexpr uint64_t EncryptedSize(uint64_t plainSize) {
    return (plainSize + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize;
}

// The chained cipher of one member, over whole blocks whose halves are
// little-endian 32-bit words.
class MemberCipher {
public:
    MemberCipher(const char* password, size_t length);
    ~MemberCipher();
    MemberCipher(const MemberCipher&) = delete;
    MemberCipher& operator=(const MemberCipher&) = delete;

    // size must be a multiple of kCipherBlockSize; the chain runs on across
    // calls.
    void Decrypt(uint8_t* data, size_t size);
    void Encrypt(uint8_t* data, size_t size);

private:
    Blowfish cipher_;
    uint32_t chainLeft_ = 0, chainRight_ = 0;
};

// Deciphers a member's packed bytes on the fly. Read passes on whole blocks
// only; bytes after the last whole block, which a well-formed member never
// has, are dropped and reported by Truncated(). It allocates nothing: the
// object holds its buffer and the cipher's tables (about 20 KiB).
class DecryptingSource : public ByteSource {
public:
    // The password is used during construction only and not kept.
    DecryptingSource(ByteSource& raw, const char* password, size_t length);
    ~DecryptingSource() override;

    size_t Read(uint8_t* buf, size_t size) override;
    bool Failed() const override { return raw_.Failed(); }
    bool Truncated() const { return truncated_; }

private:
    bool Refill();

    static constexpr size_t kBufferSize = 16 * 1024;
    ByteSource& raw_;
    MemberCipher cipher_;
    size_t begin_ = 0;     // first plaintext byte not yet handed out
    size_t plainEnd_ = 0;  // end of deciphered bytes
    size_t filled_ = 0;    // end of bytes read from raw (ciphertext tail)
    bool rawEnded_ = false;
    bool truncated_ = false;
    uint8_t buffer_[kBufferSize];
};

}  // namespace unace
