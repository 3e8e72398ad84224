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
using test_support::UtcMoment;

// In zones with and without daylight saving time, in summer and in winter:
// the library turns the date back into the same moment (even seconds; odd
// ones go down to the even one before).
TEST(DosTimeOf, GivesTheMomentTheLibraryReadsBack) {
    const time_t moments[] = {UtcMoment(1980, 1, 1, 12, 0, 0), UtcMoment(2001, 2, 3, 4, 5, 6),
                              UtcMoment(2024, 7, 15, 13, 30, 1),
                              UtcMoment(2024, 12, 24, 23, 59, 58), UtcMoment(2037, 6, 1, 0, 0, 0)};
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
    EXPECT_EQ(DosTimeOf(UtcMoment(1979, 12, 31, 23, 59, 59)), DosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(DosTimeOf(UtcMoment(1980, 1, 1, 0, 0, 1)), DosTime(1980, 1, 1, 0, 0, 0));
    if constexpr (sizeof(time_t) >= 8) {
        EXPECT_EQ(DosTimeOf(UtcMoment(2107, 12, 31, 23, 59, 59)),
                  DosTime(2107, 12, 31, 23, 59, 58));
        EXPECT_EQ(DosTimeOf(UtcMoment(2108, 1, 1, 0, 0, 0)), DosTime(2107, 12, 31, 23, 59, 58));
        EXPECT_EQ(DosTimeOf(UtcMoment(2500, 6, 1, 0, 0, 0)), DosTime(2107, 12, 31, 23, 59, 58));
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
