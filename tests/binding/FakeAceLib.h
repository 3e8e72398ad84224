// A stand-in for UnAceV2.Dll, for the binding, start-up and command tests.
// It records what it is handed, and its ACEExtract plays a script: it sends
// the listed notices to the program's callbacks in order, keeps their
// answers, and ends early, as the real library does, when a callback answers
// 2. Built once with all five entry points and once without ACETest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AceRecords.h"

enum class ScriptCallback : int32_t { Info, Error, Request, State };

struct ScriptStep {
    ScriptCallback callback = ScriptCallback::State;
    int32_t type = 0;
    int32_t code = 0;
    int32_t operation = 0;         // operation notices
    const char* name = nullptr;    // the file (or, for errors, archive) concerned
    AceProgressRecord progress{};  // progress notices
    int32_t crcOk = 1;             // CRC notices
};

struct FakeAceLibState {
    // What the entry points answer. The environment variable
    // FAKE_ACE_INIT_RESULT, when set, overrides initResult.
    int32_t initResult = 0;
    int32_t extractResult = 0;    // after the last step
    int32_t cancelledResult = 7;  // when a callback answers 2
    std::vector<ScriptStep> steps;
    int pauseMs = 0;  // between steps, to watch a run

    // What happened. The records live only during the calls, so these are
    // copies.
    int initCalls = 0;
    int extractCalls = 0;
    int depth = 0;
    int maxDepth = 0;
    AceInitRecord init{};
    std::string initTempDir;
    AceExtractRecord extract{};
    const char* archiveNamePointer = nullptr;
    std::string archiveName;
    std::string destination;
    std::string extraText;
    std::vector<int32_t> answers;
    AceGlobalRecord global{};
};

extern "C" FakeAceLibState* FakeAceState();
using FakeAceStateProc = FakeAceLibState* (*)();

inline ScriptStep OperationStep(int32_t operation, const char* name) {
    ScriptStep step;
    step.type = ACE_STATE_OPERATION;
    step.code = ACE_STATE_CODE_OPERATION;
    step.operation = operation;
    step.name = name;
    return step;
}

inline ScriptStep ProgressStep(int64_t processed, int64_t total, int64_t fileProcessed = 0,
                               int64_t fileTotal = 0) {
    ScriptStep step;
    step.type = ACE_STATE_PROGRESS;
    step.code = ACE_STATE_CODE_PROGRESS;
    step.progress.ProcessedBytes = processed;
    step.progress.TotalBytes = total;
    step.progress.SecondProcessedBytes = fileProcessed;
    step.progress.SecondTotalBytes = fileTotal;
    return step;
}

inline ScriptStep CrcStep(int32_t crcOk) {
    ScriptStep step;
    step.type = ACE_STATE_CRC;
    step.code = ACE_STATE_CODE_CRC;
    step.crcOk = crcOk;
    return step;
}

inline ScriptStep RequestStep(int32_t type, int32_t code, const char* name) {
    ScriptStep step;
    step.callback = ScriptCallback::Request;
    step.type = type;
    step.code = code;
    step.name = name;
    return step;
}
