#include "Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool statusShown = false;

// One line from standard input without its line end; nothing at end of
// input. Read byte by byte so that nothing after the line is consumed.
std::optional<std::string> ReadLine() {
    std::string line;
    line.reserve(256);  // a password seldom grows past this, leaving no copies
    for (;;) {
        char c;
        // An interrupt ends the answer like the end of input.
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0) {
            if (line.empty()) return std::nullopt;
            return line;
        }
        if (c == '\n') return line;
        if (c != '\r') line += c;
    }
}

void Prompt(const std::string& text) {
    ClearStatusLine();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool CanAsk() { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

std::optional<char> AskChoice(const std::string& prompt, const std::string& choices,
                              char fallback) {
    for (;;) {
        Prompt(prompt);
        const std::optional<std::string> line = ReadLine();
        if (!line) {
            std::fputc('\n', stderr);
            return std::nullopt;
        }
        if (line->empty()) return fallback;
        if (choices.find((*line)[0]) != std::string::npos) return (*line)[0];
    }
}

std::optional<std::string> AskHidden(const std::string& prompt) {
    // Echo goes off before the prompt is shown: what is typed once it shows
    // is neither echoed nor flushed away.
    termios saved;
    const bool changed = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (changed) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    Prompt(prompt);
    std::optional<std::string> line = ReadLine();
    if (changed) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!line) std::fputc('\n', stderr);
    return line;
}

void ClearStatusLine() {
    if (!statusShown) return;
    std::fputs("\r\033[K", stderr);
    statusShown = false;
}

void SetStatusLineShown(bool shown) { statusShown = shown; }
