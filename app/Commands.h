// Helpers of the main window's commands, kept apart so they can be tested
// on their own.
#pragma once

#include <string>

// The extension of a file name, full stop included: the text from the last
// '.', '\\', '/' or ':' when that character is the full stop, else empty.
std::string FileExtension(const std::string& name);

// True when the extension is ".ace" in any case of the letters a to z.
bool HasAceExtension(const std::string& name);

// True while btnExtractClick waits for the library.
bool ExtractionRunning();
