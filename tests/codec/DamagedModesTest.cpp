// Damaged sound and picture data end as Broken, and arbitrary damage never
// does worse than wrong bytes (the sanitizers watch for the rest).
#include <gtest/gtest.h>

#include <functional>

#include "Huffman.h"
#include "ModesTestUtil.h"
#include "PictureEncoder.h"
#include "SoundEncoder.h"
#include "codec/PictureModel.h"
#include "codec/SoundModel.h"

namespace unace {
namespace {

using namespace acewriter;
using modes_test::DecodeStream;
using modes_test::EncodeSegments;

// A blocked stream that switches to `mode` at once and goes on with bits.
std::vector<uint8_t> SwitchThen(int mode, const std::function<void(BitWriter&)>& bits) {
    // The switch is emitted before the first symbol of the member, and the bits made by the
    // callback follow it directly. The decoder therefore enters the mode with no output behind it,
    // and the first thing it reads there is what the test case wrote.
    Lz77Encoder encoder(22);
    encoder.BeginMember(false);
    encoder.EmitModeSwitch(ModeBits(mode));
    BitWriter tail;
    bits(tail);
    encoder.AppendBits(tail);
    return encoder.FinishMember();
}

// Writes the two numbers a picture starts with, Rice coded, width before planes. It checks
// neither, so cases can state values such as 0 or kMaxWidth + 1.
void PictureHeader(BitWriter& out, uint32_t width, uint32_t planes) {
    WriteRice(out, width, picture::kWidthRiceBits);
    WriteRice(out, planes, picture::kPlanesRiceBits);
}

// Each byte is 3 more than the one before, and one more again at every sixteenth, modulo 256. The
// shifted term keeps the data from repeating every 256 bytes: byte 0 is 0, but byte 256 is 768 +
// 16, which wraps to 16.
std::vector<uint8_t> Ramp(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 3 + (i >> 4));
    return out;
}

// One damaged stream. The name only labels failures. The size is what the decoder is told to
// expect, so it also bounds the output that is tolerated before the damage is found.
struct DamageCase {
    const char* name;
    std::vector<uint8_t> stream;
    size_t size;  // the member's declared size
};

std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    cases.push_back({"picture of width 0",
                     SwitchThen(kModePicture,
                                [](BitWriter& b) {
                                    PictureHeader(b, 0, 1);
                                    // Bits go on after the header, so the stream does not simply
                                    // stop there and the width is what the decoder has to object
                                    // to.
                                    b.Write(0xFFFFFFFF, 32);
                                }),
                     100});
    cases.push_back({"picture wider than allowed",
                     SwitchThen(kModePicture,
                                [](BitWriter& b) {
                                    // One more than the limit is the smallest width that must be
                                    // refused, so an off-by-one in the range check would show
                                    // here.
                                    PictureHeader(b, picture::kMaxWidth + 1, 1);
                                    b.Write(0xFFFFFFFF, 32);
                                }),
                     100});
    cases.push_back({"picture of no planes",
                     SwitchThen(kModePicture,
                                [](BitWriter& b) {
                                    // The width is an ordinary one, which leaves the plane count
                                    // as the only odd value in the header.
                                    PictureHeader(b, 8, 0);
                                    b.Write(0xFFFFFFFF, 32);
                                }),
                     100});
    // Width 3, three planes: the first plane's one byte has a zero residual
    // (three low bits and the closing zero), then the second plane names a
    // coding that does not exist.
    cases.push_back({"unknown plane coding",
                     SwitchThen(kModePicture,
                                [](BitWriter& b) {
                                    PictureHeader(b, 3, 3);
                                    b.Write(1, 1);
                                    b.Write(0, 4);
                                    // The coding field is two bits wide and 3 is the highest value
                                    // it can hold. The zeros after it keep the input from running
                                    // out at the same point.
                                    b.Write(3, 2);
                                    b.Write(0, 32);
                                }),
                     3});
    cases.push_back({"picture residual without end",
                     SwitchThen(kModePicture,
                                [](BitWriter& b) {
                                    PictureHeader(b, 1, 1);
                                    b.Write(1, 1);
                                    b.Write(0, 3);
                                    // The three low bits of the residual are written, but where
                                    // its closing zero belongs come 300 * 32 = 9600 one bits.
                                    for (int i = 0; i < 300; ++i) b.Write(0xFFFFFFFF, 32);
                                    // The run does end, so a reader that merely counted ones would
                                    // come back with 9600 instead of meeting the end of the input.
                                    b.Write(0, 1);
                                }),
                     1});
    // The callback writes nothing, so the switch is the last thing encoded and no width or plane
    // count follows it.
    cases.push_back({"picture header cut off", SwitchThen(kModePicture, [](BitWriter&) {}), 10});
    // One symbol past the alphabet, after three good ones: a stored table
    // may describe it, but it stands for nothing.
    cases.push_back({"sound symbol beyond the alphabet",
                     SwitchThen(kModeSound8,
                                [](BitWriter& b) {
                                    // Symbols run from 0 to kCodes - 1, so one extra entry makes
                                    // room for index kCodes, the first symbol outside the
                                    // alphabet.
                                    std::vector<uint32_t> counts(sound::kCodes + 1, 0);
                                    counts[sound::kCodes] = 1;
                                    // Both symbols need a count above zero to be given a code. The
                                    // counts match what is written below: three times symbol 40
                                    // and once the bad one.
                                    counts[40] = 3;
                                    const HuffmanCode first =
                                        WriteCode(b, counts, sound::kMaxCodeWidth);
                                    // Tree 0 is already written, so the loop starts at 1. The
                                    // other trees of the channel have no symbols, but each must
                                    // still be present, or the bits after them would be read as a
                                    // table.
                                    for (int t = 1; t < sound::kTreesPerChannel; ++t) {
                                        WriteCode(b, std::vector<uint32_t>(sound::kCodes, 0),
                                                  sound::kMaxCodeWidth);
                                    }
                                    // Four is the three good symbols plus the bad one, and also
                                    // the declared size of the member.
                                    b.Write(4, 15);
                                    for (int i = 0; i < 3; ++i) first.Put(b, 40);
                                    first.Put(b, sound::kCodes);
                                }),
                     4});
    const auto ramp = Ramp(2000);
    // Neither number belongs to a mode. Sound and picture data are each tried with both, since a
    // switch can arrive from either.
    for (int next : {9, 255}) {
        cases.push_back({"sound switching to a mode that does not exist",
                         SwitchThen(kModeSound16,
                                    [&](BitWriter& b) {
                                        // The callback captures by reference, which holds because
                                        // SwitchThen runs it before returning. The encoder is
                                        // given 1000 of the 2000 declared bytes, so the decoder
                                        // cannot finish without acting on the switch that follows
                                        // them.
                                        SoundEncoder sound;
                                        const BitWriter bits = ModeBits(next);
                                        b.Append(
                                            sound.Encode(kModeSound16, ramp.data(), 1000, &bits));
                                    }),
                         2000});
        cases.push_back({"picture switching to a mode that does not exist",
                         SwitchThen(kModePicture,
                                    [&](BitWriter& b) {
                                        PictureEncoder pic;
                                        const BitWriter bits = ModeBits(next);
                                        b.Append(
                                            pic.Encode(ramp.data(), 1000, 50, 2, false, &bits));
                                    }),
                         2000});
    }
    for (int mode : {kModeSound8, kModeSound32B, kModePicture}) {
        // The stream is valid up to the cut. The declared size stays at the full 2000 bytes, so
        // the input runs out before the output is complete.
        auto stream = EncodeSegments(ramp, {{mode, ramp.size(), 40, 4}});
        stream.resize(stream.size() / 2);
        cases.push_back({"stream cut in half", stream, ramp.size()});
    }
    return cases;
}

// One decoder takes all the cases in turn, so whatever a broken member leaves behind must not
// change the result of the next. Bytes decoded ahead of the damage may still be delivered, hence
// only an upper limit on their number.
TEST(DamagedModes, StructuralDamageIsBroken) {
    auto decoder = MemberDecoder::Create();
    for (const auto& c : DamageCases()) {
        SCOPED_TRACE(c.name);
        const auto got = DecodeStream(*decoder, c.stream, c.size);
        EXPECT_EQ(got.status, DecodeStatus::Broken);
        EXPECT_LE(got.bytes.size(), c.size);
    }
}

// Bytes overwritten all through valid streams of each mode: the decoder
// must stop or finish, never read or write out of bounds or hang.
TEST(DamagedModes, OverwrittenBytesNeverCrash) {
    std::vector<uint8_t> data = Ramp(6000);
    // A flat stretch of 400 equal bytes inside the ramp gives the models data without any change
    // as well.
    for (size_t i = 3000; i < 3400; ++i) data[i] = 0x80;
    struct Stream {
        const char* name;
        std::vector<ModeSegment> segments;
    };
    // The segments of a stream must add up to the 6000 bytes of data. The mixed one does so with
    // three times 2000, and its picture part is 2000 / 40 = 50 full rows.
    const Stream streams[] = {
        {"sound 8", {{kModeSound8, data.size()}}},
        {"sound 16", {{kModeSound16, data.size()}}},
        {"sound 32A", {{kModeSound32A, data.size()}}},
        {"sound 32B", {{kModeSound32B, data.size()}}},
        {"picture", {{kModePicture, data.size(), 60, 3}}},
        {"mixed", {{kModeSound8, 2000}, {kModePicture, 2000, 40, 2}, {kModeLz77, 2000}}},
    };
    auto decoder = MemberDecoder::Create();
    for (const auto& s : streams) {
        SCOPED_TRACE(s.name);
        const auto good = EncodeSegments(data, s.segments);
        int broken = 0;
        // The step spreads the damage evenly over at most 97 places. A stream of 970 bytes gives a
        // step of 11 and 89 places. The added 1 keeps the step from being zero for streams shorter
        // than 97 bytes, which would loop forever.
        for (size_t at = 0; at < good.size(); at += 1 + good.size() / 97) {
            // Flipping a bit changes the byte in every case, while 0x00 or 0xFF may be what was
            // there already. Such a stream is still intact, which is one reason End is accepted
            // below.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[at] ^ 0x10)}) {
                auto bad = good;
                bad[at] = value;
                const auto got = DecodeStream(*decoder, bad, data.size());
                ASSERT_TRUE(got.status == DecodeStatus::End || got.status == DecodeStatus::Broken);
                ASSERT_LE(got.bytes.size(), data.size());
                if (got.status == DecodeStatus::Broken) ++broken;
            }
        }
        // Most damage is noticed before the CRC would have to.
        EXPECT_GT(broken, 0);
    }
}

}  // namespace
}  // namespace unace
