// The decoding engine behind MemberDecoder: runs the LZ77 method and the
// blocked method's mode loop over one shared history, and passes stored
// members through so that their bytes join a solid archive's history.
#pragma once

#include <memory>
#include <optional>

#include "codec/BitReader.h"
#include "codec/Decoder.h"
#include "codec/DeltaFilter.h"
#include "codec/History.h"
#include "codec/Lz77.h"
#include "codec/ModeDecoder.h"

namespace unace {

class Engine final : public MemberDecoder {
public:
    // With the registered mode decoders. Null when memory for the history
    // and buffers cannot be had.
    static std::unique_ptr<Engine> Create();
    // With the given mode decoders (either may be null: no such modes).
    static std::unique_ptr<Engine> CreateWith(std::unique_ptr<ModeDecoder> sound,
                                              std::unique_ptr<ModeDecoder> picture);

    void BeginMember(ByteSource& source, Method method, uint64_t originalSize, int dictionaryBits,
                     bool solid) override;
    DecodeStatus Produce(uint8_t* out, size_t capacity, size_t* produced) override;

private:
    Engine() = default;

    // Hands out bytes that are ready; 0 when a decoding step is needed.
    size_t Deliver(uint8_t* out, size_t capacity);
    // Decodes what comes next; Ok when it made progress.
    DecodeStatus Step();
    DecodeStatus StepStored();
    DecodeStatus StepLz77();
    DecodeStatus StepExe();
    DecodeStatus StepDelta();
    DecodeStatus StepPlugged();
    DecodeStatus Switch(const ModeSwitch& next);
    ModeDecoder* PluggedFor(int mode) const;
    // Drops what the caller has had from the front of filtered_.
    void CompactFiltered();
    // Ends a run of exe mode; carry keeps its last opcode bytes for the next.
    void EndExeRun(bool carry);
    uint64_t MemberPosition() const { return history_->Position() - memberBase_; }

    std::unique_ptr<History> history_;
    std::unique_ptr<BitReader> bits_;
    Lz77Decoder lz77_;
    std::unique_ptr<ModeDecoder> sound_, picture_;

    // Output of the filtered modes, and the delta mode's raw block.
    std::unique_ptr<uint8_t[]> filtered_, block_;

    ByteSource* source_ = nullptr;
    Method method_ = Method::Stored;
    DecodeStatus status_ = DecodeStatus::End;
    uint64_t size_ = 0, delivered_ = 0;
    uint64_t memberBase_ = 0, memberEnd_ = 0;  // history positions

    ModeSwitch mode_;
    std::optional<ModeSwitch> pending_;  // a switch met inside a delta block
    uint8_t lastDelta_ = 0;
    // A delta block decoded but not yet restored: it is restored straight
    // into the caller's buffer when it fits there, else into filtered_.
    struct DeltaBlock {
        const uint8_t* raw;  // in the history or block_, unchanged until the next step
        DeltaShape shape;
        size_t length;
    };
    std::optional<DeltaBlock> unrestored_;

    // Ready bytes straight from the history: [plainFrom_, plainTo_).
    uint64_t plainFrom_ = 0, plainTo_ = 0;
    // filtered_: [0, readFrom_) handed out, [readFrom_, readyEnd_) ready,
    // [readyEnd_, filteredEnd_) held back; exeScan_ is where the exe filter
    // resumes; filteredBase_ is the member position of filtered_[0].
    size_t readFrom_ = 0, readyEnd_ = 0, filteredEnd_ = 0, exeScan_ = 0;
    uint64_t filteredBase_ = 0;
};

}  // namespace unace
