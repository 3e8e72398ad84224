// The workers that run member jobs beside the operation's own thread. Jobs
// are taken in the order they were submitted, several small ones at a time,
// so that handing work over costs little next to decoding it; each worker
// has its own decoder and its own reader of the archive. The operation waits
// for each job's outcome in archive order and sends every notice itself: no
// callback runs on a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MemberJob.h"

namespace unace {

class Executor {
public:
    // Members handed over together: a run of small ones, up to these bounds.
    static constexpr size_t kBatchMembers = 16;
    static constexpr uint64_t kBatchBytes = 1024 * 1024;
    // Each worker's buffer of original bytes between decoder and file.
    static constexpr size_t kBufferSize = 256 * 1024;

    // Up to workers threads, started as jobs come (fewer when threads cannot
    // be had).
    explicit Executor(size_t workers) : wanted_(workers) {}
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

private:
    struct Worker;
    class Progress;
    bool Start();
    void Loop();
    void RunOne(Worker& worker, MemberJob& job);
    // Wakes the caller when it waits for job's bytes and they are there.
    void Notify(const MemberJob& job);

    std::mutex mutex_;
    std::condition_variable work_;  // jobs were queued, or the executor ends
    std::condition_variable done_;  // what the caller waits for holds, or nothing runs
    std::deque<std::shared_ptr<MemberJob>> queue_;
    size_t running_ = 0;  // batches taken and not finished
    size_t idle_ = 0;     // workers waiting for jobs
    bool quit_ = false;
    std::atomic<const MemberJob*> awaited_{nullptr};
    std::atomic<uint64_t> awaitedBytes_{0};
    std::atomic<size_t> started_{0};  // threads, as the workers see them
    size_t wanted_;
    std::vector<std::thread> threads_;  // last: started once everything else is ready
};

}  // namespace unace
