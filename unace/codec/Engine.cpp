/*
 * Produces a member's bytes on demand. Produce alternates between Deliver, which hands out bytes
 * that are ready, and Step, which decodes more once Deliver returns 0. Steps append to the shared
 * history. Plain modes then mark a range of history positions as ready, while exe and delta output
 * passes through filtered_ or a queued block. Since a step starts after everything ready has gone
 * out, it may reuse the buffers. BeginMember must come before Produce, and a failure status lasts
 * until the next BeginMember.
 */
#include "codec/Engine.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "codec/ExeFilter.h"

namespace unace {

namespace {

// Bytes decoded per step of the unfiltered modes; a multiple of 4096 as the
// mode decoders expect.
constexpr uint64_t kStepSize = 256 * 1024;
// Holds a whole delta block (its length field has 17 bits).
constexpr size_t kFilteredSize = size_t(1) << 17;

// Relies on the sound modes having consecutive numbers from kModeSound8 to kModeSound32B.
bool IsSound(int mode) { return mode >= kModeSound8 && mode <= kModeSound32B; }

}  // namespace

std::unique_ptr<MemberDecoder> MemberDecoder::Create() { return Engine::Create(); }

std::unique_ptr<Engine> Engine::Create() {
    return CreateWith(CreatePluggedModeDecoder(ModeFamily::Sound),
                      CreatePluggedModeDecoder(ModeFamily::Picture));
}

std::unique_ptr<Engine> Engine::CreateWith(std::unique_ptr<ModeDecoder> sound,
                                           std::unique_ptr<ModeDecoder> picture) {
    std::unique_ptr<Engine> engine(new (std::nothrow) Engine());
    if (!engine) return nullptr;
    engine->history_ = History::Create();
    engine->bits_.reset(new (std::nothrow) BitReader());
    engine->filtered_.reset(new (std::nothrow) uint8_t[kFilteredSize]);
    engine->block_.reset(new (std::nothrow) uint8_t[kFilteredSize]);
    if (!engine->history_ || !engine->bits_ || !engine->filtered_ || !engine->block_)
        return nullptr;
    // Either decoder may be null; Switch then refuses the modes it would have served.
    engine->sound_ = std::move(sound);
    engine->picture_ = std::move(picture);
    return engine;
}

void Engine::BeginMember(ByteSource& source, Method method, uint64_t originalSize,
                         int /*dictionaryBits*/, bool solid) {
    // The history is always the largest window, so every dictionary size the
    // header may give is served; matches are bounded by what was written.
    if (!solid) history_->Clear();
    // Kept as a plain pointer, so the source must outlive the Produce calls for this member.
    source_ = &source;
    method_ = method;
    size_ = originalSize;
    delivered_ = 0;
    memberBase_ = history_->Position();
    // Clamped so that the sum cannot wrap: with base 100 and size 2^64-1 the end is 2^64-1, where
    // plain addition would give 99.
    memberEnd_ =
        memberBase_ + std::min(originalSize, std::numeric_limits<uint64_t>::max() - memberBase_);
    // Stored members bypass the bit reader: StepStored reads from source_ itself.
    bits_->Reset(method == Method::Stored ? nullptr : &source);
    lz77_.Reset();
    // A solid member inherits the history, but not the mode, a pending switch or the delta sum.
    mode_ = ModeSwitch{};
    pending_.reset();
    lastDelta_ = 0;
    unrestored_.reset();
    plainFrom_ = plainTo_ = memberBase_;
    readFrom_ = readyEnd_ = filteredEnd_ = exeScan_ = 0;
    filteredBase_ = 0;
    const bool known =
        method == Method::Stored || method == Method::Lz77 || method == Method::Blocked;
    // Nothing is returned here, so an unknown method shows up as Broken from the first Produce.
    status_ = known ? DecodeStatus::Ok : DecodeStatus::Broken;
}

DecodeStatus Engine::Produce(uint8_t* out, size_t capacity, size_t* produced) {
    *produced = 0;
    if (status_ == DecodeStatus::Broken || status_ == DecodeStatus::SourceFailed) return status_;
    size_t done = 0;
    while (done < capacity && delivered_ < size_) {
        // The cap is the smaller of the caller's space and what the member still owes. One call
        // serves a single kind of ready bytes, so a short count just means another round.
        const size_t n =
            Deliver(out + done, std::min<uint64_t>(capacity - done, size_ - delivered_));
        done += n;
        delivered_ += n;
        if (n > 0) continue;
        DecodeStatus step = Step();
        // The reader's state overrides the step's own result, because a step may report Ok for
        // bytes decoded after the input ran out. Those bytes are not handed out, as the failure
        // returns before the next Deliver.
        if (bits_->SourceFailed())
            step = DecodeStatus::SourceFailed;
        else if (bits_->Overrun())
            step = DecodeStatus::Broken;
        if (step != DecodeStatus::Ok) {
            // Bytes delivered before the failure still count in *produced, so the caller gets them
            // together with the error.
            status_ = step;
            *produced = done;
            return status_;
        }
    }
    *produced = done;
    // An empty member of a known method ends here on the first call without a step, and calls
    // after the end report End again.
    status_ = delivered_ == size_ ? DecodeStatus::End : DecodeStatus::Ok;
    return status_;
}

size_t Engine::Deliver(uint8_t* out, size_t capacity) {
    if (unrestored_) {
        const DeltaBlock block = *unrestored_;
        unrestored_.reset();
        // With a block of 4096 bytes and room for 1000, the block is restored into filtered_, 1000
        // bytes go out now and 3096 later. Either way lastDelta_ advances once per block, in block
        // order.
        if (capacity >= block.length) {
            RestoreDelta(block.raw, out, block.shape, &lastDelta_);
            return block.length;
        }
        RestoreDelta(block.raw, filtered_.get(), block.shape, &lastDelta_);
        // Equal ends mean nothing is held back, so the next CompactFiltered empties the buffer.
        // readFrom_ is already 0 from the one in StepDelta.
        filteredEnd_ = readyEnd_ = exeScan_ = block.length;
    }
    if (readFrom_ < readyEnd_) {
        const size_t n = std::min(capacity, readyEnd_ - readFrom_);
        std::memcpy(out, filtered_.get() + readFrom_, n);
        readFrom_ += n;
        return n;
    }
    if (plainFrom_ < plainTo_) {
        const size_t n = size_t(std::min<uint64_t>(capacity, plainTo_ - plainFrom_));
        history_->CopyOut(plainFrom_, out, n);
        plainFrom_ += n;
        return n;
    }
    return 0;
}

DecodeStatus Engine::Step() {
    // Everything decoded so far has been handed out, so there is more to
    // decode; reaching the end here would mean a step that made no progress.
    if (history_->Position() >= memberEnd_) return DecodeStatus::Broken;
    // Starts with an empty plain range. Plain steps raise plainTo_; the exe and delta steps leave
    // it, or their unrestored bytes would go out from the history.
    plainFrom_ = plainTo_ = history_->Position();
    if (method_ == Method::Stored) return StepStored();
    switch (mode_.mode) {
        case kModeLz77:
            return StepLz77();
        case kModeLz77Exe:
            return StepExe();
        case kModeLz77Delta:
            return StepDelta();
        default:
            return StepPlugged();
    }
}

DecodeStatus Engine::StepStored() {
    const uint64_t pos = history_->Position();
    const size_t at = pos & History::kMask;
    // Bounded by the ring's end, so one read fills one contiguous piece: 100 bytes before the end
    // at most 100 are read, and the next step goes on at the ring's start.
    const size_t want = size_t(std::min<uint64_t>(memberEnd_ - pos, History::kRingSize - at));
    const size_t got = source_->Read(history_->Ring() + at, std::min(want, BitReader::kBufferSize));
    // The member still owes bytes here, so an empty read is an error even when the source merely
    // ended.
    if (got == 0) return source_->Failed() ? DecodeStatus::SourceFailed : DecodeStatus::Broken;
    history_->SetPosition(pos + got);
    plainTo_ = pos + got;
    return DecodeStatus::Ok;
}

DecodeStatus Engine::StepLz77() {
    const uint64_t pos = history_->Position();
    const uint64_t limit = pos + std::min(memberEnd_ - pos, kStepSize);
    ModeSwitch next;
    const ModeStep step =
        lz77_.Decode(*bits_, *history_, limit, memberEnd_, method_ == Method::Blocked, &next);
    // Set before the result is examined, so bytes decoded ahead of a switch are still delivered.
    plainTo_ = history_->Position();
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    if (step == ModeStep::Switch) return Switch(next);
    return DecodeStatus::Ok;
}

// Must run before decoding moves the history, since filteredBase_ is computed from its position.
// With readyEnd_ and exeScan_ at 1000 and filteredEnd_ at 1004, four bytes move to the front,
// exeScan_ becomes 0 and filteredEnd_ 4.
void Engine::CompactFiltered() {
    const size_t held = filteredEnd_ - readyEnd_;
    std::memmove(filtered_.get(), filtered_.get() + readyEnd_, held);
    readFrom_ = readyEnd_ = 0;
    exeScan_ -= filteredEnd_ - held;
    filteredEnd_ = held;
    // Held bytes are the last ones decoded.
    filteredBase_ = MemberPosition() - held;
}

DecodeStatus Engine::StepExe() {
    CompactFiltered();
    const uint64_t pos = history_->Position();
    // Leaves space for one longest match, so a decode that passes limit by up to that much still
    // fits in filtered_.
    const uint64_t room = kFilteredSize - filteredEnd_ - Lz77Decoder::kMaxMatch;
    const uint64_t limit = pos + std::min(memberEnd_ - pos, room);
    ModeSwitch next;
    const ModeStep step = lz77_.Decode(*bits_, *history_, limit, memberEnd_, true, &next);
    const size_t decoded = size_t(history_->Position() - pos);
    // The targets are restored in a copy; the history must keep the bytes as decoded, because
    // later matches refer to them in that form.
    history_->CopyOut(pos, filtered_.get() + filteredEnd_, decoded);
    filteredEnd_ += decoded;
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    exeScan_ =
        RestoreExeTargets(filtered_.get(), exeScan_, filteredEnd_, filteredBase_, mode_.exeMode);
    readyEnd_ = exeScan_;
    if (step == ModeStep::Switch) {
        // Another exe run may complete an instruction begun here, perhaps with a different
        // exeMode. For other modes the held bytes are released as they are.
        EndExeRun(next.mode == kModeLz77Exe);
        return Switch(next);
    }
    // No more bytes will come to complete an operand, so the held tail must be released or the
    // member would end short.
    if (history_->Position() == memberEnd_) EndExeRun(false);
    return DecodeStatus::Ok;
}

// If 90 E8 12 34 are held from index 1000, carrying releases the 90 and keeps three bytes from
// 1001; without carry all four become ready.
void Engine::EndExeRun(bool carry) {
    const size_t carryFrom = exeScan_ < filteredEnd_
                                 ? ExeCarryStart(filtered_.get(), exeScan_, filteredEnd_)
                                 : filteredEnd_;
    readyEnd_ = exeScan_ = carry ? carryFrom : filteredEnd_;
}

DecodeStatus Engine::StepDelta() {
    CompactFiltered();
    // A delta block is restored to the front of filtered_, so no exe bytes may wait there. A
    // switch from exe to delta has released them all.
    if (filteredEnd_ != 0) return DecodeStatus::Broken;
    DeltaShape shape;
    if (!DeltaShapeOf(mode_.deltaDistance, mode_.deltaLength, &shape)) return DecodeStatus::Broken;
    const uint64_t start = history_->Position();
    const size_t length = size_t(mode_.deltaLength);
    const uint64_t blockEnd = start + length;
    const uint64_t stop = std::min(blockEnd, memberEnd_);

    // A switch met inside the block takes effect after it, unless the block
    // had not begun; a second one inside the same block is an error.
    while (history_->Position() < stop) {
        ModeSwitch next;
        const ModeStep step = lz77_.Decode(*bits_, *history_, stop, stop, true, &next);
        if (step == ModeStep::Broken) return DecodeStatus::Broken;
        if (step != ModeStep::Switch) continue;
        if (history_->Position() == start) return Switch(next);
        if (pending_) return DecodeStatus::Broken;
        pending_ = next;
    }
    // A block that has begun must end inside the member.
    if (history_->Position() != blockEnd) return DecodeStatus::Broken;
    // Straight from the ring unless the block wraps around its end.
    const uint8_t* raw = history_->Ring() + (start & History::kMask);
    if ((start & History::kMask) + length > History::kRingSize) {
        history_->CopyOut(start, block_.get(), length);
        raw = block_.get();
    }
    unrestored_ = DeltaBlock{raw, shape, length};
    filteredBase_ = start - memberBase_;
    if (!pending_) return DecodeStatus::Ok;
    // The mode may change before the block is delivered, since unrestored_ carries its own shape
    // and length.
    const ModeSwitch next = *pending_;
    pending_.reset();
    return Switch(next);
}

// Null stands both for a built-in mode and for one without a decoder; Switch tells them apart.
ModeDecoder* Engine::PluggedFor(int mode) const {
    if (IsSound(mode)) return sound_.get();
    if (mode == kModePicture) return picture_.get();
    return nullptr;
}

DecodeStatus Engine::StepPlugged() {
    ModeDecoder* decoder = PluggedFor(mode_.mode);
    if (!decoder) return DecodeStatus::Broken;
    const uint64_t pos = history_->Position();
    const uint64_t want = std::min(memberEnd_ - pos, kStepSize);
    ModeSwitch next;
    const ModeStep step = decoder->Decode(*bits_, *history_, size_t(want), &next);
    const uint64_t now = history_->Position();
    // Holds the decoder to its contract: the position may not move back or advance by more than
    // want.
    if (now < pos || now - pos > want) return DecodeStatus::Broken;
    plainTo_ = now;
    if (step == ModeStep::Broken) return DecodeStatus::Broken;
    if (step == ModeStep::Switch) return Switch(next);
    // A step without output or a switch would otherwise let Produce loop forever.
    return now > pos ? DecodeStatus::Ok : DecodeStatus::Broken;
}

DecodeStatus Engine::Switch(const ModeSwitch& next) {
    if (method_ != Method::Blocked || next.mode < 0 || next.mode >= kModeCount) {
        return DecodeStatus::Broken;
    }
    // Compared before mode_ is replaced. Enter is called even when the mode stays the same, and
    // mode_ changes only once it succeeds.
    const bool changed = next.mode != mode_.mode;
    if (ModeDecoder* decoder = PluggedFor(next.mode)) {
        if (!decoder->Enter(next.mode, changed, *bits_)) return DecodeStatus::Broken;
    } else if (next.mode != kModeLz77 && next.mode != kModeLz77Exe && next.mode != kModeLz77Delta) {
        // A sound or picture mode whose decoder is not registered.
        return DecodeStatus::Broken;
    }
    mode_ = next;
    return DecodeStatus::Ok;
}

}  // namespace unace
