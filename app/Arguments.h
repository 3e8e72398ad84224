// The window program's command line: an archive to start with, --help and
// --version. Qt's own options (-style, -platform, ...) are taken out by Qt
// before these are read.
#pragma once

#include <optional>
#include <string>

enum class ArgumentsOutcome { Run, Help, Version, Error };

struct WindowArguments {
    ArgumentsOutcome outcome = ArgumentsOutcome::Run;
    // The one file named, as given; after "--" a name may begin with '-'.
    std::optional<std::string> archive;
    std::string error;  // for Error: what is wrong, without the program's name
};

// Reads argv[1..argc-1].
WindowArguments ReadArguments(int argc, const char* const* argv);

// True when argv asks for the help or the version text, which are answered
// before Qt starts, so that they need no display.
bool AsksForInformation(int argc, const char* const* argv);

const char* WindowUsageText();
