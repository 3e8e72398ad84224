#include "CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace cli_test {
namespace {

// Long enough for a sanitized build on a busy machine; a hang still fails.
constexpr int kTimeoutMs = 60000;

// Each change maps a name to a value, or to nothing to remove the variable. Inherited entries
// named in the changes are left out first and those with a value appended afterwards, so no name
// occurs twice.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
    std::map<std::string, std::optional<std::string>> changes = options.environment;
    // A password in the tester's own shell would change results, so it is removed unless the test
    // sets one.
    if (!changes.count("TORVEXA_PASSWORD")) changes["TORVEXA_PASSWORD"] = std::nullopt;
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!changes.count(name)) env.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

// In the child: changes folder and runs the program; never returns.
[[noreturn]] void Exec(const std::vector<std::string>& args, const RunOptions& options) {
    if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(126);
    // As a shell starts it, whatever this process does with the signal.
    signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> argv{const_cast<char*>(TORVEXA_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(TORVEXA_CLI_PATH, argv.data(), envp.data());
    _exit(127);
}

// A signal may interrupt the wait, which is then repeated. A child ended by a signal, such as the
// kill after a timeout, yields -1 and so never looks like a normal exit status.
int StatusOf(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const RunOptions& options) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        int gone[2];
        if (options.outputClosed && pipe(gone) == 0) {
            close(gone[0]);
            dup2(gone[1], STDOUT_FILENO);
        } else {
            dup2(out[1], STDOUT_FILENO);
        }
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        // Without a controlling terminal, as under a scheduler or CI.
        setsid();
        Exec(args, options);
    }
    close(out[1]);
    close(err[1]);
    CliResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) kill(pid, SIGKILL);
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    result.status = StatusOf(pid);
    return result;
}

TerminalRun::TerminalRun(const std::vector<std::string>& args, const RunOptions& options) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    // The child gets the new terminal as its input, output and error stream, so both kinds of
    // output arrive mixed in screen_.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) Exec(args, options);
}

TerminalRun::~TerminalRun() {
    // Wait sets pid_ to -1 after collecting the child, so a process is neither killed nor waited
    // for twice.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        StatusOf(pid_);
    }
    if (master_ >= 0) close(master_);
}

// False means either that nothing came in time or that the program is done; ended_ tells the two
// apart.
bool TerminalRun::ReadSome(int timeoutMs) {
    if (ended_) return false;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) {
        // The terminal reports an error once the program has closed it.
        ended_ = true;
        return false;
    }
    screen_.append(buffer, size_t(got));
    return true;
}

// Searches what has already arrived before giving up, so text printed just before the exit is
// still found, as is text split over several reads. With "Password: " on the screen, finding
// "Password:" sets the mark to 9 and the next search starts there.
bool TerminalRun::Expect(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
        const size_t at = screen_.find(text, seen_);
        if (at != std::string::npos) {
            seen_ = at + text.size();
            return true;
        }
        if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
        ReadSome(200);
    }
}

// On Linux the master side reports the settings of the terminal the program uses, so this shows
// whether the program has turned echo off.
bool TerminalRun::Echoing() const {
    termios settings{};
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

void TerminalRun::Type(const std::string& text) {
    if (write(master_, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("could not type into the terminal");
}

// Goes on reading while it waits, because a program whose terminal buffer is full would block and
// never exit.
int TerminalRun::Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (!ended_ && std::chrono::steady_clock::now() < deadline) ReadSome(200);
    if (!ended_) kill(pid_, SIGKILL);
    const int status = StatusOf(pid_);
    pid_ = -1;
    return status;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Looks at the link itself, so a symbolic link with a missing target counts as existing.
bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

std::vector<std::string> TreeOf(const std::string& root) {
    std::vector<std::string> paths;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        paths.push_back(std::filesystem::relative(it->path(), root).string());
    }
    // Directory iteration has no fixed order, so the paths are sorted to make them comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string TestdataDir() {
    return std::filesystem::is_directory(TORVEXA_TESTDATA_DIR) ? TORVEXA_TESTDATA_DIR : "";
}

}  // namespace cli_test
