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
    size_t k = 0;
    for (int i = 0; i < kRounds + 2; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            k = (k + 1) % keyLength;
        }
        p_[i] = blowfish::kInitialP[i] ^ word;
    }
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
    for (int i = kRounds + 1; i > 1; i -= 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i - 1];
        l ^= F(r);
    }
    left = r ^ p_[0];
    right = l ^ p_[1];
}

void Blowfish::DecryptBlocks4(uint32_t left[4], uint32_t right[4]) const {
    uint32_t l0 = left[0], l1 = left[1], l2 = left[2], l3 = left[3];
    uint32_t r0 = right[0], r1 = right[1], r2 = right[2], r3 = right[3];
    // Fully unrolled, the round keys become fixed offsets.
#pragma GCC unroll 8
    for (int i = kRounds + 1; i > 1; i -= 2) {
        const uint32_t pa = p_[i], pb = p_[i - 1];
        l0 ^= pa;
        l1 ^= pa;
        l2 ^= pa;
        l3 ^= pa;
        r0 ^= F(l0) ^ pb;
        r1 ^= F(l1) ^ pb;
        r2 ^= F(l2) ^ pb;
        r3 ^= F(l3) ^ pb;
        l0 ^= F(r0);
        l1 ^= F(r1);
        l2 ^= F(r2);
        l3 ^= F(r3);
    }
    left[0] = r0 ^ p_[0];
    left[1] = r1 ^ p_[0];
    left[2] = r2 ^ p_[0];
    left[3] = r3 ^ p_[0];
    right[0] = l0 ^ p_[1];
    right[1] = l1 ^ p_[1];
    right[2] = l2 ^ p_[1];
    right[3] = l3 ^ p_[1];
}

}  // namespace unace
