#include "DecodeAhead.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <new>
#include <system_error>

#include "codec/MemberDecoder.h"
#include "codec/MemorySource.h"

namespace unace {
namespace {

std::atomic<int> g_threads{-1};
std::atomic<uint64_t> g_taken{0};

// Packed data larger than this are not what a small member has.
constexpr uint64_t kMaxPackedSize = 2 * DecodeAhead::kMaxMemberSize;

// The caller's header is the one walked ahead (the file did not change
// under the second reader).
bool SameMember(const FileHeader& a, const FileHeader& b) {
    return a.packedSize == b.packedSize && a.originalSize == b.originalSize &&
           a.method == b.method && a.flags == b.flags && a.crc32 == b.crc32;
}

}  // namespace

void SetDecodeAheadThreadsForTesting(int threads) { g_threads.store(threads); }

uint64_t MembersTakenAheadForTesting() { return g_taken.load(); }

size_t DecodeAheadThreads() {
    const int threads = g_threads.load();
    return threads < 0 ? DecodeAhead::kThreads : size_t(threads);
}

DecodeAhead::DecodeAhead(const Volume& volume, uint64_t offset, size_t threads) : offset_(offset) {
    if (threads == 0 || !Independent(volume)) return;
    volume_ = volume.Twin();
    if (!volume_) return;
    // The threads take no signals, like the writers.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    for (size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&DecodeAhead::Loop, this);
        } catch (const std::system_error&) {
            break;  // fewer threads; with none, every member is decoded in line
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

DecodeAhead::~DecodeAhead() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    room_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool DecodeAhead::Take(const FileHeader& header, uint64_t nextHeader,
                       std::vector<uint8_t>* decoded) {
    if (threads_.empty()) return false;
    std::unique_lock lock(mutex_);
    while (!results_.empty() && results_.front()->header.dataOffset < header.dataOffset) {
        DropFront();
    }
    if (results_.empty() || results_.front()->header.dataOffset != header.dataOffset) {
        // The caller decodes this member: the walk need not look at it, nor
        // at anything before it.
        if (next_ && next_->dataOffset <= header.dataOffset) next_.reset();
        if (!next_ && offset_ <= header.dataOffset) {
            offset_ = nextHeader;
            if (idle_ > 0) room_.notify_all();
        }
        return false;
    }
    const std::shared_ptr<Result> result = results_.front();
    callerWaits_ = true;
    finished_.wait(lock, [&] { return result->finished; });
    callerWaits_ = false;
    DropFront();
    if (!result->ok || !SameMember(result->header, header)) return false;
    *decoded = std::move(result->decoded);
    g_taken.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool DecodeAhead::Independent(const Volume& volume) {
    return (volume.Main().flags & (kFlagSolid | kFlagMultiVolume)) == 0;
}

bool DecodeAhead::Eligible(const FileHeader& header) {
    constexpr uint16_t kDependent =
        kFlagSolid | kFlagEncrypted | kFlagContinuedFromPrevious | kFlagContinuedToNext;
    // Stored members are copied straight by the caller: nothing to decode.
    const bool decoded =
        header.method == uint8_t(Method::Lz77) || header.method == uint8_t(Method::Blocked);
    return decoded && (header.flags & kDependent) == 0 &&
           (header.attributes & kAttrDirectory) == 0 && header.originalSize <= kMaxMemberSize &&
           header.packedSize <= kMaxPackedSize;
}

uint64_t DecodeAhead::Cost(const FileHeader& header) {
    return header.packedSize + header.originalSize;
}

bool DecodeAhead::Decode(MemberDecoder& decoder, Result& result) {
    const FileHeader& header = result.header;
    try {
        result.decoded.resize(size_t(header.originalSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    MemorySource source(result.packed);
    decoder.BeginMember(source, Method(header.method), header.originalSize, false);
    // One call decodes the whole member, unless it fails; anything else is
    // left to the caller's own rules.
    size_t done = 0;
    for (;;) {
        size_t produced = 0;
        const DecodeStatus status =
            decoder.Produce(result.decoded.data() + done, result.decoded.size() - done, &produced);
        done += produced;
        if (status == DecodeStatus::End) return done == result.decoded.size();
        if (status != DecodeStatus::Ok || produced == 0) return false;
    }
}

void DecodeAhead::Loop() {
    const std::unique_ptr<MemberDecoder> decoder = MemberDecoder::Create();
    std::unique_lock lock(mutex_);
    while (decoder && !quit_) {
        const std::shared_ptr<Result> result = Claim();
        if (!result) {
            ++idle_;
            room_.wait(lock);
            --idle_;
            continue;
        }
        lock.unlock();
        const bool ok = Decode(*decoder, *result);
        result->packed = {};
        lock.lock();
        result->ok = ok;
        result->finished = true;
        if (callerWaits_) finished_.notify_one();
    }
}

std::shared_ptr<DecodeAhead::Result> DecodeAhead::Claim() {
    if (!next_ && !FindNext()) return nullptr;
    const uint64_t cost = Cost(*next_);
    if (results_.size() >= kMaxMembers || held_ + cost > kBudget) return nullptr;
    std::shared_ptr<Result> result;
    try {
        result = std::make_shared<Result>();
        result->packed.resize(size_t(next_->packedSize));
    } catch (const std::bad_alloc&) {
        walkEnded_ = true;
        return nullptr;
    }
    result->header = std::move(*next_);
    next_.reset();
    size_t got = 0;
    const FileHeader& header = result->header;
    if (!volume_->File().ReadAt(header.dataOffset, result->packed.data(), result->packed.size(),
                                &got) ||
        got != result->packed.size()) {
        walkEnded_ = true;  // the caller meets the same and reports it
        return nullptr;
    }
    held_ += cost;
    results_.push_back(result);
    return result;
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

void DecodeAhead::DropFront() {
    held_ -= Cost(results_.front()->header);
    results_.pop_front();
    // Idle threads wake once half the budget is free, not for every result.
    if (idle_ > 0 && results_.size() <= kMaxMembers / 2 && held_ <= kBudget / 2) {
        room_.notify_all();
    }
}

}  // namespace unace
