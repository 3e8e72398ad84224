/*
 * Sorts errno values into OutputError kinds, looking first for lack of space and then at which
 * step failed, and folds those kinds into fewer ACE error codes. Nothing here keeps state or reads
 * errno itself, so callers must pass it before another call changes it.
 */
#include "OutputError.h"

#include <cerrno>

#include "AceRecords.h"

namespace unace {

namespace {

// The file system is full, or only this file is too large for it.
OutputError SpaceError(int err) {
    if (err == ENOSPC || err == EDQUOT) return OutputError::NoSpace;
    if (err == EFBIG) return OutputError::DiskFull;
    return OutputError::None;
}

}  // namespace

OutputError CreateError(int err) {
    if (const OutputError space = SpaceError(err); space != OutputError::None) return space;
    if (err == EROFS) return OutputError::Unwritable;
    if (err == EACCES || err == EPERM) return OutputError::NoPermission;
    if (err == EEXIST || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG || err == ENOENT) {
        return OutputError::Create;
    }
    // Anything not listed, EMFILE for instance, counts as a failed open, so even 0 never yields
    // None.
    return OutputError::Open;
}

OutputError WriteError(int err) {
    const OutputError space = SpaceError(err);
    return space != OutputError::None ? space : OutputError::Write;
}

int32_t OutputErrorCode(OutputError error) {
    switch (error) {
        case OutputError::NameIsDirectory:
            return ACE_ERROR_NAME_IS_DIRECTORY;
        case OutputError::Write:
            return ACE_ERROR_WRITE;
        case OutputError::Open:
            return ACE_ERROR_OPEN_WRITE;
        case OutputError::DiskFull:
        case OutputError::NoSpace:
            return ACE_ERROR_DISK_FULL;
        case OutputError::Create:
        case OutputError::NoPermission:
        case OutputError::Unwritable:
        case OutputError::None:
            break;
    }
    // None ends up here too, so test for success before asking for a code.
    return ACE_ERROR_CREATE;
}

bool Lasting(OutputError error) {
    // DiskFull is left out: after EFBIG a smaller member may still fit.
    return error == OutputError::NoSpace || error == OutputError::Unwritable;
}

}  // namespace unace
