// The handlers behind ErrorCallback and RequestCallback, one per kind of
// notice. Each is given the callback record and returns the answer.
#pragma once

#include "AceRecords.h"

int32_t HandleGeneralError(AceCallbackRecord* record);   // error kind 0
int32_t HandleArchiveError(AceCallbackRecord* record);   // error kind 1
int32_t HandleFileError(AceCallbackRecord* record);      // error kind 2
int32_t HandleUnknownError(AceCallbackRecord* record);   // error kinds 3 to 5
int32_t HandleVolumeRequest(AceCallbackRecord* record);  // request kind 1
int32_t HandleFileRequest(AceCallbackRecord* record);    // request kind 2
