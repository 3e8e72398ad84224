#include "FileTimes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "AceWriter.h"

namespace acewriter {

uint32_t DosTimeOf(time_t t) {
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) {
        throw std::runtime_error("time " + std::to_string(t) + " has no local date");
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) return DosTime(1980, 1, 1, 0, 0, 0);
    if (year > 2107) return DosTime(2107, 12, 31, 23, 59, 58);
    // A leap second (60) is kept within its minute.
    return DosTime(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59));
}

std::optional<time_t> SourceDateEpoch(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string text = value;
    const bool digits = text.find_first_not_of("0123456789") == std::string::npos;
    errno = 0;
    const unsigned long long seconds = digits ? std::strtoull(value, nullptr, 10) : 0;
    if (!digits || errno == ERANGE ||
        seconds > static_cast<unsigned long long>(std::numeric_limits<time_t>::max())) {
        throw std::runtime_error("SOURCE_DATE_EPOCH is not a count of seconds: " + text);
    }
    return time_t(seconds);
}

time_t MemberTime(time_t modified, std::optional<time_t> epoch) {
    return epoch ? std::min(modified, *epoch) : modified;
}

}  // namespace acewriter
