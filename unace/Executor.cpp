#include "Executor.h"

#include <algorithm>
#include <new>

#include "ArchiveFile.h"
#include "QuietThread.h"
#include "SegmentSource.h"
#include "Volume.h"
#include "codec/MemberDecoder.h"

namespace unace {
namespace {

// Checks of a job's state before the caller sleeps on it.
constexpr int kSpins = 2000;

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Members of up to this many original bytes are handed over in runs: the
// work of a member goes with what it decodes to, not what it packs to.
constexpr uint64_t kSmallMember = 64 * 1024;

}  // namespace

struct Executor::Worker {
    std::unique_ptr<uint8_t[]> buffer{new (std::nothrow) uint8_t[kBufferSize]};
    std::unique_ptr<MemberDecoder> decoder;
    bool decoderTried = false;
    std::shared_ptr<Volume> volume;  // the one reader is of
    std::unique_ptr<ArchiveFile> reader;
    size_t granted = 0;  // history beyond kHistoryKept, from the budget
    bool idle = false;   // waiting for jobs; both with mutex_ held
    // The folder of the run of small members it makes files in, with mutex_
    // held.
    std::shared_ptr<const OutputFolder> making;
};

size_t Executor::HistoryBudget(size_t workers) {
    constexpr size_t kWhole = History::kRingSize - kHistoryKept;
    const size_t fixed = workers * kWorkerMemory;
    const size_t left = fixed < kMemory ? kMemory - fixed : 0;
    return std::max(kWhole, std::min(left, workers * kWhole));
}

namespace {

// The history a job's member needs beyond what a worker keeps.
size_t HistoryNeed(const MemberJob& job) {
    if (job.method == Method::Stored && !job.solid) return 0;
    const size_t reach = History::Reach(job.originalSize);
    return reach > Executor::kHistoryKept ? reach - Executor::kHistoryKept : 0;
}

}  // namespace

class Executor::Progress final : public JobProgress {
public:
    Progress(Executor& executor, MemberJob& job) : executor_(executor), job_(job) {}
    bool Produced(uint64_t) override {
        executor_.Notify(job_);
        return !job_.abort.load(std::memory_order_relaxed);
    }

private:
    Executor& executor_;
    MemberJob& job_;
};

bool Executor::Ready() { return !threads_.empty() || Start(); }

bool Executor::Start() {
    std::thread thread = StartQuietThread([this] { Loop(); });
    if (!thread.joinable()) return false;
    threads_.push_back(std::move(thread));
    started_.fetch_add(1);
    return true;
}

Executor::~Executor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        for (const auto& job : queue_) job->abort = true;
        queue_.clear();
    }
    work_.notify_all();
    budget_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void Executor::Submit(std::vector<std::shared_ptr<MemberJob>> jobs) {
    size_t unserved = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& job : jobs) queue_.push_back(std::move(job));
        unserved = queue_.size() > idle_ ? queue_.size() - idle_ : 0;
    }
    // Threads start as the work needs them, each with its decoder.
    for (size_t i = 0; i < unserved && threads_.size() < wanted_; ++i) {
        if (!Start()) break;
    }
    if (jobs.size() > 1) {
        work_.notify_all();
    } else {
        work_.notify_one();
    }
}

void Executor::Wait(MemberJob& job, uint64_t bytes) {
    const auto holds = [&] { return job.done.load() || job.produced.load() >= bytes; };
    // A small member is often moments from done: a short spin spares a
    // sleep and a wake-up.
    for (int i = 0; i < kSpins; ++i) {
        if (holds()) return;
        Relax();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    awaitedBytes_.store(bytes);
    awaited_.store(&job);
    done_.wait(lock, holds);
    awaited_.store(nullptr);
}

void Executor::Withdraw() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const auto& job : queue_) job->abort = true;
    queue_.clear();
    done_.wait(lock, [&] { return running_ == 0; });
}

bool Executor::Beside(std::function<void()> task) {
    bool served = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        served = idle_ > 0;
    }
    if (!served && threads_.size() < wanted_) Start();
    if (threads_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.clear();
        return false;
    }
    work_.notify_all();
    return true;
}

void Executor::Notify(const MemberJob& job) {
    if (awaited_.load() != &job || job.produced.load() < awaitedBytes_.load()) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    done_.notify_all();
}

bool Executor::Admit(Worker& worker, const MemberJob& job) {
    const size_t need = HistoryNeed(job);
    if (need <= worker.granted) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t turn = nextTurn_++;
    const auto granted = [&] { return turn == turn_ && historyFree_ + worker.granted >= need; };
    if (!granted()) {
        ++short_;
        // What it holds might be what the worker served first waits for.
        GiveBack(worker);
        for (;;) {
            if (turn == turn_ && !granted()) {
                // Workers waiting for jobs give their history back here.
                for (Worker* other : workers_) {
                    if (other->idle) GiveBack(*other);
                }
            }
            if (quit_ || granted()) break;
            budget_.wait(lock);
        }
        --short_;
    }
    const bool admitted = granted();
    if (admitted) {
        historyFree_ -= need - worker.granted;
        worker.granted = need;
    }
    ++turn_;
    budget_.notify_all();
    return admitted;
}

void Executor::GiveBack(Worker& worker) {
    if (worker.granted == 0) return;
    if (worker.decoder) worker.decoder->GiveBackHistory(kHistoryKept);
    historyFree_ += worker.granted;
    worker.granted = 0;
    budget_.notify_all();
}

void Executor::Loop() {
    Worker worker;
    std::vector<std::shared_ptr<MemberJob>> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    workers_.push_back(&worker);
    for (;;) {
        ++idle_;
        worker.idle = true;
        // A worker waiting for a grant may have looked for idle ones before.
        if (short_.load() > 0) GiveBack(worker);
        work_.wait(lock, [&] { return quit_ || !queue_.empty() || !tasks_.empty(); });
        worker.idle = false;
        --idle_;
        if (quit_) {
            workers_.erase(std::find(workers_.begin(), workers_.end(), &worker));
            return;
        }
        if (!tasks_.empty()) {
            const std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // A task may run long: no job waits for the history it held.
            GiveBack(worker);
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        TakeRun(worker, &batch);
        ++running_;
        lock.unlock();
        for (const auto& job : batch) {
            if (job->abort.load() || !Admit(worker, *job)) {
                job->outcome = Outcome::Cancelled;
            } else {
                RunOne(worker, *job);
            }
            job->done.store(true);
            if (short_.load() > 0 && worker.granted > 0) {
                std::lock_guard<std::mutex> held(mutex_);
                GiveBack(worker);
            }
        }
        // Once for the run: the caller, woken, finds all of it done.
        if (awaited_.load() != nullptr) {
            { std::lock_guard<std::mutex> held(mutex_); }
            done_.notify_all();
        }
        batch.clear();  // a job withdrawn meanwhile takes its file away here
        lock.lock();
        worker.making.reset();
        if (--running_ == 0) done_.notify_all();
    }
}

bool Executor::Small(const MemberJob& job) { return job.originalSize <= kSmallMember; }

bool Executor::SameFolder(const MemberJob& one, const MemberJob& other) {
    if (!one.folder || !other.folder) return one.folder == other.folder;
    return one.folder->Same(*other.folder);
}

size_t Executor::RunStart() const {
    for (size_t i = 0; i < queue_.size(); ++i) {
        const MemberJob& job = *queue_[i];
        if (!Small(job) || !job.folder) return i;
        const auto making = [&](const Worker* other) {
            return other->making && other->making->Same(*job.folder);
        };
        if (std::none_of(workers_.begin(), workers_.end(), making)) return i;
    }
    return 0;  // every folder is taken: the first job cannot wait
}

void Executor::TakeRun(Worker& worker, std::vector<std::shared_ptr<MemberJob>>* batch) {
    // A share of what waits, so that the other workers get some too.
    const size_t share = std::max<size_t>(1, queue_.size() / std::max<size_t>(1, started_.load()));
    const auto start = queue_.begin() + ptrdiff_t(RunStart());
    auto end = start;
    uint64_t bytes = 0;
    do {
        bytes += (*end)->originalSize;
        batch->push_back(std::move(*end));
        ++end;
    } while (end != queue_.end() && batch->size() < std::min(share, kBatchMembers) &&
             Small(*batch->front()) && Small(**end) && SameFolder(**end, *batch->front()) &&
             bytes + (*end)->originalSize <= kBatchBytes);
    queue_.erase(start, end);
    if (Small(*batch->front())) worker.making = batch->front()->folder;
}

void Executor::RunOne(Worker& worker, MemberJob& job) {
    if (!worker.buffer) {
        job.outcome = Outcome::NoMemory;
        return;
    }
    if (worker.volume != job.volume) {
        worker.reader = job.volume->File().Reopen();
        worker.volume = worker.reader ? job.volume : nullptr;
    }
    if (!worker.reader) {
        job.outcome = Outcome::SourceFailed;
        return;
    }
    if (!worker.decoderTried && (job.method != Method::Stored || job.solid)) {
        worker.decoderTried = true;
        worker.decoder = MemberDecoder::Create();
    }
    SegmentSource source(*worker.reader, job.dataOffset, job.packedSize);
    Progress progress(*this, job);
    job.Run(source, worker.decoder.get(), worker.buffer.get(), kBufferSize, progress,
            [&](uint32_t* crc) {
                *crc = job.storedCrc;
                return !source.Failed();
            });
}

}  // namespace unace
