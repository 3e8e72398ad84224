// acewrite's -M: each named mode codes a whole member of any size, tails the
// mode cannot take included, and decodes back to it; names and parameters
// it does not know are refused before any file is read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ModesTestUtil.h"
#include "WholeMemberModes.h"

namespace {

using unace::modes_test::DecodeStream;

std::vector<uint8_t> Wave(size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t noise = 5;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1103515245u + 12345u;
        out[i] = uint8_t((i % 4 == 0 ? 0xE8 : 0) + (i / 7) % 50 + (noise >> 29));
    }
    return out;
}

std::vector<uint8_t> Encode(const acewriter::StreamHook& hook, const std::vector<uint8_t>& data) {
    acewriter::Lz77Encoder encoder(22);
    encoder.BeginMember(false);
    if (hook)
        hook(encoder, data.data(), data.size());
    else
        encoder.Encode(data.data(), data.size());
    return encoder.FinishMember();
}

class WholeMemberModes : public testing::TestWithParam<const char*> {};

TEST_P(WholeMemberModes, DecodeBackAtEverySize) {
    const acewriter::StreamHook hook =
        acewriter::WholeMemberHook(acewriter::ParseWholeMemberMode(GetParam()));
    auto decoder = unace::MemberDecoder::Create();
    ASSERT_TRUE(decoder);
    // Short of one group or block, a whole number of them, and a tail.
    for (size_t size : {size_t(3), size_t(4), size_t(4097), size_t(2 * 65536), size_t(140003)}) {
        const std::vector<uint8_t> data = Wave(size);
        const std::vector<uint8_t> stream = Encode(hook, data);
        const auto out = DecodeStream(*decoder, stream, size);
        EXPECT_EQ(out.status, unace::DecodeStatus::End) << size;
        EXPECT_TRUE(out.bytes == data) << size;
        // A member with a whole block in the mode is not plain LZ77 of its bytes.
        if (size >= 2 * 65536) {
            EXPECT_NE(stream, Encode(nullptr, data)) << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeMemberModes,
                         testing::Values("exe", "exe16", "delta", "delta:2:4096", "sound8",
                                         "sound16", "sound32a", "sound32b", "picture:300",
                                         "picture:256:1"));

TEST(WholeMemberModes, FilterPlanKeepsTheTailShortOfABlockPlain) {
    const auto plan = acewriter::FilterPlan(acewriter::ParseWholeMemberMode("delta:4:1000"), 2500);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].mode, acewriter::kModeLz77Delta);
    EXPECT_EQ(plan[0].size, 2000u);
    EXPECT_EQ(plan[0].deltaDistance, 4);
    EXPECT_EQ(plan[0].deltaLength, 1000);
    EXPECT_EQ(plan[1].mode, acewriter::kModeLz77);
    EXPECT_EQ(plan[1].size, 500u);
}

TEST(WholeMemberModes, RefusesWhatTheyDoNotKnow) {
    for (const char* spec : {"", "lz77", "exe:1", "delta:0", "delta:4:0", "delta:256",
                             "delta:4:131072", "delta:3:1000", "delta:x", "delta:4:", "picture",
                             "picture:100", "picture:300:3:1", "sound16:2"}) {
        EXPECT_THROW(acewriter::ParseWholeMemberMode(spec), std::invalid_argument) << spec;
    }
}

}  // namespace
