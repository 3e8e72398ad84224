// Runs the built torvexa-cli as a child process, the way a script or a
// person at a terminal does.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "TestMembers.h"

namespace cli_test {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::Text;

struct CliResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string workingDir;  // empty: the test's own
    // Set (a value) or removed (nothing) in the child's environment;
    // TORVEXA_PASSWORD is always removed unless set here.
    std::map<std::string, std::optional<std::string>> environment;
    // Standard output is a pipe whose reader is gone before the program
    // starts, as after `| head` ended: every write to it fails.
    bool outputClosed = false;
};

// Standard input is /dev/null: no terminal.
CliResult RunCli(const std::vector<std::string>& args, const RunOptions& options = {});

// torvexa-cli on a pseudo-terminal: standard input, output and error are
// all the terminal, as at an interactive shell.
class TerminalRun {
public:
    explicit TerminalRun(const std::vector<std::string>& args, const RunOptions& options = {});
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads until text has appeared after what the last call found; false
    // after the timeout or when the program ended first.
    bool Expect(const std::string& text);
    // Types text (a line needs its "\n").
    void Type(const std::string& text);
    // Waits for the program's end and returns its exit status.
    int Wait();
    // Whether the terminal echoes what is typed.
    bool Echoing() const;
    // Everything the terminal showed so far.
    const std::string& Screen() const { return screen_; }

private:
    bool ReadSome(int timeoutMs);

    int master_ = -1;
    int pid_ = -1;
    std::string screen_;
    size_t seen_ = 0;     // where the next Expect starts looking
    bool ended_ = false;  // the program closed the terminal
};

void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Every path beneath root, relative to it, sorted.
std::vector<std::string> TreeOf(const std::string& root);

// The folder of the real archives, or empty when it is missing.
std::string TestdataDir();

}  // namespace cli_test
