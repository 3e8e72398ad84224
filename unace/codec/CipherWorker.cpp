#include "CipherWorker.h"

#include <string.h>  // explicit_bzero

#include <new>

#include "Crypto.h"
#include "QuietThread.h"

namespace unace {

CipherWorker::~CipherWorker() {
    if (!thread_.joinable()) return;
    {
        // Set under the mutex, or the thread could test stop_ just before and then sleep through
        // the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

bool CipherWorker::TryClaim() {
    // Acquire pairs with the store in Release, so a new holder sees the ring_ and queued_ the last
    // one left.
    if (claimed_.exchange(true, std::memory_order_acquire)) return false;
    if (!ring_) ring_.reset(new (std::nothrow) uint8_t[kChunks * kChunkSize]);
    if (ring_) return true;
    claimed_.store(false, std::memory_order_release);
    return false;
}

void CipherWorker::Release() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (Chunk& chunk : chunks_) {
        // The wait drops the mutex so the thread can finish; if it then starts a later chunk, the
        // loop waits there too.
        done_.wait(lock, [&] { return chunk.state != State::Working; });
        explicit_bzero(chunk.chain, sizeof chunk.chain);
        chunk.state = State::Empty;
    }
    lock.unlock();
    claimed_.store(false, std::memory_order_release);
}

bool CipherWorker::ThreadReady() {
    if (thread_.joinable()) return true;
    if (threadFailed_) return false;
    thread_ = StartQuietThread([this] { Run(); });
    threadFailed_ = !thread_.joinable();  // then the chunks are deciphered in line
    return !threadFailed_;
}

void CipherWorker::Queue(int first, int count, const size_t* sizes, const uint32_t (*chains)[2]) {
    const bool ahead = ThreadReady();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int k = 0; k < count; ++k) {
            Chunk& chunk = chunks_[(first + k) % kChunks];
            chunk.size = sizes[k];
            chunk.chain[0] = chains[k][0];
            chunk.chain[1] = chains[k][1];
            // Age, not position, ranks chunks: a batch of 4 from chunk 14 fills 14, 15, 0 and 1,
            // and 15 must precede 0.
            chunk.order = queued_++;
            chunk.state = State::Queued;
        }
    }
    if (ahead) work_.notify_one();
}

// While the thread holds chunk i, the reader deciphers queued chunks after
// it rather than sleep; it sleeps only once none is left.
void CipherWorker::Take(int i) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        int next = i;
        if (chunks_[i].state == State::Working) next = OldestQueued();
        if (chunks_[i].state == State::Plain) break;
        if (next < 0) {
            done_.wait(lock, [&] { return chunks_[i].state != State::Working; });
            break;
        }
        Work(lock, next);
        if (next == i) break;
    }
    chunks_[i].state = State::Empty;
}

// Chunk i is the caller's while it is Working, so the lock can go meanwhile.
void CipherWorker::Work(std::unique_lock<std::mutex>& lock, int i) {
    Chunk& chunk = chunks_[i];
    // Marked before unlocking, so that the other side cannot pick the same chunk.
    chunk.state = State::Working;
    lock.unlock();
    Decipher(chunk, Data(i));
    lock.lock();
    chunk.state = State::Plain;
}

void CipherWorker::Decipher(Chunk& chunk, uint8_t* data) const {
    DecryptChained(cipher_, data, chunk.size, chunk.chain);
    explicit_bzero(chunk.chain, sizeof chunk.chain);
}

int CipherWorker::OldestQueued() const {
    int oldest = -1;
    for (int i = 0; i < kChunks; ++i) {
        if (chunks_[i].state != State::Queued) continue;
        if (oldest < 0 || chunks_[i].order < chunks_[oldest].order) oldest = i;
    }
    return oldest;
}

void CipherWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        int i = -1;
        // The predicate sets i, so a wake without stop_ leaves a valid chunk index.
        work_.wait(lock, [&] { return stop_ || (i = OldestQueued()) >= 0; });
        if (stop_) return;
        Work(lock, i);
        done_.notify_one();
    }
}

}  // namespace unace
