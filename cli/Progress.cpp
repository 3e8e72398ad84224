#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Terminal.h"

namespace {

// Redrawing more often only costs time.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The bar is at most 40 characters wide.
constexpr char kFilled[] = "########################################";
constexpr char kEmpty[] = "----------------------------------------";

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string Duration(double seconds) {
    // Rounds to whole seconds first, so 59.6 gives "1:00"; 3725 gives "1:02:05".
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
    // Stops at the last unit, so larger values just grow in TiB. 1536 gives "1.5 KiB".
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
    done_ = done;
    total_ = total;
    const Clock::time_point now = Clock::now();
    if (now - lastDrawn_ < kRedrawInterval && done < total) return;
    lastDrawn_ = now;
    Draw(now);
}

void ProgressBar::Redraw() {
    if (enabled_ && drawn_) Draw(Clock::now());
}

void ProgressBar::Draw(Clock::time_point now) {
    const int64_t done = done_;
    const int64_t total = total_;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const double fraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    const std::string left =
        rate > 0 && done < total ? Duration(double(total - done) / rate) + " left" : "";
    char figures[128];
    std::snprintf(figures, sizeof figures, " %3d%% %s / %s  %s/s  %s", int(fraction * 100),
                  HumanSize(done).c_str(), HumanSize(total).c_str(),
                  HumanSize(int64_t(rate)).c_str(), left.c_str());

    const int room = TerminalWidth() - 1 - int(std::strlen(figures)) - 2;
    const int width = std::clamp(room, 10, 40);
    const int filled = int(fraction * width);
    std::fprintf(stderr, "\r\033[K[%.*s%.*s]%s", filled, kFilled, width - filled, kEmpty, figures);
    std::fflush(stderr);
    SetStatusLineShown(true);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (enabled_) ClearStatusLine();
    enabled_ = false;
}
