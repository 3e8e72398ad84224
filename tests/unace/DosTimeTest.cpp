// Member times are local DOS times; the files get the moment they name,
// which the C library's own conversion gives too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "AceWriter.h"
#include "DosTime.h"
#include "TimeZone.h"

namespace unace_test {
namespace {

struct Moment {
    int year, month, day, hour, minute, second;
};

// Clear of the hours that a change of daylight saving time skips or repeats.
const Moment kMoments[] = {
    {1980, 1, 1, 0, 0, 0},    {1999, 12, 31, 23, 59, 58}, {2000, 2, 29, 12, 0, 0},
    {2000, 3, 1, 0, 0, 2},    {2001, 2, 3, 4, 5, 6},      {2024, 7, 15, 13, 30, 0},
    {2024, 3, 31, 1, 59, 58}, {2024, 3, 31, 3, 0, 0},     {2024, 10, 27, 1, 59, 58},
    {2024, 10, 27, 3, 0, 0},  {2037, 12, 31, 23, 59, 58}, {2100, 2, 28, 6, 0, 0},
    {2100, 3, 1, 6, 0, 0},    {2023, 2, 31, 8, 0, 0},  // runs on into March
};

// In these rules a positive offset lies west of Greenwich, so CET-1 is one hour ahead of UTC. The
// last zone has its summer time across the new year, from September to April.
const char* const kZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                              "NZST-12NZDT,M9.5.0,M4.1.0/3"};

TEST(DosTime, NamesTheMomentTheCLibraryGives) {
    for (const char* rule : kZones) {
        test_support::TimeZone zone(rule);
        for (const Moment& m : kMoments) {
            const time_t expected =
                test_support::LocalMoment(m.year, m.month, m.day, m.hour, m.minute, m.second);
            if (expected == time_t(-1)) continue;  // beyond a 32-bit time
            time_t got = 0;
            ASSERT_TRUE(unace::DosTimeToUnix(
                acewriter::DosTime(m.year, m.month, m.day, m.hour, m.minute, m.second), &got))
                << rule << " " << m.year << "-" << m.month << "-" << m.day;
            EXPECT_EQ(got, expected) << rule << " " << m.year << "-" << m.month << "-" << m.day
                                     << " " << m.hour << ":" << m.minute << ":" << m.second;
        }
    }
}

TEST(DosTime, FieldsOutOfRangeAreRefused) {
    const uint32_t valid = acewriter::DosTime(2001, 2, 3, 4, 5, 6);
    struct Field {
        const char* label;
        int shift;
        uint32_t mask;
        uint32_t value;
    };
    // Each value fits its bit field but not the calendar or clock. Seconds are stored halved, so
    // 30 stands for 60.
    const Field kBad[] = {
        {"SecondsPast59", 0, 0x1F, 30}, {"Minute60", 5, 0x3F, 60}, {"Hour24", 11, 0x1F, 24},
        {"Day0", 16, 0x1F, 0},          {"Month0", 21, 0x0F, 0},   {"Month13", 21, 0x0F, 13},
    };
    for (const Field& f : kBad) {
        // Only one field is replaced and the rest stay valid, so a refusal can come from that
        // field alone.
        const uint32_t bad = (valid & ~(f.mask << f.shift)) | (f.value << f.shift);
        time_t t = 0;
        EXPECT_FALSE(unace::DosTimeToUnix(bad, &t)) << f.label;
    }
    // The unchanged value must pass, or the refusals above would prove nothing.
    time_t t = 0;
    EXPECT_TRUE(unace::DosTimeToUnix(valid, &t));
}

}  // namespace
}  // namespace unace_test
