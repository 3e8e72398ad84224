#include "TraceFixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "ProgressMeter.h"
#include "Workers.h"

namespace unace_test {
namespace {

// Removes what root holds, root itself staying (it may be a mount point).
void Empty(const std::string& root) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
    }
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
}

}  // namespace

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

Outcome TraceFixture::RunOnce(const TraceRun& run, int workers, const Prepare& prepare) {
    mkdir(dest.c_str(), 0755);
    Empty(dest);
    if (prepare) prepare(dest);
    unace::SetWorkersForTesting(workers);
    Outcome outcome;
    outcome.trace = RunTraced(run);
    unace::SetWorkersForTesting(-1);
    outcome.tree = Tree(dest);
    return outcome;
}

std::string TraceFixture::Differences(const TraceRun& run, const Prepare& prepare, Outcome* first) {
    std::string differences;
    for (int workers : kWorkerCounts) {
        Outcome outcome = RunOnce(run, workers, prepare);
        if (workers == kWorkerCounts[0]) {
            *first = std::move(outcome);
            continue;
        }
        const std::string against = " workers against " + std::to_string(kWorkerCounts[0]);
        const std::string traces = TraceDiff(first->trace, outcome.trace);
        if (!traces.empty()) {
            differences += OpName(run.op) + std::string(" with ") + std::to_string(workers) +
                           against + ": " + traces;
        }
        const std::string trees = TreeDiff(outcome.tree, first->tree);
        if (!trees.empty()) {
            differences += "files with " + std::to_string(workers) + against + ":\n" + trees;
        }
    }
    return differences;
}

Outcome TraceFixture::AtEveryWorkerCount(const TraceRun& run, const Prepare& prepare) {
    Outcome first;
    const std::string differences = Differences(run, prepare, &first);
    EXPECT_TRUE(differences.empty()) << differences;
    return first;
}

}  // namespace unace_test
