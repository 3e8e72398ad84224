// whole_pair: times whole commands against each other, the sides taking
// turns within every run (A B C A B C ...), and prints each side's median
// and spread of wall time, CPU time and peak memory, and of the ratios of
// each side's wall and CPU time to the first side's.
//
//   whole_pair [-n RUNS] [-s SETUP] [-c CHECK] [-f NAME=FLOOR] [-m NAME=MIB]
//              NAME=COMMAND NAME=COMMAND ...
//
// Every command runs under /bin/sh -c. SETUP runs, untimed, before every
// run of every side (to empty the destination, say). Each side is run once
// untimed first, to warm the caches; CHECK then runs after that first run,
// untimed, to prove the side wrote what it should. A failing command ends
// the measurement with status 1. A command may also time its own work and
// write the seconds to the file named in WHOLE_SPAN_FILE; when every side
// does, their spans and the ratios of those are printed too. -f gives the
// lowest median wall ratio of side NAME to the first side that a target
// asks for, -m the peak memory that side must stay under in every run; each
// is printed beside the figure as met or missed. Both may be repeated.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Sample {
    double wall = 0, user = 0, sys = 0;
    long peakKiB = 0;  // the largest single process of the command
    double span = -1;  // the command's own timing of its work, when it gave one
};

std::string spanFile;

struct Side {
    std::string name, command;
    std::vector<Sample> samples;
    double floor = 0;     // of the wall ratio to the first side; 0: none
    double boundMiB = 0;  // of the peak memory; 0: none
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs command under the shell; its standard output is dropped so that
// printing costs the same for every side.
bool Run(const std::string& command, Sample* sample) {
    std::remove(spanFile.c_str());
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (sample && !std::freopen("/dev/null", "w", stdout)) _exit(127);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return false;
    const double wall = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "whole_pair: failed (status %d): %s\n", status, command.c_str());
        return false;
    }
    if (!sample) return true;
    *sample = {wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss};
    if (FILE* in = std::fopen(spanFile.c_str(), "r")) {
        if (std::fscanf(in, "%lf", &sample->span) != 1) sample->span = -1;
        std::fclose(in);
    }
    return true;
}

struct Spread {
    double median, min, max;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

template <typename Field>
Spread SpreadOf(const std::vector<Sample>& samples, Field field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(field(s));
    return SpreadOf(v);
}

void PrintCells(const char* name, const char* wall, const char* cpu, const char* split,
                const char* peak) {
    std::printf("| %-16s | %-24s | %-24s | %-15s | %-30s |\n", name, wall, cpu, split, peak);
}

void PrintRow(const Side& side) {
    const auto& s = side.samples;
    const Spread wall = SpreadOf(s, [](const Sample& x) { return x.wall; });
    const Spread cpu = SpreadOf(s, [](const Sample& x) { return x.user + x.sys; });
    const Spread user = SpreadOf(s, [](const Sample& x) { return x.user; });
    const Spread sys = SpreadOf(s, [](const Sample& x) { return x.sys; });
    const Spread peak = SpreadOf(s, [](const Sample& x) { return double(x.peakKiB) / 1024; });
    char wallText[64], cpuText[64], splitText[64], peakText[64];
    std::snprintf(wallText, sizeof wallText, "%.3f (%.3f-%.3f)", wall.median, wall.min, wall.max);
    std::snprintf(cpuText, sizeof cpuText, "%.3f (%.3f-%.3f)", cpu.median, cpu.min, cpu.max);
    std::snprintf(splitText, sizeof splitText, "%.3f / %.3f", user.median, sys.median);
    std::snprintf(peakText, sizeof peakText, "%.1f (%.1f-%.1f)", peak.median, peak.min, peak.max);
    PrintCells(side.name.c_str(), wallText, cpuText, splitText, peakText);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

Spread RatioOf(const Side& side, const Side& first, double (*field)(const Sample&)) {
    std::vector<double> ratios;
    for (size_t i = 0; i < side.samples.size(); ++i)
        ratios.push_back(field(side.samples[i]) / field(first.samples[i]));
    return SpreadOf(ratios);
}

double Wall(const Sample& s) { return s.wall; }
double Cpu(const Sample& s) { return s.user + s.sys; }

void PrintRatio(const Side& side, const Side& first) {
    const Spread wall = RatioOf(side, first, Wall);
    const Spread cpu = RatioOf(side, first, Cpu);
    std::printf("  wall %s / %s: %.2f (%.2f-%.2f), CPU %.2f (%.2f-%.2f)", side.name.c_str(),
                first.name.c_str(), wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max);
    // Judged as printed, to two places, so that a figure never reads as the
    // floor and missed.
    if (side.floor > 0)
        std::printf("; floor >= %.2f: %s", side.floor,
                    Verdict(std::round(wall.median * 100) >= std::round(side.floor * 100)));
    std::printf("\n");
}

void PrintBound(const Side& side) {
    const Spread peak = SpreadOf(side.samples, [](const Sample& x) { return double(x.peakKiB); });
    const double highest = peak.max / 1024;
    std::printf("  peak memory, %s: %.1f MiB at most; bound < %.0f MiB: %s\n", side.name.c_str(),
                highest, side.boundMiB, Verdict(highest < side.boundMiB));
}

bool AllSpans(const std::vector<Side>& sides) {
    for (const Side& side : sides) {
        for (const Sample& s : side.samples) {
            if (s.span < 0) return false;
        }
    }
    return true;
}

void PrintSpans(const std::vector<Side>& sides) {
    for (const Side& side : sides) {
        const Spread span = SpreadOf(side.samples, [](const Sample& x) { return x.span; });
        std::printf("  own span, %s: %.3f (%.3f-%.3f) s\n", side.name.c_str(), span.median,
                    span.min, span.max);
    }
    for (size_t i = 1; i < sides.size(); ++i) {
        std::vector<double> ratios;
        for (size_t k = 0; k < sides[i].samples.size(); ++k)
            ratios.push_back(sides[i].samples[k].span / sides[0].samples[k].span);
        const Spread r = SpreadOf(ratios);
        std::printf("  own span %s / %s: %.2f (%.2f-%.2f)\n", sides[i].name.c_str(),
                    sides[0].name.c_str(), r.median, r.min, r.max);
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: whole_pair [-n RUNS] [-s SETUP] [-c CHECK] [-f NAME=FLOOR] [-m NAME=MIB] "
                 "NAME=COMMAND ...\n");
    return 2;
}

// NAME=NUMBER, as -f and -m take them.
bool ParseTarget(const char* arg, std::vector<std::pair<std::string, double>>* targets) {
    const char* eq = std::strrchr(arg, '=');
    if (eq == nullptr || eq == arg) return false;
    char* end = nullptr;
    const double value = std::strtod(eq + 1, &end);
    if (end == eq + 1 || *end != '\0' || value <= 0) return false;
    targets->emplace_back(std::string(arg, eq), value);
    return true;
}

// Gives each target to the side it names; false when no side has that name.
bool Assign(const std::vector<std::pair<std::string, double>>& targets, std::vector<Side>* sides,
            double Side::*field) {
    for (const auto& [name, value] : targets) {
        auto side = std::find_if(sides->begin(), sides->end(),
                                 [&](const Side& s) { return s.name == name; });
        if (side == sides->end()) {
            std::fprintf(stderr, "whole_pair: no side named %s\n", name.c_str());
            return false;
        }
        (*side).*field = value;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string setup = "true", check;
    std::vector<std::pair<std::string, double>> floors, bounds;
    int opt;
    while ((opt = getopt(argc, argv, "n:s:c:f:m:")) != -1) {
        switch (opt) {
            case 'n':
                runs = std::atoi(optarg);
                break;
            case 's':
                setup = optarg;
                break;
            case 'c':
                check = optarg;
                break;
            case 'f':
                if (!ParseTarget(optarg, &floors)) return Usage();
                break;
            case 'm':
                if (!ParseTarget(optarg, &bounds)) return Usage();
                break;
            default:
                return Usage();
        }
    }
    std::vector<Side> sides;
    for (int i = optind; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == 0 || eq == std::string::npos) return Usage();
        sides.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}});
    }
    if (sides.empty() || runs < 1) return Usage();
    if (!Assign(floors, &sides, &Side::floor) || !Assign(bounds, &sides, &Side::boundMiB)) return 2;
    char spanDir[] = "/tmp/whole_pair.XXXXXX";
    if (mkdtemp(spanDir) == nullptr) return 1;
    spanFile = std::string(spanDir) + "/span";
    setenv("WHOLE_SPAN_FILE", spanFile.c_str(), 1);

    for (const Side& side : sides) {
        if (!Run(setup, nullptr) || !Run(side.command, nullptr)) return 1;
        if (!check.empty() && !Run(check, nullptr)) {
            std::fprintf(stderr, "whole_pair: %s wrote something else\n", side.name.c_str());
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        for (Side& side : sides) {
            Sample sample;
            if (!Run(setup, nullptr) || !Run(side.command, &sample)) return 1;
            side.samples.push_back(sample);
        }
    }
    if (!Run(setup, nullptr)) return 1;

    PrintCells("side", "wall s, median (min-max)", "CPU s (user+sys)", "user / sys s",
               "peak RSS MiB, largest process");
    std::printf("|---|---|---|---|---|\n");
    for (const Side& side : sides) PrintRow(side);
    for (size_t i = 1; i < sides.size(); ++i) PrintRatio(sides[i], sides[0]);
    for (const Side& side : sides) {
        if (side.boundMiB > 0) PrintBound(side);
    }
    if (AllSpans(sides)) PrintSpans(sides);
    std::remove(spanFile.c_str());
    std::printf("  %d runs, sides alternated within each run\n", runs);
    return 0;
}
