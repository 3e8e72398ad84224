#include "DosTime.h"

#include "AceFormat.h"

namespace unace {

namespace {

// Days from 1970-01-01 to a date of the Gregorian calendar (month 1 to 12);
// a day past the end of its month runs on into the next one.
int64_t DaysSinceEpoch(int year, int month, int day) {
    // Years counted from March, so that the leap day comes last.
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    const int64_t yearDays = int64_t(y) * 365 + y / 4 - y / 100 + y / 400;
    const int dayOfYear = (153 * m + 2) / 5 + day - 1;
    // 719468: days from 0000-03-01 to 1970-01-01.
    return yearDays + dayOfYear - 719468;
}

}  // namespace

bool DosTimeToUnix(uint32_t dosTime, time_t* out) {
    const auto [year, month, day, hour, minute, second] = SplitDosTime(dosTime);
    if (second > 59 || minute > 59 || hour > 23 || day < 1 || month < 1 || month > 12) {
        return false;
    }
    // The local clock's reading counted as if it were UTC, then moved by the
    // zone's offset at that moment. mktime would do the same, but it checks
    // the zone file on disk at every call, which costs more than writing a
    // small file.
    const int64_t wall =
        DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    if (wall != int64_t(time_t(wall))) return false;
    time_t t = time_t(wall);
    // The offset depends on the moment itself: a second look settles a guess
    // that lies across a change of daylight saving time.
    for (int look = 0; look < 2; ++look) {
        struct tm local;
        if (localtime_r(&t, &local) == nullptr) return false;
        const int64_t next = wall - local.tm_gmtoff;
        if (next != int64_t(time_t(next))) return false;
        if (time_t(next) == t) break;
        t = time_t(next);
    }
    *out = t;
    return true;
}

}  // namespace unace
