// Picture mode: round trips for the row shapes the mode handles, every plane
// coding, rows longer than one decoding step and partial last rows.
#include <gtest/gtest.h>

#include "ModesTestUtil.h"

namespace unace {
namespace {

using acewriter::kModeLz77;
using acewriter::kModePicture;
using acewriter::kModeSound8;
using modes_test::DecodeStream;
using modes_test::EncodeSegments;

// A smooth gradient per plane with some texture, like a photograph's rows.
std::vector<uint8_t> Picture(int width, int rows, int planes) {
    std::vector<uint8_t> p;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const int px = x / planes, plane = x % planes;
            p.push_back(uint8_t(px * 3 + y * 2 + plane * 40 + (px * y) % 7));
        }
    }
    return p;
}

struct Shape {
    int width, planes, rows;
    size_t cut;  // bytes missing from the last row
};

TEST(PictureMode, RoundTripShapesAndCodings) {
    const Shape shapes[] = {
        {1, 1, 40, 0},  {17, 1, 9, 5}, {30, 3, 20, 0},
        {10, 4, 12, 0},                               // width not a multiple of planes
        {64, 4, 16, 3}, {3, 3, 50, 0}, {5, 8, 6, 0},  // more planes than bytes
    };
    auto decoder = MemberDecoder::Create();
    for (const auto& s : shapes) {
        for (int coding = -1; coding < 3; ++coding) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.rows << " planes " << s.planes
                                            << " cut " << s.cut << " coding " << coding);
            auto data = Picture(s.width, s.rows, s.planes);
            data.resize(data.size() - s.cut);
            acewriter::ModeStreamOptions options;
            options.picture.planeCoding = coding;
            const auto stream =
                EncodeSegments(data, {{kModePicture, data.size(), s.width, s.planes}}, options);
            const auto got = DecodeStream(*decoder, stream, data.size());
            EXPECT_EQ(got.status, DecodeStatus::End);
            EXPECT_TRUE(got.bytes == data);
        }
    }
}

TEST(PictureMode, SmoothPictureCompresses) {
    const auto data = Picture(300, 100, 3);
    const auto stream = EncodeSegments(data, {{kModePicture, data.size(), 300, 3}});
    EXPECT_LT(stream.size(), data.size() / 2) << stream.size() << " of " << data.size();
}

// Rows wider than what the decoder is asked for at once are handed out over
// several calls, also right before a switch to another mode.
TEST(PictureMode, RowsLongerThanADecodingStep) {
    const int width = 120000, rows = 3;
    auto data = Picture(width, rows, 3);
    const size_t pictureBytes = data.size();
    const auto tail = Picture(40, 10, 1);
    data.insert(data.end(), tail.begin(), tail.end());
    const auto stream =
        EncodeSegments(data, {{kModePicture, pictureBytes, width, 3}, {kModeLz77, tail.size()}});
    auto decoder = MemberDecoder::Create();
    for (size_t chunk : {size_t(4096), size_t(1000003)}) {
        const auto got = DecodeStream(*decoder, stream, data.size(), false, chunk);
        EXPECT_EQ(got.status, DecodeStatus::End);
        EXPECT_TRUE(got.bytes == data);
    }
}

}  // namespace
}  // namespace unace
