/*
 * Packs values into 32-bit words, splitting one that crosses a word boundary; Write keeps used_
 * below 32.
 */
#include "BitWriter.h"

namespace acewriter {

void BitWriter::Write(uint32_t value, int count) {
    if (count <= 0) return;
    if (count < 32) value &= (uint32_t(1) << count) - 1;
    int room = 32 - used_;
    if (count < room) {
        current_ |= value << (room - count);
        used_ += count;
        return;
    }
    // Fill the current word, then start the next with what is left.
    int rest = count - room;
    // With 30 bits used and count 5, room is 2 and rest 3: the top two bits finish this word, the
    // low three open the next.
    current_ |= value >> rest;
    words_.push_back(current_);
    // An exact fit needs its own case, since shifting by 32 is undefined.
    current_ = rest == 0 ? 0 : value << (32 - rest);
    used_ = rest;
}

void BitWriter::Append(const BitWriter& other) {
    for (uint32_t word : other.words_) Write(word, 32);
    // Write takes low bits, so the left-aligned remainder moves down first.
    if (other.used_ > 0) Write(other.current_ >> (32 - other.used_), other.used_);
}

std::vector<uint8_t> BitWriter::Bytes() const {
    std::vector<uint8_t> out;
    out.reserve((words_.size() + 1) * 4);
    auto put = [&out](uint32_t word) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
    };
    for (uint32_t word : words_) put(word);
    if (used_ > 0) put(current_);
    return out;
}

void BitWriter::Clear() {
    words_.clear();
    current_ = 0;
    used_ = 0;
}

}  // namespace acewriter
