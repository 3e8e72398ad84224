// Plain-word texts for the library's error notices and results, and the
// program's own exit statuses.
#pragma once

#include <cstdint>
#include <string>

#include "AceResults.h"

// Exit statuses of the program's own; the library's results (0 to 10) are
// passed through as they are.
enum : int {
    kExitNoMatch = 11,      // names were given and no member matched them
    kExitKept = 12,         // files that exist were kept, with nobody to ask
    kExitDestination = 73,  // the destination cannot be written
    kExitUsage = 64,        // the command line or the password file is wrong
    kExitNoLibrary = 69,    // UnAceV2.Dll could not be loaded or initialised
};
static_assert(int(kExitNoMatch) > int(ACE_RESULT_BAD_ARGUMENT),
              "the program's statuses follow the results");

std::string GeneralErrorText(int32_t code);
std::string ArchiveErrorText(int32_t code, const std::string& archive);
std::string FileErrorText(int32_t code, const std::string& member);
// What a nonzero result of an operation means.
std::string ResultText(int32_t result);
