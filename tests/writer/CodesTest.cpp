// Bit order, checksums, code construction and comments: the pieces every
// stream and header is built from.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "AceWriter.h"
#include "Comment.h"
#include "HuffmanEncoder.h"

namespace {

using acewriter::BitWriter;

// Checks the writer's building blocks from the lowest up: bits packed into 32-bit words, the two
// checksums, Huffman widths made from symbol counts, codes made from those widths, and last whole
// packed comments. Known answers are compared exactly; elsewhere a property is tested, such as a
// full code space or no code starting another. The round trips also run the library's own
// DecodeComment, so they fail when writer and decoder disagree.
TEST(BitWriter, FillsWordsFromTheTopAndStoresThemLittleEndian) {
    BitWriter w;
    w.Write(1, 1);
    w.Write(0, 3);
    w.Write(0xABC, 12);  // bits 4..15 of the first word
    w.Write(0x12345678, 32);
    // First word: 1000 1010 1011 1100 then the top 16 bits of 0x12345678.
    std::vector<uint8_t> expected = {0x34, 0x12, 0xBC, 0x8A, 0x00, 0x00, 0x78, 0x56};
    // The second word has 0x5678 at its top and zeros below, so 48 bits still come out as eight
    // bytes.
    EXPECT_EQ(w.Bytes(), expected);
    EXPECT_EQ(w.BitCount(), 48u);
}

TEST(BitWriter, AppendEqualsWritingTheSameBitsDirectly) {
    // Splits at every offset inside a word, so both alignments are covered.
    for (int split = 0; split <= 40; ++split) {
        BitWriter direct, head, tail;
        uint32_t state = 12345;
        for (int i = 0; i < 60; ++i) {
            state = state * 1103515245u + 12345u;
            // The top five bits give a width from 1 to 32; state is passed unmasked, so it can
            // carry bits above that width.
            int width = 1 + int(state >> 27);
            direct.Write(state, width);
            (i < split ? head : tail).Write(state, width);
        }
        head.Append(tail);
        EXPECT_EQ(head.Bytes(), direct.Bytes()) << "split " << split;
        EXPECT_EQ(head.BitCount(), direct.BitCount());
    }
}

TEST(Checksums, MatchTheFormatsKnownValues) {
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(digits.data());
    // This is the common CRC-32 without its final inversion: 873187033 is 0x340BC6D9, the
    // complement of the usual check value 0xCBF43926, and 50905 is its low half, 0xC6D9. Without
    // the inversion a result can serve directly as the start value for the next piece.
    EXPECT_EQ(acewriter::AceCrc32(p, digits.size()), 873187033u);
    EXPECT_EQ(acewriter::AceCrc16(p, digits.size()), 50905u);
    EXPECT_EQ(acewriter::AceCrc32(nullptr, 0), 0xFFFFFFFFu);
    // Running over pieces gives the same as over the whole.
    EXPECT_EQ(acewriter::AceCrc32(p + 4, 5, acewriter::AceCrc32(p, 4)), 873187033u);
}

// The share of the code space in use: widths {1, 2, 2} give 0.5 + 0.25 + 0.25 = 1, a complete
// code. Width 0 marks an unused symbol.
double KraftSum(const std::vector<uint8_t>& widths) {
    double sum = 0;
    for (uint8_t w : widths)
        if (w) sum += 1.0 / double(1u << w);
    return sum;
}

struct WidthCase {
    const char* name;
    std::vector<uint32_t> counts;
    int maxWidth;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class CodeWidthsTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CodeWidthsTest, AreCompleteAndWithinTheLimit) {
    const WidthCase& c = GetParam();
    std::vector<uint8_t> widths = acewriter::CodeWidths(c.counts, c.maxWidth);
    ASSERT_EQ(widths.size(), c.counts.size());
    int used = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        EXPECT_EQ(widths[i] != 0, c.counts[i] != 0) << "symbol " << i;
        EXPECT_LE(widths[i], c.maxWidth);
        used += c.counts[i] != 0;
    }
    // A lone symbol still gets a one-bit code, which leaves half the space free; two or more have
    // to fill it exactly.
    if (used == 1) {
        EXPECT_EQ(KraftSum(widths), 0.5);
    } else {
        EXPECT_DOUBLE_EQ(KraftSum(widths), 1.0);
    }
}

// Such counts make Huffman merging add one symbol at a time, so the tree is a chain: 13 symbols
// reach depth 12, past that case's limit of 7.
std::vector<uint32_t> Fibonacci(size_t n) {
    std::vector<uint32_t> f = {1, 1};
    while (f.size() < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CodeWidthsTest,
                         ::testing::Values(WidthCase{"lone", {0, 0, 5, 0}, 11},
                                           WidthCase{"two", {3, 9}, 11},
                                           WidthCase{"flat", std::vector<uint32_t>(284, 7), 11},
                                           // Natural depths reach 29: the limit must bite.
                                           WidthCase{"fibonacci", Fibonacci(30), 11},
                                           WidthCase{"fibonacci_width_tree", Fibonacci(13), 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AssignCodes, BreaksTiesInTheDecodersSortOrder) {
    // The decoder's sort leaves widths {1,0,0,1,2,0,0} as symbols 4, 0, 3,
    // and hands out codes from the end of that list: symbol 3 before 0. A
    // stable sort would give symbol 0 the first code.
    std::vector<uint32_t> codes = acewriter::AssignCodes({1, 0, 0, 1, 2, 0, 0}, 2);
    EXPECT_EQ(codes[3], 0u);
    EXPECT_EQ(codes[0], 1u);
}

TEST(AssignCodes, GivesAPrefixFreeSetNarrowestFirst) {
    std::vector<uint32_t> counts(60);
    // Only symbol 0 gets count 0, since i would have to be a multiple of both 7 and 11; it covers
    // the unused symbol.
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = uint32_t((i * 37) % 11 + (i % 7) * 50);
    std::vector<uint8_t> widths = acewriter::CodeWidths(counts, 11);
    std::vector<uint32_t> codes = acewriter::AssignCodes(widths, 11);
    for (size_t a = 0; a < codes.size(); ++a) {
        for (size_t b = 0; b < codes.size(); ++b) {
            if (a == b || !widths[a] || !widths[b] || widths[a] > widths[b]) continue;
            // The shift keeps the first widths[a] bits of b's code: for widths 2 and 5 it drops 3.
            // Equal widths shift by 0, so duplicate codes are caught too.
            EXPECT_NE(codes[b] >> (widths[b] - widths[a]), codes[a])
                << "code of " << a << " is a prefix of the code of " << b;
        }
    }
}

struct CommentCase {
    const char* name;
    std::string text;
};
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class CommentRoundTrip : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentRoundTrip, DecodesToTheSameText) {
    std::vector<uint8_t> packed = acewriter::CompressComment(GetParam().text);
    EXPECT_EQ(packed.size() % 4, 0u);
    std::string decoded;
    ASSERT_TRUE(unace::DecodeComment(packed, &decoded));
    EXPECT_EQ(decoded, GetParam().text);
}

std::string Binary() {
    std::string s;
    // i = 0 puts a zero byte first, so handling the text as a C string would lose all of it.
    for (int i = 0; i < 3000; ++i) s.push_back(char((i * i * 7 + i / 13) & 0xFF));
    return s;
}

std::string Prose() {
    std::string s;
    while (s.size() < 20000) s += "Comments repeat themselves, and repeat themselves again. ";
    return s;
}

INSTANTIATE_TEST_SUITE_P(Texts, CommentRoundTrip,
                         ::testing::Values(CommentCase{"empty", ""}, CommentCase{"one", "x"},
                                           CommentCase{"two_equal", "xx"},
                                           CommentCase{"run", std::string(5000, 'z')},
                                           CommentCase{"prose", Prose()},
                                           CommentCase{"binary", Binary()},
                                           CommentCase{"longest", std::string(32767, 'q')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompressComment, RefusesWhatTheLengthFieldCannotHold) {
    // One character more than the "longest" case, which still has to pass.
    EXPECT_THROW(acewriter::CompressComment(std::string(32768, 'a')), std::runtime_error);
}

TEST(CompressComment, CompressesRepetitiveText) {
    // Prose() is 351 sentences of 57 characters, 20007 in all, so the packed form must stay below
    // 5001 bytes.
    EXPECT_LT(acewriter::CompressComment(Prose()).size(), Prose().size() / 4);
}

}  // namespace
