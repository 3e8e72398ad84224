// Encrypted members. Each member's packed data is enciphered on its own with
// the format's Blowfish variant in CBC mode, a zero IV and a key derived from
// the password, and padded to whole cipher blocks; the padding follows the
// member's data inside its packed size. The format has no password check: a wrong password shows
// only as undecodable data (DecodeStatus::Broken) or, at the latest, as a
// CRC mismatch over the original bytes.
//
// Reading the encrypted members of an archive (the archive reader's side):
//
//     KeySchedule key(password, passwordLength);  // once per password
//     // for each encrypted member:
//     RawMemberSource raw(...);                 // the packed bytes, all volumes
//     DecryptingSource plain(raw, key);
//     // stored: read originalSize bytes from plain; the rest is padding
//     // otherwise: decoder->BeginMember(plain, method, ...)
//     // then: plain.Truncated() -> damaged; CRC mismatch -> wrong password
//     //       or damage, the two cannot be told apart
//
// Every member uses the same key, but one DecryptingSource serves one
// member: solid archives too restart the chain at every member.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Blowfish.h"
#include "BlowfishSliced.h"
#include "Decoder.h"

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

// The cipher prepared for one password: the derived key expanded into the
// subkeys and S-boxes. Expanding costs as much as enciphering about 4 KiB,
// so it is done once per password and shared by all members. It is as secret
// as the password and wiped on destruction.
class KeySchedule {
public:
    // The password is used during construction only and not kept.
    KeySchedule(const char* password, size_t length);
    KeySchedule(const KeySchedule&) = delete;
    KeySchedule& operator=(const KeySchedule&) = delete;

    const Blowfish& Cipher() const { return cipher_; }
    const SlicedDecryption& Sliced() const { return sliced_; }

private:
    Blowfish cipher_;
    SlicedDecryption sliced_;
};

// Deciphers size bytes, whole blocks whose halves are little-endian 32-bit
// words, in CBC mode. chain holds the ciphertext block before data (zeros
// at a member's start) and, on return, data's last ciphertext block.
void DecryptChained(const KeySchedule& key, uint8_t* data, size_t size, uint32_t chain[2]);

// The chained cipher of one member, over whole blocks whose halves are
// little-endian 32-bit words. The key must outlive it.
class MemberCipher {
public:
    explicit MemberCipher(const KeySchedule& key) : key_(key) {}
    ~MemberCipher();
    MemberCipher(const MemberCipher&) = delete;
    MemberCipher& operator=(const MemberCipher&) = delete;

    // size must be a multiple of kCipherBlockSize; the chain runs on across
    // calls.
    void Decrypt(uint8_t* data, size_t size);
    void Encrypt(uint8_t* data, size_t size);

private:
    const KeySchedule& key_;
    uint32_t chain_[2] = {};
};

// Deciphers a member's packed bytes on the fly, on the reader's thread
// (members are deciphered side by side by the workers that decode them).
// Read passes on whole blocks only; bytes after the last whole block, which
// a well-formed member never has, are dropped and reported by Truncated().
// Large reads are deciphered straight in the caller's buffer, small ones
// through the object's own. The key is shared and must outlive it.
class DecryptingSource : public ByteSource {
public:
    DecryptingSource(ByteSource& raw, const KeySchedule& key) : raw_(raw), cipher_(key) {}
    ~DecryptingSource() override;
    DecryptingSource(const DecryptingSource&) = delete;
    DecryptingSource& operator=(const DecryptingSource&) = delete;

    size_t Read(uint8_t* buf, size_t size) override;
    bool Failed() const override { return raw_.Failed(); }
    bool Truncated() const { return truncated_; }

private:
    bool Refill();
    size_t ReadDirect(uint8_t* out, size_t size);

    static constexpr size_t kBufferSize = 16 * 1024;

    ByteSource& raw_;
    MemberCipher cipher_;
    bool rawEnded_ = false;
    bool truncated_ = false;
    size_t begin_ = 0;     // first plaintext byte not yet handed out
    size_t plainEnd_ = 0;  // end of deciphered bytes
    size_t filled_ = 0;    // end of bytes read from raw (ciphertext tail)
    uint8_t buffer_[kBufferSize];
};

}  // namespace unace
