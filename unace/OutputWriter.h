// Creates and writes the extracted files on a thread of its own, so that
// decoding the next data never waits for the disk nor for the kernel's work
// of creating, closing and dating files. The caller decodes straight into a
// few fixed buffers that the writer hands back once written; small members
// share a buffer. Members are written, and their outcomes come back, in the
// order they were begun. No callback runs on the writer thread.
//
// When the thread cannot be started, every command runs at once on the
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

    OutputWriter();
    // Removes the file of a member neither committed nor aborted, and waits
    // for the thread.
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
    // The writer already knows that the member of ticket failed.
    bool Failed(uint64_t ticket) const { return failed_.load(std::memory_order_acquire) == ticket; }
    // Ends the current member: writes the rest, dates it and puts it in place;
    // or drops it, removing what was written.
    void Commit(uint32_t dosTime, bool readOnly);
    void Abort();

    // The outcome of the oldest member whose outcome was not taken yet, when
    // known (or, with wait, once known). False when none is due.
    bool TakeOutcome(bool wait, OutputError* error);
    // Wakes the writer when it sleeps with commands queued: before every wait
    // of the caller's, and before each member's notices, so that no file
    // waits for the program's answer to be written.
    void Wake();

private:
    struct Command {
        enum class Kind { Begin, Data, Release, Commit, Abort, Quit };
        Command(Kind k) : kind(k) {}
        Kind kind;
        uint64_t ticket = 0;
        std::shared_ptr<const UniqueFd> folder;
        std::string name;
        const uint8_t* data = nullptr;
        size_t size = 0;
        uint32_t dosTime = 0;
        bool readOnly = false;
    };

    void Push(Command command);

    // Hands the current member's bytes gathered since the last call over.
    void SendGathered();
    void Loop();
    void Execute(Command& command);
    void Fail(OutputError error);
    void Publish();

    // The caller's side.
    std::array<std::unique_ptr<uint8_t[]>, kBuffers> buffers_;
    uint64_t acquired_ = 1;  // buffers taken in turn, the current one included
    size_t used_ = 0;        // of the current buffer
    size_t gathered_ = 0;    // where the current member's unsent bytes start
    uint64_t begun_ = 0;
    uint64_t taken_ = 0;  // outcomes taken

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable work_;  // commands were queued
    std::condition_variable done_;  // a buffer came back or a member finished
    std::deque<Command> queue_;
    std::deque<OutputError> outcomes_;
    bool idle_ = false;  // the writer waits for commands
    uint64_t released_ = 0;
    uint64_t finished_ = 0;
    std::atomic<uint64_t> failed_{0};

    // The writer's side.
    std::shared_ptr<const UniqueFd> folder_;
    std::unique_ptr<OutputFile> file_;
    uint64_t ticket_ = 0;
    OutputError error_ = OutputError::None;

    std::thread thread_;  // last: started once everything else is ready
};

}  // namespace unace
