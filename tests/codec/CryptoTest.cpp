// Known answers for the cipher, the hash and the member key, and the
// behaviour of the deciphering source over awkward read patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ModesTestUtil.h"
#include "codec/Blowfish.h"
#include "codec/BlowfishSliced.h"
#include "codec/ByteOrder.h"
#include "codec/Crypto.h"
#include "codec/Sha1.h"

namespace unace {
namespace {

using modes_test::FromHex;
using modes_test::ToHex;
using modes_test::VectorSource;

// Takes the byte at the lowest index as the most significant, so FE DC BA 98 becomes 0xFEDCBA98.
// The casts come before the shifts because a byte of 0x80 or more, promoted to a signed int, would
// be shifted into the sign bit. The caller has to supply four bytes from at on; there is no bounds
// check.
uint32_t BigEndianWord(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct BlowfishCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published Blowfish test vectors (big-endian halves), including keys whose
// length is not a multiple of four so that key cycling is exercised.
const BlowfishCase kBlowfishCases[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"F0E1D2C3B4", "FEDCBA9876543210", "B39E44481BDB1E6E"},
    {"F0E1D2C3B4A596", "FEDCBA9876543210", "8BB77032F960629D"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

// The block is enciphered in place and the result is then fed to DecryptBlock, so the second half
// also shows that one object serves both directions from a single key setup.
TEST(Blowfish, KnownAnswersBothDirections) {
    for (const auto& c : kBlowfishCases) {
        SCOPED_TRACE(c.key);
        const auto key = FromHex(c.key), plain = FromHex(c.plain), cipher = FromHex(c.cipher);
        Blowfish bf(key.data(), key.size(), Blowfish::Variant::Standard);
        uint32_t l = BigEndianWord(plain, 0), r = BigEndianWord(plain, 4);
        bf.EncryptBlock(l, r);
        EXPECT_EQ(l, BigEndianWord(cipher, 0));
        EXPECT_EQ(r, BigEndianWord(cipher, 4));
        bf.DecryptBlock(l, r);
        EXPECT_EQ(l, BigEndianWord(plain, 0));
        EXPECT_EQ(r, BigEndianWord(plain, 4));
    }
}

// Hashes the text in pieces of at most chunk bytes and returns the digest as hex. The chunk has to
// be above zero or the loop would not advance. An empty text makes no Update call at all, so its
// digest comes from Final alone.
std::string Sha1Hex(const std::string& text, size_t chunk) {
    sha1::Hasher h;
    for (size_t at = 0; at < text.size(); at += chunk) {
        h.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                 std::min(chunk, text.size() - at));
    }
    uint8_t digest[sha1::kDigestSize];
    h.Final(digest);
    return ToHex(digest, sizeof digest);
}

TEST(Sha1, KnownAnswers) {
    // The padding takes one marker byte and an 8-byte length, so 55 characters just fill a 64-byte
    // block (55 + 1 + 8) while 56 spill over into a second one.
    struct Case {
        std::string text;
        const char* digest;
    };
    // FIPS 180 examples plus lengths around the padding boundary.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // A chunk longer than the text hands it over in one Update.
        EXPECT_EQ(Sha1Hex(c.text, c.text.size() + 1), c.digest);
        // Seven does not divide 64, so in the long text the pieces straddle block boundaries: the
        // tenth piece covers bytes 63 to 69.
        EXPECT_EQ(Sha1Hex(c.text, 7), c.digest);  // split updates agree
    }
}

// Member keys cross-checked with an independent reader of the format. Bytes
// past the 50th do not count.
TEST(MemberKey, MatchesIndependentDerivation) {
    struct Case {
        std::string password;
        const char* key;
    };
    const Case cases[] = {
        {"", "9dd534c40da0329913748bb833058b5200ce3e29"},
        {"secret", "2aac4e33ef505a05045dce994499986bdb0846d3"},
        {"Torvexa test password", "2d19741208b54195e8c84d649ad46e828f8ed928"},
        {std::string(50, 'x'), "01cf5c07fa2641122db4c8f02395eb3b0f11dfd3"},
        {std::string(50, 'x') + "y", "01cf5c07fa2641122db4c8f02395eb3b0f11dfd3"},
        {"\xe4\xf6\xfc\xdf", "930493bcdda35e82e6787b1733eb1ed5515d298d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        uint8_t key[kMemberKeySize];
        DeriveMemberKey(c.password.data(), c.password.size(), key);
        EXPECT_EQ(ToHex(key, sizeof key), c.key);
    }
}

// The bytes 0 to 23 are taken as ciphertext although nothing was enciphered to get them;
// decryption accepts whatever whole blocks it is given, which is enough to compare with another
// reader.
TEST(MemberCipher, ChainedDecryptionMatchesIndependentReader) {
    std::vector<uint8_t> data(24);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    const KeySchedule key("secret", 6);
    MemberCipher cipher(key);
    cipher.Decrypt(data.data(), 8);  // the chain carries over between calls
    // Has to go on from the last block of the call before. A chain begun anew here would give
    // other bytes from index 8 on.
    cipher.Decrypt(data.data() + 8, 16);
    EXPECT_EQ(ToHex(data.data(), data.size()), "761496f6dfd6f053e5a9c4e5ac8382ff9abdae182d26e57e");
}

// CBC deciphered one block at a time, the way the chain is defined.
void DecryptOneByOne(const Blowfish& bf, uint8_t* data, size_t size, uint32_t chain[2]) {
    for (size_t i = 0; i + kCipherBlockSize <= size; i += kCipherBlockSize) {
        const uint32_t cl = LoadLittleEndian32(data + i), cr = LoadLittleEndian32(data + i + 4);
        uint32_t l = cl, r = cr;
        bf.DecryptBlock(l, r);
        StoreLittleEndian32(data + i, l ^ chain[0]);
        StoreLittleEndian32(data + i + 4, r ^ chain[1]);
        chain[0] = cl;
        chain[1] = cr;
    }
}

struct ChainCase {
    std::vector<uint8_t> data;
    uint32_t chain[2];
    std::vector<uint8_t> expected;  // deciphered one block at a time
    uint32_t expectedChain[2];
};

ChainCase RandomChain(std::mt19937& rng, const KeySchedule& key, size_t blocks) {
    ChainCase c;
    c.data.resize(blocks * kCipherBlockSize);
    for (uint8_t& b : c.data) b = uint8_t(rng());
    c.chain[0] = c.expectedChain[0] = uint32_t(rng());
    c.chain[1] = c.expectedChain[1] = uint32_t(rng());
    c.expected = c.data;
    DecryptOneByOne(key.Cipher(), c.expected.data(), c.expected.size(), c.expectedChain);
    return c;
}

std::string RandomPassword(std::mt19937& rng) {
    std::string password(1 + rng() % kMaxPasswordLength, '\0');
    for (char& c : password) c = char(rng());
    return password;
}

// The blocks deciphered together (interleaved, or sliced where the
// processor has the instructions) give what one block at a time gives, for
// every count of blocks around the widths they go in, whatever the chain
// brought in and however the data are split into calls.
TEST(MemberCipher, BlocksTogetherMatchOneAtATime) {
    std::mt19937 rng(25);
    constexpr size_t kChunkBlocks = SlicedDecryption::kChunkSize / kCipherBlockSize;
    for (int round = 0; round < 300; ++round) {
        const std::string password = RandomPassword(rng);
        const KeySchedule key(password.data(), password.size());
        const size_t blocks = round < 40   ? size_t(round)
                              : round < 60 ? kChunkBlocks - 20 + size_t(round - 40)
                                           : rng() % (5 * kChunkBlocks);
        ChainCase c = RandomChain(rng, key, blocks);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << blocks << " blocks");
        for (size_t at = 0; at < c.data.size();) {
            const size_t part =
                std::min(c.data.size() - at, kCipherBlockSize * (rng() % (3 * kChunkBlocks)));
            DecryptChained(key, c.data.data() + at, part, c.chain);
            at += part;
        }
        EXPECT_EQ(c.data, c.expected);
        EXPECT_EQ(c.chain[0], c.expectedChain[0]);
        EXPECT_EQ(c.chain[1], c.expectedChain[1]);
    }
}

// The sliced path itself: whole chunks, and a tail as a padded chunk once
// it is long enough; shorter ones are left to the caller.
TEST(SlicedDecryption, DeciphersChunksAndLongTailsAsOneBlockAtATime) {
    if (!SlicedDecryption::Available()) GTEST_SKIP() << "the processor lacks the instructions";
    constexpr size_t kShortest = SlicedDecryption::kShortestPaddedTail;
    constexpr size_t kChunk = SlicedDecryption::kChunkSize;
    std::mt19937 rng(26);
    for (const size_t chunks : {0, 1, 2, 7}) {
        for (const size_t tail : {size_t(0), size_t(8), kShortest - 8, kShortest, kChunk - 8}) {
            const std::string password = RandomPassword(rng);
            const KeySchedule key(password.data(), password.size());
            ChainCase c = RandomChain(rng, key, (chunks * kChunk + tail) / kCipherBlockSize);
            SCOPED_TRACE(testing::Message() << chunks << " chunks and " << tail << " bytes");
            const size_t done = key.Sliced().Decrypt(c.data.data(), c.data.size(), c.chain);
            ASSERT_EQ(done, chunks * kChunk + (tail >= kShortest ? tail : 0));
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.begin() + done, c.expected.begin()));
            // The chain is the last block deciphered: the rest goes on from it.
            DecryptChained(key, c.data.data() + done, c.data.size() - done, c.chain);
            EXPECT_EQ(c.data, c.expected);
            EXPECT_EQ(c.chain[0], c.expectedChain[0]);
            EXPECT_EQ(c.chain[1], c.expectedChain[1]);
        }
    }
}

// Takes the plaintext by value, since it is padded with zeros and then enciphered in place. The
// padding has to come first because the cipher runs over the whole buffer. The result can be
// longer than the input, so callers cut the padding off after decrypting. The cipher object is
// local, so the chain starts afresh with every call.
std::vector<uint8_t> Encrypt(std::vector<uint8_t> plain, const std::string& password) {
    plain.resize(EncryptedSize(plain.size()), 0);
    const KeySchedule key(password.data(), password.size());
    MemberCipher cipher(key);
    cipher.Encrypt(plain.data(), plain.size());
    return plain;
}

// Collects what the source gives until a Read returns 0. That value stands for a regular end, a
// dropped tail and a failure alike, so callers that care ask Truncated or Failed afterwards.
std::vector<uint8_t> ReadAll(ByteSource& source, size_t chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    for (size_t n; (n = source.Read(buf.data(), chunk)) > 0;) {
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::vector<uint8_t> Sample(size_t size, uint8_t seed) {
    std::vector<uint8_t> plain(size);
    // The i * 7 part repeats every 256 bytes, so the i >> 9 part is added to tell chunks apart:
    // byte 0 is 0 and byte 16384 is 32 with a seed of 0. A chunk delivered twice or swapped with
    // its neighbour therefore shows up in the comparison.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + (i >> 9) + seed);
    return plain;
}

// Reads small and large over members that end inside and exactly at the
// end of the source's buffer and beyond it many times, through the buffer
// and straight into the caller's.
TEST(DecryptingSource, RoundTripsWhateverTheReadPattern) {
    const KeySchedule key("pw", 2);
    struct Pattern {
        size_t sourceChunk, readChunk;
    };
    const Pattern patterns[] = {{1, 1},          {3, 5},       {7, 8},     {8, 3},
                                {65536, 100000}, {200000, 13}, {5, 40000}, {70001, 16384}};
    for (const size_t size :
         {300, 512, 7680, 16384, 16390, 32768, 200000, 262144, 300001, 600000}) {
        const auto plain = Sample(size, 0);
        const auto cipher = Encrypt(plain, "pw");
        for (const auto& p : patterns) {
            if (size > 100000 && p.sourceChunk < 8) continue;  // slow, and nothing new
            SCOPED_TRACE(testing::Message()
                         << size << " bytes, " << p.sourceChunk << "/" << p.readChunk);
            VectorSource raw(cipher, p.sourceChunk);
            DecryptingSource source(raw, key);
            std::vector<uint8_t> got = ReadAll(source, p.readChunk);
            got.resize(std::min(got.size(), plain.size()));  // the padding
            EXPECT_EQ(got, plain);
            EXPECT_FALSE(source.Truncated());
            EXPECT_FALSE(source.Failed());
        }
    }
}

// Members share the key but not the chain: each starts from a zero IV,
// even while another member's source is half read.
TEST(DecryptingSource, MembersShareTheKeyButNotTheChain) {
    std::vector<uint8_t> first(100000), second(70000);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 13);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(i * 5 + 1);
    const KeySchedule key("pw", 2);
    struct Order {
        const char* name;
        bool interleaved;
    };
    for (const Order order : {Order{"one after the other", false}, Order{"interleaved", true}}) {
        SCOPED_TRACE(order.name);
        // 100 is not a multiple of 8, so the raw reads end inside cipher blocks.
        VectorSource rawFirst(Encrypt(first, "pw"), 100), rawSecond(Encrypt(second, "pw"), 100);
        DecryptingSource a(rawFirst, key), b(rawSecond, key);
        std::vector<uint8_t> gotFirst, gotSecond, buf(24);
        if (!order.interleaved) {
            gotFirst = ReadAll(a, 24);
            gotSecond = ReadAll(b, 24);
        }
        // Runs until a round in which neither source gives anything. The second member is shorter,
        // so b has to keep returning 0 while a is read to its end. In the other order both are
        // already drained, and the single round checks that they stay so.
        for (size_t n = 1; n > 0;) {
            n = 0;
            if (size_t got = a.Read(buf.data(), buf.size()); got > 0) {
                gotFirst.insert(gotFirst.end(), buf.begin(), buf.begin() + got);
                n += got;
            }
            if (size_t got = b.Read(buf.data(), buf.size()); got > 0) {
                gotSecond.insert(gotSecond.end(), buf.begin(), buf.begin() + got);
                n += got;
            }
        }
        // Both sizes are multiples of 8, so there is no padding to cut before comparing.
        EXPECT_EQ(gotFirst, first);
        EXPECT_EQ(gotSecond, second);
    }
}

// The source does not notice a wrong password: the byte count is the same and neither call reports
// anything, so the content alone tells.
TEST(DecryptingSource, WrongPasswordGivesOtherBytes) {
    const std::vector<uint8_t> plain(64, 0x41);
    VectorSource raw(Encrypt(plain, "right"), 64);
    const KeySchedule key("wrong", 5);
    DecryptingSource source(raw, key);
    const auto got = ReadAll(source, 64);
    // Without equal lengths the inequality below could hold for the wrong reason.
    ASSERT_EQ(got.size(), plain.size());
    EXPECT_NE(got, plain);
}

TEST(DecryptingSource, PartialLastBlockIsDroppedAndReported) {
    const KeySchedule key("pw", 2);
    // In line, small reads go through the buffer, large ones are
    // deciphered in place; ahead, the tail ends the last chunk or the first.
    struct Case {
        size_t size, readChunk;
    };
    for (const Case c : {Case{40000, 64}, Case{40000, size_t(1) << 16}, Case{3000, 64}}) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.readChunk);
        const std::vector<uint8_t> plain(c.size, 0x5A);
        auto cipher = Encrypt(plain, "pw");
        cipher.erase(cipher.end() - 3, cipher.end());
        VectorSource raw(cipher, 5);
        DecryptingSource source(raw, key);
        const auto got = ReadAll(source, c.readChunk);
        EXPECT_EQ(got, std::vector<uint8_t>(plain.begin(), plain.end() - 8));
        EXPECT_TRUE(source.Truncated());
    }
}

TEST(DecryptingSource, PassesOnSourceFailure) {
    const KeySchedule key("pw", 2);
    for (const size_t size : {size_t(16), size_t(200000)}) {
        SCOPED_TRACE(testing::Message() << size);
        VectorSource raw(std::vector<uint8_t>(size), 1000);
        raw.FailAtEnd();
        DecryptingSource source(raw, key);
        EXPECT_EQ(ReadAll(source, 64).size(), size);
        EXPECT_TRUE(source.Failed());
    }
}

}  // namespace
}  // namespace unace
