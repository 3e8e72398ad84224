// Decodes the members of one archive in order: runs the LZ77 method and the
// blocked method's mode loop over one shared history, and passes stored
// members through so that their bytes join a solid archive's history. One
// instance lives for one operation on one archive, so that a solid
// archive's dictionary and other carried state survive from member to
// member. Memory is bounded by the history plus fixed buffers, whatever the
// archive claims.
#pragma once

#include <memory>
#include <optional>

#include "BitReader.h"
#include "Decoder.h"
#include "FilteredOutput.h"
#include "History.h"
#include "Lz77.h"
#include "Modes.h"
#include "PictureDecoder.h"
#include "SoundDecoder.h"

namespace unace {

class MemberDecoder {
public:
    // Null when memory for the history and buffers cannot be had.
    static std::unique_ptr<MemberDecoder> Create();

    // Starts a member. When solid is false all carried state is reset first.
    // method is Lz77 or Blocked; a solid archive may mix them, and both
    // share one dictionary. Stored passes the bytes through, so that a solid
    // archive's stored members join that dictionary too. The history is
    // always the largest window, so every dictionary size a header may give
    // is served; matches are bounded by what was written.
    void BeginMember(ByteSource& source, Method method, uint64_t originalSize, bool solid);

    // Produces up to capacity original bytes of the current member into out.
    // *produced receives the count. Returns End once originalSize bytes have
    // been produced in all; never produces more than that.
    DecodeStatus Produce(uint8_t* out, size_t capacity, size_t* produced);

    // Gives the history's pages from keep on back (History::GiveBack); the
    // member after may not be solid.
    void GiveBackHistory(size_t keep) { history_->GiveBack(keep); }

private:
    MemberDecoder() = default;

    // Decodes what comes next; Ok when it made progress.
    DecodeStatus Step();
    DecodeStatus StepStored();
    DecodeStatus StepLz77();
    DecodeStatus StepExe();
    DecodeStatus StepDelta();
    // A sound or picture decoder's step: it may append at most want bytes.
    template <typename ModeDecoder>
    DecodeStatus StepModel(ModeDecoder& decoder);
    DecodeStatus Switch(const ModeSwitch& next);
    uint64_t MemberPosition() const { return history_->Position() - memberBase_; }

    std::unique_ptr<History> history_;
    std::unique_ptr<BitReader> bits_;
    Lz77Decoder lz77_;
    SoundDecoder sound_;
    PictureDecoder picture_;
    FilteredOutput output_;

    ByteSource* source_ = nullptr;
    Method method_ = Method::Stored;
    DecodeStatus status_ = DecodeStatus::End;
    uint64_t size_ = 0, delivered_ = 0;
    uint64_t memberBase_ = 0, memberEnd_ = 0;  // history positions

    ModeSwitch mode_;
    std::optional<ModeSwitch> pending_;  // a switch met inside a delta block
};

}  // namespace unace
