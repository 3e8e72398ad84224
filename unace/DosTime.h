// DOS dates and times as the headers store them.
#pragma once

#include <cstdint>
#include <ctime>

namespace unace {

// Converts a DOS date and time (local time) to seconds since the epoch;
// false when the fields are out of range.
bool DosTimeToUnix(uint32_t dosTime, time_t* out);

}  // namespace unace
