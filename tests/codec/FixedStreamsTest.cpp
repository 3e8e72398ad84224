// Fixed streams, made once with the test encoder and confirmed by an
// independent reader of the format: they pin the sound and picture models
// and the cipher, which the round-trip tests cannot, since the encoder shares
// the decoder's models.
#include <gtest/gtest.h>

#include <string>

#include "ModesTestUtil.h"
#include "codec/Crypto.h"

namespace unace {
namespace {

using modes_test::FromHex;
using modes_test::VectorSource;

// A triangle wave with a little noise; integers only, so the bytes are the
// same everywhere.
std::vector<uint8_t> Triangle(size_t samples, int period, int bytesPerSample, uint32_t seed) {
    // The output must stay the same to the byte, because the fixed streams hold exactly these
    // samples. Any change to the arithmetic, the order of the steps or the seeds makes them
    // mismatch.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        // The unsigned arithmetic wraps modulo 2^32 by the rules of the language, so the noise is
        // the same on every platform.
        seed = seed * 1103515245u + 12345u;
        // The position in the period is scaled to 0..511. With a period of 50, sample 49 gives 49
        // * 512 / 50 = 501.
        const int p = int(i % size_t(period)) * 512 / period;
        // The first half rises from -128 to 127 and the second falls back. For 501 the result is
        // 511 - 501 - 128 = -118.
        const int t = (p < 256 ? p : 511 - p) - 128;
        // The noise lies between -3 and 3. Scaled by 150, the wave stays within -19203 and 19053,
        // which fits 16 signed bits.
        const int v = t * (bytesPerSample == 1 ? 1 : 150) + int((seed >> 16) % 7) - 3;
        if (bytesPerSample == 1) {
            // The noise can push the sum out of the byte range, and the cast then wraps instead of
            // clamping: -128 - 3 + 128 = -3 becomes 253. The streams contain the wrapped values.
            out.push_back(uint8_t(v + 128));
        } else {
            // Samples of two bytes are signed, low byte first. Going through uint16_t gives
            // negative values their two's complement high byte: -2 is stored as FE FF.
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    return out;
}

// The width counts bytes, not pixels, so a row of 48 bytes in three planes has 16 pixels. The
// planes follow the same slope 70 apart, and the last term adds a small irregularity.
std::vector<uint8_t> Picture(int width, int rows, int planes) {
    std::vector<uint8_t> p;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // For x = 4, y = 2 and three planes this is 1 * 9 + 10 + 1 * 70 + 8 % 5 = 92. Larger
            // sums wrap modulo 256.
            p.push_back(uint8_t((x / planes) * 9 + y * 5 + (x % planes) * 70 + (x * y) % 5));
        }
    }
    return p;
}

// 400 bytes in the 8-bit mode, then 256 in each of the 16-bit and the two
// 32-bit modes.
const char kSoundStream[] =
    "7f02818dffffffffffffffff080400e88e010100ff4fcb08e162ac9a0d48a3a18c46bbd280b337df"
    "8fdc98737ee3dc271832e01df77db318dff77ddf50e0f27d32c02610dc732d1e3bccdf730ef3fe7d"
    "ed4318dfb59e573dbab6396ebfcb43ebc739c62bfa7c6fb9fbdd213fe698798a9ae333fe3e9f1fe5"
    "636bab9779ecddd6628cef2df7b2e45ea681f7e9a5fce06ba338f4eeff3e6f765ceddab4890796b8"
    "17ebcae24c0ce70244c959e24c78b58fd5001ecd25f4e8bfb485368d0c9170aef8055483f0c3a826"
    "6ed1cca1407295f26499d585854d1a423ad3a68f7cd816785825c15012ec59506fa6c5852de86719"
    "2cb9109b8769c29816b8a901e6d0f95f9a46690c69704d3eff34b8d2644d91091e534482d29a168e"
    "34f2827e11d78a570235a211f73f4af2934e47425f85c07414e8eb46df08f803bf170903de7bcf81"
    "15efbdf7b46d3520cc977c9f6bd6dc05beaf7026afbeeffb524e12cc599ec3f357e8be2c010048df"
    "20500b02ffffff4f1becffff4fc3261315a4f6ff009844bb0101080481cb0dd00414409b0f3b346a"
    "c4dce1261917f4547b7ede0b877bbc5fa70bdf06969d7db2affef5c7b76e7db0115231d1638de30c"
    "0044098938d2214a5ec600efa3acf3da552aa67dba04772e149736f48b0bb6290fc8c51f17904f90"
    "0e902e20f3015e019e94264e38b4feff0e86b5d465052b2d26c5508a2958712dc7978af996d342bb"
    "5120a7ebbd4818a820157e3c9fb64d358d4eee66c002a1f6f7914238dff77ddf63dff77d05810000"
    "ff2710a8ffffffff920112f6397934125e1d79b205810080ff271018feffffff8d3b58e2fbe4d1b8"
    "65e1f10240d98e1610804000e2425c1c12a28610a05253bc230976fe6bb020aa06b1e8c815dca117"
    "278aecc52b54062e918cf19b366e7aab5df32426935feb3397a3cbd553478b6ff2ecec7ff8663f79"
    "4597c801eab9c12edadff3f3a15566e13eea544efc485bc429003729f5e42337776c8e6d630dda9d"
    "5a06bbabff7f0281ffffffffb898e860e3ff9f1b2c5eb04e020100c691301005e4e8f97a9a441345"
    "25a5fc7fc43427256db5ec5400402113049240204fd37b916d2ac1e208c97ea7d898cba89c04f7e1"
    "2e52a4330002010054d7314056a755aad54aa5b5f2f55eaac686cbe31b1be69dbf8dfb9c585e1ddf"
    "317f74b5d16c7a78d767a3e5382412e3b071037080c44130d9ec7f08c29fc43b293422874989acec"
    "5a29fbcff54aa5406b94d202bf2b6be4245a0a350c0623b930149b1a79f2f15038bcfc7af3f373b8"
    "3b3cddf6a7f2ba3e28134c0400000040";

// A 48-byte wide picture of three planes, 16 rows, with the planes after the
// first coded directly, as differences and as scaled differences.
const char* const kPictureStreams[3] = {
    "7f02818dffffffffffffffff080400e881030100f1f442834292fe438aa2288aff89a228feff6fff"
    "49922449511492243f5114451445511451144551f5361545b3194b4328b3d9666c6cda92926d36db"
    "d556b3355aa561ababad56ab89a9d5566db5da6a5bc3b65a53abad56b6aa6c652bdb5685155aa26c"
    "b6ad6c5bb6551153b62adbaada6ab56ab15a6db5ad565b2d6bd856ab6ab5d56adbaa5acdb65a6d35"
    "5bad84ad56abad56abd556c1b5daca6ad56aab5595d86ab5adb65a6dab35565b35abd556d56ad56a"
    "b5da6ab5adb65a62a8ad565b6aabd5d6aa6ab5d56a5bd5b6da12b6adb6556dab6d55c1aa5bd5b6aa"
    "da6ab56ab15a6db5ad565b2d6bd456ab6ab5d56ab555b5da6db5da6ab65a895aad565bad56abad82"
    "6ab5d54aabd556ab2ab1d56a5a6db5da566bacb6d556abad56ab55abd56aabd5b5da6a8991b65a6d"
    "d556abad55d56aabd5b6aa6db5256a5b6dabda566d55c1945bd5b6b2da6ab56ab15a6db5ad565b2d"
    "35d256abb5da6ab5daaa5a6db65a6db55bad44ad66abad5655d456c3b0da6ab5",
    "7f02818dffffffffffffffff080400e881030100f1f442834292fe438aa2288aff99a228f8ff4fff"
    "00000000000000000000301305000000b3194b4329b3d96607201f4433a20fd00fc807e46ab50a90"
    "5a6db5da202782995004400041000108ad0a6d554ad956b6e04392fb23097c243e093ec96ad57d12"
    "da6ab5d5832066b501f800e016c002656cabb000da6ab5d5c0013cb600ca0100aa000000b65a6db5"
    "3e285badf9807c40e403f2156a15c807da6ab5d5010165b54040300255dbaa42d8b6aa6d82cf82af"
    "e5c182cf059f059fb55a759fadb65a6d022c8059c08222c05bc5022c56abad5600e0a9d500050000"
    "56150000d556abadc80765ab221f900f807c40be5aad02f9565badb62020a0ac08080846ad6a5b55"
    "95da56b5167c3ef0591e167c59f059f056ab55f7d56aabd52cc00298022c2802b5552cc06db5da6a"
    "00009e5a0000050000000000",
    "7f02818dffffffffffffffff080400e881030100f1f442834292fe438aa2288affa9a228fcff2fff"
    "430cc3308c21c61899d9b8cc19999991d2509999b6d96cc645b0ca6c4a5d02d9d455541707459d59"
    "ab5564646aabd556862cd5d40daa06c56aa81a96555936a4b6ad0a6d7351d956d102a346168b5a20"
    "55aa5588ab55931b6aabd5561b89aad50d420d04a1101b56e1b9289e6d35db2a93adb65a48454544"
    "40aa400520914085ad569544abd556ab014b8d6aea32a8abaea6baca2c5149a8abad56ab44abd556"
    "a49a10239a5453d5aa5235a1aa6d55db0456d9b62456107b62c58a152bc85941d56a9512b5da6ab5"
    "8035826a51990a6b8db041acd56aab64b5da6ab50bc1424c20aa360582148514da6a5525b65a6db5"
    "10e3abaaf145191f2ea2aeb29fa92ec2ffffffff6db55af55aadb65a53c58c2aa9689a624daa45aa"
    "fffffa4155ffffffb5ad6a5be8aada5673c56eae62192376442376b1ab36b48256abad564944abd5"
    "82930427b286684cff58b346b64af4ffad565bad538855ab1520a610d868b14420318129",
};

// Each call uses a new decoder, so no stream depends on an earlier one. The status is dropped: a
// stream that breaks off shows up as bytes that are too few or wrong.
std::vector<uint8_t> Decode(const char* hex, size_t size) {
    auto decoder = MemberDecoder::Create();
    return modes_test::DecodeStream(*decoder, FromHex(hex), size).bytes;
}

TEST(FixedStreams, SoundModes) {
    // The parts have to follow in the order of the segments in the stream, with the same periods
    // and seeds: 400 bytes, then three times 128 samples of two bytes, 1168 in all.
    std::vector<uint8_t> expected = Triangle(400, 50, 1, 1);
    for (const auto& part :
         {Triangle(128, 40, 2, 2), Triangle(128, 30, 2, 3), Triangle(128, 30, 2, 4)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(Decode(kSoundStream, expected.size()) == expected);
}

// All three streams hold the same picture of 48 * 16 = 768 bytes and differ in how the planes are
// coded, so a single expected result serves for each.
TEST(FixedStreams, PictureCodings) {
    const auto expected = Picture(48, 16, 3);
    for (int coding = 0; coding < 3; ++coding) {
        SCOPED_TRACE(coding);
        EXPECT_TRUE(Decode(kPictureStreams[coding], expected.size()) == expected);
    }
}

// A stored member of 14 bytes encrypted with the password "Torvexa".
TEST(FixedStreams, EncryptedStoredMember) {
    VectorSource raw(FromHex("486e7e2c6bb745c4fbb269fefb52242a"), 16);
    // The length is passed separately and leaves out the closing zero of the literal.
    const KeySchedule key("Torvexa", 7);
    DecryptingSource plain(raw, key);
    uint8_t buf[32];
    // The source hands out whole decrypted blocks and does not know the member's size, so 16 bytes
    // arrive for a member of 14. The buffer has room for all of them in one read.
    ASSERT_EQ(plain.Read(buf, sizeof buf), 16u);
    // Only the first 14 bytes are compared, as the last two are padding that a reader has to cut
    // off by the declared size.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 14), "tiny encrypted");
}

}  // namespace
}  // namespace unace
