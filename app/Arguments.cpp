#include "Arguments.h"

#include <string_view>

WindowArguments ReadArguments(int argc, const char* const* argv) {
    WindowArguments arguments;
    bool namesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!namesOnly && argument == "--") {
            namesOnly = true;
        } else if (!namesOnly && (argument == "-h" || argument == "--help")) {
            return {ArgumentsOutcome::Help, std::nullopt, {}};
        } else if (!namesOnly && argument == "--version") {
            return {ArgumentsOutcome::Version, std::nullopt, {}};
        } else if (!namesOnly && argument.size() > 1 && argument[0] == '-') {
            return {ArgumentsOutcome::Error, std::nullopt,
                    "unknown option '" + std::string(argument) + "'"};
        } else if (arguments.archive) {
            return {ArgumentsOutcome::Error, std::nullopt, "one archive at a time"};
        } else {
            arguments.archive = std::string(argument);
        }
    }
    return arguments;
}

bool AsksForInformation(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return false;
        if (argument == "-h" || argument == "--help" || argument == "--version") return true;
    }
    return false;
}

const char* WindowUsageText() {
    return "usage: torvexa [ARCHIVE.ace]\n"
           "\n"
           "Opens the window that extracts ACE archives. Given an archive, the window\n"
           "starts with it chosen, as if picked with the open button: a name that does\n"
           "not end in .ace (in any case) is ignored, as the open button ignores it.\n"
           "\n"
           "Options:\n"
           "  -h, --help   show this text\n"
           "  --version    show the version\n"
           "\n"
           "Qt's own options, such as -style and -platform, are taken as well.\n";
}
