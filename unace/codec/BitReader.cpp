#include "BitReader.h"

namespace unace {

void BitReader::Reset(ByteSource* source) {
    source_ = source;
    sourceEnded_ = source == nullptr;
    sourceFailed_ = false;
    bits_ = 0;
    count_ = 0;
    padBits_ = 0;
    pos_ = end_ = 0;
}

void BitReader::MoveTailToFront() {
    const size_t tail = end_ - pos_;
    std::memmove(buffer_, buffer_ + pos_, tail);
    pos_ = 0;
    end_ = tail;
}

void BitReader::ReadOnce() {
    const size_t got = source_->Read(buffer_ + end_, kBufferSize - end_);
    if (got == 0) {
        sourceEnded_ = true;
        sourceFailed_ = source_->Failed();
    }
    end_ += got;
}

void BitReader::Replenish() {
    if (sourceEnded_) return;
    MoveTailToFront();
    ReadOnce();
}

bool BitReader::FillBuffer() {
    MoveTailToFront();
    while (end_ < 4 && !sourceEnded_) ReadOnce();
    if (end_ >= 4) return true;
    if (end_ == 0) return false;
    // A last word cut short: its missing bytes read as zeros, but its bits
    // still count as data.
    std::memset(buffer_ + end_, 0, 4 - end_);
    end_ = 4;
    return true;
}

}  // namespace unace
