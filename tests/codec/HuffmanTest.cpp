#include <gtest/gtest.h>

#include "BitWriter.h"
#include "CodecTestUtil.h"
#include "HuffmanEncoder.h"
#include "codec/Huffman.h"

namespace {

using codec_test::Bytes;
using codec_test::ChunkedSource;
using unace::BitReader;
using unace::HuffmanTable;

struct Reader {
    explicit Reader(const acewriter::BitWriter& writer) : source(writer.Bytes(), SIZE_MAX) {
        bits->Reset(&source);
    }
    ChunkedSource source;
    std::unique_ptr<BitReader> bits = std::make_unique<BitReader>();
};

struct BadWidths {
    const char* name;
    std::vector<uint8_t> widths;
    int maxWidth;
};

class HuffmanBuildRejects : public testing::TestWithParam<BadWidths> {};

TEST_P(HuffmanBuildRejects, DamagedWidths) {
    const BadWidths& c = GetParam();
    HuffmanTable table;
    EXPECT_FALSE(table.Build(c.widths.data(), int(c.widths.size()), c.maxWidth));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HuffmanBuildRejects,
    testing::Values(BadWidths{"three_one_bit_codes", {1, 1, 1}, 11},
                    BadWidths{"one_too_many_at_max", std::vector<uint8_t>(2049, 11), 11},
                    BadWidths{"wider_than_max", {1, 2, 12, 12}, 11},
                    BadWidths{"lone_symbol_wider_than_max", {0, 0, 20}, 11},
                    BadWidths{"width_tree_limit", {1, 8, 8}, 7}, BadWidths{"no_symbols", {}, 11},
                    BadWidths{"beyond_symbol_limit", std::vector<uint8_t>(513, 0), 11},
                    BadWidths{"max_width_beyond_table", {1, 1}, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// Codes assigned by the test tool's encoder, written and read back through the
// table, must give the same symbols: both sides order equal widths the way the
// format's own sort leaves them.
TEST(HuffmanTable, DecodesWhatTheEncoderAssigns) {
    std::mt19937 rng(9);
    for (int round = 0; round < 50; ++round) {
        const int symbols = 2 + int(rng() % 300);
        std::vector<uint32_t> counts(symbols);
        for (auto& c : counts) c = rng() % 4 == 0 ? 0 : 1 + rng() % (1u << (rng() % 16));
        const auto widths = acewriter::CodeWidths(counts, 11);
        const auto codes = acewriter::AssignCodes(widths, 11);
        std::vector<int> message;
        acewriter::BitWriter writer;
        for (int i = 0; i < 500; ++i) {
            const int s = int(rng() % symbols);
            if (widths[s] == 0) continue;
            message.push_back(s);
            writer.Write(codes[s], widths[s]);
        }
        HuffmanTable table;
        ASSERT_TRUE(table.Build(widths.data(), symbols, 11));
        Reader in(writer);
        std::vector<int> decoded;
        for (size_t i = 0; i < message.size(); ++i) decoded.push_back(table.Decode(*in.bits));
        EXPECT_EQ(decoded, message) << "round " << round;
        EXPECT_FALSE(in.bits->Overrun());
    }
}

TEST(HuffmanTable, ReadsTheStoredForm) {
    std::mt19937 rng(4);
    for (int symbols : {2, 17, 255, 284}) {
        std::vector<uint32_t> counts(symbols);
        for (auto& c : counts) c = rng() % 3 == 0 ? 0 : 1 + rng() % 1000;
        acewriter::BitWriter writer;
        const acewriter::HuffmanCode code = acewriter::WriteCode(writer, counts, 11);
        std::vector<int> message;
        for (int s = 0; s < symbols; ++s) {
            if (code.widths[s] == 0) continue;
            message.push_back(s);
            code.Put(writer, unsigned(s));
        }
        Reader in(writer);
        HuffmanTable table;
        ASSERT_TRUE(table.Read(*in.bits, 11, symbols));
        std::vector<int> decoded;
        for (size_t i = 0; i < message.size(); ++i) decoded.push_back(table.Decode(*in.bits));
        EXPECT_EQ(decoded, message) << symbols << " symbols";
        EXPECT_FALSE(in.bits->Overrun());
    }
}

// A table with one stored symbol decodes it with a one-bit code; the rest of
// the lookup stays unassigned. With none stored, every code gives the symbol
// the format's sort puts first.
TEST(HuffmanTable, LoneAndEmptyTables) {
    const uint8_t lone[] = {0, 0, 5, 0};
    HuffmanTable table;
    ASSERT_TRUE(table.Build(lone, 4, 11));
    acewriter::BitWriter zeros;
    zeros.Write(0, 32);
    Reader in(zeros);
    EXPECT_EQ(table.Decode(*in.bits), 2);
    EXPECT_EQ(in.bits->Peek(32), 0u);
    in.bits->Skip(31);  // one bit went to the symbol
    EXPECT_EQ(in.bits->Peek(1), 0u);

    acewriter::BitWriter high;
    high.Write(0x040, 11);  // just past the share of a width-5 code
    Reader past(high);
    EXPECT_EQ(table.Decode(*past.bits), HuffmanTable::kInvalidSymbol);

    const std::vector<uint8_t> none(284, 0);
    ASSERT_TRUE(table.Build(none.data(), 284, 11));
    acewriter::BitWriter ones;
    ones.Write(0xFFFFFFFF, 32);
    Reader any(ones);
    EXPECT_EQ(table.Decode(*any.bits), 188);
    EXPECT_EQ(any.bits->Peek(31), 0x7FFFFFFFu);
}

// A table built again keeps its entries only when the widths are the same:
// each build in turn decodes what its own widths' codes say, whatever was
// built before it.
TEST(HuffmanTable, RebuildsUnlessTheWidthsAreTheSame) {
    const std::vector<uint8_t> base = {2, 2, 3, 3, 3, 0, 4, 4};
    std::vector<uint8_t> swapped = base;
    std::swap(swapped[1], swapped[2]);  // same count and widths, other symbols
    std::vector<uint8_t> longer = base;
    longer.push_back(0);
    struct Build {
        std::vector<uint8_t> widths;
        int maxWidth;
    };
    const Build builds[] = {{base, 11},   {base, 11}, {swapped, 11}, {base, 11},
                            {longer, 11}, {base, 7},  {base, 11}};
    HuffmanTable table;
    for (size_t b = 0; b < std::size(builds); ++b) {
        const Build& build = builds[b];
        const int maxWidth = build.maxWidth;
        ASSERT_TRUE(table.Build(build.widths.data(), int(build.widths.size()), maxWidth));
        const auto codes = acewriter::AssignCodes(build.widths, maxWidth);
        acewriter::BitWriter writer;
        std::vector<int> message;
        // Every symbol, several times, in an order that mixes code widths.
        const int n = int(build.widths.size());
        for (int i = 0; i < 4 * n; ++i) {
            const int s = (i * 5 + i / n) % n;
            if (build.widths[s] == 0) continue;
            message.push_back(s);
            writer.Write(codes[s], build.widths[s]);
        }
        Reader in(writer);
        std::vector<int> decoded;
        for (size_t i = 0; i < message.size(); ++i) decoded.push_back(table.Decode(*in.bits));
        EXPECT_EQ(decoded, message) << "build " << b;
    }
}

TEST(HuffmanTable, CountsTheStoredWidthsOfLeadingSymbols) {
    const uint8_t widths[] = {2, 3, 3, 0, 2, 3, 3};
    HuffmanTable table;
    EXPECT_EQ(table.StoredWidthCount(2, 7), 0);  // nothing built yet
    ASSERT_TRUE(table.Build(widths, 7, 11));
    EXPECT_EQ(table.StoredWidthCount(3, 7), 4);
    EXPECT_EQ(table.StoredWidthCount(3, 3), 2);
    EXPECT_EQ(table.StoredWidthCount(2, 100), 2);
    EXPECT_EQ(table.StoredWidthCount(0, 7), 1);
}

TEST(HuffmanTable, IncompleteTableRejectsUnassignedCodes) {
    const uint8_t widths[] = {1, 2};  // codes 0 and 10; 11 is unassigned
    HuffmanTable table;
    ASSERT_TRUE(table.Build(widths, 2, 11));
    acewriter::BitWriter writer;
    writer.Write(0b0100, 4);
    writer.Write(0b11, 2);
    Reader in(writer);
    EXPECT_EQ(table.Decode(*in.bits), 0);
    EXPECT_EQ(table.Decode(*in.bits), 1);
    EXPECT_EQ(table.Decode(*in.bits), 0);
    EXPECT_EQ(table.Decode(*in.bits), HuffmanTable::kInvalidSymbol);
}

// Stored tables that do not decode, written field by field.
struct BadStored {
    const char* name;
    std::vector<std::pair<uint32_t, int>> fields;
};

class HuffmanReadRejects : public testing::TestWithParam<BadStored> {};

TEST_P(HuffmanReadRejects, DamagedStoredTable) {
    acewriter::BitWriter writer;
    for (const auto& [value, width] : GetParam().fields) writer.Write(value, width);
    Reader in(writer);
    HuffmanTable table;
    EXPECT_FALSE(table.Read(*in.bits, 11, 284));
}

// Field order: count - 1 (9 bits), lowest width (4), delta range (4), the
// delta code's widths (3 bits each), then the deltas in that code.
INSTANTIATE_TEST_SUITE_P(
    Cases, HuffmanReadRejects,
    testing::Values(
        // The small code of the deltas is over-subscribed: three one-bit codes.
        BadStored{"oversubscribed_delta_code", {{1, 9}, {0, 4}, {2, 4}, {1, 3}, {1, 3}, {1, 3}}},
        // Two widths of 1 + 14 = 15 exceed the widest code.
        BadStored{"width_beyond_limit",
                  {{1, 9}, {14, 4}, {2, 4}, {1, 3}, {1, 3}, {0, 3}, {0, 1}, {0, 1}}},
        // Lone delta code of one bit: the other half of its lookup is unused.
        BadStored{"unassigned_delta_code", {{3, 9}, {0, 4}, {1, 4}, {1, 3}, {0, 3}, {1, 1}}},
        // Range 3 with a complete two-bit delta code; deltas 1, 0, 0, 2 give
        // widths 1, 1, 1, 0: three one-bit codes.
        BadStored{"oversubscribed_main_code",
                  {{3, 9},
                   {0, 4},
                   {3, 4},
                   {2, 3},
                   {2, 3},
                   {2, 3},
                   {2, 3},
                   {1, 2},
                   {0, 2},
                   {0, 2},
                   {2, 2}}},
        // The stream ends before the widths do.
        BadStored{"truncated", {{200, 9}, {0, 4}, {2, 4}, {1, 3}, {1, 3}, {0, 3}, {1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
