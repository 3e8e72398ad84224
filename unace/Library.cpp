/*
 * Keeps the settings of the last InitDll in g_global and hands them to a new Operation for each
 * later call. Null arguments are refused first, and the rest runs inside Guarded. g_global and
 * g_tempDir are plain shared state, so InitDll must not run during another call.
 */
#include "Library.h"

#include <cstring>
#include <new>
#include <string>

#include "AceResults.h"
#include "Notifier.h"
#include "Operation.h"

namespace unace {
namespace {

AceGlobalRecord g_global;
std::string g_tempDir;  // what g_global.TempDir points to

// Turns a bad_alloc from anywhere in body into a result code, after reporting it through a
// Notifier that has no extract record.
template <typename Body>
int32_t Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        Notifier(&g_global, nullptr).GeneralError(ACE_ERROR_MEMORY);
        return ACE_RESULT_NO_MEMORY;
    }
}

int32_t RunOperation(Mode mode, const char* archiveName, AceExtractRecord* record) {
    if (archiveName == nullptr || record == nullptr) return ACE_RESULT_BAD_ARGUMENT;
    return Guarded([&] { return Operation(mode, g_global, record).Run(archiveName); });
}

}  // namespace

int32_t InitDll(AceInitRecord* init) {
    if (init == nullptr) return ACE_RESULT_BAD_ARGUMENT;
    return Guarded([&] {
        // The init record lives only for this call: keep copies, and of the
        // buffers only their addresses, which stay valid.
        g_tempDir = init->TempDir ? init->TempDir : "";
        // Done after the string copy: if that copy throws, the earlier settings are still whole
        // when Guarded reports the error.
        std::memset(&g_global, 0, sizeof g_global);
        g_global.ReadBufferSize = init->ReadBufferSize;
        g_global.WriteBufferSize = init->WriteBufferSize;
        g_global.CommentBuffer = init->CommentBuffer;
        // Without a buffer the size becomes 0 whatever the caller gave, so a size above 0 implies
        // a buffer.
        g_global.CommentBufferSize = init->CommentBuffer ? init->CommentBufferSize : 0;
        // Points into g_tempDir, so it holds only until the next InitDll assigns that string.
        g_global.TempDir = g_tempDir.c_str();
        g_global.InfoCallback = init->InfoCallback;
        g_global.ErrorCallback = init->ErrorCallback;
        g_global.RequestCallback = init->RequestCallback;
        g_global.StateCallback = init->StateCallback;
        return ACE_RESULT_OK;
    });
}

int32_t ReadArchiveData(const char* archiveName, AceArchiveRecord* data) {
    if (archiveName == nullptr || data == nullptr) return ACE_RESULT_BAD_ARGUMENT;
    return Guarded([&] {
        return Operation(Mode::List, g_global, nullptr).ReadArchiveData(archiveName, data);
    });
}

int32_t List(const char* archiveName, AceExtractRecord* record) {
    return RunOperation(Mode::List, archiveName, record);
}

int32_t Test(const char* archiveName, AceExtractRecord* record) {
    return RunOperation(Mode::Test, archiveName, record);
}

int32_t Extract(const char* archiveName, AceExtractRecord* record) {
    return RunOperation(Mode::Extract, archiveName, record);
}

}  // namespace unace
