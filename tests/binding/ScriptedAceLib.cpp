/*
 * Serves as a scripted ACE library whose global state a test reaches through ScriptedAce.
 * ACEInitDll stores the callbacks, and ACEExtract sends each listed step to them, collects the
 * answers and stops at a cancel. Initialisation therefore has to precede a run with steps.
 */
#include "ScriptedAceLib.h"

#include <chrono>
#include <thread>

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ScriptedAceState state;

// The State case leaves the switch, so a value outside the enumeration also ends at the state
// callback.
AceCallbackProc CallbackFor(ScriptCallback callback) {
    switch (callback) {
        case ScriptCallback::Info:
            return state.init.InfoCallback;
        case ScriptCallback::Error:
            return state.init.ErrorCallback;
        case ScriptCallback::Request:
            return state.init.RequestCallback;
        case ScriptCallback::State:
            break;
    }
    return state.init.StateCallback;
}

// Builds one notice from local records, which are gone once the callback has returned. For error
// steps the step's name stands in the archive record as well.
int32_t Play(const ScriptStep& step, const char* archiveName) {
    AceArchiveRecord archive{};
    archive.ArchiveName = step.callback == ScriptCallback::Error ? step.name : archiveName;
    AceFileRecord file{};
    file.FileName = step.name;
    AceProgressRecord progress = step.progress;

    AceCallbackRecord record{};
    record.Type = step.type;
    record.Code = step.code;
    record.Operation = step.operation;
    record.Global = &state.global;
    record.Archive = &archive;
    record.File = &file;
    if (step.type == ACE_STATE_CRC) {
        record.CrcOk = step.crcOk;
    } else {
        record.Progress = &progress;
    }
    return CallbackFor(step.callback)(&record);
}

}  // namespace

SCRIPTED_EXPORT ScriptedAceState* ScriptedAce() { return &state; }

// The global record gets its callbacks here, once, so they are in place for each later run.
SCRIPTED_EXPORT int32_t ACEInitDll(AceInitRecord* init) {
    state.init = *init;
    state.global.InfoCallback = init->InfoCallback;
    state.global.ErrorCallback = init->ErrorCallback;
    state.global.RequestCallback = init->RequestCallback;
    state.global.StateCallback = init->StateCallback;
    return 0;
}

SCRIPTED_EXPORT int32_t ACEReadArchiveData(const char*, AceArchiveRecord*) { return 0; }
SCRIPTED_EXPORT int32_t ACEList(const char*, AceExtractRecord*) { return 0; }
SCRIPTED_EXPORT int32_t ACETest(const char*, AceExtractRecord*) { return 0; }

// The archive name and destination go straight into strings and must not be null.
SCRIPTED_EXPORT int32_t ACEExtract(const char* archiveName, AceExtractRecord* extract) {
    ++state.extractCalls;
    state.archiveName = archiveName;
    state.destination = extract->DestinationDir;
    if (++state.depth > state.maxDepth) state.maxDepth = state.depth;
    // Holds unless a step is cancelled. The loop is left with break, not return, so that depth is
    // counted down again.
    int32_t result = state.result;
    for (const ScriptStep& step : state.steps) {
        const int32_t answer = Play(step, archiveName);
        state.answers.push_back(answer);
        if (answer == ACE_CALLBACK_RETURN_CANCEL) {
            result = state.cancelledResult;
            break;
        }
        if (state.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(state.pauseMs));
    }
    --state.depth;
    return result;
}
