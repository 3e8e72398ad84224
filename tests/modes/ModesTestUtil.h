// Small helpers shared by the mode and encryption tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/Decoder.h"

namespace unace::modes_test {

// Converts between bytes and hex text and feeds a byte vector to a reader in limited pieces, for
// tests that compare short binary data. FromHex takes two digits at a time and drops an odd last
// one.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// Hands out a byte vector at most `chunk` bytes per Read.
class VectorSource : public ByteSource {
public:
    VectorSource(std::vector<uint8_t> data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}

    size_t Read(uint8_t* buf, size_t size) override {
        // The smallest limit wins: size 10, chunk 4 and 3 bytes left give 3. Since at_ never
        // passes the end, the subtraction cannot wrap.
        const size_t n = std::min({size, chunk_, data_.size() - at_});
        std::memcpy(buf, data_.data() + at_, n);
        at_ += n;
        // Failure shows only once a read returns nothing, after the data has been handed out.
        if (n == 0 && failAtEnd_) failed_ = true;
        return n;
    }
    bool Failed() const override { return failed_; }
    void FailAtEnd() { failAtEnd_ = true; }

private:
    std::vector<uint8_t> data_;
    size_t chunk_;
    size_t at_ = 0;
    bool failAtEnd_ = false;
    bool failed_ = false;
};

}  // namespace unace::modes_test
