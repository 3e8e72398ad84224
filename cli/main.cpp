// torvexa-cli: lists, tests and extracts ACE archives from a terminal or a
// script, through the same library as the window.
#include <cstdio>

#include "Messages.h"
#include "Options.h"
#include "Run.h"

#ifndef TORVEXA_VERSION
#define TORVEXA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    CliOptions options;
    std::string error;
    switch (ParseArguments(argc, argv, &options, &error)) {
        case ParseOutcome::Help:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseOutcome::Version:
            std::printf("torvexa-cli %s\n", TORVEXA_VERSION);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "torvexa-cli: %s\nTry 'torvexa-cli --help'.\n", error.c_str());
            return kExitUsage;
        case ParseOutcome::Run:
            break;
    }
    return RunCommand(options);
}
