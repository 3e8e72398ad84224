// The gauge's rules: minimum 0, progress clamped, a lower maximum lowers the
// progress, its own percentage text.
#include <gtest/gtest.h>

#include "Gauge.h"

namespace {

struct GaugeStep {
    enum { Max, Progress } what;
    int value;
    int expectedMax;
    int expectedProgress;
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

TEST(Gauge, LargeValuesDoNotOverflowThePercentage) {
    TGauge gauge;
    gauge.SetMaxValue(2147483647);
    gauge.SetProgress(2147483600);
    EXPECT_EQ(gauge.PercentText(), "99%");
}

}  // namespace
