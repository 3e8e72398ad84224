// Deciphers members' data on a thread of its own, one piece at a time, so
// that deciphering the next piece overlaps decoding the last one. Only the
// cipher's arithmetic moves there: reading the archive and every callback
// stay on the caller's thread. One worker serves the members of an
// operation one after the other; its thread starts at the first piece and
// ends with the worker.
//
// Pieces are small at a member's start, so hand-overs are frequent and
// cheap: each side spins a little before it sleeps, since the other usually
// answers within microseconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace unace {

class MemberCipher;

class CipherWorker {
public:
    static constexpr size_t kMaxPiece = 64 * 1024;

    CipherWorker() = default;
    // Waits for the piece in hand, if any, and ends the thread.
    ~CipherWorker();
    CipherWorker(const CipherWorker&) = delete;
    CipherWorker& operator=(const CipherWorker&) = delete;

    // One member at a time deciphers through the worker: TryClaim is false
    // while another holds it, or when the worker's pieces cannot be had.
    // Release waits for the piece in hand.
    bool TryClaim();
    void Release();

    // The claimant's two pieces of kMaxPiece bytes each.
    uint8_t* Piece(int index) { return pieces_.get() + index * kMaxPiece; }

    // Hands over data, a multiple of the cipher block, to be deciphered with
    // cipher's chain; the caller leaves both alone until Wait returns. At
    // most one piece is in hand at a time. When no thread can be started
    // the piece is deciphered at once, in line.
    void Start(MemberCipher& cipher, uint8_t* data, size_t size);
    // Returns once the piece in hand, if any, is deciphered.
    void Wait();

private:
    enum State : uint32_t { kIdle, kWork, kDone, kStop };
    bool ThreadReady();
    void Run();

    // The caller's thread alone uses these.
    bool claimed_ = false;
    bool busy_ = false;
    bool threadFailed_ = false;
    std::unique_ptr<uint8_t[]> pieces_;

    // Written before state_ changes hands, read after: state_ orders them.
    MemberCipher* cipher_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::atomic<uint32_t> state_{kIdle};
    std::thread thread_;
};

}  // namespace unace
