// Chained Blowfish decryption of many blocks at once on processors with
// 512-bit byte permutes (x86-64 with AVX-512 VBMI). The S-boxes are cut into
// tables of one byte each, so that one permute looks up a byte of 64 blocks;
// the blocks' words are held a byte per vector, and the rounds' additions
// carry from byte to byte. It runs several times as fast as blocks
// interleaved in general-purpose registers, and no lookup reads memory at a
// secret index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Blowfish.h"

namespace unace {

class SlicedDecryption {
public:
    // Bytes deciphered together.
    static constexpr size_t kChunkSize = 1024;
    // A tail at least this long is deciphered as a chunk, padded: that
    // costs less than its blocks interleaved.
    static constexpr size_t kShortestPaddedTail = 320;

    explicit SlicedDecryption(const Blowfish& cipher);
    ~SlicedDecryption();  // wipes the tables: they are as secret as the key
    SlicedDecryption(const SlicedDecryption&) = delete;
    SlicedDecryption& operator=(const SlicedDecryption&) = delete;

    // Whether this processor runs it.
    static bool Available();

    // Deciphers the whole chunks at the start of data in CBC mode, and the
    // whole blocks after them when they are not too few, blocks whose halves
    // are little-endian 32-bit words, as DecryptChained does; returns the
    // bytes deciphered (0 where the processor cannot).
    size_t Decrypt(uint8_t* data, size_t size, uint32_t chain[2]) const;

private:
    uint32_t p_[blowfish::kRounds + 2];
    // Byte k of S-box b's entry i at bytes_[b][k][i].
    alignas(64) uint8_t bytes_[4][4][256];
};

}  // namespace unace
