// The order in which the format hands out prefix codes: symbols sorted by
// code width, longest first, by the format's own quicksort. Symbols of equal
// width end up exactly where that sort's partitioning leaves them, and that
// order decides which code each gets, so no other sort may stand in for it.
#pragma once

#include <cstdint>

namespace unace {

// Sorts widths[0..count) into descending order, carrying symbols along;
// every width is below 128.
// With zerosUnordered, symbols of width 0 (which get no code) may be left
// in any order among themselves.
void SortByWidthDescending(uint8_t* widths, uint16_t* symbols, int count, bool zerosUnordered);

}  // namespace unace
