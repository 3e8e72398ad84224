#include "codec/ExeFilter.h"

namespace unace {

namespace {

constexpr uint8_t kCall = 0xE8;
constexpr uint8_t kJump = 0xE9;
constexpr size_t kLookahead = 4;

void Subtract16(uint8_t* operand, uint64_t position) {
    const uint32_t value = uint32_t(operand[0] | operand[1] << 8) - uint32_t(position);
    operand[0] = uint8_t(value);
    operand[1] = uint8_t(value >> 8);
}

void Subtract32(uint8_t* operand, uint64_t position) {
    const uint32_t value = (uint32_t(operand[0]) | uint32_t(operand[1]) << 8 |
                            uint32_t(operand[2]) << 16 | uint32_t(operand[3]) << 24) -
                           uint32_t(position);
    operand[0] = uint8_t(value);
    operand[1] = uint8_t(value >> 8);
    operand[2] = uint8_t(value >> 16);
    operand[3] = uint8_t(value >> 24);
}

}  // namespace

size_t RestoreExeTargets(uint8_t* data, size_t from, size_t size, uint64_t base, int exeMode) {
    size_t i = from;
    while (i + kLookahead < size) {
        const uint8_t byte = data[i];
        if (byte == kCall && exeMode != 0) {
            Subtract32(data + i + 1, base + i);
            i += 5;
        } else if (byte == kCall || byte == kJump) {
            Subtract16(data + i + 1, base + i);
            i += 3;
        } else {
            ++i;
        }
    }
    return i;
}

size_t ExeCarryStart(const uint8_t* data, size_t from, size_t size) {
    for (size_t i = from + 1; i < size; ++i) {
        if (data[i] == kCall || data[i] == kJump) return i;
    }
    return size;
}

}  // namespace unace
