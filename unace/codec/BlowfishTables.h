// The cipher's fixed initial state, shared by key setup only.
#pragma once

#include <cstdint>

namespace unace::blowfish {

constexpr int kRounds = 16;

extern const uint32_t kInitialP[kRounds + 2];
extern const uint32_t kInitialS[4][256];

// The archive format's cipher starts from these S-box words instead of the
// standard ones; everything else is plain Blowfish.
struct SBoxWord {
    int box;
    int index;
    uint32_t value;
};
extern const SBoxWord kArchiveSBoxWords[3];

}  // namespace unace::blowfish
