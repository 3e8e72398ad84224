// One command of torvexa-cli carried out through the library's entry points.
#pragma once

#include "Options.h"

// Loads the library, runs the command and returns the exit status.
int RunCommand(const CliOptions& options);
