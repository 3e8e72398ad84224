// The dates members are stamped with: a file's own modification time, or, for
// reproducible archives, SOURCE_DATE_EPOCH.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace acewriter {

// The DOS date and time of t in local time, as the headers keep it: seconds
// rounded down to even ones, and moments outside 1980-01-01 to 2107-12-31
// clamped to the nearest end.
uint32_t DosTimeOf(time_t t);

// SOURCE_DATE_EPOCH's value (null or empty: not set): seconds since the epoch,
// written as decimal digits. Anything else throws std::runtime_error: an
// archive meant to be reproducible must not quietly get other dates.
std::optional<time_t> SourceDateEpoch(const char* value);

// A file's date in the archive: its own, but no later than the epoch when one
// is set (dates in the past stay as they are, as reproducible builds clamp).
time_t MemberTime(time_t modified, std::optional<time_t> epoch);

}  // namespace acewriter
