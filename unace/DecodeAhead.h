// Decodes members ahead of the caller on threads of its own, so that the
// caller, which sends every notice and hands every file to the writer, finds
// a small member's bytes ready when it gets there. Only members that depend
// on nothing else are taken: a volume that is neither solid nor one of a
// series, members neither solid nor encrypted, of a decoded method and at
// most kMaxMemberSize. The threads walk the headers themselves, over their
// own reader of the volume.
//
// Results are kept in archive order under a fixed budget of bytes and
// members. Anything unusual (a damaged header, a read error, data that do
// not decode) only ends the look-ahead or drops that result: the caller then
// decodes the member in line and reports what it finds, as without
// look-ahead. No callback runs on these threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Headers.h"
#include "Volume.h"

namespace unace {

class MemberDecoder;

class DecodeAhead {
public:
    static constexpr uint64_t kMaxMemberSize = 1024 * 1024;
    // Packed and decoded bytes held at once, and members.
    static constexpr uint64_t kBudget = 8 * 1024 * 1024;
    static constexpr size_t kMaxMembers = 256;
    static constexpr size_t kThreads = 3;

    // Starts the walk at the header at offset of volume; with no threads,
    // or for a volume whose members may depend on each other, nothing is
    // decoded ahead.
    DecodeAhead(const Volume& volume, uint64_t offset, size_t threads);
    // Ends the look-ahead and waits for the threads.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The original bytes of the caller's current member, header, when they
    // were decoded ahead (waiting while they are being decoded); false when
    // the caller is to decode it itself. Results of the members before it
    // are dropped; nextHeader is where the caller's walk goes on, and the
    // look-ahead with it if it was behind.
    bool Take(const FileHeader& header, uint64_t nextHeader, std::vector<uint8_t>* decoded);

private:
    struct Result {
        FileHeader header;
        std::vector<uint8_t> packed;
        std::vector<uint8_t> decoded;
        bool finished = false;
        bool ok = false;
    };

    static bool Independent(const Volume& volume);
    static bool Eligible(const FileHeader& header);
    static uint64_t Cost(const FileHeader& header);
    static bool Decode(MemberDecoder& decoder, Result& result);

    // The threads' side, under mutex_.
    void Loop();
    // Walks to the next eligible member and, when the budget has room for
    // it, reads its packed bytes into a new result; null when there is
    // nothing to do for now.
    std::shared_ptr<Result> Claim();
    bool FindNext();
    // Drops the oldest result.
    void DropFront();

    std::unique_ptr<Volume> volume_;  // the look-ahead's own reader
    std::mutex mutex_;
    std::condition_variable room_;                 // budget freed, or the walk moved
    std::condition_variable finished_;             // a result is finished
    std::deque<std::shared_ptr<Result>> results_;  // oldest first
    uint64_t held_ = 0;                            // Cost of results_
    uint64_t offset_ = 0;                          // of the next header to walk
    std::optional<FileHeader> next_;               // walked, eligible, waiting for room
    size_t idle_ = 0;                              // threads waiting for room
    bool callerWaits_ = false;                     // for a result being decoded
    bool walkEnded_ = false;
    bool quit_ = false;
    std::vector<std::thread> threads_;  // last: started once everything else is ready
};

// How many threads decode ahead (0: none); tests compare both ways. A
// negative count restores the default.
void SetDecodeAheadThreadsForTesting(int threads);
size_t DecodeAheadThreads();
// Members whose bytes the caller took decoded ahead, in this process: tests
// see that the look-ahead served the members they meant it to.
uint64_t MembersTakenAheadForTesting();

}  // namespace unace
