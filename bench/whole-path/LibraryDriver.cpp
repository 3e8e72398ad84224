// whole_library: the library alone writing an archive's files, through the
// program's own binding, with callbacks that answer at once. The reference
// of the window path: the same load, init and extract records as the
// program, nothing drawn.
//
//   whole_library ARCHIVE DESTINATION
//
// Exits with 0 when the extraction succeeded, 1 otherwise.
#include <cstdio>

#include "Callbacks.h"
#include "Span.h"
#include "UnAceV2.h"

int32_t InfoCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }
int32_t ErrorCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }
int32_t RequestCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }
int32_t StateCallback(AceCallbackRecord*) { return ACE_CALLBACK_RETURN_OK; }

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: whole_library ARCHIVE DESTINATION\n");
        return 2;
    }
    if (!LoadAceLibrary(std::string())) {
        std::fprintf(stderr, "whole_library: cannot load the library\n");
        return 1;
    }
    int32_t result = InitAceLibrary();
    // The window passes the same empty third text and flag.
    if (result == 0) {
        const auto start = SpanStart();
        result = ExtractArchive(argv[1], argv[2], std::string(), 0);
        ReportSpan(start);
    }
    FreeAceLibrary();
    if (result != 0) std::fprintf(stderr, "whole_library: result %d\n", result);
    return result == 0 ? 0 : 1;
}
