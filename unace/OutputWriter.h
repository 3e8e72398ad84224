// Creates and writes the extracted files on threads of their own, so that
// decoding the next data never waits for the disk nor for the kernel's work
// of creating, closing and dating files, and so that several files are made
// at once. The caller decodes straight into a few fixed buffers that the
// writers hand back once written; small members share a buffer. Each member
// is written whole by one writer; outcomes come back in the order the
// members were begun, and once a member failed for good (a full disk, say)
// no file of a later one is left in place. No callback runs on a writer
// thread.
//
// When no thread can be started, every member is written at once on the
// caller's thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OutputError.h"
#include "OutputFile.h"
#include "UniqueFd.h"

namespace unace {

class OutputWriter {
public:
    // What is in flight stays small whatever the archive holds: a few
    // buffers, and a bounded number of members begun and not yet done.
    static constexpr size_t kBufferSize = 256 * 1024;
    static constexpr size_t kBuffers = 4;
    static constexpr uint64_t kMaxMembers = 32;
    // Files made at once. Creations in one folder queue on its lock, but
    // writing, dating and closing do not.
    static constexpr size_t kWriters = 2;

    // threads: how many writer threads to start (0: none, every member is
    // written on the caller's thread).
    explicit OutputWriter(size_t threads = kWriters);
    // Removes the file of a member neither committed nor aborted, and waits
    // for the threads.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Starts the next member: its file finalName in folder (a descriptor
    // that the writer holds until it is done with the member). Waits while
    // too many members are unfinished. Returns the member's ticket (1, 2, ...).
    uint64_t Begin(std::shared_ptr<const UniqueFd> folder, std::string finalName);
    // Room for the current member's next bytes (at least a sixteenth of a
    // buffer); Filled says how many were put there.
    uint8_t* Space(size_t* capacity);
    void Filled(size_t size);
    // A writer already knows that the current member, of ticket, failed.
    bool Failed(uint64_t ticket) const { return failed_.load(std::memory_order_acquire) == ticket; }
    // Ends the current member: writes the rest, dates it and puts it in place;
    // or drops it, removing what was written.
    void Commit(uint32_t dosTime, bool readOnly);
    void Abort();

    // The outcome of the oldest member whose outcome was not taken yet, when
    // known (or, with wait, once known). False when none is due.
    bool TakeOutcome(bool wait, OutputError* error);

private:
    // Bytes of a member in one of the buffers.
    struct Chunk {
        const uint8_t* data;
        size_t size;
        size_t buffer;
    };
    struct Member {
        uint64_t ticket = 0;
        std::shared_ptr<const UniqueFd> folder;
        std::string name;
        // Under mutex_ once handed over: what the caller sent and its writer
        // has not taken yet, and how the member ends.
        std::vector<Chunk> chunks;
        bool ended = false;
        bool commit = false;
        uint32_t dosTime = 0;
        bool readOnly = false;
        bool awaited = false;  // its writer waits for more
        bool done = false;
        bool putNew = false;  // a new file put in place: folder and name still held
        OutputError outcome = OutputError::None;
        // Its writer's alone.
        std::unique_ptr<OutputFile> file;
        bool created = false;
        OutputError error = OutputError::None;
    };
    // How the current member ends.
    struct End {
        bool commit;
        uint32_t dosTime;
        bool readOnly;
    };
    // What the caller sleeps for; the writers wake it only once it holds.
    enum class Waiting { Nothing, Room, Buffer, Outcome };

    // The caller's side.
    // Adds the current member's bytes gathered since the last call to it.
    void Gather();
    // Hands the current member to the writers (or what it gathered since
    // it was), with how it ends once it does.
    void Send(std::optional<End> end);
    void WaitFor(Waiting what, std::unique_lock<std::mutex>& lock);
    // Wakes the sleeping writers when a member waits for one.
    void Wake(std::unique_lock<std::mutex>& lock);

    // The writers' side, all under mutex_ (released while files are made).
    void Loop();
    // Writes what member has been sent; with wait, until it ends.
    void Serve(Member& member, std::unique_lock<std::mutex>& lock, bool wait);
    void Write(Member& member, const std::vector<Chunk>& chunks, bool end);
    // Puts the member's file in place, or removes it, and records how it ended.
    void Finish(Member& member, std::unique_lock<std::mutex>& lock);
    // Waits until every member begun before this one is done.
    void AwaitEarlier(const Member& member, std::unique_lock<std::mutex>& lock);
    bool FailedForGoodBefore(uint64_t ticket) const;
    // Takes a new file put in place back out.
    void RemoveNew(Member& member);
    bool CallerReady() const;
    void MarkFailed(uint64_t ticket);
    // The oldest member handed over and claimed by no writer; null if none.
    Member* Unclaimed();

    // The caller's side.
    std::array<std::unique_ptr<uint8_t[]>, kBuffers> buffers_;
    uint64_t acquired_ = 1;  // buffers taken in turn, the current one included
    size_t used_ = 0;        // of the current buffer
    size_t gathered_ = 0;    // where the current member's ungathered bytes start
    uint64_t begun_ = 0;
    uint64_t taken_ = 0;          // outcomes taken
    uint64_t knownFinished_ = 0;  // finished_ when last seen
    Member open_;                 // the current member, before it is handed over
    bool openSent_ = false;       // the current member was handed over
    std::vector<Chunk> unsent_;   // gathered for it since

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable work_;  // a member was handed over
    std::condition_variable more_;  // the member being written got more
    std::condition_variable done_;  // what the caller waits for holds
    // Members handed over whose outcome was not taken, oldest first.
    std::deque<Member> members_;
    uint64_t claimed_ = 0;                    // tickets taken by a writer
    uint64_t sent_ = 0;                       // tickets handed over
    uint64_t finished_ = 0;                   // members done
    uint64_t roomAt_ = 0;                     // finished_ at which the caller goes on
    std::array<size_t, kBuffers> pending_{};  // chunks not yet written, per buffer
    size_t idle_ = 0;                         // writers waiting for a member
    Waiting waiting_ = Waiting::Nothing;
    bool quit_ = false;
    std::atomic<uint64_t> failed_{0};  // the newest member known to fail
    std::condition_variable earlier_;  // a member is done, for writers waiting to replace a file
    size_t earlierWaiters_ = 0;
    uint64_t lastingFailure_ = 0;  // the first member that failed for good, if any
    OutputError lastingError_ = OutputError::None;

    std::vector<std::thread> threads_;  // last: started once everything else is ready
};

}  // namespace unace
