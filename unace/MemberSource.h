// The packed bytes of one member as the decoder reads them: its segment in
// the current volume and, for a member continued across volumes, the
// segments that follow in the next ones.
#pragma once

#include <cstdint>
#include <string>

#include "Headers.h"
#include "VolumeChain.h"
#include "codec/Decoder.h"

namespace unace {

class MemberSource : public ByteSource {
public:
    // first is the member's header in the chain's current volume, whose
    // offset already points past its data.
    MemberSource(VolumeChain& chain, const FileHeader& first);

    size_t Read(uint8_t* buf, size_t size) override;
    bool Failed() const override { return failure_ != ChainStatus::Ok; }

    // Passes over the rest of the member's data (in further volumes too)
    // without reading it. False when that failed.
    bool SkipRest();

    ChainStatus Failure() const { return failure_; }
    // Another reader of the member's data failed (status: how).
    void Fail(ChainStatus status) { failure_ = status; }
    // The stored CRC of the member's original bytes (kept in its last
    // segment's header).
    uint32_t Crc() const { return crc_; }
    // Archive bytes read or passed over since the last call.
    uint64_t TakeCount() {
        const uint64_t count = count_;
        count_ = 0;
        return count;
    }

private:
    bool NextSegment();

    VolumeChain& chain_;
    std::string rawName_;
    uint64_t position_;
    uint64_t remaining_;
    bool continues_;
    uint32_t crc_;
    uint64_t count_ = 0;
    ChainStatus failure_ = ChainStatus::Ok;
};

}  // namespace unace
