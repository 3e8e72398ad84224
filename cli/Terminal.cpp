#include "Terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Session.h"

namespace {

bool statusShown = false;

// One line from standard input without its line end; nothing at end of
// input. Read byte by byte so that nothing after the line is consumed.
std::optional<std::string> ReadLine() {
    std::string line;
    line.reserve(256);  // a password seldom grows past this, leaving no copies
    for (;;) {
        // An interrupt ends the answer like the end of input. It may come
        // just before a read begins, which it then would not break off: so
        // the read waits only while input is ready, and the flag is looked
        // at again every tenth of a second.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (InterruptRequested) break;
        const int ready = poll(&input, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c;
        const ssize_t got = ready > 0 ? read(STDIN_FILENO, &c, 1) : -1;
        if (got <= 0) break;
        if (c == '\n') return line;
        if (c != '\r') line += c;
    }
    if (line.empty()) return std::nullopt;
    return line;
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
    // Echo goes off before the prompt shows, so nothing typed after it is
    // ever echoed; input typed after the answer is kept for what comes next.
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
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (!line) std::fputc('\n', stderr);
    return line;
}

void ClearStatusLine() {
    if (!statusShown) return;
    std::fputs("\r\033[K", stderr);
    statusShown = false;
}

void SetStatusLineShown(bool shown) { statusShown = shown; }
