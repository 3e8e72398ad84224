// Runs one operation of the library and records every callback in full: its
// kind and code, the file and archive records, the output path buffer as
// the program would read it at that moment, CRC results, progress counters,
// and the answer given. Two runs that the program cannot tell apart give
// equal traces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AceRecords.h"
#include "TestSupport.h"

namespace unace_test {

enum class Op { List, Test, Extract };

const char* OpName(Op op);

// One notice as the program saw it.
struct TracedNotice {
    Callback callback = Callback::Info;
    int32_t type = 0;
    int32_t code = 0;
    std::string file;  // the file record's name, when the kind carries one
    std::string line;  // everything, as one readable line
};

struct TraceRun {
    Op op = Op::Extract;
    std::string archive;
    std::string destination;  // extracting only
    ExtractOptions options;
    // Handed out in turn at each password request; the last one again
    // once they run out. Empty: the request is declined.
    std::vector<std::string> passwords;
    // The answer to notice number index (from 0), or -1 for the usual one:
    // 0 to everything, 1 (yes) to the next volume, 0 (yes) to overwriting.
    std::function<int32_t(size_t index, const TracedNotice& notice)> answer;
};

struct Trace {
    std::vector<TracedNotice> notices;
    int32_t result = -1;

    size_t Count(Callback callback, int32_t code) const;
    // The whole trace, one notice a line, then the result.
    std::string Text() const;
};

// Hands the tracing callbacks to the library. Tests that trace call it in
// their set-up, in place of InitLibrary.
void InitTracing();

// Runs the operation, starting with an empty output path buffer.
Trace RunTraced(const TraceRun& run);

// "" when the traces are equal, else where they part, with a few lines of
// context on each side.
std::string TraceDiff(const Trace& expected, const Trace& actual);

}  // namespace unace_test
