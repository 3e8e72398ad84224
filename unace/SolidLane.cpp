#include "SolidLane.h"

#include <algorithm>
#include <new>
#include <optional>

#include "SegmentSource.h"

namespace unace {
namespace {

// Decoded bytes waiting for the walk at most: enough for the decoder to go
// on while the walk makes, writes and reports a run of small members (each
// takes a piece of its own).
constexpr size_t kBytesAhead = 4 * 1024 * 1024;

}  // namespace

std::unique_ptr<SolidLane> SolidLane::Create(std::unique_ptr<ArchiveFile> reader,
                                             MemberDecoder& decoder, size_t pieceSize) {
    std::vector<Piece> pieces(std::max<size_t>(2, kBytesAhead / pieceSize));
    for (Piece& piece : pieces) {
        piece.data.reset(new (std::nothrow) uint8_t[pieceSize]);
        if (!piece.data) return nullptr;
    }
    return std::unique_ptr<SolidLane>(
        new SolidLane(std::move(reader), decoder, pieceSize, std::move(pieces)));
}

SolidLane::SolidLane(std::unique_ptr<ArchiveFile> reader, MemberDecoder& decoder, size_t pieceSize,
                     std::vector<Piece> pieces)
    : reader_(std::move(reader)),
      decoder_(decoder),
      pieceSize_(pieceSize),
      pieces_(std::move(pieces)),
      wake_(std::max<size_t>(1, pieces_.size() / 2)) {}

SolidLane::~SolidLane() { Stop(); }

bool SolidLane::Start(Executor& executor) {
    started_ = executor.Beside([this] { Run(); });
    return started_;
}

void SolidLane::Run() {
    for (;;) {
        Member member;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (toDecode_.empty()) {
                // What is decoded is all the walk will get for now.
                idle_ = true;
                if (walkWaits_) changed_.notify_all();
                changed_.wait(lock, [&] { return stop_ || closed_ || !toDecode_.empty(); });
                idle_ = false;
            }
            if (stop_ || toDecode_.empty()) break;
            member = std::move(toDecode_.front());
            toDecode_.pop_front();
        }
        if (!Decode(member)) break;
    }
    // Told under the lock: once the walk sees it, nothing here touches the
    // lane again.
    std::lock_guard<std::mutex> lock(mutex_);
    returned_ = true;
    changed_.notify_all();
}

bool SolidLane::Decode(const Member& member) {
    SegmentSource segment(*reader_, member.dataOffset, member.packedSize);
    std::optional<DecryptingSource> plain;
    ByteSource* source = &segment;
    if (member.key) source = &plain.emplace(segment, *member.key);
    decoder_.BeginMember(*source, member.method, member.originalSize, true);
    for (;;) {
        Piece* piece = FreePiece();
        if (piece == nullptr) return false;
        // Filled as the walk's own buffer would be, so that the file gets
        // the same writes.
        DecodeStatus status =
            FillFromDecoder(decoder_, piece->data.get(), pieceSize_, &piece->size);
        if (status == DecodeStatus::End && plain && plain->Truncated()) {
            status = DecodeStatus::Broken;
        }
        piece->status = status;
        Publish();
        // Later members cannot be decoded past data that fail; the walk
        // ends there.
        if (status != DecodeStatus::Ok) return status == DecodeStatus::End;
    }
}

SolidLane::Piece* SolidLane::FreePiece() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (filled_ - given_ == pieces_.size()) {
        laneWaits_ = true;
        changed_.wait(lock, [&] { return stop_ || pieces_.size() - (filled_ - given_) >= wake_; });
        laneWaits_ = false;
    }
    return stop_ ? nullptr : &pieces_[filled_ % pieces_.size()];
}

void SolidLane::Publish() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++filled_;
    if (walkWaits_ && filled_ - given_ >= wake_) changed_.notify_all();
}

void SolidLane::GiveBack() {
    ++given_;
    if (laneWaits_ && pieces_.size() - (filled_ - given_) >= wake_) changed_.notify_all();
}

void SolidLane::Add(Member member) {
    std::lock_guard<std::mutex> lock(mutex_);
    toTake_.push_back(member.dataOffset);
    toDecode_.push_back(std::move(member));
    if (idle_) changed_.notify_all();
}

size_t SolidLane::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return toTake_.size();
}

void SolidLane::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    if (idle_) changed_.notify_all();
}

bool SolidLane::Closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

bool SolidLane::Serves(uint64_t dataOffset) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !spoiled_ && !toTake_.empty() && toTake_.front() == dataOffset;
}

void SolidLane::Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
    if (started_) changed_.wait(lock, [&] { return returned_; });
}

SolidLane::Pieces::~Pieces() {
    std::lock_guard<std::mutex> lock(lane_.mutex_);
    if (holding_) lane_.GiveBack();
    // The rest of the member would pass for the next one's.
    if (taken_ && !ended_) lane_.spoiled_ = true;
}

DecodeStatus SolidLane::Pieces::Next(const uint8_t** data, size_t* size) {
    std::unique_lock<std::mutex> lock(lane_.mutex_);
    if (!taken_) {
        taken_ = true;
        lane_.toTake_.pop_front();
    }
    if (holding_) {
        holding_ = false;
        lane_.GiveBack();
    }
    if (!ended_ && lane_.filled_ == lane_.given_ && !lane_.returned_) {
        // Woken once for several pieces, unless the worker stops short of
        // them.
        lane_.walkWaits_ = true;
        lane_.changed_.wait(lock, [&] {
            return lane_.filled_ - lane_.given_ >= lane_.wake_ ||
                   (lane_.filled_ > lane_.given_ && lane_.idle_) || lane_.returned_;
        });
        lane_.walkWaits_ = false;
    }
    if (ended_ || lane_.filled_ == lane_.given_) {
        // The worker's part ended before this member's end: nothing more
        // comes.
        ended_ = true;
        *data = lane_.pieces_.front().data.get();
        *size = 0;
        return DecodeStatus::SourceFailed;
    }
    const Piece& piece = lane_.pieces_[lane_.given_ % lane_.pieces_.size()];
    holding_ = true;
    *data = piece.data.get();
    *size = piece.size;
    if (piece.status != DecodeStatus::Ok) ended_ = true;
    return piece.status;
}

}  // namespace unace
