// A run of a solid archive's members decoded one after another on a worker,
// ahead of the walk, which checks, writes and reports them as it would in
// line: decoding, which has to stay in order, runs beside everything else.
// The decoded bytes wait in a fixed number of pieces, so memory stays the
// same however far the decoder could run ahead. The walk adds the members in
// archive order, each one that it is certain to decode at its turn, and
// takes them in the same order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "AceFormat.h"
#include "ArchiveFile.h"
#include "Executor.h"
#include "MemberJob.h"
#include "VolumeChain.h"
#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"

namespace unace {

class SolidLane {
public:
    struct Member {
        uint64_t dataOffset = 0;
        uint64_t packedSize = 0;
        uint64_t originalSize = 0;
        Method method = Method::Stored;
        std::shared_ptr<const KeySchedule> key;  // null unless encrypted
    };

    // Decodes through decoder, which carries the archive's history and is
    // the lane's alone until it ends, from reader; pieces of pieceSize
    // bytes. Null when their memory cannot be had.
    static std::unique_ptr<SolidLane> Create(std::unique_ptr<ArchiveFile> reader,
                                             MemberDecoder& decoder, size_t pieceSize);
    ~SolidLane();  // ends the worker's part and waits for it
    SolidLane(const SolidLane&) = delete;
    SolidLane& operator=(const SolidLane&) = delete;

    // Starts the worker's part on one of executor's workers: it decodes the
    // members added, in order, until the last one after Close, one whose
    // data fail, or Stop. False when no worker can be had.
    bool Start(Executor& executor);

    // The walk's part.
    void Add(Member member);
    // Members added and not yet taken.
    size_t Waiting() const;
    // No member will be added.
    void Close();
    bool Closed() const;
    // The next member to take is the one whose data are at dataOffset.
    bool Serves(uint64_t dataOffset) const;
    // Ends the worker's part wherever it is and waits for it to return.
    void Stop();

    // The decoded bytes of the next member, taken from its first Next on.
    class Pieces final : public DecodedPieces {
    public:
        explicit Pieces(SolidLane& lane) : lane_(lane) {}
        ~Pieces();
        DecodeStatus Next(const uint8_t** data, size_t* size) override;

    private:
        SolidLane& lane_;
        bool taken_ = false;
        bool holding_ = false;  // a piece, given back at the next call
        bool ended_ = false;
    };

private:
    struct Piece {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        DecodeStatus status = DecodeStatus::Ok;
    };

    SolidLane(std::unique_ptr<ArchiveFile> reader, MemberDecoder& decoder, size_t pieceSize,
              std::vector<Piece> pieces);
    void Run();
    // Decodes one member into pieces; false when the lane is to end.
    bool Decode(const Member& member);
    // The piece to fill next, once one is free; null once stopped.
    Piece* FreePiece();
    void Publish();
    // With mutex_ held: the walk is done with its piece.
    void GiveBack();

    std::unique_ptr<ArchiveFile> reader_;
    MemberDecoder& decoder_;
    const size_t pieceSize_;
    std::vector<Piece> pieces_;  // a ring: piece n is pieces_[n % size]
    // A side that waits is woken once this many pieces are there for it
    // (or when the other side can give no more), so that one wake-up
    // serves several pieces.
    const size_t wake_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // of anything below
    std::deque<Member> toDecode_;
    std::deque<uint64_t> toTake_;  // data offsets
    uint64_t filled_ = 0;          // pieces filled so far
    uint64_t given_ = 0;           // pieces the walk gave back
    bool idle_ = false;            // the worker waits for members
    bool laneWaits_ = false;       // the worker waits for free pieces
    bool walkWaits_ = false;       // the walk waits for filled ones
    bool closed_ = false;
    bool stop_ = false;
    bool spoiled_ = false;   // a member was left before its end: no more are taken
    bool started_ = false;   // the worker's part was handed to a worker
    bool returned_ = false;  // and has returned
};

}  // namespace unace
