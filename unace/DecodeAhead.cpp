#include "DecodeAhead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "Crc32.h"
#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"
#include "codec/QuietThread.h"

namespace unace {
namespace {

std::atomic<int> g_threads{-1};
std::atomic<uint64_t> g_taken{0};
std::atomic<uint64_t> g_sideBySide{0};

// Packed data much larger than the original are left to the caller.
constexpr uint64_t kMaxPackedSize = DecodeAhead::kMaxMemberSize + DecodeAhead::kMaxMemberSize / 8;
// Spans start on cache lines: no two threads write to one.
constexpr size_t kSpanAlignment = 64;

// The packed bytes of a member in the ring.
class SpanSource : public ByteSource {
public:
    SpanSource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    size_t Read(uint8_t* buf, size_t size) override {
        const size_t n = std::min(size, left_);
        std::memcpy(buf, data_, n);
        data_ += n;
        left_ -= n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t left_;
};

// The packed bytes of the streamed member, read as the decoder wants them.
class RangeSource : public ByteSource {
public:
    RangeSource(ArchiveFile& file, uint64_t offset, uint64_t size)
        : file_(file), offset_(offset), left_(size) {}
    size_t Read(uint8_t* buf, size_t size) override {
        size_t got = 0;
        if (!file_.ReadAt(offset_, buf, size_t(std::min<uint64_t>(size, left_)), &got)) {
            failed_ = true;
            return 0;
        }
        offset_ += got;
        left_ -= got;
        return got;
    }
    bool Failed() const override { return failed_; }

private:
    ArchiveFile& file_;
    uint64_t offset_;
    uint64_t left_;
    bool failed_ = false;
};

// The caller's header is the one walked ahead (the file did not change
// under the second reader).
bool SameMember(const FileHeader& a, const FileHeader& b) {
    return a.packedSize == b.packedSize && a.originalSize == b.originalSize &&
           a.method == b.method && a.flags == b.flags && a.crc32 == b.crc32;
}

}  // namespace

void SetDecodeAheadThreadsForTesting(int threads) { g_threads.store(threads); }

uint64_t MembersTakenAheadForTesting() { return g_taken.load(); }

uint64_t StreamsSideBySideForTesting() { return g_sideBySide.load(); }

size_t DecodeAheadThreads() {
    const int threads = g_threads.load();
    if (threads >= 0) return size_t(threads);
    const size_t cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores, 2, DecodeAhead::kMaxThreads + 1) - 1;
}

DecodeAhead::DecodeAhead(const Volume& volume, uint64_t offset, size_t threads, Key key)
    : offset_(offset), key_(std::move(key)) {
    for (StreamSlot& slot : streams_) slot.maxSize = kSmallStreamMaxSize;
    streams_[0].maxSize = UINT64_MAX;
    if (threads == 0 || !Independent(volume)) return;
    volume_ = volume.Twin();
    ring_.reset(new (std::nothrow) uint8_t[kRingSize]);
    if (!volume_ || !ring_) return;
    threads_.reserve(threads);
    // Each thread's decoder is there before it starts: a thread that could
    // not have one would leave a stream the caller started undecoded.
    for (size_t i = 0; i < threads; ++i) {
        std::unique_ptr<MemberDecoder> decoder = MemberDecoder::Create();
        if (!decoder) break;  // fewer; with none, every member is decoded in line
        MemberDecoder* own = decoder.get();
        std::thread thread = StartQuietThread([this, own] { Loop(*own); });
        if (!thread.joinable()) break;
        decoders_.push_back(std::move(decoder));
        threads_.push_back(std::move(thread));
    }
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    room_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool DecodeAhead::Take(const FileHeader& header, uint64_t nextHeader, const Key& key,
                       Decoded* decoded) {
    if (threads_.empty()) return false;
    std::unique_lock lock(mutex_);
    key_ = key;
    // The member again, after its stream fell short: the caller's own turn.
    const bool again = taken_ && taken_->header.dataOffset == header.dataOffset;
    if (taken_) Release(*taken_);
    taken_ = nullptr;
    Result* found = nullptr;
    for (Result& result : results_) {
        if (result.released) continue;
        if (result.header.dataOffset < header.dataOffset) {
            Release(result);  // passed over by the caller
            continue;
        }
        if (result.header.dataOffset == header.dataOffset) found = &result;
        break;
    }
    Trim();
    if (!found) {
        // The caller decodes this member: the walk need not look at it, nor
        // at anything before it.
        if (next_ && next_->dataOffset <= header.dataOffset) next_.reset();
        if (!next_ && offset_ <= header.dataOffset) {
            offset_ = nextHeader;
            if (idle_ > 0) room_.notify_all();
        }
        // A large member the walk did not get to in time goes as a stream
        // all the same: the caller's decoder is kept to small members,
        // whose history fills a small part of it. Not beside another stream,
        // though: that one's thread may be the only one, waiting for the
        // caller to come to it, and this one would wait for a thread.
        if (again || !Eligible(header) || !Streamed(header) || Streaming() ||
            !StartStream(header)) {
            return false;
        }
        found = &results_.back();
        room_.notify_all();
    }
    if ((header.flags & kFlagEncrypted) != 0 && found->key != key) return false;
    if (!SameMember(found->header, header)) return false;
    if (found->streamed) {
        // Its pieces come as they are decoded.
        taken_ = found;
        *decoded = {};
        g_taken.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    callerWaits_ = true;
    finished_.wait(lock, [&] { return found->finished; });
    callerWaits_ = false;
    taken_ = found;
    if (!found->ok) return false;
    decoded->data = ring_.get() + found->start + found->header.packedSize;
    decoded->size = size_t(found->header.originalSize);
    decoded->crc = found->crc;
    g_taken.fetch_add(1, std::memory_order_relaxed);
    return true;
}

DecodeAhead::Piece DecodeAhead::NextPiece(Decoded* piece) {
    std::unique_lock lock(mutex_);
    const Result& result = *taken_;
    StreamSlot& slot = streams_[result.stream];
    Stream& stream = slot.state;
    if (stream.held) {
        stream.held = false;
        stream.first = (stream.first + 1) % kStreamPieces;
        --stream.count;
        room_.notify_all();
    }
    callerWaits_ = true;
    finished_.wait(lock, [&] { return stream.count > 0 || result.finished; });
    callerWaits_ = false;
    if (stream.count == 0) return stream.failed ? Piece::Failed : Piece::End;
    stream.held = true;
    piece->data = slot.pieces.get() + stream.first * kPieceSize;
    piece->size = stream.sizes[stream.first];
    return Piece::Data;
}

void DecodeAhead::Release(Result& result) {
    result.released = true;
    if (result.streamed) room_.notify_all();  // its thread stops, if it has not ended
}

bool DecodeAhead::Independent(const Volume& volume) {
    return (volume.Main().flags & (kFlagSolid | kFlagMultiVolume)) == 0;
}

bool DecodeAhead::Eligible(const FileHeader& header) const {
    constexpr uint16_t kDependent = kFlagSolid | kFlagContinuedFromPrevious | kFlagContinuedToNext;
    // Stored members are copied straight by the caller: nothing to decode.
    const bool decoded =
        header.method == uint8_t(Method::Lz77) || header.method == uint8_t(Method::Blocked);
    // Data ending in part of a cipher block are damage the caller reports.
    const bool decipherable =
        (header.flags & kFlagEncrypted) == 0 || (key_ && header.packedSize % kCipherBlockSize == 0);
    return decoded && decipherable && (header.flags & kDependent) == 0 &&
           (header.attributes & kAttrDirectory) == 0;
}

bool DecodeAhead::Streamed(const FileHeader& header) {
    return header.originalSize > kMaxMemberSize || header.packedSize > kMaxPackedSize;
}

size_t DecodeAhead::SpanSize(const FileHeader& header) {
    const size_t size = size_t(header.packedSize + header.originalSize);
    return (size / kSpanAlignment + 1) * kSpanAlignment;  // never empty
}

bool DecodeAhead::Decode(MemberDecoder& decoder, const Result& result, uint8_t* span,
                         uint32_t* crc) {
    const FileHeader& header = result.header;
    const size_t packed = size_t(header.packedSize);
    const size_t size = size_t(header.originalSize);
    uint8_t* out = span + packed;
    if (result.key) MemberCipher(*result.key).Decrypt(span, packed);
    SpanSource source(span, packed);
    decoder.BeginMember(source, Method(header.method), size, false);
    size_t done = 0;
    bool ended = false;
    if (!Fill(decoder, out, size, &done, &ended) || !ended || done != size) return false;
    *crc = UpdateCrc32(kCrcStart, out, size);
    // A wrong password may still decode; the caller finds out by the CRC
    // and asks again, in line.
    return !result.key || *crc == header.crc32;
}

void DecodeAhead::Loop(MemberDecoder& decoder) {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        Result* result = Claim();
        if (!result) {
            ++idle_;
            room_.wait(lock);
            --idle_;
            continue;
        }
        if (result->streamed) {
            RunStream(lock, *result);
            continue;
        }
        uint8_t* span = ring_.get() + result->start;
        lock.unlock();
        uint32_t crc = 0;
        const bool ok = Decode(decoder, *result, span, &crc);
        lock.lock();
        result->ok = ok;
        result->crc = crc;
        result->finished = true;
        if (result->released) Trim();
        if (callerWaits_) finished_.notify_one();
    }
}

DecodeAhead::Result* DecodeAhead::Claim() {
    for (StreamSlot& slot : streams_) {
        Stream& stream = slot.state;
        if (stream.result && !stream.running) {
            stream.running = true;  // started by the caller
            return stream.result;
        }
    }
    for (;;) {
        if (!next_ && !FindNext()) return nullptr;
        if (!Streamed(*next_)) break;
        // The walk waits for a slot: the members after a stream go in
        // archive order.
        if (!FreeSlot(*next_) || results_.size() >= kMaxMembers) return nullptr;
        FileHeader header = std::move(*next_);
        next_.reset();
        if (StartStream(std::move(header))) {
            Result& result = results_.back();
            streams_[result.stream].state.running = true;
            return &result;
        }
        // No memory for a stream: the caller decodes it.
    }
    const size_t size = SpanSize(*next_);
    size_t start = 0;
    if (results_.size() >= kMaxMembers || !Reserve(size, &start)) return nullptr;
    Result& result = results_.emplace_back();
    result.header = std::move(*next_);
    next_.reset();
    if ((result.header.flags & kFlagEncrypted) != 0) result.key = key_;
    result.start = start;
    result.size = size;
    used_ += size;
    const size_t packed = size_t(result.header.packedSize);
    size_t got = 0;
    if (!volume_->File().ReadAt(result.header.dataOffset, ring_.get() + start, packed, &got) ||
        got != packed) {
        walkEnded_ = true;  // the caller meets the same and reports it
        result.finished = true;
        result.released = true;
        return nullptr;
    }
    return &result;
}

DecodeAhead::StreamSlot* DecodeAhead::FreeSlot(const FileHeader& header) {
    // The slots for small members first: the first slot is kept for
    // members only it may take.
    for (auto slot = streams_.rbegin(); slot != streams_.rend(); ++slot) {
        if (!slot->state.result && header.originalSize <= slot->maxSize) return &*slot;
    }
    return nullptr;
}

bool DecodeAhead::Streaming() const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [](const StreamSlot& slot) { return slot.state.result != nullptr; });
}

bool DecodeAhead::StartStream(FileHeader header) {
    StreamSlot* slot = FreeSlot(header);
    if (!slot || results_.size() >= kMaxMembers) return false;
    if (!slot->pieces) {
        slot->pieces.reset(new (std::nothrow) uint8_t[kStreamPieces * kPieceSize]);
        if (slot->pieces) slot->volume = volume_->Twin();
        if (slot->volume) slot->decoder = MemberDecoder::Create();
        if (!slot->decoder) {
            slot->pieces.reset();
            slot->volume.reset();
            return false;
        }
    }
    if (Streaming()) g_sideBySide.fetch_add(1, std::memory_order_relaxed);
    Result& result = results_.emplace_back();
    result.header = std::move(header);
    result.streamed = true;
    result.stream = size_t(slot - streams_.data());
    if ((result.header.flags & kFlagEncrypted) != 0) result.key = key_;
    slot->state = Stream{};
    slot->state.result = &result;
    return true;
}

void DecodeAhead::RunStream(std::unique_lock<std::mutex>& lock, Result& result) {
    StreamSlot& slot = streams_[result.stream];
    MemberDecoder& decoder = *slot.decoder;
    {
        // The sources end before the result may go, with the key they use.
        const FileHeader& header = result.header;
        RangeSource raw(slot.volume->File(), header.dataOffset, header.packedSize);
        std::optional<DecryptingSource> plain;
        if (result.key) plain.emplace(raw, *result.key);
        lock.unlock();
        decoder.BeginMember(plain ? static_cast<ByteSource&>(*plain) : raw, Method(header.method),
                            header.originalSize, false);
        lock.lock();
        StreamPieces(lock, slot, plain ? &*plain : nullptr);
    }
    result.finished = true;
    if (callerWaits_) finished_.notify_one();
    if (result.released) Trim();
}

void DecodeAhead::StreamPieces(std::unique_lock<std::mutex>& lock, StreamSlot& slot,
                               const DecryptingSource* plain) {
    Stream& stream = slot.state;
    const Result& result = *stream.result;
    for (bool ended = false; !ended;) {
        room_.wait(lock, [&] { return quit_ || result.released || stream.count < kStreamPieces; });
        if (quit_ || result.released) return;
        const size_t at = (stream.first + stream.count) % kStreamPieces;
        uint8_t* piece = slot.pieces.get() + at * kPieceSize;
        lock.unlock();
        size_t size = 0;
        bool filled = Fill(*slot.decoder, piece, kPieceSize, &size, &ended);
        if (ended && plain && plain->Truncated()) filled = false;
        lock.lock();
        // What was decoded before a failure goes out too, so that the caller
        // is where it would have been in line when it learns of it.
        if (size > 0) {
            stream.sizes[at] = size;
            ++stream.count;
        }
        if (callerWaits_) finished_.notify_one();
        if (!filled) {
            stream.failed = true;
            return;
        }
    }
}

bool DecodeAhead::Fill(MemberDecoder& decoder, uint8_t* out, size_t capacity, size_t* size,
                       bool* ended) {
    // As the caller would decode it; anything else (a stall, damage, a read
    // error) is left to the caller's own rules. A member of no bytes ends
    // at the first call.
    size_t done = 0;
    do {
        size_t produced = 0;
        const DecodeStatus status = decoder.Produce(out + done, capacity - done, &produced);
        done += produced;
        if (status == DecodeStatus::End) {
            *ended = true;
            break;
        }
        if (status != DecodeStatus::Ok || produced == 0) {
            *size = done;
            return false;
        }
    } while (done < capacity);
    *size = done;
    return true;
}

bool DecodeAhead::FindNext() {
    while (!walkEnded_) {
        FileHeader header;
        if (volume_->NextFile(&offset_, &header) != WalkStatus::File) {
            walkEnded_ = true;
            break;
        }
        if (Eligible(header)) {
            next_ = std::move(header);
            return true;
        }
    }
    return false;
}

bool DecodeAhead::Reserve(size_t size, size_t* start) {
    // A stream has no span: the oldest span is that of the first result
    // with one.
    const auto oldest = std::find_if(results_.begin(), results_.end(),
                                     [](const Result& result) { return result.size > 0; });
    if (oldest == results_.end()) head_ = 0;
    const size_t tail = oldest == results_.end() ? 0 : oldest->start;
    // Unwrapped, the spans lie in [tail, head_); wrapped, in [tail, end) and
    // [0, head_).
    const bool wrapped = oldest != results_.end() && head_ <= tail;
    if (wrapped) {
        if (head_ + size > tail) return false;
    } else if (head_ + size > kRingSize) {
        if (size > tail) return false;
        head_ = 0;
    }
    *start = head_;
    head_ += size;
    return true;
}

void DecodeAhead::Trim() {
    bool streamEnded = false;
    while (!results_.empty() && results_.front().released && results_.front().finished) {
        used_ -= results_.front().size;
        if (results_.front().streamed) {
            streams_[results_.front().stream].state = Stream{};
            streamEnded = true;
        }
        results_.pop_front();
    }
    // Idle threads wake once half the ring is free, not for every result.
    if (idle_ > 0 &&
        (streamEnded || (results_.size() <= kMaxMembers / 2 && used_ <= kRingSize / 2))) {
        room_.notify_all();
    }
}

}  // namespace unace
