// What the test library received, for the binding and start-up tests.
#pragma once

#include <cstdint>
#include <string>

#include "AceRecords.h"

struct FakeAceLibState {
    int initCalls = 0;
    int extractCalls = 0;
    int32_t initResult = 0;
    int32_t extractResult = 0;

    // Copies taken during the calls: the records live only that long.
    AceInitRecord init{};
    std::string initTempDir;
    AceExtractRecord extract{};
    const char* archiveNamePointer = nullptr;
    std::string archiveName;
    std::string destination;
    std::string extraText;
};

extern "C" FakeAceLibState* FakeAceState();
using FakeAceStateProc = FakeAceLibState* (*)();
