// The command line of torvexa-cli: one command, its archive and its options.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class Command { List, Test, Extract, Info };

// What to do with a file that already exists. Unset: ask on a terminal,
// keep the file otherwise.
enum class Overwrite { Ask, Always, Never };

struct CliOptions {
    Command command = Command::List;
    std::string archive;
    std::vector<std::string> names;     // members to take; empty: all
    std::vector<std::string> excludes;  // members to leave out
    std::string destination;            // -d; empty: the current folder
    std::string into;                   // --into: a folder beneath the destination
    bool flat = false;
    bool toStdout = false;  // -O: the members' bytes on standard output
    bool force = false;     // -O even when standard output is a terminal
    std::optional<Overwrite> overwrite;
    bool json = false;
    bool quiet = false;
    std::optional<std::string> passwordFile;
};

enum class ParseOutcome { Run, Help, Version, Error };

// Reads argv into *options; on Error, *error says what is wrong.
ParseOutcome ParseArguments(int argc, char** argv, CliOptions* options, std::string* error);

// The text of --help.
const char* UsageText();
