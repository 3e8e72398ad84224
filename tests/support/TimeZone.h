// The time zone, set for one test and put back afterwards, and the moments
// dates name.
#pragma once

#include <ctime>
#include <string>

namespace test_support {

class TimeZone {
public:
    // rule: a TZ value, such as a POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3"),
    // which needs no zone files.
    explicit TimeZone(const char* rule);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// The moment a date and time name, read as UTC or as the time zone in force
// reads it (daylight saving time by its rules); -1 where time_t ends. Days
// past a month's end run on into the next month.
time_t UtcMoment(int year, int month, int day, int hour, int minute, int second);
time_t LocalMoment(int year, int month, int day, int hour, int minute, int second);

}  // namespace test_support
