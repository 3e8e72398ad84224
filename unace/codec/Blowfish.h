// The Blowfish block cipher on 64-bit blocks held as two 32-bit halves.
// Byte order is the caller's affair: the archive format loads halves
// little-endian, the published test vectors big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BlowfishTables.h"

namespace unace {

class Blowfish {
public:
    // Standard is the published cipher; Archive the archive format's, whose
    // initial S-boxes differ in three words.
    enum class Variant { Standard, Archive };

    // key holds 1..56 bytes, cycled over the P-array as big-endian words.
    Blowfish(const uint8_t* key, size_t keyLength, Variant variant);
    ~Blowfish();  // wipes the subkeys: they are as secret as the key
    Blowfish(const Blowfish&) = delete;
    Blowfish& operator=(const Blowfish&) = delete;

    // Blocks DecryptBlocks takes at once: enough to hide the S-box lookups'
    // latency behind each other, few enough to stay mostly in registers.
    static constexpr int kParallelBlocks = 8;

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;
    // Deciphers independent blocks at once: their rounds interleave, which
    // keeps the processor busy where one block's rounds would wait on each
    // other (chained decryption allows it, chained encryption not).
    void DecryptBlocks(uint32_t left[kParallelBlocks], uint32_t right[kParallelBlocks]) const;

    // The expanded key, for ciphers that lay it out otherwise.
    uint32_t Subkey(int i) const { return p_[i]; }
    uint32_t SBox(int box, int index) const { return s_[box][index]; }

private:
    uint32_t F(uint32_t x) const {
        return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) +
               s_[3][x & 0xFF];
    }

    uint32_t p_[blowfish::kRounds + 2];
    uint32_t s_[4][256];
};

}  // namespace unace
