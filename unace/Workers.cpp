#include "Workers.h"

#include <algorithm>
#include <atomic>

#include "DecodeAhead.h"
#include "OutputWriter.h"

namespace unace {
namespace {

std::atomic<int> g_workers{-1};  // negative: the default

}  // namespace

size_t Workers() {
    const int workers = g_workers.load();
    return workers >= 0 ? size_t(workers) : DecodeAheadThreads();
}

size_t WriterThreads() {
    const int workers = g_workers.load();
    return workers >= 0 ? std::min(size_t(workers), OutputWriter::kWriters)
                        : OutputWriter::kWriters;
}

void SetWorkersForTesting(int workers) { g_workers.store(workers < 0 ? -1 : workers); }

}  // namespace unace
