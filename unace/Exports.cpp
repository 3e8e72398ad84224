// The five entry points of UnAceV2.Dll, the only symbols it exports.
#include "EntryPoints.h"
#include "Library.h"

// Each function passes its arguments unchanged to its counterpart in namespace unace and returns
// that result as it is, so null checks and the handling of failed allocations stay there; default
// visibility keeps these symbols exported when a build hides the others.
#define UNACE_EXPORT __attribute__((visibility("default")))

extern "C" {

UNACE_EXPORT int32_t ACEInitDll(AceInitRecord* init) { return unace::InitDll(init); }

UNACE_EXPORT int32_t ACEReadArchiveData(const char* archiveName, AceArchiveRecord* data) {
    return unace::ReadArchiveData(archiveName, data);
}

UNACE_EXPORT int32_t ACEList(const char* archiveName, AceExtractRecord* list) {
    return unace::List(archiveName, list);
}

UNACE_EXPORT int32_t ACETest(const char* archiveName, AceExtractRecord* test) {
    return unace::Test(archiveName, test);
}

UNACE_EXPORT int32_t ACEExtract(const char* archiveName, AceExtractRecord* extract) {
    return unace::Extract(archiveName, extract);
}

}  // extern "C"
