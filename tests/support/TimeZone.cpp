#include "TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace test_support {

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

}  // namespace test_support
