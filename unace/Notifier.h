// Sends the library's notices to the program's callbacks, on the calling
// thread, each with a fresh callback record. A callback the program did not
// hand over gets the answer that goes on safely: errors and state notices
// go on, the next-volume request is refused, and overwriting or using a
// password is declined.
#pragma once

#include <cstdint>

#include "AceRecords.h"

namespace unace {

class Notifier {
public:
    // archive may be null while no archive is open; it must outlive the
    // notifier otherwise.
    Notifier(AceGlobalRecord* global, AceArchiveRecord* archive)
        : global_(global), archive_(archive) {}

    int32_t GeneralError(int32_t code);
    int32_t ArchiveError(int32_t code);
    int32_t FileError(int32_t code, AceFileRecord* file);

    int32_t VolumeRequest();
    int32_t FileRequest(int32_t code, AceFileRecord* file);

    int32_t Operation(int32_t operation, AceFileRecord* file);
    int32_t Progress(AceProgressRecord* progress);
    int32_t Crc(bool ok, AceFileRecord* file);

private:
    AceCallbackRecord Record(int32_t type, int32_t code) const;
    static int32_t Call(AceCallbackProc proc, AceCallbackRecord* record, int32_t fallback);

    AceGlobalRecord* global_;
    AceArchiveRecord* archive_;
};

}  // namespace unace
