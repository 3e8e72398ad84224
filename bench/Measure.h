// Timing two sides of a comparison in alternation (A B A B ...), so that
// the machine's load, which others share, falls on both alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Sample {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of all the process's threads
};

struct SideFigures {
    Sample median;
    double peakMiB = 0;  // resident memory the side added at its peak
};

struct Comparison {
    SideFigures a, b;
    // Wall time of B over wall time of A, per round: median and spread.
    double ratio = 0, low = 0, high = 0;
    // The same of CPU time.
    double cpuRatio = 0, cpuLow = 0, cpuHigh = 0;
    int rounds = 0;
};

// Runs a and b in turn (A B, B A, A B, ...), rounds times each, after one
// untimed round of each that also measures their peak memory. before, when
// given, runs untimed before every call of either side.
Comparison Compare(int rounds, const std::function<void()>& a, const std::function<void()>& b,
                   const std::function<void()>& before = nullptr);

// One side alone, measured the same way.
SideFigures MeasureOne(int rounds, const std::function<void()>& work);

double Median(std::vector<double> values);

}  // namespace bench
