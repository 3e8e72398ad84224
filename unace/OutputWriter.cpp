#include "OutputWriter.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace unace {

namespace {

// Less room than this at the end of a buffer is not worth a decoder's call.
constexpr size_t kMinSpace = OutputWriter::kBufferSize / 16;
// A sleeping writer is woken for a buffer's worth of data, or for this many
// commands of small members: waking it for each would cost more system
// calls than the files themselves.
constexpr size_t kWakeBatch = 24;

}  // namespace

OutputWriter::OutputWriter() {
    for (auto& buffer : buffers_) buffer.reset(new uint8_t[kBufferSize]);
    // The thread takes no signals: the program's handlers (an interrupt
    // while it waits at a prompt, say) run on its own threads, where they
    // also break off a blocking call.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
        thread_ = std::thread(&OutputWriter::Loop, this);
    } catch (const std::system_error&) {
        // No thread: the commands run in line.
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

OutputWriter::~OutputWriter() {
    if (!thread_.joinable()) {
        file_.reset();
        return;
    }
    Push({Command::Kind::Quit});
    Wake();
    thread_.join();
}

uint64_t OutputWriter::Begin(std::shared_ptr<const UniqueFd> folder, std::string finalName) {
    {
        Wake();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return begun_ - finished_ < kMaxMembers; });
    }
    gathered_ = used_;
    Command command{Command::Kind::Begin};
    command.ticket = ++begun_;
    command.folder = std::move(folder);
    command.name = std::move(finalName);
    Push(std::move(command));
    return begun_;
}

uint8_t* OutputWriter::Space(size_t* capacity) {
    if (kBufferSize - used_ < kMinSpace) {
        SendGathered();
        Push({Command::Kind::Release});
        {
            Wake();
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return acquired_ - released_ < kBuffers; });
        }
        ++acquired_;
        used_ = 0;
        gathered_ = 0;
    }
    *capacity = kBufferSize - used_;
    return buffers_[(acquired_ - 1) % kBuffers].get() + used_;
}

void OutputWriter::Filled(size_t size) { used_ += size; }

void OutputWriter::SendGathered() {
    if (used_ == gathered_) return;
    Command command{Command::Kind::Data};
    command.data = buffers_[(acquired_ - 1) % kBuffers].get() + gathered_;
    command.size = used_ - gathered_;
    gathered_ = used_;
    Push(std::move(command));
}

void OutputWriter::Commit(uint32_t dosTime, bool readOnly) {
    SendGathered();
    Command command{Command::Kind::Commit};
    command.dosTime = dosTime;
    command.readOnly = readOnly;
    Push(std::move(command));
}

void OutputWriter::Abort() {
    gathered_ = used_;
    Push({Command::Kind::Abort});
}

bool OutputWriter::TakeOutcome(bool wait, OutputError* error) {
    if (taken_ == begun_) return false;
    if (wait) Wake();
    std::unique_lock lock(mutex_);
    if (wait) done_.wait(lock, [&] { return !outcomes_.empty(); });
    if (outcomes_.empty()) return false;
    *error = outcomes_.front();
    outcomes_.pop_front();
    ++taken_;
    return true;
}

void OutputWriter::Push(Command command) {
    if (!thread_.joinable()) {
        Execute(command);
        return;
    }
    const bool large = command.kind == Command::Kind::Release;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(command));
        wake = idle_ && (large || queue_.size() >= kWakeBatch);
    }
    if (wake) work_.notify_one();
}

void OutputWriter::Wake() {
    if (!thread_.joinable()) return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        wake = idle_ && !queue_.empty();
    }
    if (wake) work_.notify_one();
}

void OutputWriter::Loop() {
    for (;;) {
        Command command{Command::Kind::Quit};
        {
            std::unique_lock lock(mutex_);
            idle_ = true;
            work_.wait(lock, [&] { return !queue_.empty(); });
            idle_ = false;
            command = std::move(queue_.front());
            queue_.pop_front();
        }
        if (command.kind == Command::Kind::Quit) break;
        Execute(command);
    }
    file_.reset();  // a member left unfinished is removed
}

void OutputWriter::Execute(Command& command) {
    switch (command.kind) {
        case Command::Kind::Begin:
            ticket_ = command.ticket;
            folder_ = std::move(command.folder);
            error_ = OutputFile::Create(folder_->Get(), command.name, &file_);
            if (error_ != OutputError::None) Fail(error_);
            break;
        case Command::Kind::Data:
            if (file_) {
                const OutputError error = file_->Write(command.data, command.size);
                if (error != OutputError::None) Fail(error);
            }
            break;
        case Command::Kind::Release: {
            std::lock_guard lock(mutex_);
            ++released_;
            done_.notify_all();
            break;
        }
        case Command::Kind::Commit:
            if (file_) error_ = file_->Commit(command.dosTime, command.readOnly);
            Publish();
            break;
        case Command::Kind::Abort:
            Publish();
            break;
        case Command::Kind::Quit:
            break;
    }
}

void OutputWriter::Fail(OutputError error) {
    error_ = error;
    file_.reset();  // removes what was written
    failed_.store(ticket_, std::memory_order_release);
}

void OutputWriter::Publish() {
    file_.reset();  // removes the file unless it was committed
    folder_.reset();
    std::lock_guard lock(mutex_);
    outcomes_.push_back(error_);
    ++finished_;
    done_.notify_all();
}

}  // namespace unace
