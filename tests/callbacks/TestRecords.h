// Library records as the tests hand them to the callbacks.
#pragma once

#include "AceRecords.h"

inline AceFileRecord FileRecord(const char* name) {
    AceFileRecord file{};
    file.FileName = name;
    return file;
}
