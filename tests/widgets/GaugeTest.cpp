// The gauge's rules: minimum 0, progress clamped, a lower maximum lowers the
// progress, its own percentage text.
#include <gtest/gtest.h>

#include <cstdint>

#include "Gauge.h"

namespace {

struct GaugeStep {
    enum { Max, Progress } what;
    int64_t value;
    int64_t expectedMax;
    int64_t expectedProgress;
    const char* expectedText;
};

TEST(Gauge, FollowsItsRulesStepByStep) {
    const GaugeStep steps[] = {
        {GaugeStep::Progress, 50, 100, 50, "50%"},
        {GaugeStep::Progress, 150, 100, 100, "100%"},  // clamped to the maximum
        {GaugeStep::Progress, -5, 100, 0, "0%"},       // clamped to the minimum
        {GaugeStep::Progress, 80, 100, 80, "80%"},
        {GaugeStep::Max, 40, 40, 40, "100%"},     // a lower maximum lowers the progress
        {GaugeStep::Max, 0, 0, 0, "0%"},          // reset as each extraction starts
        {GaugeStep::Progress, 3072, 0, 0, "0%"},  // clamped by the maximum 0
        {GaugeStep::Max, 12288, 12288, 0, "0%"},
        {GaugeStep::Progress, 3072, 12288, 3072, "25%"},
        {GaugeStep::Max, -1, 12288, 3072, "25%"},  // below the minimum: refused
    };
    TGauge gauge;
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.MaxValue(), 100);
    EXPECT_EQ(gauge.PercentText(), "0%");
    int index = 0;
    for (const GaugeStep& step : steps) {
        if (step.what == GaugeStep::Max) {
            gauge.SetMaxValue(step.value);
        } else {
            gauge.SetProgress(step.value);
        }
        EXPECT_EQ(gauge.MaxValue(), step.expectedMax) << "step " << index;
        EXPECT_EQ(gauge.Progress(), step.expectedProgress) << "step " << index;
        EXPECT_EQ(gauge.PercentText(), step.expectedText) << "step " << index;
        ++index;
    }
}

// KB counts of archives past 2 TiB do not fit in 32 bits.
TEST(Gauge, LargeValuesKeepTheirPercentage) {
    struct Case {
        int64_t max, progress;
        const char* text;
    };
    const int64_t kLargest = INT64_MAX;
    const Case cases[] = {
        {2147483647, 2147483600, "99%"},
        {int64_t{3} << 31, int64_t{1} << 31, "33%"},  // 6 TiB in KB, a third done
        {int64_t{1} << 56, int64_t{1} << 55, "50%"},
        {kLargest, kLargest / 4 * 3, "75%"},
        {kLargest, kLargest, "100%"},
    };
    for (const Case& c : cases) {
        TGauge gauge;
        gauge.SetMaxValue(c.max);
        gauge.SetProgress(c.progress);
        EXPECT_EQ(gauge.MaxValue(), c.max);
        EXPECT_EQ(gauge.Progress(), c.progress);
        EXPECT_EQ(gauge.PercentText(), c.text) << c.max << " " << c.progress;
    }
}

}  // namespace
