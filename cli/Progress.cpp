#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Terminal.h"

namespace {

// Redrawing more often only costs time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string Duration(double seconds) {
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

std::string HumanSize(int64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    }
    return text;
}

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled), start_(Clock::now()) {}

void ProgressBar::Update(int64_t done, int64_t total) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - lastDrawn_ < kRedrawInterval && done < total) return;
    lastDrawn_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const double fraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    std::string figures = " " + std::to_string(int(fraction * 100)) + "% " + HumanSize(done) +
                          " / " + HumanSize(total) + "  " + HumanSize(int64_t(rate)) + "/s";
    if (rate > 0 && done < total) figures += "  " + Duration(double(total - done) / rate) + " left";

    const int width = std::max(10, std::min(TerminalWidth() - 1 - int(figures.size()), 40) - 2);
    const int filled = int(fraction * width);
    std::string bar = "[" + std::string(size_t(filled), '#') +
                      std::string(size_t(width - filled), '-') + "]" + figures;
    std::fprintf(stderr, "\r\033[K%s", bar.c_str());
    std::fflush(stderr);
    SetStatusLineShown(true);
}

void ProgressBar::Finish() {
    if (enabled_) ClearStatusLine();
}
