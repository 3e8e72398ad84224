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
    // Draws the bar again as last drawn, after a line printed above it took
    // it off; nothing when it was never drawn or is finished.
    void Redraw();
    // Takes the bar off the screen for good.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    void Draw(Clock::time_point now);

    bool enabled_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_{};
    bool drawn_ = false;
    int64_t done_ = 0;
    int64_t total_ = 0;
};

// "1.5 MiB", "512 B": sizes in binary units, for people.
std::string HumanSize(int64_t bytes);
