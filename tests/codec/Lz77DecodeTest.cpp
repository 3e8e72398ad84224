// Members of the LZ77 method (and plain LZ77 in the blocked method) coded by
// the test tool's encoder and decoded by the engine.
#include <gtest/gtest.h>

#include <functional>

#include "BitWriter.h"
#include "CodecTestUtil.h"
#include "HuffmanEncoder.h"
#include "codec/History.h"
#include "codec/MemberDecoder.h"

namespace {

using namespace codec_test;
using unace::DecodeStatus;
using unace::History;
using unace::Method;

// The last four distances come back through the cache: records that repeat
// at a few fixed strides.
Bytes CacheHits(size_t size) {
    Bytes out;
    std::mt19937 rng(2);
    const size_t strides[] = {300, 301, 9000, 17};
    Bytes seed = Random(20000, 8);
    out.insert(out.end(), seed.begin(), seed.end());
    while (out.size() < size) {
        const size_t stride = strides[rng() % 4];
        for (int i = 0; i < 12; ++i) out.push_back(out[out.size() - stride]);
        out.push_back(uint8_t(rng()));
    }
    out.resize(size);
    return out;
}

// A random block followed by itself from its skip-th byte: the matches reach
// back the block's size less skip.
Bytes Twice(size_t half, size_t skip = 0) {
    Bytes out = Random(half, uint32_t(half));
    out.insert(out.end(), out.begin() + std::ptrdiff_t(skip), out.end());
    return out;
}

struct Shape {
    const char* name;
    std::function<Bytes()> make;
    int dictionaryBits;
};

class Lz77RoundTrip : public testing::TestWithParam<Shape> {};

TEST_P(Lz77RoundTrip, DecodesWhatWasCoded) {
    const Shape& shape = GetParam();
    acewriter::Member member;
    member.name = shape.name;
    member.data = shape.make();
    member.method = acewriter::Method::Lz77;
    acewriter::ArchiveOptions options;
    options.dictionaryBits = shape.dictionaryBits;
    const auto archive = BuildCase(std::string("lz77_") + shape.name, {member}, options);
    const std::vector<Bytes> packed = PackedStreams(archive);
    ASSERT_EQ(packed.size(), 1u);
    auto decoder = unace::MemberDecoder::Create();
    ASSERT_TRUE(decoder);
    // The blocked method starts in LZ77 mode: the same stream decodes there.
    for (Method method : {Method::Lz77, Method::Blocked}) {
        const Decoded out = DecodeMember(*decoder, packed[0], method, member.data.size(), false);
        EXPECT_EQ(out.status, DecodeStatus::End);
        EXPECT_TRUE(out.bytes == member.data) << "method " << int(method);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Lz77RoundTrip,
    testing::Values(Shape{"empty", [] { return Bytes(); }, 20},
                    Shape{"one_byte", [] { return Bytes{0x42}; }, 20},
                    Shape{"text", [] { return Text(200000); }, 20},
                    Shape{"binary", [] { return Binary(300000); }, 20},
                    Shape{"random", [] { return Random(70000); }, 20},
                    Shape{"long_repeat", [] { return Repeated(1 << 20, 0x55); }, 20},
                    Shape{"cache_hits", [] { return CacheHits(150000); }, 20},
                    Shape{"reach_1k", [] { return Twice(1 << 10); }, 10},
                    Shape{"reach_64k", [] { return Twice(1 << 16); }, 16},
                    Shape{"reach_4m", [] { return Twice(1 << 22); }, 22},
                    Shape{"reach_4m_less_5", [] { return Twice(1 << 22, 5); }, 22}),
    [](const auto& info) { return std::string(info.param.name); });

// However the caller and the source cut the data, the bytes are the same.
TEST(Lz77Decode, OutputAndInputInAnyPieces) {
    const Bytes data = Text(100000);
    StreamEncoder encoder(16);
    const Bytes stream = encoder.Encode(data);
    auto decoder = unace::MemberDecoder::Create();
    const struct {
        size_t capacity, chunk;
    } cuts[] = {{1, SIZE_MAX}, {7, 3}, {4096, 1}, {1 << 20, 4097}, {65536, 5}};
    for (const auto& cut : cuts) {
        const Decoded out = DecodeMember(*decoder, stream, Method::Lz77, data.size(), false,
                                         cut.capacity, cut.chunk);
        EXPECT_EQ(out.status, DecodeStatus::End) << cut.capacity << "/" << cut.chunk;
        EXPECT_TRUE(out.bytes == data) << cut.capacity << "/" << cut.chunk;
    }
}

// Blocks whose literals' codes are all whole bytes (as near-random data gets
// them) decode four literals per word, and blocks where most are (some
// literals in 7 or 9 bits, a match now and then) four bytes of code at a
// time: across block ends that leave fewer than four, matches between
// literals (often, or so rarely that runs outlast the input buffer), output
// limits and source reads of any size, blocks of other tables in between,
// the input buffer's and the ring's end, and a stream cut short.
TEST(Lz77Decode, ByteCodedBlocksInAnyPieces) {
    const std::vector<uint32_t> allLiterals(256, 1);
    std::vector<uint32_t> withRepeat = allLiterals;
    withRepeat.resize(284, 0);
    withRepeat[256] = 1;  // a cached-distance match: the literals no longer fit 8 bits
    std::vector<uint32_t> mostly(284, 0);
    for (size_t i = 0; i < 256; ++i) mostly[i] = i < 6 ? 8 : i < 18 ? 2 : 4;
    mostly[256] = 4;
    const struct {
        const char* name;
        std::vector<uint32_t> bytes;  // the usual block's code
        unsigned matchEvery;          // symbols per match in it, 0 for none
    } cases[] = {{"all_bytes", allLiterals, 0},
                 {"mostly_bytes", mostly, 9},
                 {"mostly_bytes_rare_matches", mostly, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(21);
        acewriter::BitWriter writer;
        Bytes data;
        while (data.size() < History::kSize + 200000) {
            const bool plain = data.size() > 0 && rng() % 8 == 0;
            const unsigned count = plain ? 500 : 1 + rng() % 32767;
            const acewriter::HuffmanCode main =
                acewriter::WriteCode(writer, plain ? withRepeat : c.bytes, 11);
            const acewriter::HuffmanCode lengths = acewriter::WriteCode(writer, {1}, 11);
            writer.Write(count, 15);
            for (unsigned i = 0; i < count; ++i) {
                const bool match =
                    plain ? i == 0
                          : c.matchEvery != 0 && data.size() > 0 && rng() % c.matchEvery == 0;
                if (match) {
                    // The very last distance cached is the start value 1.
                    main.Put(writer, 256);
                    lengths.Put(writer, 0);
                    data.push_back(data.back());
                    data.push_back(data.back());
                    continue;
                }
                const uint8_t byte = uint8_t(rng());
                main.Put(writer, byte);
                data.push_back(byte);
            }
        }
        const Bytes stream = writer.Bytes();
        auto decoder = unace::MemberDecoder::Create();
        const struct {
            size_t capacity, chunk;
        } cuts[] = {
            {1 << 20, SIZE_MAX}, {4093, SIZE_MAX}, {3, SIZE_MAX}, {1 << 20, 4099}, {1 << 20, 61}};
        for (const auto& cut : cuts) {
            const Decoded out = DecodeMember(*decoder, stream, Method::Lz77, data.size(), false,
                                             cut.capacity, cut.chunk);
            EXPECT_EQ(out.status, DecodeStatus::End) << cut.capacity << "/" << cut.chunk;
            EXPECT_TRUE(out.bytes == data) << cut.capacity << "/" << cut.chunk;
        }
        const Bytes cut(stream.begin(), stream.end() - 1000);
        const Decoded out = DecodeMember(*decoder, cut, Method::Lz77, data.size(), false);
        EXPECT_EQ(out.status, DecodeStatus::Broken);
    }
}

TEST(Lz77Decode, EndComesOnceAndStays) {
    const Bytes data = Text(1000);
    StreamEncoder encoder;
    const Bytes stream = encoder.Encode(data);
    auto decoder = unace::MemberDecoder::Create();
    ChunkedSource source(stream, SIZE_MAX);
    decoder->BeginMember(source, Method::Lz77, data.size(), false);
    Bytes out(5000);
    size_t produced = 0;
    EXPECT_EQ(decoder->Produce(out.data(), out.size(), &produced), DecodeStatus::End);
    EXPECT_EQ(produced, data.size());
    EXPECT_EQ(decoder->Produce(out.data(), out.size(), &produced), DecodeStatus::End);
    EXPECT_EQ(produced, 0u);
}

// Solid members: the later ones match into the earlier ones, and the
// decoder's history carries them over; a stored member's bytes join it too.
TEST(Lz77Decode, SolidMembersShareTheHistory) {
    const Bytes first = Text(50000);
    Bytes second = Bytes(first.begin() + 1000, first.begin() + 30000);
    second.insert(second.end(), first.begin(), first.begin() + 500);
    const Bytes stored = Random(3000, 1);
    Bytes third(stored.begin(), stored.end());
    third.insert(third.end(), first.begin(), first.begin() + 2000);

    std::vector<acewriter::Member> members(4);
    const Bytes* contents[] = {&first, &second, &stored, &third};
    const acewriter::Method methods[] = {acewriter::Method::Lz77, acewriter::Method::Blocked,
                                         acewriter::Method::Stored, acewriter::Method::Lz77};
    for (size_t i = 0; i < members.size(); ++i) {
        members[i].name = "m" + std::to_string(i);
        members[i].data = *contents[i];
        members[i].method = methods[i];
    }
    acewriter::ArchiveOptions options;
    options.solid = true;
    const auto archive = BuildCase("lz77_solid", members, options);
    auto decoder = unace::MemberDecoder::Create();
    const auto out = DecodeArchive(*decoder, archive, members, options, 1000);
    ASSERT_EQ(out.size(), members.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].status, DecodeStatus::End) << i;
        EXPECT_TRUE(out[i].bytes == members[i].data) << i;
    }
}

// The same second member decoded as the start of a non-solid archive reaches
// back before its first byte: broken, and nothing invented is handed out.
TEST(Lz77Decode, MatchBeforeTheMemberIsBrokenWhenNotSolid) {
    const Bytes first = Text(20000);
    const Bytes second(first.begin() + 100, first.begin() + 10000);
    StreamEncoder encoder(20);
    const Bytes s1 = encoder.Encode(first);
    const Bytes s2 = encoder.Encode(second, true);

    auto decoder = unace::MemberDecoder::Create();
    ChunkedSource warm(s1, SIZE_MAX);
    decoder->BeginMember(warm, Method::Lz77, first.size(), false);
    ASSERT_EQ(ProduceAll(*decoder).status, DecodeStatus::End);
    const Decoded out = DecodeMember(*decoder, s2, Method::Lz77, second.size(), false);
    EXPECT_EQ(out.status, DecodeStatus::Broken);
    EXPECT_LT(out.bytes.size(), second.size());
}

TEST(Lz77Decode, StoredMemberThroughTheDecoder) {
    const Bytes data = Random(200000, 4);
    auto decoder = unace::MemberDecoder::Create();
    const Decoded out =
        DecodeMember(*decoder, data, Method::Stored, data.size(), false, 10000, 777);
    EXPECT_EQ(out.status, DecodeStatus::End);
    EXPECT_TRUE(out.bytes == data);
    const Decoded cut = DecodeMember(*decoder, Bytes(data.begin(), data.begin() + 5000),
                                     Method::Stored, data.size(), false);
    EXPECT_EQ(cut.status, DecodeStatus::Broken);
    EXPECT_EQ(cut.bytes.size(), 5000u);
}

TEST(Lz77Decode, FailingSourceIsReportedAsSuch) {
    const Bytes data = Random(100000, 6);
    StreamEncoder encoder;
    const Bytes stream = encoder.Encode(data);
    auto decoder = unace::MemberDecoder::Create();
    for (Method method : {Method::Lz77, Method::Stored}) {
        const Bytes& input = method == Method::Stored ? data : stream;
        ChunkedSource source(input, 4096);
        source.FailAfter(input.size() / 2);
        decoder->BeginMember(source, method, data.size(), false);
        const Decoded out = ProduceAll(*decoder);
        EXPECT_EQ(out.status, DecodeStatus::SourceFailed) << int(method);
        // Sticky: the member stays failed.
        size_t produced = 1;
        uint8_t byte;
        EXPECT_EQ(decoder->Produce(&byte, 1, &produced), DecodeStatus::SourceFailed);
        EXPECT_EQ(produced, 0u);
    }
}

}  // namespace
