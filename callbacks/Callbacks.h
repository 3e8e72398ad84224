// The four routines the decompression library calls during an extraction.
#pragma once

#include "AceRecords.h"

int32_t InfoCallback(AceCallbackRecord* record);
int32_t ErrorCallback(AceCallbackRecord* record);
int32_t RequestCallback(AceCallbackRecord* record);
int32_t StateCallback(AceCallbackRecord* record);
