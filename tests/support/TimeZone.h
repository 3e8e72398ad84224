// The time zone, set for one test and put back afterwards.
#pragma once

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

}  // namespace test_support
