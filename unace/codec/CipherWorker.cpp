#include "codec/CipherWorker.h"

#include <chrono>
#include <new>
#include <system_error>

#include "codec/Crypto.h"

namespace unace {

namespace {

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits while state holds a or b and returns the value that ended the wait.
// Spins for a while first, then sleeps until the value changes.
uint32_t AwaitOtherThan(const std::atomic<uint32_t>& state, uint32_t a, uint32_t b) {
    constexpr auto kSpinFor = std::chrono::microseconds(100);
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinFor;
    for (unsigned spins = 0;; ++spins) {
        const uint32_t now = state.load(std::memory_order_acquire);
        if (now != a && now != b) return now;
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > spinUntil) break;
        Pause();
    }
    for (;;) {
        const uint32_t now = state.load(std::memory_order_acquire);
        if (now != a && now != b) return now;
        state.wait(now, std::memory_order_acquire);
    }
}

}  // namespace

CipherWorker::~CipherWorker() {
    Wait();
    if (!thread_.joinable()) return;
    state_.store(kStop, std::memory_order_release);
    state_.notify_one();
    thread_.join();
}

bool CipherWorker::TryClaim() {
    if (claimed_) return false;
    if (!pieces_) pieces_.reset(new (std::nothrow) uint8_t[2 * kMaxPiece]);
    if (!pieces_) return false;
    claimed_ = true;
    return true;
}

void CipherWorker::Release() {
    Wait();
    claimed_ = false;
}

bool CipherWorker::ThreadReady() {
    if (thread_.joinable()) return true;
    if (threadFailed_) return false;
    try {
        thread_ = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        threadFailed_ = true;  // deciphering goes on in line
        return false;
    }
}

void CipherWorker::Start(MemberCipher& cipher, uint8_t* data, size_t size) {
    if (!ThreadReady()) {
        cipher.Decrypt(data, size);
        return;
    }
    cipher_ = &cipher;
    data_ = data;
    size_ = size;
    busy_ = true;
    state_.store(kWork, std::memory_order_release);
    state_.notify_one();
}

void CipherWorker::Wait() {
    if (!busy_) return;
    AwaitOtherThan(state_, kWork, kWork);
    busy_ = false;
}

void CipherWorker::Run() {
    for (;;) {
        if (AwaitOtherThan(state_, kIdle, kDone) == kStop) return;
        cipher_->Decrypt(data_, size_);
        state_.store(kDone, std::memory_order_release);
        state_.notify_one();
    }
}

}  // namespace unace
