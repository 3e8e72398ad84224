// Decodes members ahead of the caller on threads of its own, so that the
// caller, which sends every notice and hands every file to the writer, finds
// a member's bytes ready when it gets there. Only members that depend on
// nothing else are taken: a volume that is neither solid nor one of a
// series, members that are not solid and of a decoded method. The threads
// walk the headers themselves, over their own reader of the volume.
//
// Members of at most kMaxMemberSize are decoded whole. A larger member is
// decoded as a stream, by one thread, in pieces the caller takes as they
// come; kStreamPieces of them bound its memory. Up to kStreams members
// stream at once, so that the next large member is under way while the
// caller is still at this one. Should the thread not get to the member's
// end, the caller, having taken the pieces decoded before, decodes the
// whole member again in line.
//
// Encrypted members are deciphered and decoded ahead with the key of the
// caller's password, once the caller has one. A result is used only for
// the key the caller holds when it gets there, and one decoded whole only
// when its CRC matches (a stream's CRC is the caller's to check, as in
// line): whatever a wrong password does is left to the caller, which asks
// again as without look-ahead. Whole results carry the CRC-32 of the
// member's bytes, taken by the thread that decoded them.
//
// Results are kept in archive order under a fixed budget of bytes and
// members. Anything unusual (a damaged header, a read error, data that do
// not decode) only ends the look-ahead or drops that result: the caller then
// decodes the member in line and reports what it finds, as without
// look-ahead. No callback runs on these threads.
#pragma once

#include <array>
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

class DecryptingSource;
class KeySchedule;
class MemberDecoder;

class DecodeAhead {
public:
    static constexpr uint64_t kMaxMemberSize = 1024 * 1024;
    // One ring holds the packed and decoded bytes of the results, in
    // archive order; memory stays this whatever the archive holds.
    static constexpr size_t kRingSize = 6 * 1024 * 1024;
    static constexpr size_t kMaxMembers = 256;
    // Threads by default: one fewer than the processor's cores, at most
    // this many (enough for the caller, the writers and deciphering).
    static constexpr size_t kMaxThreads = 5;
    static constexpr size_t kPieceSize = 512 * 1024;
    static constexpr size_t kStreamPieces = 3;
    static constexpr size_t kStreams = 2;
    // Every stream but the first takes only members up to this size, so
    // that the history its decoder fills stays this small.
    static constexpr uint64_t kSmallStreamMaxSize = 3 * 1024 * 1024;

    // The caller's key: null while it holds no password.
    using Key = std::shared_ptr<const KeySchedule>;

    // Starts the walk at the header at offset of volume; with no threads,
    // or for a volume whose members may depend on each other, nothing is
    // decoded ahead.
    DecodeAhead(const Volume& volume, uint64_t offset, size_t threads, Key key);
    // Ends the look-ahead and waits for the threads.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Original bytes of a member, valid until the next Take; for a member
    // decoded as a stream, data is null and its bytes come from NextPiece.
    struct Decoded {
        const uint8_t* data = nullptr;
        size_t size = 0;
        // CRC-32 of a member decoded whole, taken on the thread that decoded
        // it, while its bytes were in that thread's cache; none for pieces.
        uint32_t crc = 0;
    };
    // The bytes of the caller's current member, header, when they were
    // decoded ahead (waiting while they are being decoded), or its stream;
    // false when the caller is to decode it itself. Results of the members before it are
    // dropped; nextHeader is where the caller's walk goes on, and the
    // look-ahead with it if it was behind. key is the caller's now; the
    // members walked from here on are deciphered with it.
    bool Take(const FileHeader& header, uint64_t nextHeader, const Key& key, Decoded* decoded);

    // The next piece of the stream Take handed out, valid until the next
    // call (waiting while it is being decoded). End: the member's bytes are
    // all out. Failed, after the pieces decoded before the thread had to
    // stop: the caller is to decode the member in line, from its start.
    enum class Piece { Data, End, Failed };
    Piece NextPiece(Decoded* piece);

private:
    struct Result {
        FileHeader header;
        Key key;           // deciphered with it; null for a member not encrypted
        size_t start = 0;  // of its span in the ring: packed bytes, then decoded
        size_t size = 0;   // a stream has no span
        bool finished = false;
        bool ok = false;
        bool released = false;  // neither the caller nor anything else needs it
        bool streamed = false;
        size_t stream = 0;  // its slot in streams_, when streamed
        uint32_t crc = 0;   // of the decoded bytes, once finished whole
    };
    // A member decoded as a stream: its pieces in a ring, count of them
    // filled from first on.
    struct Stream {
        Result* result = nullptr;  // null while the slot streams no member
        size_t sizes[kStreamPieces] = {};
        size_t first = 0;
        size_t count = 0;
        bool running = false;  // a thread decodes it
        bool held = false;     // the caller holds piece first
        bool failed = false;
    };
    // What a stream needs, made once needed and kept for the next one. The
    // stream's thread uses the slot's decoder, whichever thread it is, so
    // that no more decoders than slots ever fill their history whole.
    struct StreamSlot {
        Stream state;
        uint64_t maxSize = 0;
        std::unique_ptr<uint8_t[]> pieces;
        std::unique_ptr<Volume> volume;  // the stream's own reader
        std::unique_ptr<MemberDecoder> decoder;
    };

    static bool Independent(const Volume& volume);
    bool Eligible(const FileHeader& header) const;
    static bool Streamed(const FileHeader& header);
    static size_t SpanSize(const FileHeader& header);
    static bool Decode(MemberDecoder& decoder, const Result& result, uint8_t* span, uint32_t* crc);

    // The threads' side, under mutex_.
    void Loop(MemberDecoder& decoder);
    // Walks to the next eligible member and, when the ring has room for it,
    // reads its packed bytes into a new result; null when there is nothing
    // to do for now.
    Result* Claim();
    bool FindNext();
    // Room for size bytes in the ring: false when there is none now.
    bool Reserve(size_t size, size_t* start);
    // Frees the oldest results that are released and finished.
    void Trim();
    void Release(Result& result);
    // A slot free for header's member, when there is one.
    StreamSlot* FreeSlot(const FileHeader& header);
    bool Streaming() const;
    // Makes header's member a stream; false while no slot is free for it,
    // or when there is no room or memory for one.
    bool StartStream(FileHeader header);
    // Decodes the stream's member into its pieces while the caller wants them.
    void RunStream(std::unique_lock<std::mutex>& lock, Result& result);
    void StreamPieces(std::unique_lock<std::mutex>& lock, StreamSlot& slot,
                      const DecryptingSource* plain);
    // Decodes up to capacity bytes into out: false when decoding failed
    // (after *size bytes), *ended once the member's last byte came.
    static bool Fill(MemberDecoder& decoder, uint8_t* out, size_t capacity, size_t* size,
                     bool* ended);

    std::unique_ptr<Volume> volume_;  // the look-ahead's own reader
    std::unique_ptr<uint8_t[]> ring_;
    std::array<StreamSlot, kStreams> streams_;
    std::mutex mutex_;
    std::condition_variable room_;      // the ring or the stream has room, or the walk moved
    std::condition_variable finished_;  // a result or piece the caller waits for is there
    std::deque<Result> results_;        // oldest first
    size_t head_ = 0;                   // where the next span goes
    size_t used_ = 0;                   // bytes of the spans of results_
    Result* taken_ = nullptr;           // the caller's, until its next Take
    uint64_t offset_ = 0;               // of the next header to walk
    std::optional<FileHeader> next_;    // walked, eligible, waiting for room
    Key key_;                           // for the encrypted members walked from now on
    size_t idle_ = 0;                   // threads waiting for room
    bool callerWaits_ = false;          // for a result being decoded
    bool walkEnded_ = false;
    bool quit_ = false;
    std::vector<std::unique_ptr<MemberDecoder>> decoders_;  // one for each thread
    std::vector<std::thread> threads_;  // last: started once everything else is ready
};

// How many threads decode ahead (0: none); tests compare both ways. A
// negative count restores the default.
void SetDecodeAheadThreadsForTesting(int threads);
size_t DecodeAheadThreads();
// Members whose bytes the caller took decoded ahead, in this process: tests
// see that the look-ahead served the members they meant it to.
uint64_t MembersTakenAheadForTesting();
// Streams begun while another was under way, in this process.
uint64_t StreamsSideBySideForTesting();

}  // namespace unace
