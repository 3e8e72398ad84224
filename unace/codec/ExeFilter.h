// The exe mode's filter. Before compression the relative targets of x86
// calls (E8) and jumps (E9) were made absolute by adding the instruction's
// position in the member, so that repeated calls of one routine look alike.
// Decoding subtracts the position again: calls take a 16-bit or a 32-bit
// operand as the mode's parameter says, jumps always a 16-bit one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unace {

// Restores the operands in data[from, size), where data[0] lies at member
// position base. An opcode is translated only when the four bytes after it
// are present, so scanning stops short of the last four; the result is the
// index at which to resume (never inside an operand).
size_t RestoreExeTargets(uint8_t* data, size_t from, size_t size, uint64_t base, int exeMode);

// At the end of a run of exe mode whose bytes data[from, size) are still
// unscanned: the index from which bytes carry over into a following run of
// exe mode (size when none do). The byte at from stays as it is; from the
// first opcode byte after it the rest waits for the next run.
size_t ExeCarryStart(const uint8_t* data, size_t from, size_t size);

}  // namespace unace
