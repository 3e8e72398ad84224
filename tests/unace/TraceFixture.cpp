#include "TraceFixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "ProgressMeter.h"
#include "Workers.h"

namespace unace_test {

void TraceFixture::SetUp() {
    InitTracing();
    // A notice after every piece of work: the notices depend on the work
    // done, not on the clock.
    unace::SetProgressIntervalForTesting(0);
}

void TraceFixture::TearDown() {
    unace::SetWorkersForTesting(-1);
    unace::SetProgressIntervalForTesting(-1);
}

Outcome TraceFixture::RunOnce(const TraceRun& run, int workers,
                              const std::function<void(const std::string&)>& prepare) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dest, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(dest, ec);
    EXPECT_EQ(mkdir(dest.c_str(), 0755), 0);
    if (prepare) prepare(dest);
    unace::SetWorkersForTesting(workers);
    Outcome outcome;
    outcome.trace = RunTraced(run);
    unace::SetWorkersForTesting(-1);
    outcome.tree = Tree(dest);
    return outcome;
}

Outcome TraceFixture::AtEveryWorkerCount(const TraceRun& run,
                                         const std::function<void(const std::string&)>& prepare) {
    Outcome first;
    for (int workers : kWorkerCounts) {
        Outcome outcome = RunOnce(run, workers, prepare);
        if (workers == kWorkerCounts[0]) {
            first = std::move(outcome);
            continue;
        }
        EXPECT_EQ(TraceDiff(first.trace, outcome.trace), "")
            << OpName(run.op) << " with " << workers << " workers against " << kWorkerCounts[0];
        EXPECT_EQ(TreeDiff(outcome.tree, first.tree), "")
            << "files with " << workers << " workers against " << kWorkerCounts[0];
    }
    return first;
}

}  // namespace unace_test
