// A stand-in for UnAceV2.Dll that records what it is handed. Built once with
// all five entry points and once without ACETest. The environment variable
// FAKE_ACE_INIT_RESULT sets what ACEInitDll answers.
#include "FakeAceLib.h"

#include <cstdlib>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeAceLibState state;
}

FAKE_EXPORT FakeAceLibState* FakeAceState() { return &state; }

FAKE_EXPORT int32_t ACEInitDll(AceInitRecord* init) {
    ++state.initCalls;
    state.init = *init;
    state.initTempDir = init->TempDir != nullptr ? init->TempDir : "(null)";
    if (const char* forced = std::getenv("FAKE_ACE_INIT_RESULT")) return std::atoi(forced);
    return state.initResult;
}

FAKE_EXPORT int32_t ACEReadArchiveData(const char*, AceArchiveRecord*) { return 0; }
FAKE_EXPORT int32_t ACEList(const char*, AceExtractRecord*) { return 0; }
#ifndef FAKE_WITHOUT_ACETEST
FAKE_EXPORT int32_t ACETest(const char*, AceExtractRecord*) { return 0; }
#endif

FAKE_EXPORT int32_t ACEExtract(const char* archiveName, AceExtractRecord* extract) {
    ++state.extractCalls;
    state.extract = *extract;
    state.archiveNamePointer = archiveName;
    state.archiveName = archiveName != nullptr ? archiveName : "(null)";
    state.destination = extract->DestinationDir != nullptr ? extract->DestinationDir : "(null)";
    state.extraText = extract->SubFolder != nullptr ? extract->SubFolder : "(null)";
    return state.extractResult;
}
