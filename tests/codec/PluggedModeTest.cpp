// The seam for mode decoders: a stand-in decoder of a made-up bit format
// takes the place of the sound family, to show what the engine promises
// every plugged decoder and what it demands of it.
#include <gtest/gtest.h>

#include "BitWriter.h"
#include "CodecTestUtil.h"
#include "ModeStream.h"
#include "codec/Engine.h"

namespace {

using namespace codec_test;
using unace::DecodeStatus;
using unace::Method;

// Stand-in format: per byte a 1 bit and the byte's 8 bits; a 0 bit ends the
// run with a mode switch.
class StandIn : public unace::ModeDecoder {
public:
    struct Entry {
        int mode;
        bool changed;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry>* entries;
    size_t extra = 0;   // bytes appended beyond want (a faulty decoder)
    bool idle = false;  // Continue without output (a faulty decoder)

    explicit StandIn(std::vector<Entry>* log) : entries(log) {}

    bool Enter(int mode, bool changed, unace::BitReader&) override {
        entries->push_back({mode, changed});
        return true;
    }
    unace::ModeStep Decode(unace::BitReader& bits, unace::History& history, size_t want,
                           unace::ModeSwitch* next) override {
        if (idle) return unace::ModeStep::Continue;
        for (size_t n = 0; n < want + extra; ++n) {
            if (bits.Read(1) == 0) {
                *next = unace::ReadModeSwitch(bits);
                return unace::ModeStep::Switch;
            }
            history.Put(uint8_t(bits.Read(8)));
        }
        return unace::ModeStep::Continue;
    }
};

acewriter::BitWriter StandInBits(const std::string& bytes, int nextMode) {
    acewriter::BitWriter bits;
    for (char c : bytes) {
        bits.Write(1, 1);
        bits.Write(uint8_t(c), 8);
    }
    bits.Write(0, 1);
    bits.Write(uint32_t(nextMode), 8);
    return bits;
}

struct Plan {
    Bytes stream;
    Bytes data;
};

// LZ77, then the stand-in (sound 8), back to LZ77 with matches into the
// stand-in's bytes, then the stand-in switching to its own mode and to
// sound 16 before LZ77 again.
Plan MixedMember() {
    acewriter::Lz77Encoder encoder(20);
    encoder.BeginMember(false);
    std::string data;
    auto lz77 = [&](const std::string& s) {
        encoder.Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        data += s;
    };
    auto standIn = [&](const std::string& s, int nextMode) {
        encoder.AppendBits(StandInBits(s, nextMode));
        encoder.AddToWindow(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        data += s;
    };
    lz77("hello, hello ");
    encoder.EmitModeSwitch(acewriter::ModeBits(3));
    standIn("ABCDEFGH", 0);
    lz77("ABCDEFGH hello ABCDEFGH");
    encoder.EmitModeSwitch(acewriter::ModeBits(3));
    standIn("xy", 3);
    standIn("z", 4);
    standIn("w", 0);
    lz77("xyzw xyzw");
    return {encoder.FinishMember(), Bytes(data.begin(), data.end())};
}

TEST(PluggedMode, SwitchesInAndOutSharingTheHistory) {
    std::vector<StandIn::Entry> entries;
    auto decoder = unace::Engine::CreateWith(std::make_unique<StandIn>(&entries), nullptr);
    const Plan plan = MixedMember();
    for (size_t capacity : {size_t(65536), size_t(1)}) {
        entries.clear();
        const Decoded out =
            DecodeMember(*decoder, plan.stream, Method::Blocked, plan.data.size(), false, capacity);
        EXPECT_EQ(out.status, DecodeStatus::End);
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()),
                  std::string(plan.data.begin(), plan.data.end()));
        const std::vector<StandIn::Entry> expected = {{3, true}, {3, true}, {3, false}, {4, true}};
        EXPECT_EQ(entries, expected);
    }
}

TEST(PluggedMode, DecoderBreakingTheContractIsBroken) {
    const Plan plan = MixedMember();
    for (int fault = 0; fault < 2; ++fault) {
        std::vector<StandIn::Entry> entries;
        auto standIn = std::make_unique<StandIn>(&entries);
        // Appending beyond want, or going on without output, would make the
        // engine overrun the member or spin.
        if (fault == 0) standIn->extra = 1;
        if (fault == 1) standIn->idle = true;
        auto decoder = unace::Engine::CreateWith(std::move(standIn), nullptr);
        const Decoded out =
            DecodeMember(*decoder, plan.stream, Method::Blocked, 14, false);  // ends in the run
        EXPECT_EQ(out.status, DecodeStatus::Broken) << fault;
    }
}

TEST(PluggedMode, FamilyWithoutDecoderIsBroken) {
    auto decoder = unace::Engine::CreateWith(nullptr, nullptr);
    const Plan plan = MixedMember();
    const Decoded out =
        DecodeMember(*decoder, plan.stream, Method::Blocked, plan.data.size(), false);
    EXPECT_EQ(out.status, DecodeStatus::Broken);
    // The LZ77 bytes before the switch were decoded in the step that broke:
    // a broken step hands out nothing.
    EXPECT_EQ(out.bytes.size(), 0u);
}

}  // namespace
