// Deciphers a member's data ahead of its reader on a thread of its own, so
// that deciphering overlaps decoding. Only the cipher's arithmetic moves
// there: reading the archive and every callback stay on the caller's thread.
//
// The reader fills a ring of chunks with ciphertext and queues them in
// batches; the thread deciphers queued chunks oldest first. When the reader
// comes to a chunk the thread has not begun, it deciphers that chunk itself
// rather than wait, and while the thread holds it, the queued chunks after
// it: a thread kept off the processor by a busy machine costs little more
// than deciphering in line. Neither side spins: the thread sleeps while
// nothing is queued, the reader only while the thread holds its chunk and
// nothing else is queued.
//
// One reader at a time holds the worker; the thread starts with the first
// batch and ends with the worker. Without a thread the chunks are
// deciphered in line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace unace {

class Blowfish;

class CipherWorker {
public:
    static constexpr int kChunks = 16;
    static constexpr size_t kChunkSize = 16 * 1024;  // a multiple of the cipher block

    explicit CipherWorker(const Blowfish& cipher) : cipher_(cipher) {}
    // Waits for the chunk in the thread's hands, if any, and ends the thread.
    ~CipherWorker();
    CipherWorker(const CipherWorker&) = delete;
    CipherWorker& operator=(const CipherWorker&) = delete;

    // False while another reader holds the worker, or when its chunks
    // cannot be had. Release drops queued chunks and waits for the one in
    // the thread's hands.
    bool TryClaim();
    void Release();

    // The holder's ring: chunk i's bytes, kChunkSize of them.
    uint8_t* Data(int i) { return ring_.get() + size_t(i) * kChunkSize; }

    // Queues chunks first, first+1, ... (ring order), count of them, each of
    // whole blocks; sizes[k] and chains[k] are chunk first+k's size and the
    // ciphertext block before it (the chain's start, two little-endian
    // halves). The holder leaves the chunks alone until it has taken them.
    void Queue(int first, int count, const size_t* sizes, const uint32_t (*chains)[2]);
    // Returns once chunk i, queued before, is deciphered: by the thread, or
    // in line if the thread had not begun it.
    void Take(int i);

private:
    enum class State : uint8_t { Empty, Queued, Working, Plain };
    struct Chunk {
        State state = State::Empty;
        size_t size = 0;
        uint32_t chain[2] = {};
        uint64_t order = 0;  // queued before every chunk with a larger one
    };

    bool ThreadReady();
    void Run();
    void Work(std::unique_lock<std::mutex>& lock, int i);
    void Decipher(Chunk& chunk, uint8_t* data) const;
    int OldestQueued() const;

    const Blowfish& cipher_;
    std::atomic<bool> claimed_{false};
    std::unique_ptr<uint8_t[]> ring_;

    // The holder's thread alone uses these.
    bool threadFailed_ = false;
    uint64_t queued_ = 0;

    std::mutex mutex_;              // guards chunks_ and stop_
    std::condition_variable work_;  // a chunk was queued, or the worker ends
    std::condition_variable done_;  // a chunk in the thread's hands is deciphered
    Chunk chunks_[kChunks];
    bool stop_ = false;
    std::thread thread_;  // last: started once everything else is ready
};

}  // namespace unace
