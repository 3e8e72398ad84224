#include "OutputWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "codec/QuietThread.h"

namespace unace {

namespace {

// Less room than this at the end of a buffer is not worth a decoder's call.
constexpr size_t kMinSpace = OutputWriter::kBufferSize / 16;
// Sleeping writers are woken for this many small members waiting, not for
// each: waking a thread costs more system calls than a file does.
constexpr uint64_t kWakeBatch = 8;
// Nor does the caller wake them for each member it decodes: a sleeping
// writer looks for members by itself after a nap, the shorter the busier it
// was, so that no file waits long for the program's answer to a notice
// (while the callback runs, the caller wakes nobody).
constexpr std::chrono::microseconds kShortestNap{1000};
constexpr std::chrono::microseconds kLongestNap{64000};
// A caller that finds too many members unfinished sleeps until this many
// more are done, rather than waking for each.
constexpr uint64_t kRefill = OutputWriter::kMaxMembers / 2;

}  // namespace

OutputWriter::OutputWriter(size_t threads) {
    for (auto& buffer : buffers_) buffer.reset(new uint8_t[kBufferSize]);
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        std::thread thread = StartQuietThread([this] { Loop(); });
        if (!thread.joinable()) break;  // fewer writers; with none, members are written in line
        threads_.push_back(std::move(thread));
    }
}

OutputWriter::~OutputWriter() {
    {
        std::unique_lock lock(mutex_);
        if (openSent_ && !members_.back().ended) {
            members_.back().ended = true;  // dropped, as by Abort
            if (threads_.empty()) Serve(members_.back(), lock, false);
        }
        quit_ = true;
    }
    work_.notify_all();
    more_.notify_all();
    for (auto& thread : threads_) thread.join();
}

uint64_t OutputWriter::Begin(std::shared_ptr<const UniqueFd> folder, std::string finalName) {
    if (begun_ - knownFinished_ >= kMaxMembers) {
        std::unique_lock lock(mutex_);
        roomAt_ = begun_ + kRefill - kMaxMembers;
        WaitFor(Waiting::Room, lock);
        knownFinished_ = finished_;
    }
    gathered_ = used_;
    open_ = Member();
    open_.ticket = ++begun_;
    open_.folder = std::move(folder);
    open_.name = std::move(finalName);
    openSent_ = false;
    return begun_;
}

uint8_t* OutputWriter::Space(size_t* capacity) {
    if (kBufferSize - used_ < kMinSpace) {
        Gather();
        Send(std::nullopt);
        if (!threads_.empty()) {
            std::unique_lock lock(mutex_);
            WaitFor(Waiting::Buffer, lock);
        }
        ++acquired_;
        used_ = 0;
        gathered_ = 0;
    }
    *capacity = kBufferSize - used_;
    return buffers_[(acquired_ - 1) % kBuffers].get() + used_;
}

void OutputWriter::Filled(size_t size) { used_ += size; }

void OutputWriter::Gather() {
    if (used_ == gathered_) return;
    const size_t buffer = size_t((acquired_ - 1) % kBuffers);
    unsent_.push_back({buffers_[buffer].get() + gathered_, used_ - gathered_, buffer});
    gathered_ = used_;
}

void OutputWriter::Commit(uint32_t dosTime, bool readOnly) {
    Gather();
    Send(End{true, dosTime, readOnly});
}

void OutputWriter::Abort() {
    gathered_ = used_;
    unsent_.clear();
    Send(End{false, 0, false});
}

void OutputWriter::Send(std::optional<End> end) {
    std::unique_lock lock(mutex_);
    for (const Chunk& chunk : unsent_) ++pending_[chunk.buffer];
    bool wakeIdle = false;
    bool wakeFeeder = false;
    if (!openSent_) {
        members_.push_back(std::move(open_));
        members_.back().chunks = std::move(unsent_);
        openSent_ = true;
        ++sent_;
        // A member still being decoded is a large one: worth a writer now.
        wakeIdle = idle_ > 0 && (!end || sent_ - claimed_ >= kWakeBatch);
    } else {
        auto& chunks = members_.back().chunks;
        chunks.insert(chunks.end(), unsent_.begin(), unsent_.end());
        wakeFeeder = members_.back().awaited;
    }
    unsent_.clear();
    Member& member = members_.back();
    if (end) {
        member.ended = true;
        member.commit = end->commit;
        member.dosTime = end->dosTime;
        member.readOnly = end->readOnly;
        openSent_ = false;
        wakeFeeder = member.awaited;
    }
    knownFinished_ = finished_;
    if (threads_.empty()) {
        claimed_ = sent_;
        Serve(member, lock, false);
        return;
    }
    lock.unlock();
    if (wakeIdle) work_.notify_one();
    if (wakeFeeder) more_.notify_all();
}

bool OutputWriter::TakeOutcome(bool wait, OutputError* error) {
    if (taken_ == begun_) return false;
    std::unique_lock lock(mutex_);
    if (wait) WaitFor(Waiting::Outcome, lock);
    if (members_.empty() || !members_.front().done) return false;
    *error = members_.front().outcome;
    members_.pop_front();
    ++taken_;
    return true;
}

void OutputWriter::Wake(std::unique_lock<std::mutex>& lock) {
    const bool wake = idle_ > 0 && claimed_ < sent_;
    lock.unlock();
    if (wake) work_.notify_all();
    lock.lock();
}

void OutputWriter::WaitFor(Waiting what, std::unique_lock<std::mutex>& lock) {
    if (threads_.empty()) return;  // written in line: what is waited for holds
    waiting_ = what;
    if (!CallerReady()) {
        Wake(lock);
        done_.wait(lock, [&] { return CallerReady(); });
    }
    waiting_ = Waiting::Nothing;
}

bool OutputWriter::CallerReady() const {
    switch (waiting_) {
        case Waiting::Nothing:
            break;
        case Waiting::Room:
            return finished_ >= roomAt_;
        case Waiting::Buffer:
            return pending_[acquired_ % kBuffers] == 0;
        case Waiting::Outcome:
            return !members_.empty() && members_.front().done;
    }
    return false;
}

OutputWriter::Member* OutputWriter::Unclaimed() {
    if (claimed_ == sent_) return nullptr;
    return &members_[size_t(claimed_ + 1 - members_.front().ticket)];
}

void OutputWriter::Loop() {
    std::unique_lock lock(mutex_);
    auto nap = kShortestNap;
    for (;;) {
        Member* member = Unclaimed();
        if (member == nullptr) {
            if (quit_) break;
            ++idle_;
            work_.wait_for(lock, nap);
            --idle_;
            nap = std::min(nap * 2, kLongestNap);
            continue;
        }
        nap = kShortestNap;
        ++claimed_;
        Serve(*member, lock, true);
    }
}

void OutputWriter::Serve(Member& member, std::unique_lock<std::mutex>& lock, bool wait) {
    for (;;) {
        if (member.chunks.empty() && !member.ended) {
            if (!wait) return;
            member.awaited = true;
            more_.wait(lock, [&] { return !member.chunks.empty() || member.ended; });
            member.awaited = false;
        }
        const std::vector<Chunk> chunks = std::move(member.chunks);
        member.chunks.clear();
        const bool end = member.ended;
        lock.unlock();
        Write(member, chunks, end);
        lock.lock();
        for (const Chunk& chunk : chunks) --pending_[chunk.buffer];
        if (end) {
            Finish(member, lock);
            if (earlierWaiters_ > 0) earlier_.notify_all();
        }
        if (CallerReady()) done_.notify_one();
        if (end) return;
    }
}

// Once a member failed for good (a full or read-only file system), the
// extraction ends there: no later member may replace a file, nor leave a
// new one, even when a second writer finished it first. A file that
// replaces another is put in place only when every member before it is
// done; a new one goes in at once and is removed again should an earlier
// member turn out to have failed for good.
void OutputWriter::Finish(Member& member, std::unique_lock<std::mutex>& lock) {
    const bool replaces = member.file && member.file->Replaces();
    if (replaces) AwaitEarlier(member, lock);
    const bool wanted = member.commit && member.file;
    const bool put = wanted && !FailedForGoodBefore(member.ticket);
    if (wanted && !put) member.error = lastingError_;  // it would have failed the same way
    lock.unlock();
    if (put) member.error = member.file->Commit(member.dosTime, member.readOnly);
    member.file.reset();  // removes the file unless it was committed
    lock.lock();
    member.putNew = put && !replaces && member.error == OutputError::None;
    if (member.putNew && FailedForGoodBefore(member.ticket)) RemoveNew(member);
    if (!member.putNew) member.folder.reset();
    member.done = true;
    member.outcome = member.error;
    ++finished_;
    if (Lasting(member.error) && (lastingFailure_ == 0 || member.ticket < lastingFailure_)) {
        lastingFailure_ = member.ticket;
        lastingError_ = member.error;
        for (Member& later : members_) {
            if (later.ticket > member.ticket && later.done && later.putNew) RemoveNew(later);
        }
    }
}

void OutputWriter::AwaitEarlier(const Member& member, std::unique_lock<std::mutex>& lock) {
    const auto earlierDone = [&] {
        for (const Member& earlier : members_) {
            if (earlier.ticket >= member.ticket) break;
            if (!earlier.done) return false;
        }
        return true;
    };
    if (earlierDone()) return;
    ++earlierWaiters_;
    earlier_.wait(lock, earlierDone);
    --earlierWaiters_;
}

bool OutputWriter::FailedForGoodBefore(uint64_t ticket) const {
    return lastingFailure_ != 0 && lastingFailure_ < ticket;
}

void OutputWriter::RemoveNew(Member& member) {
    unlinkat(member.folder->Get(), member.name.c_str(), 0);
    member.folder.reset();
    member.putNew = false;
    member.error = lastingError_;  // it would have failed the same way
    member.outcome = member.error;
}

void OutputWriter::Write(Member& member, const std::vector<Chunk>& chunks, bool end) {
    if (!member.created && (!chunks.empty() || (end && member.commit))) {
        member.created = true;
        member.error = OutputFile::Create(member.folder->Get(), member.name, &member.file);
        if (member.error != OutputError::None) MarkFailed(member.ticket);
    }
    for (const Chunk& chunk : chunks) {
        if (!member.file) break;
        const OutputError error = member.file->Write(chunk.data, chunk.size);
        if (error != OutputError::None) {
            member.error = error;
            member.file.reset();  // removes what was written
            MarkFailed(member.ticket);
        }
    }
}

void OutputWriter::MarkFailed(uint64_t ticket) {
    // Only the newest member matters to the caller; an older one's failure
    // comes back with its outcome.
    uint64_t seen = failed_.load(std::memory_order_relaxed);
    while (seen < ticket && !failed_.compare_exchange_weak(seen, ticket, std::memory_order_release,
                                                           std::memory_order_relaxed)) {
    }
}

}  // namespace unace
