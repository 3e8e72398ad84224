// Member dates: a moment as the library reads it back, the ends of the DOS
// range, and SOURCE_DATE_EPOCH's form.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "AceWriter.h"
#include "DosTime.h"
#include "FileTimes.h"
#include "TimeZone.h"

namespace {

using acewriter::DosTime;
using acewriter::DosTimeOf;

time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

// In zones with and without daylight saving time, in summer and in winter:
// the library turns the date back into the same moment (even seconds; odd
// ones go down to the even one before).
TEST(DosTimeOf, GivesTheMomentTheLibraryReadsBack) {
    const time_t moments[] = {Utc(1980, 1, 1, 12, 0, 0), Utc(2001, 2, 3, 4, 5, 6),
                              Utc(2024, 7, 15, 13, 30, 1), Utc(2024, 12, 24, 23, 59, 58),
                              Utc(2037, 6, 1, 0, 0, 0)};
    for (const char* rule : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        test_support::TimeZone zone(rule);
        for (const time_t t : moments) {
            time_t back = 0;
            ASSERT_TRUE(unace::DosTimeToUnix(DosTimeOf(t), &back)) << rule << " " << t;
            EXPECT_EQ(back, t - t % 2) << rule << " " << t;
        }
    }
}

TEST(DosTimeOf, ClampsMomentsOutsideTheFormatsRange) {
    test_support::TimeZone zone("UTC0");
    EXPECT_EQ(DosTimeOf(0), DosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(DosTimeOf(Utc(1979, 12, 31, 23, 59, 59)), DosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(DosTimeOf(Utc(1980, 1, 1, 0, 0, 1)), DosTime(1980, 1, 1, 0, 0, 0));
    if constexpr (sizeof(time_t) >= 8) {
        EXPECT_EQ(DosTimeOf(Utc(2107, 12, 31, 23, 59, 59)), DosTime(2107, 12, 31, 23, 59, 58));
        EXPECT_EQ(DosTimeOf(Utc(2108, 1, 1, 0, 0, 0)), DosTime(2107, 12, 31, 23, 59, 58));
        EXPECT_EQ(DosTimeOf(Utc(2500, 6, 1, 0, 0, 0)), DosTime(2107, 12, 31, 23, 59, 58));
    }
}

TEST(SourceDateEpoch, TakesDecimalSecondsAndRefusesAnythingElse) {
    EXPECT_EQ(acewriter::SourceDateEpoch(nullptr), std::nullopt);
    EXPECT_EQ(acewriter::SourceDateEpoch(""), std::nullopt);
    EXPECT_EQ(acewriter::SourceDateEpoch("0"), time_t(0));
    EXPECT_EQ(acewriter::SourceDateEpoch("1700000000"), time_t(1700000000));
    for (const char* bad : {"abc", "12 ", " 12", "-5", "1.5", "0x10", "99999999999999999999999"}) {
        EXPECT_THROW(acewriter::SourceDateEpoch(bad), std::runtime_error) << bad;
    }
}

}  // namespace
