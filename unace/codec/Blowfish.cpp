#include "Blowfish.h"

#include <string.h>  // explicit_bzero

#include <cstring>

namespace unace {

using blowfish::kRounds;

Blowfish::Blowfish(const uint8_t* key, size_t keyLength, Variant variant) {
    std::memcpy(s_, blowfish::kInitialS, sizeof s_);
    if (variant == Variant::Archive) {
        for (const auto& w : blowfish::kArchiveSBoxWords) s_[w.box][w.index] = w.value;
    }
    // Key bytes are drawn cyclically, so keyLength must not be 0; with 20 bytes, p_[5] starts
    // again at byte 0.
    size_t k = 0;
    for (int i = 0; i < kRounds + 2; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            k = (k + 1) % keyLength;
        }
        p_[i] = blowfish::kInitialP[i] ^ word;
    }
    // The block is not reset between the loops: each output is the next input, and each call
    // already uses the entries replaced before it.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < kRounds + 2; i += 2) {
        EncryptBlock(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (auto& box : s_) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

Blowfish::~Blowfish() {
    // A plain memset here could be dropped as a dead store.
    explicit_bzero(p_, sizeof p_);
    explicit_bzero(s_, sizeof s_);
}

// Two rounds per step keep the halves in place, so no swap is needed inside.
void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < kRounds; i += 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i + 1];
        l ^= F(r);
    }
    left = r ^ p_[kRounds + 1];
    right = l ^ p_[kRounds];
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Subkeys run backwards, p_[17] down to p_[2], leaving p_[0] and p_[1] for the closing step.
    for (int i = kRounds + 1; i > 1; i -= 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i - 1];
        l ^= F(r);
    }
    left = r ^ p_[0];
    right = l ^ p_[1];
}

void Blowfish::DecryptBlocks(uint32_t left[kParallelBlocks],
                             uint32_t right[kParallelBlocks]) const {
    constexpr int n = kParallelBlocks;
    uint32_t l[n], r[n];
    for (int k = 0; k < n; ++k) {
        l[k] = left[k];
        r[k] = right[k];
    }
    // Fully unrolled, the round keys become fixed offsets.
#pragma GCC unroll 8
    for (int i = kRounds + 1; i > 1; i -= 2) {
        const uint32_t pa = p_[i], pb = p_[i - 1];
        for (int k = 0; k < n; ++k) l[k] ^= pa;
        for (int k = 0; k < n; ++k) r[k] ^= F(l[k]) ^ pb;
        for (int k = 0; k < n; ++k) l[k] ^= F(r[k]);
    }
    for (int k = 0; k < n; ++k) {
        left[k] = r[k] ^ p_[0];
        right[k] = l[k] ^ p_[1];
    }
}

}  // namespace unace
