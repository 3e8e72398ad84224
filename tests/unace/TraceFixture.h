// Runs an operation at several worker counts and expects the program to see
// the same at each: the same callback trace and the same files extracted.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "CallbackTrace.h"
#include "TestSupport.h"

namespace unace_test {

// None (everything in line), one, and several.
inline constexpr int kWorkerCounts[] = {0, 1, 4};

struct Outcome {
    Trace trace;
    std::map<std::string, std::string> tree;  // of the destination, after the run
};

class TraceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    using Prepare = std::function<void(const std::string& dest)>;
    // Empties the destination, lets prepare fill it, and runs.
    Outcome RunOnce(const TraceRun& run, int workers, const Prepare& prepare = {});
    // RunOnce at every count of kWorkerCounts: "" when the outcomes are
    // equal, else how they differ. *first gets the first outcome.
    std::string Differences(const TraceRun& run, const Prepare& prepare, Outcome* first);
    // Expects no differences and returns the first outcome.
    Outcome AtEveryWorkerCount(const TraceRun& run, const Prepare& prepare = {});

    TempDir dir;
    const std::string dest = dir / "out";
};

}  // namespace unace_test
