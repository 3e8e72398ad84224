#include "Measure.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {
namespace {

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of this process's threads and of the child processes it has
// waited for, such as the tools a row runs.
double CpuSeconds() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    return Seconds(CLOCK_PROCESS_CPUTIME_ID) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

Sample Time(const std::function<void()>& work) {
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = CpuSeconds();
    work();
    return {Seconds(CLOCK_MONOTONIC) - wall, CpuSeconds() - cpu};
}

long StatusKiB(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) throw std::runtime_error("cannot read /proc/self/status");
    char line[256];
    long kib = -1;
    const size_t length = std::char_traits<char>::length(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::char_traits<char>::compare(line, field, length) == 0) {
            std::sscanf(line + length, ": %ld", &kib);
            break;
        }
    }
    std::fclose(status);
    if (kib < 0) throw std::runtime_error("no field in /proc/self/status");
    return kib;
}

// The kernel's high-water mark, reset to the present size before the work:
// what the work added at its peak. Its inputs are resident already. Memory
// that malloc kept from earlier rows' frees goes back to the kernel first:
// reused while still resident, it would serve the work without adding to
// the resident size, and the row would show no peak at all.
double PeakMiB(const std::function<void()>& work) {
    malloc_trim(0);
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    if (!reset || std::fputs("5", reset) < 0 || std::fclose(reset) != 0)
        throw std::runtime_error("cannot reset the peak through /proc/self/clear_refs");
    const long before = StatusKiB("VmRSS");
    work();
    return double(StatusKiB("VmHWM") - before) / 1024.0;
}

Sample MedianOf(const std::vector<Sample>& samples) {
    std::vector<double> wall, cpu;
    for (const Sample& s : samples) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    return {Median(wall), Median(cpu)};
}

}  // namespace

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Comparison Compare(int rounds, const std::function<void()>& a, const std::function<void()>& b,
                   const std::function<void()>& before) {
    Comparison c;
    c.rounds = rounds;
    if (before) before();
    c.a.peakMiB = PeakMiB(a);
    if (before) before();
    c.b.peakMiB = PeakMiB(b);
    std::vector<Sample> as, bs;
    std::vector<double> ratios, cpuRatios;
    const auto timed = [&](const std::function<void()>& side) {
        if (before) before();
        return Time(side);
    };
    for (int i = 0; i < rounds; ++i) {
        // Each side goes first in every other round, so that neither always
        // runs in the other's wake (its caches, its frequency).
        if (i % 2 == 0) {
            as.push_back(timed(a));
            bs.push_back(timed(b));
        } else {
            bs.push_back(timed(b));
            as.push_back(timed(a));
        }
        ratios.push_back(bs.back().wall / as.back().wall);
        cpuRatios.push_back(bs.back().cpu / as.back().cpu);
    }
    c.a.median = MedianOf(as);
    c.b.median = MedianOf(bs);
    c.ratio = Median(ratios);
    c.low = *std::min_element(ratios.begin(), ratios.end());
    c.high = *std::max_element(ratios.begin(), ratios.end());
    c.cpuRatio = Median(cpuRatios);
    c.cpuLow = *std::min_element(cpuRatios.begin(), cpuRatios.end());
    c.cpuHigh = *std::max_element(cpuRatios.begin(), cpuRatios.end());
    return c;
}

SideFigures MeasureOne(int rounds, const std::function<void()>& work) {
    SideFigures f;
    f.peakMiB = PeakMiB(work);
    std::vector<Sample> samples;
    for (int i = 0; i < rounds; ++i) samples.push_back(Time(work));
    f.median = MedianOf(samples);
    return f;
}

}  // namespace bench
