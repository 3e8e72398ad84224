#include <gtest/gtest.h>

#include "BitWriter.h"
#include "CodecTestUtil.h"
#include "codec/BitReader.h"

namespace {

using codec_test::Bytes;
using codec_test::ChunkedSource;
using unace::BitReader;

TEST(BitReader, TakesWordsLittleEndianAndBitsFromTheTop) {
    // Word 0x80402010 stored little-endian, then 0x00000001.
    ChunkedSource source({0x10, 0x20, 0x40, 0x80, 0x01, 0x00, 0x00, 0x00}, SIZE_MAX);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&source);
    EXPECT_EQ(reader->Read(1), 1u);  // top bit of 0x80
    EXPECT_EQ(reader->Read(7), 0u);
    EXPECT_EQ(reader->Peek(12), 0x402u);
    EXPECT_EQ(reader->Read(8), 0x40u);
    EXPECT_EQ(reader->Read(16), 0x2010u);
    EXPECT_EQ(reader->Read(32), 1u);  // a whole second word
    EXPECT_FALSE(reader->Overrun());
}

// Fields of every width written across word and buffer boundaries read back
// the same whatever pieces the source hands out.
TEST(BitReader, FieldsSurviveRefillsAtAnyBoundary) {
    std::mt19937 rng(1);
    std::vector<std::pair<uint32_t, int>> fields;
    acewriter::BitWriter writer;
    // More than one buffer's worth, so the buffer refills mid-stream.
    while (writer.BitCount() < (BitReader::kBufferSize + 1000) * 8) {
        const int width = 1 + int(rng() % 32);
        const uint32_t value =
            width == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << width) - 1);
        fields.push_back({value, width});
        writer.Write(value, width);
    }
    const Bytes stream = writer.Bytes();
    for (size_t chunk : {size_t(1), size_t(3), size_t(4), size_t(4097), SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        ChunkedSource source(stream, chunk);
        auto reader = std::make_unique<BitReader>();
        reader->Reset(&source);
        size_t mismatches = 0;
        for (const auto& [value, width] : fields) {
            if (reader->Peek(width) != value || reader->Read(width) != value) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_FALSE(reader->Overrun());
    }
}

// The cursor tops itself up from two words at once while the buffer holds
// them and word by word near its end; fields taken through it, with the
// reader taking some in between, read back the same either way, up to the
// stream's last bit.
TEST(BitReader, CursorFieldsSurviveHandoversAndTheBufferEnd) {
    std::mt19937 rng(2);
    std::vector<std::pair<uint32_t, int>> fields;
    acewriter::BitWriter writer;
    while (writer.BitCount() < (BitReader::kBufferSize * 2 + 100) * 8) {
        const int width = 1 + int(rng() % 16);
        fields.push_back({uint32_t(rng()) & ((1u << width) - 1), width});
        writer.Write(fields.back().first, width);
    }
    const Bytes stream = writer.Bytes();
    for (size_t chunk : {size_t(1), size_t(5), size_t(4096), SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        ChunkedSource source(stream, chunk);
        auto reader = std::make_unique<BitReader>();
        reader->Reset(&source);
        size_t mismatches = 0;
        BitReader::Cursor cursor = reader->Save();
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& [value, width] = fields[i];
            if (i % 97 == 0) {
                // Handed back to the reader for one field, as a block's tables are.
                reader->Restore(cursor);
                if (reader->Read(width) != value) ++mismatches;
                cursor = reader->Save();
                continue;
            }
            cursor.Refill(*reader);
            if (cursor.Take(width) != value) ++mismatches;
        }
        reader->Restore(cursor);
        EXPECT_EQ(mismatches, 0u);
        EXPECT_FALSE(reader->Overrun());
    }
}

TEST(BitReader, PastTheEndReadsZerosAndRecordsTheOverrun) {
    ChunkedSource source({0xFF, 0xFF, 0xFF, 0xFF}, SIZE_MAX);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&source);
    EXPECT_EQ(reader->Peek(32), 0xFFFFFFFFu);
    EXPECT_EQ(reader->Read(30), 0x3FFFFFFFu);
    // Looking beyond the end is allowed; consuming beyond it is not.
    EXPECT_EQ(reader->Peek(11), 0x600u);
    EXPECT_FALSE(reader->Overrun());
    EXPECT_EQ(reader->Read(2), 3u);
    EXPECT_FALSE(reader->Overrun());
    EXPECT_EQ(reader->Read(1), 0u);
    EXPECT_TRUE(reader->Overrun());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(reader->Read(32), 0u);
    EXPECT_TRUE(reader->Overrun());
}

TEST(BitReader, LastWordCutShortIsPaddedWithZeroBytes) {
    // Three bytes: the missing high byte of the word reads as zero.
    ChunkedSource source({0x01, 0x02, 0x03}, SIZE_MAX);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&source);
    EXPECT_EQ(reader->Read(32), 0x00030201u);
    EXPECT_FALSE(reader->Overrun());
    reader->Read(1);
    EXPECT_TRUE(reader->Overrun());
}

TEST(BitReader, EmptyStreamOverrunsAtTheFirstBit) {
    ChunkedSource source({}, SIZE_MAX);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&source);
    EXPECT_EQ(reader->Peek(16), 0u);
    EXPECT_FALSE(reader->Overrun());
    reader->Read(1);
    EXPECT_TRUE(reader->Overrun());
    EXPECT_FALSE(reader->SourceFailed());
}

TEST(BitReader, ReportsAFailingSource) {
    ChunkedSource source(Bytes(64, 0xAA), 8);
    source.FailAfter(16);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&source);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reader->Read(32), 0xAAAAAAAAu);
    EXPECT_FALSE(reader->Overrun());
    reader->Read(32);
    EXPECT_TRUE(reader->SourceFailed());
    EXPECT_TRUE(reader->Overrun());
}

TEST(BitReader, ResetStartsAFreshStream) {
    ChunkedSource first({0x00, 0x00, 0x00, 0x00}, SIZE_MAX);
    ChunkedSource second({0x00, 0x00, 0x00, 0xC0}, SIZE_MAX);
    auto reader = std::make_unique<BitReader>();
    reader->Reset(&first);
    reader->Read(32);
    reader->Read(5);
    ASSERT_TRUE(reader->Overrun());
    reader->Reset(&second);
    EXPECT_FALSE(reader->Overrun());
    EXPECT_EQ(reader->Read(2), 3u);
}

}  // namespace
