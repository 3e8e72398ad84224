// The library's entry points as C++ functions; the exported C functions
// (Exports.cpp) forward to these.
#pragma once

#include <cstdint>

#include "AceRecords.h"

namespace unace {

int32_t InitDll(AceInitRecord* init);
int32_t ReadArchiveData(const char* archiveName, AceArchiveRecord* data);
int32_t List(const char* archiveName, AceExtractRecord* record);
int32_t Test(const char* archiveName, AceExtractRecord* record);
int32_t Extract(const char* archiveName, AceExtractRecord* record);

}  // namespace unace
