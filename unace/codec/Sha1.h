// SHA-1 and its compression function. The archive format derives its cipher
// key from a single compressed block with its own word order and message
// expansion, so the compression step is exposed with that choice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unace::sha1 {

constexpr size_t kBlockSize = 64;
constexpr size_t kDigestSize = 20;
constexpr uint32_t kInitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Rotated is the standard message expansion; Unrotated leaves out the
// one-bit rotation of each expanded word, as the archive key derivation does.
enum class Expansion { Rotated, Unrotated };

// Adds one block of 16 message words to state.
void Compress(uint32_t state[5], const uint32_t words[16], Expansion expansion);

// Standard SHA-1 over a byte stream.
class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void Update(const uint8_t* data, size_t size);
    void Final(uint8_t digest[kDigestSize]);

private:
    void CompressBuffer();

    uint32_t state_[5];
    uint8_t buffer_[kBlockSize];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace unace::sha1
