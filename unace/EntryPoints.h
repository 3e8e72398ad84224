// The five entry points of UnAceV2.Dll, for code that links the library's
// internals statically (the tests and the fuzzer) instead of loading it.
// Their results are listed in AceResults.h.
#pragma once

#include "AceRecords.h"
#include "AceResults.h"

extern "C" {
int32_t ACEInitDll(AceInitRecord* init);
int32_t ACEReadArchiveData(const char* archiveName, AceArchiveRecord* data);
int32_t ACEList(const char* archiveName, AceExtractRecord* list);
int32_t ACETest(const char* archiveName, AceExtractRecord* test);
int32_t ACEExtract(const char* archiveName, AceExtractRecord* extract);
}
