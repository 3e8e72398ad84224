// A ByteSource over bytes already in memory, such as a decoded header's
// comment or a stream kept by a test or benchmark.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "Decoder.h"

namespace unace {

class MemorySource : public ByteSource {
public:
    // data must outlive the source.
    explicit MemorySource(const std::vector<uint8_t>& data) : data_(data) {}

    size_t Read(uint8_t* buf, size_t size) override {
        const size_t n = std::min(size, data_.size() - pos_);
        if (n > 0) std::memcpy(buf, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
};

}  // namespace unace
