// libFuzzer target: arbitrary bytes are the packed streams of members
// (StreamInputs.h: LZ77, blocked or stored, one after the other, solid or
// not), decoded from memory by the library's decoder. The decoder decodes
// the input twice, first in large pieces, then in small pieces of changing
// size; both runs must give the same bytes and end the same way, no member
// may give more than its original size, and one that ends must have given
// all of it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "StreamInputs.h"
#include "codec/Decoder.h"
#include "codec/MemberDecoder.h"
#include "codec/MemorySource.h"

namespace {

using fuzzinputs::DecoderInput;
using fuzzinputs::StreamMember;
using unace::DecodeStatus;

// As the archive reader does, a decoder that keeps producing nothing is
// given up on after this many calls.
constexpr int kIdleLimit = 1 << 16;
constexpr size_t kLargePiece = 64 * 1024;

enum class End { Finished, Broken, SourceFailed, Stuck };

struct Outcome {
    std::vector<uint8_t> bytes;
    std::vector<End> ends;  // one per member
};

[[noreturn]] void Fail(const char* what, size_t where) {
    std::fprintf(stderr, "fuzz_decoder: %s %zu\n", what, where);
    std::abort();
}

// Pieces of 1 to 4099 bytes in a fixed pseudo-random order.
class SmallPieces {
public:
    size_t Next() {
        state_ = state_ * 1103515245u + 12345u;
        return 1 + (state_ >> 16) % 4099;
    }

private:
    uint32_t state_ = 1;
};

End DecodeMember(unace::MemberDecoder& decoder, const StreamMember& m, size_t index, bool small,
                 SmallPieces& pieces, std::vector<uint8_t>& out) {
    static uint8_t piece[kLargePiece];
    uint64_t total = 0;
    int idle = 0;
    for (;;) {
        const size_t capacity = small ? pieces.Next() : kLargePiece;
        size_t produced = 0;
        const DecodeStatus status = decoder.Produce(piece, capacity, &produced);
        if (produced > capacity) Fail("produced more than it had room for, member", index);
        out.insert(out.end(), piece, piece + produced);
        total += produced;
        if (total > m.originalSize) Fail("produced more than the original size, member", index);
        switch (status) {
            case DecodeStatus::Ok:
                idle = produced == 0 ? idle + 1 : 0;
                if (idle > kIdleLimit) return End::Stuck;
                break;
            case DecodeStatus::End:
                if (total != m.originalSize)
                    Fail("ended short of the original size, member", index);
                return End::Finished;
            case DecodeStatus::Broken:
                return End::Broken;
            case DecodeStatus::SourceFailed:
                return End::SourceFailed;
        }
    }
}

Outcome DecodeAll(unace::MemberDecoder& decoder, const DecoderInput& input, bool small) {
    Outcome outcome;
    SmallPieces pieces;
    for (size_t i = 0; i < input.members.size(); ++i) {
        const StreamMember& m = input.members[i];
        unace::MemorySource source(m.packed);
        decoder.BeginMember(source, unace::Method(m.method), m.originalSize, input.solid && i > 0);
        outcome.ends.push_back(DecodeMember(decoder, m, i, small, pieces, outcome.bytes));
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DecoderInput input = fuzzinputs::ParseDecoderInput(data, size);
    if (input.members.empty()) return 0;
    // One decoder serves every input, as one serves every member of an
    // operation. The first member of each run is not solid, so each run
    // starts from nothing: the second as the first, and the next input's.
    static const auto decoder = unace::MemberDecoder::Create();
    if (!decoder) Fail("no memory for a decoder, input size", size);
    const Outcome large = DecodeAll(*decoder, input, false);
    const Outcome small = DecodeAll(*decoder, input, true);
    for (size_t i = 0; i < large.ends.size(); ++i) {
        if (large.ends[i] != small.ends[i]) Fail("ends differently in small pieces, member", i);
    }
    if (large.bytes != small.bytes) {
        const auto diff = std::mismatch(large.bytes.begin(), large.bytes.end(), small.bytes.begin(),
                                        small.bytes.end());
        Fail("gives other bytes in small pieces, from byte",
             size_t(diff.first - large.bytes.begin()));
    }
    return 0;
}
