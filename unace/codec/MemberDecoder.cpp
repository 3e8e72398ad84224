#include "MemberDecoder.h"

#include <algorithm>
#include <limits>
#include <new>

namespace unace {

namespace {

// Bytes decoded per step of the unfiltered modes; a multiple of 4096 as the
// mode decoders expect.
constexpr uint64_t kStepSize = 256 * 1024;

bool IsSound(int mode) { return mode >= kModeSound8 && mode <= kModeSound32B; }

}  // namespace

std::unique_ptr<MemberDecoder> MemberDecoder::Create() {
    std::unique_ptr<MemberDecoder> decoder(new (std::nothrow) MemberDecoder());
    if (!decoder) return nullptr;
    decoder->history_ = History::Create();
    decoder->bits_.reset(new (std::nothrow) BitReader());
    if (!decoder->history_ || !decoder->bits_ || !decoder->output_.Allocate()) return nullptr;
    return decoder;
}

// Keeps a pointer to source, which must therefore outlive the Produce calls for this member.
void MemberDecoder::BeginMember(ByteSource& source, Method method, uint64_t originalSize,
                                bool solid) {
    // A solid member keeps the earlier history, so its matches can reach back into previous
    // members, and memberBase_ need not be zero.
    if (!solid) history_->Clear();
    source_ = &source;
    method_ = method;
    size_ = originalSize;
    delivered_ = 0;
    memberBase_ = history_->Position();
    // Clamped so that a huge declared size cannot wrap: with a base of 1000 and the largest 64-bit
    // size, the end is the largest value, not 999.
    memberEnd_ =
        memberBase_ + std::min(originalSize, std::numeric_limits<uint64_t>::max() - memberBase_);
    // Stored data is read straight from the source in StepStored, so the bit reader gets no
    // source.
    bits_->Reset(method == Method::Stored ? nullptr : &source);
    lz77_.Reset();
    mode_ = ModeSwitch{};
    // A member that broke off inside a delta block may have left a switch waiting here.
    pending_.reset();
    output_.Reset(memberBase_);
    const bool known =
        method == Method::Stored || method == Method::Lz77 || method == Method::Blocked;
    status_ = known ? DecodeStatus::Ok : DecodeStatus::Broken;
}

DecodeStatus MemberDecoder::Produce(uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    // Failures are sticky: until the next BeginMember, every call returns the same status and
    // produces nothing.
    if (status_ == DecodeStatus::Broken || status_ == DecodeStatus::SourceFailed) return status_;
    size_t done = 0;
    while (done < capacity && delivered_ < size_) {
        const size_t n = output_.Deliver(*history_, out + done,
                                         std::min<uint64_t>(capacity - done, size_ - delivered_));
        done += n;
        delivered_ += n;
        if (n > 0) continue;
        DecodeStatus step = Step();
        // A failed source outranks the step's own result, since missing input can look like
        // damaged data.
        if (bits_->SourceFailed())
            step = DecodeStatus::SourceFailed;
        else if (bits_->Overrun())
            step = DecodeStatus::Broken;
        if (step != DecodeStatus::Ok) {
            status_ = step;
            *produced = done;
            return status_;
        }
    }
    *produced = done;
    // An empty member skips the loop and reports End at once.
    status_ = delivered_ == size_ ? DecodeStatus::End : DecodeStatus::Ok;
    return status_;
}

DecodeStatus MemberDecoder::Step() {
    // Everything decoded so far has been handed out, so there is more to
    // decode; reaching the end here would mean a step that made no progress.
    if (history_->Position() >= memberEnd_) return DecodeStatus::Broken;
    output_.BeginStep(history_->Position());
    if (method_ == Method::Stored) return StepStored();
    switch (mode_.mode) {
        case kModeLz77:
            return StepLz77();
        case kModeLz77Exe:
            return StepExe();
        case kModeLz77Delta:
            return StepDelta();
        case kModePicture:
            return StepModel(picture_);
        default:
            return StepModel(sound_);
    }
}

DecodeStatus MemberDecoder::StepStored() {
    const uint64_t pos = history_->Position();
    const size_t at = pos & History::kMask;
    // One read stops at the ring's end: 100 bytes before it, at most 100 are read, and the next
    // step goes on at the ring's start.
    const size_t want = size_t(std::min<uint64_t>(memberEnd_ - pos, History::kRingSize - at));
    const size_t got = source_->Read(history_->Ring() + at, std::min(want, BitReader::kBufferSize));
    if (got == 0) return source_->Failed() ? DecodeStatus::SourceFailed : DecodeStatus::Broken;
    history_->SetPosition(pos + got);
    output_.ReadyUpTo(pos + got);
    return DecodeStatus::Ok;
}

DecodeStatus MemberDecoder::StepLz77() {
    const uint64_t pos = history_->Position();
    const uint64_t limit = pos + std::min(memberEnd_ - pos, kStepSize);
    ModeSwitch next;
    const ModeStep step =
        lz77_.Decode(*bits_, *history_, limit, memberEnd_, method_ == Method::Blocked, &next);
    output_.ReadyUpTo(history_->Position());
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    if (step == ModeStep::Switch) return Switch(next);
    return DecodeStatus::Ok;
}

DecodeStatus MemberDecoder::StepExe() {
    output_.Compact(MemberPosition());
    const uint64_t pos = history_->Position();
    // A match starting one byte before limit may pass it by 258 bytes, so the longest match is
    // given to the room calculation.
    const uint64_t limit =
        pos + std::min<uint64_t>(memberEnd_ - pos, output_.ExeRoom(Lz77Decoder::kMaxMatch));
    ModeSwitch next;
    const ModeStep step = lz77_.Decode(*bits_, *history_, limit, memberEnd_, true, &next);
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    // Bytes decoded ahead of a switch still belong to the old mode, so they are added before
    // Switch replaces mode_.
    output_.AddExe(*history_, pos, size_t(history_->Position() - pos), mode_.exeMode);
    if (step == ModeStep::Switch) {
        output_.EndExeRun(next.mode == kModeLz77Exe);
        return Switch(next);
    }
    if (history_->Position() == memberEnd_) output_.EndExeRun(false);
    return DecodeStatus::Ok;
}

// Decodes a whole delta block in one step. Without a switch the mode stays, and the next step
// decodes another block of the same shape.
DecodeStatus MemberDecoder::StepDelta() {
    output_.Compact(MemberPosition());
    if (!output_.Empty()) return DecodeStatus::Broken;
    DeltaShape shape;
    if (!DeltaShapeOf(mode_.deltaDistance, mode_.deltaLength, &shape)) return DecodeStatus::Broken;
    const uint64_t start = history_->Position();
    const size_t length = size_t(mode_.deltaLength);
    const uint64_t blockEnd = start + length;
    // With a 300-byte block and 200 bytes left in the member, decoding stops at 200 and the check
    // after the loop rejects the block.
    const uint64_t stop = std::min(blockEnd, memberEnd_);

    // A switch met inside the block takes effect after it, unless the block
    // had not begun; a second one inside the same block is an error.
    while (history_->Position() < stop) {
        ModeSwitch next;
        // Passing stop as both limit and end keeps a match from crossing the block's end.
        const ModeStep step = lz77_.Decode(*bits_, *history_, stop, stop, true, &next);
        if (step == ModeStep::Broken) return DecodeStatus::Broken;
        if (step != ModeStep::Switch) continue;
        if (history_->Position() == start) return Switch(next);
        if (pending_) return DecodeStatus::Broken;
        pending_ = next;
    }
    // A block that has begun must end inside the member.
    if (history_->Position() != blockEnd) return DecodeStatus::Broken;
    output_.AddDeltaBlock(*history_, start, start - memberBase_, shape, length);
    if (!pending_) return DecodeStatus::Ok;
    const ModeSwitch next = *pending_;
    pending_.reset();
    return Switch(next);
}

template <typename ModeDecoder>
DecodeStatus MemberDecoder::StepModel(ModeDecoder& decoder) {
    const uint64_t pos = history_->Position();
    const uint64_t want = std::min(memberEnd_ - pos, kStepSize);
    ModeSwitch next;
    const ModeStep step = decoder.Decode(*bits_, *history_, size_t(want), &next);
    const uint64_t now = history_->Position();
    // These decoders are given only a byte count, not the member's end, so an overshoot is checked
    // afterwards.
    if (now - pos > want) return DecodeStatus::Broken;  // would run past the member
    output_.ReadyUpTo(now);
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    if (step == ModeStep::Switch) return Switch(next);
    // Success without progress would make Produce call Step again endlessly, so it counts as
    // damage.
    return now > pos ? DecodeStatus::Ok : DecodeStatus::Broken;
}

DecodeStatus MemberDecoder::Switch(const ModeSwitch& next) {
    if (method_ != Method::Blocked || next.mode < 0 || next.mode >= kModeCount) {
        return DecodeStatus::Broken;
    }
    // Compared before mode_ is overwritten; a switch to the current mode passes false to Enter but
    // still takes over the new parameters, such as exeMode.
    const bool changed = next.mode != mode_.mode;
    if (IsSound(next.mode) && !sound_.Enter(next.mode, changed, *bits_))
        return DecodeStatus::Broken;
    if (next.mode == kModePicture && !picture_.Enter(next.mode, changed, *bits_))
        return DecodeStatus::Broken;
    mode_ = next;
    return DecodeStatus::Ok;
}

}  // namespace unace
