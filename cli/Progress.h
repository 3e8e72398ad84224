// The progress bar on standard error: bytes done, total, rate and time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
public:
    // enabled: standard error is a terminal and -q was not given.
    explicit ProgressBar(bool enabled);

    void Update(int64_t done, int64_t total);
    // Takes the bar off the screen.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    bool enabled_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_{};
};

// "1.5 MiB", "512 B": sizes in binary units, for people.
std::string HumanSize(int64_t bytes);
