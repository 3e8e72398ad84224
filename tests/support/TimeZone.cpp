#include "TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace test_support {
namespace {

struct tm Fields(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

}  // namespace

TimeZone::TimeZone(const char* rule) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", rule, 1);
    tzset();
}

TimeZone::~TimeZone() {
    if (had_) {
        setenv("TZ", old_.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

time_t UtcMoment(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = Fields(year, month, day, hour, minute, second);
    return timegm(&tm);
}

time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = Fields(year, month, day, hour, minute, second);
    tm.tm_isdst = -1;
    return mktime(&tm);
}

}  // namespace test_support
