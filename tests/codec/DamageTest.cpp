// Streams that do not decode end as broken: no crash, no endless loop, never
// more bytes than the member's size.
#include <gtest/gtest.h>

#include "BitWriter.h"
#include "CodecTestUtil.h"
#include "HuffmanEncoder.h"
#include "ModeFilters.h"
#include "codec/MemberDecoder.h"

namespace {

using namespace codec_test;
using unace::DecodeStatus;
using unace::Method;

// One decoder takes all the cut streams in turn, so each round after the first also checks that a
// member can begin after a broken one.
TEST(Damage, TruncatedStreamsAreBroken) {
    const Bytes data = Text(60000);
    StreamEncoder encoder;
    const Bytes stream = encoder.Encode(data);
    auto decoder = unace::MemberDecoder::Create();
    for (size_t keep : {size_t(0), size_t(3), size_t(40), stream.size() / 2, stream.size() - 8}) {
        const Decoded out = DecodeMember(*decoder, Bytes(stream.begin(), stream.begin() + keep),
                                         Method::Lz77, data.size(), false);
        EXPECT_EQ(out.status, DecodeStatus::Broken) << keep;
        // Being reported as broken is not enough: a full-sized output would mean that the missing
        // part had gone unnoticed.
        EXPECT_LT(out.bytes.size(), data.size()) << keep;
    }
}

// A size larger than what the stream holds runs the stream dry; a smaller one
// ends early with exactly that prefix, or (cut inside a match) is broken.
TEST(Damage, SizesThatDoNotMatchTheStream) {
    const Bytes data = Text(30000);
    StreamEncoder encoder;
    const Bytes stream = encoder.Encode(data);
    auto decoder = unace::MemberDecoder::Create();
    const Decoded longer =
        DecodeMember(*decoder, stream, Method::Lz77, data.size() + 100000, false);
    EXPECT_EQ(longer.status, DecodeStatus::Broken);
    // The largest possible size must neither overflow the decoder's counting nor be taken as an
    // amount to allocate. The stream has no mode switches, so it reads the same under the Blocked
    // method, which starts out in plain LZ77.
    const Decoded huge = DecodeMember(*decoder, stream, Method::Blocked, UINT64_MAX, false);
    EXPECT_EQ(huge.status, DecodeStatus::Broken);

    const Bytes repeat = Repeated(5000, 'x');  // a literal, then long matches
    const Bytes repeatStream = encoder.Encode(repeat);
    // The literal alone fills a member of one byte, so decoding ends before the first match is
    // needed.
    const Decoded one = DecodeMember(*decoder, repeatStream, Method::Lz77, 1, false);
    EXPECT_EQ(one.status, DecodeStatus::End);
    EXPECT_TRUE(one.bytes == Bytes(1, 'x'));
    // Byte 100 falls inside a long match. The match is refused as a whole rather than cut short,
    // so at most the leading literal comes out.
    const Decoded midMatch = DecodeMember(*decoder, repeatStream, Method::Lz77, 100, false);
    EXPECT_EQ(midMatch.status, DecodeStatus::Broken);
    EXPECT_TRUE(midMatch.bytes.size() <= 1);
}

// Flipped bits anywhere: whatever comes out, the decoder stops with End (the
// size's worth of bytes, for the CRC to judge) or Broken.
void ExpectFlipsContained(const Bytes& stream, Method method, size_t size, uint32_t seed) {
    // Kept for all 300 rounds, so whatever state a damaged stream leaves behind must not harm the
    // next member.
    auto decoder = unace::MemberDecoder::Create();
    // A fixed seed gives the same damage on every run, which makes a failing round repeatable.
    std::mt19937 rng(seed);
    int broken = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the intact stream, so damage does not pile up.
        Bytes damaged = stream;
        for (int flips = 1 + int(rng() % 3); flips > 0; --flips) {
            damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
        }
        // The capacity of 4096 is far below the member sizes used, so a member that decodes to its
        // end takes many Produce calls and its state has to carry over between them.
        const Decoded out = DecodeMember(*decoder, damaged, method, size, false, 4096);
        ASSERT_TRUE(out.status == DecodeStatus::End || out.status == DecodeStatus::Broken);
        ASSERT_LE(out.bytes.size(), size);
        if (out.status == DecodeStatus::End) {
            ASSERT_EQ(out.bytes.size(), size);
        } else {
            ++broken;
        }
    }
    // Guards the test itself: if no round ended as broken, the flips would have exercised none of
    // the error paths.
    EXPECT_GT(broken, 0);
}

TEST(Damage, FlippedBitsNeverCrashOrOverproduce) {
    const Bytes data = Binary(40000);
    // 15 dictionary bits span 32768 bytes, less than the 40000 bytes of data.
    StreamEncoder encoder(15);
    const Bytes stream = encoder.Encode(data);
    ExpectFlipsContained(stream, Method::Lz77, data.size(), 12);
    // The same stream again, but here a damaged symbol that turns into a mode switch is followed
    // up instead of being refused, which leads into the filter code.
    ExpectFlipsContained(stream, Method::Blocked, data.size(), 13);
}

// Works with the encoder directly because StreamEncoder::Encode begins, encodes and finishes in
// one call and leaves no place for the hook, which has to run between BeginMember and
// FinishMember.
TEST(Damage, FlippedBitsInFilteredModes) {
    const Bytes data = Binary(60000);
    acewriter::Lz77Encoder encoder(16);
    encoder.BeginMember(false);
    using acewriter::FilterSegment;
    // The segment lengths have to add up to the data: 20000 + 20000 + 10000 + 10000 = 60000.
    acewriter::FilterStreamHook({FilterSegment{acewriter::kModeLz77Exe, 20000, 1},
                                 FilterSegment{acewriter::kModeLz77Delta, 20000, 1, 4, 4000, 100},
                                 FilterSegment{acewriter::kModeLz77Exe, 10000, 0},
                                 FilterSegment{acewriter::kModeLz77, 10000}})(encoder, data.data(),
                                                                              data.size());
    const Bytes stream = encoder.FinishMember();
    ExpectFlipsContained(stream, Method::Blocked, data.size(), 14);
}

// Hand-made streams: tables, then the block's symbol count, then symbols.
class StreamBuilder {
public:
    // Codes for main symbols `used` (each gets a code) and length symbols 0..3.
    explicit StreamBuilder(std::vector<unsigned> used, int mainSymbols = 284,
                           unsigned count = 100) {
        // A count of 1 earns a symbol a code and a count of 0 leaves it without one, so Symbol may
        // be given just the symbols listed in used.
        std::vector<uint32_t> counts(mainSymbols, 0);
        for (unsigned s : used) counts[s] = 1;
        // The order of these writes is the order in which the decoder reads a block's head: main
        // code, length code, symbol count.
        main_ = acewriter::WriteCode(out_, counts, 11);
        lengths_ = acewriter::WriteCode(out_, {1, 1, 1, 1}, 11);
        // 15 bits hold counts up to 32767. The default of 100 is more than any listed case writes,
        // so the block does not end in the middle of a case; zero has a meaning of its own, tested
        // at the end.
        out_.Write(count, 15);
    }
    // Appends one main symbol and returns the builder, so a case reads like its stream from left
    // to right. Nothing checks that the sequence makes sense, which is what lets the broken cases
    // be written.
    StreamBuilder& Symbol(unsigned s) {
        main_.Put(out_, s);
        return *this;
    }
    // Completes a match, so it comes after the distance symbol and that symbol's extra bits.
    // Symbols 0 to 3 have codes here.
    StreamBuilder& Length(unsigned s) {
        lengths_.Put(out_, s);
        return *this;
    }
    // Appends a plain field with no code: the extra bits of a distance, the 8-bit mode number
    // after a switch, or the parameters of that mode. For delta these are the plane count in 8
    // bits and the block size in 17.
    StreamBuilder& Bits(uint32_t value, int count) {
        out_.Write(value, count);
        return *this;
    }
    // Works on a copy, so the builder stays as it was and can give its stream again.
    Bytes Stream() const {
        Bytes bytes = out_.Bytes();
        bytes.resize(bytes.size() + 8, 0);  // room for lookahead, not data
        return bytes;
    }

private:
    acewriter::BitWriter out_;
    acewriter::HuffmanCode main_, lengths_;
};

// The size is what the decoder is told the member holds. It has to exceed what the stream yields
// before its bad spot, or decoding would reach End first. The name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores.
struct BadStream {
    const char* name;
    StreamBuilder stream;
    Method method;
    uint64_t size;
};

class BrokenStreams : public testing::TestWithParam<BadStream> {};

TEST_P(BrokenStreams, EndAsBroken) {
    const BadStream& c = GetParam();
    auto decoder = unace::MemberDecoder::Create();
    const Decoded out = DecodeMember(*decoder, c.stream.Stream(), c.method, c.size, false);
    EXPECT_EQ(out.status, DecodeStatus::Broken);
    EXPECT_LT(out.bytes.size(), c.size);
}

// The last symbol of the 284. The 8-bit mode number follows it: in the cases below 0 is plain
// LZ77, 1 delta, 2 the executable filter, 3 sound and 7 picture.
constexpr unsigned kSwitch = 283;
constexpr unsigned kWidth0 = 260;  // distance 1
// Two extra bits follow. They are added to 4, and the distance is one more than that sum, so bits
// of 0 mean 5 and bits of 3 mean 8.
constexpr unsigned kWidth3 = 263;  // distances 5..8

// Each case breaks one rule. Distance 5 after one byte points before the start; a cached distance
// is asked for before any match has set one; length symbol 3 copies 5 bytes where 3 are left; 10
// delta bytes do not split into 3 planes; a delta block of 64 cannot fit a member of 4. A switch
// met inside a delta block is held until its end, and there is room for just one, so a second is
// an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStreams,
    testing::Values(
        // A table of 285 symbols lets the stream name one past the alphabet.
        BadStream{"symbol_beyond_alphabet", StreamBuilder({'a', 284}, 285).Symbol('a').Symbol(284),
                  Method::Lz77, 10},
        BadStream{"match_before_the_first_byte",
                  StreamBuilder({'a', kWidth3}).Symbol('a').Symbol(kWidth3).Bits(0, 2).Length(0),
                  Method::Lz77, 10},
        BadStream{"cached_distance_at_the_start", StreamBuilder({'a', 256}).Symbol(256).Length(0),
                  Method::Lz77, 10},
        BadStream{"match_past_the_end",
                  StreamBuilder({'a', kWidth0}).Symbol('a').Symbol(kWidth0).Length(3), Method::Lz77,
                  4},
        BadStream{"mode_switch_in_the_lz77_method",
                  StreamBuilder({'a', kSwitch}).Symbol('a').Symbol(kSwitch).Bits(0, 8),
                  Method::Lz77, 10},
        BadStream{"unknown_mode", StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(8, 8),
                  Method::Blocked, 10},
        BadStream{"sound_mode_without_its_tables",
                  StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(3, 8), Method::Blocked, 10},
        BadStream{"picture_mode_without_its_header",
                  StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(7, 8), Method::Blocked, 10},
        BadStream{"delta_without_planes",
                  StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(1, 8).Bits(0, 8).Bits(4, 17),
                  Method::Blocked, 10},
        BadStream{"delta_of_no_bytes",
                  StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(1, 8).Bits(2, 8).Bits(0, 17),
                  Method::Blocked, 10},
        BadStream{"delta_not_whole_planes",
                  StreamBuilder({'a', kSwitch}).Symbol(kSwitch).Bits(1, 8).Bits(3, 8).Bits(10, 17),
                  Method::Blocked, 20},
        BadStream{"delta_block_beyond_the_member",
                  StreamBuilder({'a', kSwitch})
                      .Symbol(kSwitch)
                      .Bits(1, 8)
                      .Bits(2, 8)
                      .Bits(64, 17)
                      .Symbol('a')
                      .Symbol('a')
                      .Symbol('a')
                      .Symbol('a'),
                  Method::Blocked, 4},
        BadStream{"two_switches_inside_one_delta_block",
                  StreamBuilder({'a', kSwitch})
                      .Symbol(kSwitch)
                      .Bits(1, 8)
                      .Bits(1, 8)
                      .Bits(8, 17)
                      .Symbol('a')
                      .Symbol(kSwitch)
                      .Bits(0, 8)
                      .Symbol('a')
                      .Symbol(kSwitch)
                      .Bits(0, 8),
                  Method::Blocked, 20},
        // Symbols run on past the stream's end: zeros, then an overrun.
        BadStream{"stream_runs_dry", StreamBuilder({'a', 'b'}).Symbol('a'), Method::Lz77, 100000}),
    [](const auto& info) { return std::string(info.param.name); });

// Near relatives of the broken streams above that do decode, with the
// bytes worked out by hand from the format's rules.
struct GoodStream {
    // The expected bytes do double duty: their number is the size given to the decoder, and their
    // content is what it has to produce.
    const char* name;
    StreamBuilder stream;
    Bytes expected;
};

class HandMadeStreams : public testing::TestWithParam<GoodStream> {};

TEST_P(HandMadeStreams, DecodeToTheWorkedOutBytes) {
    const GoodStream& c = GetParam();
    // In an archive of their own, so that other readers can check them too.
    acewriter::Member member;
    member.name = c.name;
    member.data = c.expected;
    member.method = acewriter::Method::Blocked;
    // Puts the hand-made stream in place of the packed data, so the archive carries exactly these
    // bits. The lambda owns its copy of the stream, since the member is copied into the vector and
    // the hook runs later.
    member.packedHook = [stream = c.stream.Stream()](Bytes& packed) { packed = stream; };
    const std::vector<acewriter::Member> members = {member};
    const auto archive = BuildCase(std::string("hand_") + c.name, members, {});
    auto decoder = unace::MemberDecoder::Create();
    const auto out = DecodeArchive(*decoder, archive, members, {});
    // Stops here on a wrong count, because the lines below index the first result.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, DecodeStatus::End);
    EXPECT_EQ(out[0].bytes, c.expected);
}

// One alphabet for all the hand-made streams. A case that uses another symbol needs it added here,
// or it has no code to write.
const std::vector<unsigned> kHandSymbols = {0,   1,   0x10, 0xE8,    0xE9,    'x',
                                            'y', 256, 257,  kWidth0, kWidth3, kSwitch};

// In the first match, distance 7 from position 7 copies 'x' 'y', and the cached 7 from position 9
// copies 1 0 1. In delta_two_planes the running sum does not restart with the second plane: 1 and
// 2 go to positions 0 and 2, 3 and 4 to positions 1 and 3. The 'x' ahead of the executable filter
// shows that positions count from the member's start, not from the switch: 0x10 becomes 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandMadeStreams,
    testing::Values(
        GoodStream{"switch_to_lz77",
                   StreamBuilder(kHandSymbols).Symbol('x').Symbol(kSwitch).Bits(0, 8).Symbol('y'),
                   Bytes{'x', 'y'}},
        // A width-3 distance with extra bits 0b10: stored 4 + 2, distance 7,
        // length 0 + 2; then the cached 7 again for 1 + 2 bytes.
        GoodStream{"explicit_distance_and_cache",
                   StreamBuilder(kHandSymbols)
                       .Symbol('x')
                       .Symbol('y')
                       .Symbol(1)
                       .Symbol(0)
                       .Symbol(1)
                       .Symbol(0)
                       .Symbol(0x10)
                       .Symbol(kWidth3)
                       .Bits(2, 2)
                       .Length(0)
                       .Symbol(256)
                       .Length(1),
                   Bytes{'x', 'y', 1, 0, 1, 0, 0x10, 'x', 'y', 1, 0, 1}},
        // Sums 1 2 3 4 in two planes of two: 1 3 2 4.
        GoodStream{"delta_two_planes",
                   StreamBuilder(kHandSymbols)
                       .Symbol(kSwitch)
                       .Bits(1, 8)
                       .Bits(2, 8)
                       .Bits(4, 17)
                       .Symbol(1)
                       .Symbol(1)
                       .Symbol(1)
                       .Symbol(1),
                   Bytes{1, 3, 2, 4}},
        // A switch met inside the block waits for the block's end.
        GoodStream{"switch_inside_a_delta_block",
                   StreamBuilder(kHandSymbols)
                       .Symbol(kSwitch)
                       .Bits(1, 8)
                       .Bits(1, 8)
                       .Bits(4, 17)
                       .Symbol(1)
                       .Symbol(kSwitch)
                       .Bits(0, 8)
                       .Symbol(1)
                       .Symbol(1)
                       .Symbol(1)
                       .Symbol('x'),
                   Bytes{1, 2, 3, 4, 'x'}},
        // Switched to delta and straight out again: the block never begins.
        GoodStream{"empty_delta_block",
                   StreamBuilder(kHandSymbols)
                       .Symbol(kSwitch)
                       .Bits(1, 8)
                       .Bits(2, 8)
                       .Bits(4, 17)
                       .Symbol(kSwitch)
                       .Bits(0, 8)
                       .Symbol('x'),
                   Bytes{'x'}},
        // The call at member position 1: 0x10 - 1; the jump at 6: 0x0010 - 6.
        GoodStream{"exe_call_and_jump",
                   StreamBuilder(kHandSymbols)
                       .Symbol('x')
                       .Symbol(kSwitch)
                       .Bits(2, 8)
                       .Bits(1, 8)
                       .Symbol(0xE8)
                       .Symbol(0x10)
                       .Symbol(0)
                       .Symbol(0)
                       .Symbol(0)
                       .Symbol(0xE9)
                       .Symbol(0x10)
                       .Symbol(0)
                       .Symbol('y')
                       .Symbol('y')
                       .Symbol('y')
                       .Symbol('y'),
                   Bytes{'x', 0xE8, 0x0F, 0, 0, 0, 0xE9, 0x0A, 0, 'y', 'y', 'y', 'y'}},
        // Calls with 16-bit operands: only two bytes change, counting from 0.
        GoodStream{"exe_16_bit_calls",
                   StreamBuilder(kHandSymbols)
                       .Symbol(kSwitch)
                       .Bits(2, 8)
                       .Bits(0, 8)
                       .Symbol(0xE8)
                       .Symbol(0)
                       .Symbol(0x10)
                       .Symbol(0x10)
                       .Symbol(0x10),
                   Bytes{0xE8, 0, 0x10, 0x10, 0x10}}),
    [](const auto& info) { return std::string(info.param.name); });

// A block count of zero keeps the block's tables for the rest of the member.
TEST(Damage, BlockCountOfZeroKeepsItsTables) {
    // The 40000 symbols exceed 32767, the largest count the field can hold, so no ordinary count
    // could cover them with one set of tables.
    StreamBuilder builder({'a', 'b'}, 284, 0);
    // Every third symbol from index 0 on is 'b'. Index 39998 leaves a remainder of 2 and is
    // therefore 'a', which the last check relies on.
    for (int i = 0; i < 40000; ++i) builder.Symbol(i % 3 ? 'a' : 'b');
    auto decoder = unace::MemberDecoder::Create();
    const Decoded out = DecodeMember(*decoder, builder.Stream(), Method::Lz77, 40000, false);
    EXPECT_EQ(out.status, DecodeStatus::End);
    ASSERT_EQ(out.bytes.size(), 40000u);
    EXPECT_EQ(out.bytes[0], 'b');
    EXPECT_EQ(out.bytes[39998], 'a');
}

}  // namespace
