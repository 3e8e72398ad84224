#include "codec/Blowfish.h"

#include <cstring>

namespace unace {

using blowfish::kRounds;

void SecureWipe(void* data, size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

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
    SecureWipe(p_, sizeof p_);
    SecureWipe(s_, sizeof s_);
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

}  // namespace unace
