/*
 * Plays the part of the ACE library in tests, around one global state. A test fetches that state
 * through FakeAceState, fills in steps and results, and later reads what ACEInitDll and ACEExtract
 * copied into it. ACEExtract sends the steps through the callbacks stored by ACEInitDll, so
 * initialisation must come before a run that has steps.
 */
#include "FakeAceLib.h"

#include <chrono>
#include <cstdlib>
#include <thread>

// extern "C" keeps the names unmangled for lookup by exact name, and the attribute exports them
// even under hidden default visibility.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeAceLibState state;

// A std::string must not be built from null; the marker also keeps null apart from empty.
std::string TextOrNull(const char* text) { return text != nullptr ? text : "(null)"; }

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

// The records live on this stack frame, so a callback must not keep pointers to them.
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

int32_t PlayScript(const char* archiveName) {
    state.global.InfoCallback = state.init.InfoCallback;
    state.global.ErrorCallback = state.init.ErrorCallback;
    state.global.RequestCallback = state.init.RequestCallback;
    state.global.StateCallback = state.init.StateCallback;
    // The answer is stored before it is judged. With answers 0 and 2, a third step is not played
    // and cancelledResult is returned.
    for (const ScriptStep& step : state.steps) {
        const int32_t answer = Play(step, archiveName);
        state.answers.push_back(answer);
        if (answer == ACE_CALLBACK_RETURN_CANCEL) return state.cancelledResult;
        if (state.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(state.pauseMs));
    }
    return state.extractResult;
}

}  // namespace

FAKE_EXPORT FakeAceLibState* FakeAceState() { return &state; }

FAKE_EXPORT int32_t ACEInitDll(AceInitRecord* init) {
    ++state.initCalls;
    state.init = *init;
    state.initTempDir = TextOrNull(init->TempDir);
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
    state.archiveName = TextOrNull(archiveName);
    state.destination = TextOrNull(extract->DestinationDir);
    state.extraText = TextOrNull(extract->SubFolder);
    // Counts calls in progress: a callback that enters ACEExtract again raises maxDepth to 2.
    if (++state.depth > state.maxDepth) state.maxDepth = state.depth;
    const int32_t result = PlayScript(archiveName);
    --state.depth;
    return result;
}
