// What is looked at before the library runs, so that the common mistakes get
// a message naming their cause: a missing archive, a folder given as the
// archive, a later volume of a series, a destination that cannot be written.
#pragma once

#include <cstdint>
#include <string>

struct Session;

// The archive exists and is no folder; otherwise reports why and returns
// false.
bool ArchiveCanBeOpened(const std::string& archive);

// The destination is a folder that can be written, or can be made beneath
// one; otherwise reports why and returns false.
bool DestinationCanBeWritten(const std::string& destination);

// When session.archive is a later volume of a series, moves it to the first
// volume beside it and returns ACE_RESULT_OK; when that is not there, says
// which volume to start from and returns ACE_RESULT_OPEN_FAILED.
int32_t StartFromTheFirstVolume(Session& session);
