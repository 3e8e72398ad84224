// Sound modes: round trips through the test encoder and the decoder for every
// layout, on data shaped like the sampled sound each layout is made for.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ModesTestUtil.h"

namespace unace {
namespace {

using acewriter::ModeSegment;
using modes_test::DecodeStream;
using modes_test::EncodeSegments;

// Samples of a chord with a little noise, as signed values in bits range.
int Sample(size_t i, int channel, int bits, uint32_t& noise) {
    noise = noise * 1103515245u + 12345u;
    const double t = double(i);
    const double v =
        0.55 * std::sin(t * 0.031 + channel) + 0.3 * std::sin(t * 0.0071 * (channel + 1));
    const double amplitude = double((1 << (bits - 1)) - 1);
    return int(v * amplitude) + int((noise >> 16) % 5) - 2;
}

// Frames of `channels` samples of `bytesPerSample` bytes each.
std::vector<uint8_t> Pcm(size_t frames, int channels, int bytesPerSample, bool bigEndian) {
    std::vector<uint8_t> out;
    uint32_t noise = 1;
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            int v = Sample(f, c, 8 * bytesPerSample, noise);
            if (bytesPerSample == 1) {
                out.push_back(uint8_t(v + 128));  // 8-bit sound is unsigned
                continue;
            }
            const uint16_t u = uint16_t(v);
            if (bigEndian) {
                out.push_back(uint8_t(u >> 8));
                out.push_back(uint8_t(u));
            } else {
                out.push_back(uint8_t(u));
                out.push_back(uint8_t(u >> 8));
            }
        }
    }
    return out;
}

struct SoundCase {
    const char* name;
    int mode;
    std::vector<uint8_t> data;
};

std::vector<SoundCase> SoundCases() {
    std::vector<SoundCase> cases = {
        {"8-bit mono", acewriter::kModeSound8, Pcm(40000, 1, 1, false)},
        {"8-bit stereo", acewriter::kModeSound16, Pcm(20000, 2, 1, false)},
        {"16-bit mono", acewriter::kModeSound16, Pcm(20000, 1, 2, false)},
        {"16-bit stereo little-endian", acewriter::kModeSound32A, Pcm(10000, 2, 2, false)},
        {"16-bit stereo big-endian", acewriter::kModeSound32B, Pcm(10000, 2, 2, true)},
    };
    // Silence makes long zero runs, noise the widest differences.
    std::vector<uint8_t> quiet = Pcm(3000, 1, 1, false);
    quiet.insert(quiet.begin() + 1000, 5000, 0x80);
    cases.push_back({"8-bit with silence", acewriter::kModeSound8, quiet});
    std::vector<uint8_t> noise(12000);
    uint32_t seed = 7;
    for (auto& b : noise) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int mode = acewriter::kModeSound8; mode <= acewriter::kModeSound32B; ++mode) {
        cases.push_back({"white noise", mode, noise});
    }
    return cases;
}

TEST(SoundModes, RoundTripEveryLayout) {
    auto decoder = MemberDecoder::Create();
    ASSERT_TRUE(decoder);
    for (const auto& c : SoundCases()) {
        SCOPED_TRACE(testing::Message() << c.name << ", mode " << c.mode);
        ASSERT_EQ(c.data.size() % 4, 0u);
        const auto stream = EncodeSegments(c.data, {{c.mode, c.data.size()}});
        const auto got = DecodeStream(*decoder, stream, c.data.size());
        EXPECT_EQ(got.status, DecodeStatus::End);
        EXPECT_TRUE(got.bytes == c.data);
    }
}

// The predictors must earn their keep on smooth sound; a model that lost its
// adaptation would still round-trip, but not compress like this.
TEST(SoundModes, SampledSoundCompresses) {
    for (const auto& c : SoundCases()) {
        if (std::string(c.name) == "white noise") continue;
        SCOPED_TRACE(c.name);
        const auto stream = EncodeSegments(c.data, {{c.mode, c.data.size()}});
        EXPECT_LT(stream.size(), c.data.size() * 6 / 10)
            << stream.size() << " of " << c.data.size();
    }
}

// Small blocks force fresh code tables often; runs of every length, and
// literals only, cover the symbol states.
TEST(SoundModes, BlockSizesAndRunLengths) {
    std::vector<uint8_t> data = Pcm(600, 2, 2, false);
    for (size_t i = 1000; i < 1400; ++i) data[i] = 0;  // exact silence in the middle
    struct Options {
        int maxBlockSymbols, minRun;
    };
    const Options options[] = {{1, 1}, {7, 2}, {100, 32}, {32767, 1}};
    auto decoder = MemberDecoder::Create();
    for (int mode = acewriter::kModeSound8; mode <= acewriter::kModeSound32B; ++mode) {
        for (const auto& o : options) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " block " << o.maxBlockSymbols
                                            << " run " << o.minRun);
            acewriter::ModeStreamOptions opts;
            opts.sound.maxBlockSymbols = o.maxBlockSymbols;
            opts.sound.minRun = o.minRun;
            const auto stream = EncodeSegments(data, {{mode, data.size()}}, opts);
            const auto got = DecodeStream(*decoder, stream, data.size());
            EXPECT_EQ(got.status, DecodeStatus::End);
            EXPECT_TRUE(got.bytes == data);
        }
    }
}

// A sound mode takes whole groups of four bytes only: a member whose sound
// leaves a shorter tail needs another mode for it, and a stream that leaves
// it to the sound mode cannot be decoded.
TEST(SoundModes, TailShorterThanAGroup) {
    auto decoder = MemberDecoder::Create();
    for (size_t tail = 1; tail <= 3; ++tail) {
        SCOPED_TRACE(tail);
        std::vector<uint8_t> data = Pcm(1000 + tail, 1, 1, false);
        const size_t soundBytes = data.size() - tail - 4;  // must leave four bytes
        const auto stream = EncodeSegments(
            data, {{acewriter::kModeSound8, soundBytes}, {acewriter::kModeLz77, tail + 4}});
        const auto got = DecodeStream(*decoder, stream, data.size());
        EXPECT_EQ(got.status, DecodeStatus::End);
        EXPECT_TRUE(got.bytes == data);

        // The same sound stream asked for the full, unaligned length.
        const auto whole = EncodeSegments(std::vector<uint8_t>(data.begin(), data.end() - tail),
                                          {{acewriter::kModeSound8, data.size() - tail}});
        EXPECT_EQ(DecodeStream(*decoder, whole, data.size()).status, DecodeStatus::Broken);
    }
}

}  // namespace
}  // namespace unace
