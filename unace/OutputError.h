// What can go wrong when members are written, as the file error codes
// tell it.
#pragma once

#include <cstdint>

namespace unace {

enum class OutputError {
    None,
    NameIsDirectory,  // 576
    Write,            // 580
    Open,             // 582
    DiskFull,         // 587: this file does not fit
    NoSpace,          // 587: the file system is full
    Create,           // 588
    NoPermission,     // 588: not allowed in this folder
    // 588: the destination takes no files at all: a read-only file system,
    // no permission to write in the destination, or it cannot be made.
    Unwritable,
};

int32_t OutputErrorCode(OutputError error);
// The error will hit every later member the same way.
bool Lasting(OutputError error);

// What a failed call's errno means for the member: CreateError for making
// a file or folder, WriteError for writing or closing one.
OutputError CreateError(int err);
OutputError WriteError(int err);

}  // namespace unace
