// Switches between the modes inside one member and across the members of a
// solid archive: which state carries over, and that every mode's output
// lands in the shared dictionary.
#include <gtest/gtest.h>

#include <cmath>

#include "ModesTestUtil.h"

namespace unace {
namespace {

using namespace acewriter;  // mode numbers and segments
using modes_test::DecodeStream;
using modes_test::EncodeSegments;

std::vector<uint8_t> Wave(size_t samples, double step, int bytesPerSample) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        const double s = std::sin(double(i) * step);
        if (bytesPerSample == 1) {
            out.push_back(uint8_t(std::lround(s * 90.0) + 128));
        } else {
            const uint16_t v = uint16_t(std::lround(s * 20000.0));
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

std::vector<uint8_t> Rows(int width, int rows, int planes) {
    std::vector<uint8_t> p;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x)
            p.push_back(uint8_t((x / planes) * 5 + y + 60 * (x % planes)));
    }
    return p;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) Append(out, p);
    return out;
}

struct Plan {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<ModeSegment> segments;
};

std::vector<Plan> Plans() {
    const std::string textString = "plain text between the modes, plain text again; ";
    const std::vector<uint8_t> text(textString.begin(), textString.end());
    const auto s8 = Wave(800, 0.05, 1), s16 = Wave(400, 0.02, 2), s32 = Wave(600, 0.03, 2);
    const auto pic = Rows(36, 12, 3);
    return {
        {"every mode once",
         Concat({text, s8, pic, s16, s32, s32, text}),
         {{kModeLz77, text.size()},
          {kModeSound8, s8.size()},
          {kModePicture, pic.size(), 36, 3},
          {kModeSound16, s16.size()},
          {kModeSound32A, s32.size()},
          {kModeSound32B, s32.size()},
          {kModeLz77, text.size()}}},
        // A switch to the mode in force keeps its state: predictors, symbol
        // tables and, for pictures, the dimensions and the row above.
        {"same sound mode twice", s16, {{kModeSound16, 400}, {kModeSound16, s16.size() - 400}}},
        {"same picture mode twice",
         pic,
         {{kModePicture, 36 * 5, 36, 3}, {kModePicture, pic.size() - 36 * 5, 36, 3}}},
        // Leaving a mode and coming back starts it afresh.
        {"sound, text, sound",
         Concat({s8, text, s8}),
         {{kModeSound8, s8.size()}, {kModeLz77, text.size()}, {kModeSound8, s8.size()}}},
        {"picture, sound, picture",
         Concat({pic, s8, pic}),
         {{kModePicture, pic.size(), 36, 3},
          {kModeSound8, s8.size()},
          {kModePicture, pic.size(), 12, 1}}},
        {"starts in sound, ends in a partial picture row",
         Concat({s32, std::vector<uint8_t>(pic.begin(), pic.end() - 7)}),
         {{kModeSound32A, s32.size()}, {kModePicture, pic.size() - 7, 36, 3}}},
    };
}

TEST(ModeSwitches, InsideOneMember) {
    auto decoder = MemberDecoder::Create();
    for (const auto& plan : Plans()) {
        SCOPED_TRACE(plan.name);
        const auto stream = EncodeSegments(plan.data, plan.segments);
        const auto got = DecodeStream(*decoder, stream, plan.data.size());
        EXPECT_EQ(got.status, DecodeStatus::End);
        EXPECT_TRUE(got.bytes == plan.data);
    }
}

// LZ77 after a sound or picture segment copies from what that segment
// decoded: the copy costs a few symbols, and decodes right only if the
// segment's bytes reached the dictionary.
TEST(ModeSwitches, LaterMatchesReachIntoModeOutput) {
    const auto s8 = Wave(3000, 0.05, 1);
    const auto pic = Rows(60, 40, 3);
    const auto data = Concat({s8, pic, s8, pic});
    const auto stream = EncodeSegments(data, {{kModeSound8, s8.size()},
                                              {kModePicture, pic.size(), 60, 3},
                                              {kModeLz77, s8.size() + pic.size()}});
    const auto alone =
        EncodeSegments(std::vector<uint8_t>(data.begin(), data.begin() + s8.size() + pic.size()),
                       {{kModeSound8, s8.size()}, {kModePicture, pic.size(), 60, 3}});
    EXPECT_LT(stream.size(), alone.size() + 64);
    auto decoder = MemberDecoder::Create();
    const auto got = DecodeStream(*decoder, stream, data.size());
    EXPECT_EQ(got.status, DecodeStatus::End);
    EXPECT_TRUE(got.bytes == data);
}

// In a solid archive every member starts in LZ77, so a sound or picture
// mode is entered afresh in each; only the dictionary carries over.
TEST(ModeSwitches, AcrossSolidMembers) {
    const auto s16 = Wave(2000, 0.01, 2);
    const auto pic = Rows(30, 30, 3);
    struct MemberPlan {
        std::vector<uint8_t> data;
        std::vector<ModeSegment> segments;
    };
    const auto both = Concat({s16, pic});
    const MemberPlan members[] = {
        {both, {{kModeSound16, s16.size()}, {kModePicture, pic.size(), 30, 3}}},
        {both, {{kModeSound16, s16.size()}, {kModePicture, pic.size(), 30, 3}}},
        {both, {{kModeLz77, both.size()}}},  // all matches into the members before
        {pic, {{kModePicture, pic.size(), 30, 3}}},
    };
    Lz77Encoder encoder(22);
    std::vector<std::vector<uint8_t>> streams;
    for (size_t i = 0; i < std::size(members); ++i) {
        streams.push_back(
            modes_test::EncodeSegments(encoder, members[i].data, members[i].segments, i > 0));
    }
    EXPECT_LT(streams[2].size(), 200u);
    auto decoder = MemberDecoder::Create();
    for (size_t i = 0; i < std::size(members); ++i) {
        SCOPED_TRACE(i);
        const auto got = DecodeStream(*decoder, streams[i], members[i].data.size(), i > 0);
        EXPECT_EQ(got.status, DecodeStatus::End);
        EXPECT_TRUE(got.bytes == members[i].data);
    }
}

}  // namespace
}  // namespace unace
