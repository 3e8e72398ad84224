// The workers that run member jobs beside the operation's own thread. Jobs
// are taken in the order they were submitted, several small ones at a time,
// so that handing work over costs little next to decoding it; each worker
// has its own decoder and its own reader of the archive. The operation waits
// for each job's outcome in archive order and sends every notice itself: no
// callback runs on a worker.
//
// Memory is a budget the executor keeps: each worker has its buffer, its
// decoder's fixed state and the start of its decoder's history, which small
// members fit in; a member that needs more of its history waits until the
// budget grants it, and workers give such grants back when others wait. So
// the number of workers is not bound by memory, while only so many large
// members are decoded at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MemberJob.h"
#include "codec/History.h"

namespace unace {

class Executor {
public:
    // Members handed over together: a run of small ones, up to these bounds.
    static constexpr size_t kBatchMembers = 16;
    static constexpr uint64_t kBatchBytes = 1024 * 1024;
    // Each worker's buffer of original bytes between decoder and file.
    static constexpr size_t kBufferSize = 256 * 1024;
    // The start of a worker's history it keeps whatever the budget.
    static constexpr size_t kHistoryKept = 256 * 1024;
    // What a worker takes beside any history granted: buffer, kept history,
    // decoder state with its filter's buffers, reader window and stack.
    static constexpr size_t kWorkerMemory = kBufferSize + kHistoryKept + 640 * 1024;
    // Everything the workers take together.
    static constexpr size_t kMemory = 48 * 1024 * 1024;
    // Beyond this many, workers contend in the kernel (for the page cache,
    // for the lock of the folder they create files in) more than they add.
    static constexpr size_t kMaxWorkers = 8;
    // Each with its share, they leave room for two whole histories.
    static_assert(kMaxWorkers * kWorkerMemory + 2 * History::kRingSize <= kMemory);
    // The history the budget grants workers beyond what each keeps: what
    // kMemory leaves, never less than one member's whole history.
    static size_t HistoryBudget(size_t workers);

    // Up to workers threads, started as jobs come (fewer when threads cannot
    // be had).
    explicit Executor(size_t workers) : historyFree_(HistoryBudget(workers)), wanted_(workers) {}
    // Withdraws what is left and waits for the threads.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Starts the threads unless they run; false when none could be had (the
    // caller is then to run every job itself).
    bool Ready();

    // Queues jobs, each reading its packed bytes at dataOffset in volume.
    void Submit(std::vector<std::shared_ptr<MemberJob>> jobs);
    // Returns once job is done or has produced at least bytes.
    void Wait(MemberJob& job, uint64_t bytes);
    // Stops every job submitted: those not begun never begin, the running
    // ones stop at their next piece. Returns once none runs.
    void Withdraw();
    // Runs task on a worker until it returns, beside the jobs and taking one
    // of the workers while it runs; the caller ends it (Withdraw does not).
    // False when no thread can be had for it.
    bool Beside(std::function<void()> task);

private:
    struct Worker;
    class Progress;
    bool Start();
    void Loop();
    static bool Small(const MemberJob& job);
    static bool SameFolder(const MemberJob& one, const MemberJob& other);
    // Making a name in a folder holds the kernel's lock of that folder, on
    // which workers that do it at once only spin: while the queue holds
    // others, a run of small members is taken from a folder no other worker
    // makes files in. Returns where in the queue it starts.
    size_t RunStart() const;
    // Takes a run of jobs (one job unless small ones) off the queue.
    void TakeRun(Worker& worker, std::vector<std::shared_ptr<MemberJob>>* batch);
    void RunOne(Worker& worker, MemberJob& job);
    // Grants worker the history job needs, waiting in turn for the budget;
    // false when the executor ends meanwhile.
    bool Admit(Worker& worker, const MemberJob& job);
    // With mutex_ held: worker's granted history back to the system and the
    // budget.
    void GiveBack(Worker& worker);
    // Wakes the caller when it waits for job's bytes and they are there.
    void Notify(const MemberJob& job);

    std::mutex mutex_;
    std::condition_variable work_;    // jobs were queued, or the executor ends
    std::condition_variable done_;    // what the caller waits for holds, or nothing runs
    std::condition_variable budget_;  // history was given back, or a turn came
    size_t historyFree_;              // of the budget, not granted
    uint64_t nextTurn_ = 0;           // for a grant, taken in order
    uint64_t turn_ = 0;               // the one served now
    std::atomic<size_t> short_{0};    // workers waiting for a grant
    std::vector<Worker*> workers_;    // each worker's own, while it runs
    std::deque<std::shared_ptr<MemberJob>> queue_;
    std::deque<std::function<void()>> tasks_;  // for Beside, taken before jobs
    size_t running_ = 0;                       // batches taken and not finished
    size_t idle_ = 0;                          // workers waiting for jobs
    bool quit_ = false;
    std::atomic<const MemberJob*> awaited_{nullptr};
    std::atomic<uint64_t> awaitedBytes_{0};
    std::atomic<size_t> started_{0};  // threads, as the workers see them
    size_t wanted_;
    std::vector<std::thread> threads_;  // last: started once everything else is ready
};

}  // namespace unace
