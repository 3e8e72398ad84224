// The LZ77 encoder's streams, walked symbol by symbol: they must give back
// the data, and every match must keep to what a decoder may assume (inside
// the window, inside the data it has, never across the end of a segment the
// encoder was given).
#include <gtest/gtest.h>

#include "AceWriter.h"
#include "WriterTestSupport.h"

namespace {

using acewriter::Lz77Encoder;
using acewriter::Lz77Options;
using writertest::Trace;
using writertest::TraceStream;

// A xorshift generator, so the bytes hold no repeats worth matching unless a test copies them on
// purpose. The seed must not be 0, which would stay 0 and give only zeros. Equal seeds give equal
// bytes, and a shorter result is the start of a longer one.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed >> 24);
    }
    return out;
}

// Strings together words picked by the upper bits of the generator, as its lowest bits repeat
// after a few steps. The last word is cut so that the size is exact. The start state is fixed, so
// Text(n) is always the beginning of any longer Text.
std::vector<uint8_t> Text(size_t size) {
    static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ",
                                         "zeta ",  "eta ",  "theta ", "iota ",   "kappa, "};
    std::vector<uint8_t> out;
    uint32_t state = 99;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        for (const char* p = kWords[(state >> 16) % 10]; *p && out.size() < size; ++p)
            out.push_back(uint8_t(*p));
    }
    return out;
}

// The value depends only on i % period, so a period of 2 gives 7, 38, 7, 38 and so on. Results
// wrap at 256.
std::vector<uint8_t> Period(size_t size, size_t period) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i % period * 31 + 7);
    return out;
}

// Joins a and b, which need not be equal. Where they are, each byte of the second half has its
// copy exactly a.size() back, and this sets the match distance a test wants to probe.
std::vector<uint8_t> Twice(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The full call order for one member: BeginMember, Encode, FinishMember, which hands over the
// stream. Passing false starts without earlier data to match.
std::vector<uint8_t> EncodeOne(const std::vector<uint8_t>& data, int bits,
                               const Lz77Options& options = {}) {
    Lz77Encoder encoder(bits, options);
    encoder.BeginMember(false);
    encoder.Encode(data.data(), data.size());
    return encoder.FinishMember();
}

struct ShapeCase {
    const char* name;
    std::vector<uint8_t> data;
    int bits;
    int maxBlockSymbols;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Lz77Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Lz77Shapes, TraceBackToTheData) {
    const ShapeCase& c = GetParam();
    Lz77Options options;
    options.maxBlockSymbols = c.maxBlockSymbols;
    std::vector<uint8_t> stream = EncodeOne(c.data, c.bits, options);
    Trace t = TraceStream(stream, c.data.size(), c.bits);
    // The trace must be free of errors before its output means anything, so this one stops the
    // test.
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.output, c.data);
}

const size_t kWindow12 = size_t(1) << 12;

// 32767 is the largest block the encoder accepts, so most cases run with as few blocks as
// possible. The three window cases put the copy 4095, 4096 and 4097 bytes back with a window of
// 4096. In across_pieces the second text equals the start of the first, 3 MiB back, which a 22-bit
// window of 4 MiB still reaches.
INSTANTIATE_TEST_SUITE_P(
    All, Lz77Shapes,
    ::testing::Values(ShapeCase{"empty", {}, 20, 32767}, ShapeCase{"one_byte", {42}, 20, 32767},
                      ShapeCase{"two_bytes", {42, 42}, 10, 32767},
                      ShapeCase{"text", Text(200000), 20, 32767},
                      ShapeCase{"noise", Noise(300000, 5), 22, 32767},
                      ShapeCase{"zeros", std::vector<uint8_t>(2 << 20, 0), 15, 32767},
                      ShapeCase{"period2", Period(100000, 2), 10, 32767},
                      ShapeCase{"period1000", Period(100000, 1000), 10, 32767},
                      // Repeats just inside, at, and just beyond the window.
                      ShapeCase{"window_minus_one",
                                Twice(Noise(kWindow12 - 1, 1), Noise(kWindow12 - 1, 1)), 12, 32767},
                      ShapeCase{"window_exact", Twice(Noise(kWindow12, 2), Noise(kWindow12, 2)), 12,
                                32767},
                      ShapeCase{"window_plus_one",
                                Twice(Noise(kWindow12 + 1, 3), Noise(kWindow12 + 1, 3)), 12, 32767},
                      // Pieces the encoder takes in (1 MiB) and blocks of few symbols.
                      ShapeCase{"across_pieces", Twice(Text(3 << 20), Text(1 << 20)), 22, 32767},
                      ShapeCase{"one_symbol_blocks", Text(3000), 16, 1},
                      ShapeCase{"seven_symbol_blocks", Period(5000, 13), 16, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Two sides of one limit. A copy exactly 4096 back must be found, so the longest distance equals
// the window.
TEST(Lz77Encoder, UsesTheWholeWindowButNoMore) {
    const int bits = 12;
    std::vector<uint8_t> chunk = Noise(kWindow12, 8);
    Trace exact = TraceStream(EncodeOne(Twice(chunk, chunk), bits), 2 * kWindow12, bits);
    ASSERT_EQ(exact.error, "");
    EXPECT_EQ(exact.longestDistance, kWindow12);

    // Now the copy lies 4160 back, 64 more than the window holds. No match is possible, and the
    // stream ends up larger than its input because the coding overhead is not won back.
    std::vector<uint8_t> over = Noise(kWindow12 + 64, 8);
    std::vector<uint8_t> far = Twice(over, over);
    std::vector<uint8_t> stream = EncodeOne(far, bits);
    Trace beyond = TraceStream(stream, far.size(), bits);
    ASSERT_EQ(beyond.error, "");
    EXPECT_GT(stream.size(), far.size()) << "noise repeated beyond the window cannot shrink";
}

TEST(Lz77Encoder, CompressesRepetitiveDataAndBarelyGrowsNoise) {
    std::vector<uint8_t> text = Text(500000);
    std::vector<uint8_t> noise = Noise(500000, 77);
    // The bounds are loose on purpose: below 175000 bytes for the text and below 505000 for the
    // noise, which allows one percent of overhead.
    EXPECT_LT(EncodeOne(text, 20).size(), text.size() * 35 / 100);
    EXPECT_LT(EncodeOne(noise, 20).size(), noise.size() * 101 / 100);
    EXPECT_LT(EncodeOne(std::vector<uint8_t>(1 << 20, 'z'), 20).size(), 8000u);
}

// The decoder asks each segment (a mode's length) for exactly its bytes, so
// a match must end where the Encode call ends, whatever follows.
TEST(Lz77Encoder, KeepsMatchesInsideEachEncodeCall) {
    std::vector<uint8_t> text = Text(40000);
    // Ends at 5000, 5001 and 5002 make two calls of a single byte, too short for any match,
    // between longer ones. The same list goes to TraceStream, which holds matches to these ends.
    std::vector<size_t> ends = {1, 777, 5000, 5001, 5002, 20000, 40000};
    Lz77Encoder encoder(16);
    encoder.BeginMember(false);
    size_t start = 0;
    for (size_t end : ends) {
        encoder.Encode(text.data() + start, end - start);
        start = end;
    }
    Trace t = TraceStream(encoder.FinishMember(), text.size(), 16, {}, ends);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.output, text);
}

// Members of a solid archive continue the window; other members must not
// reach into the data before them, however tempting.
TEST(Lz77Encoder, ReachesIntoEarlierMembersOnlyWhenTheWindowIsKept) {
    // Noise, so that the only matches are the copies of the first member.
    std::vector<uint8_t> first = Noise(60000, 4);
    // The first member's stream is thrown away, as it is encoded only to fill the window. Without
    // the window the trace gets an empty history, so a match reaching back before the second
    // member has nothing to copy from.
    for (bool keep : {false, true}) {
        Lz77Encoder encoder(20);
        encoder.BeginMember(false);
        encoder.Encode(first.data(), first.size());
        encoder.FinishMember();
        encoder.BeginMember(keep);
        encoder.Encode(first.data(), first.size());
        std::vector<uint8_t> second = encoder.FinishMember();
        std::vector<uint8_t> history = keep ? first : std::vector<uint8_t>{};
        Trace t = TraceStream(second, first.size(), 20, history);
        ASSERT_EQ(t.error, "") << "keep " << keep;
        EXPECT_EQ(t.output, first);
        if (keep) {
            // The 60000 bytes are noise, so a stream this short is possible only through matches
            // into the first member.
            EXPECT_LT(second.size(), 1000u) << "the copy should be a few long matches";
        }
    }
}

// A stored member of a solid archive still lands in the decoder's dictionary.
TEST(BuildArchive, LetsSolidMembersMatchIntoStoredOnes) {
    std::vector<uint8_t> data = Noise(50000, 12);
    acewriter::Member stored, packed;
    stored.name = "stored";
    stored.data = data;
    stored.method = acewriter::Method::Stored;
    packed.name = "packed";
    packed.data = data;
    acewriter::ArchiveOptions options;
    options.solid = true;
    acewriter::WrittenArchive archive = acewriter::BuildArchive({stored, packed}, options);
    const acewriter::Volume& volume = archive.volumes[0];
    // Index 2 is the packed member, after the main header and the stored one.
    const acewriter::HeaderInfo& info = volume.headers[2];
    std::vector<uint8_t> stream(volume.bytes.begin() + info.dataOffset,
                                volume.bytes.begin() + info.dataOffset + info.dataSize);
    EXPECT_LT(stream.size(), 1000u);
    // The stored data is passed as history because the stream refers to bytes it does not contain
    // itself.
    Trace t = TraceStream(stream, data.size(), options.dictionaryBits, data);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.output, data);
}

TEST(Lz77Encoder, TakesWindowBytesFromOtherModesUncoded) {
    std::vector<uint8_t> other = Noise(30000, 6);
    Lz77Encoder encoder(18);
    encoder.BeginMember(false);
    // Puts the bytes into the window without writing symbols for them. BeginMember(true) then
    // keeps them, so the same data can be coded as matches.
    encoder.AddToWindow(other.data(), other.size());
    encoder.BeginMember(true);
    encoder.Encode(other.data(), other.size());
    std::vector<uint8_t> stream = encoder.FinishMember();
    EXPECT_LT(stream.size(), 1000u);
    Trace t = TraceStream(stream, other.size(), 18, other);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.output, other);
}

// A mode switch is the type symbol and its bits, in stream order, even when
// the symbol is the last of a block and the next block's tables follow.
TEST(Lz77Encoder, PlacesModeSwitchBitsRightAfterTheTypeSymbol) {
    std::vector<uint8_t> text = Text(20000);
    // With blocks of one symbol the type symbol always ends its block, so the tables of the next
    // block are due at the very point where the mode bits must go. Were they written first, a
    // decoder would read table bits as the mode.
    for (int blockSymbols : {32767, 1, 3}) {
        Lz77Options options;
        options.maxBlockSymbols = blockSymbols;
        Lz77Encoder encoder(16, options);
        encoder.BeginMember(false);
        encoder.Encode(text.data(), 7000);
        acewriter::BitWriter high, low;
        high.Write(0, 5);
        low.Write(0, 3);
        // The call order matters: EmitModeSwitch writes the type symbol with its first 5 bits, and
        // AppendBits must add the other 3 before Encode produces further symbols.
        encoder.EmitModeSwitch(high);  // mode 0 in two pieces
        encoder.AppendBits(low);
        encoder.Encode(text.data() + 7000, text.size() - 7000);
        Trace t = TraceStream(encoder.FinishMember(), text.size(), 16, {}, {7000});
        ASSERT_EQ(t.error, "") << "blocks of " << blockSymbols;
        EXPECT_EQ(t.output, text);
        // Two calls supplied the bits, yet the stream must show a single switch.
        EXPECT_EQ(t.modeSwitches, 1u);
    }
}

// Each value is one step outside what is accepted: 10 to 22 dictionary bits, and 1 to 32767
// symbols in a block. The constructor itself must throw, before any data is taken in.
TEST(Lz77Encoder, RefusesImpossibleSettings) {
    Lz77Options zeroBlocks;
    zeroBlocks.maxBlockSymbols = 0;
    Lz77Options hugeBlocks;
    hugeBlocks.maxBlockSymbols = 32768;
    EXPECT_THROW(Lz77Encoder(9), std::runtime_error);
    EXPECT_THROW(Lz77Encoder(23), std::runtime_error);
    EXPECT_THROW(Lz77Encoder(16, zeroBlocks), std::runtime_error);
    EXPECT_THROW(Lz77Encoder(16, hugeBlocks), std::runtime_error);
}

}  // namespace
