// The span a driver times itself: from the start of the extraction (the
// click, or the library call) to its end, without the process's start, the
// library's load or the window's set-up and close. whole_pair names the file
// in WHOLE_SPAN_FILE; without it nothing is written.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

inline std::chrono::steady_clock::time_point SpanStart() {
    return std::chrono::steady_clock::now();
}

inline void ReportSpan(std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char* path = std::getenv("WHOLE_SPAN_FILE");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%.6f\n", seconds);
        std::fclose(out);
    }
}
