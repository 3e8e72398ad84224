// Encrypted members of every method, read back the way the archive reader
// does: the member's packed bytes through a DecryptingSource into the
// decoder, then the CRC. A wrong password shows as broken data or as a CRC
// mismatch, never as the right contents.
#include <gtest/gtest.h>

#include <string>

#include "AceWriter.h"
#include "Encrypt.h"
#include "ModesTestUtil.h"
#include "codec/Crypto.h"

namespace unace {
namespace {

using acewriter::ArchiveOptions;
using acewriter::BuildArchive;
using acewriter::EncryptMember;
using acewriter::Member;
using acewriter::WrittenArchive;
using modes_test::Decoded;
using modes_test::DecodeMember;
using modes_test::VectorSource;

// Each round adds 45 characters and a digit, 46 bytes in all, so the text repeats only after ten
// rounds. The last round is cut to size: for 777 bytes, 17 rounds make 782 and five bytes are
// dropped.
std::vector<uint8_t> Text(size_t size) {
    const std::string line = "an encrypted member's text, line after line, ";
    std::vector<uint8_t> out;
    for (size_t i = 0; out.size() < size; ++i) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(uint8_t('0' + i % 10));
    }
    out.resize(size);
    return out;
}

// The first 4000 bytes are a triangle wave with a period of 64, going from 128 up to 128 + 31 * 3
// = 221 and back, so no value overflows a byte. The 1003 bytes of text after it make 5003.
std::vector<uint8_t> SoundThenText() {
    std::vector<uint8_t> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back(uint8_t(128 + (i % 64 < 32 ? i % 32 : 31 - i % 32) * 3));
    const auto text = Text(1003);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

const char kPassword[] = "open sesame";

// The tests rely on this order: one picks the member at index 1, another takes the first three and
// leaves out the empty one at the end.
std::vector<Member> Members() {
    std::vector<Member> members(4);
    members[0].name = "stored";
    members[0].method = acewriter::Method::Stored;
    members[0].data = Text(777);
    members[1].name = "lz77";
    members[1].method = acewriter::Method::Lz77;
    members[1].data = Text(20000);
    members[2].name = "blocked";
    members[2].method = acewriter::Method::Blocked;
    members[2].data = SoundThenText();
    // The segment lengths repeat the make-up of SoundThenText and must be changed together with
    // it: 4000 + 1003 covers the data exactly.
    members[2].streamHook =
        acewriter::ModeStreamHook({{acewriter::kModeSound8, 4000}, {acewriter::kModeLz77, 1003}});
    members[3].name = "empty";
    members[3].method = acewriter::Method::Lz77;
    return members;
}

struct Packed {
    std::vector<uint8_t> bytes;
    uint16_t flags;
};

// Each member's packed bytes as the archive holds them.
std::vector<Packed> PackedMembers(const WrittenArchive& archive) {
    // Only file headers are taken, in archive order, so that entry i belongs to member i. Just the
    // first volume is looked at, which is enough as long as the archives here are not split.
    std::vector<Packed> out;
    const acewriter::Volume& v = archive.volumes.at(0);
    for (const acewriter::HeaderInfo& h : v.headers) {
        if (h.kind != acewriter::HeaderKind::File) continue;
        out.push_back({std::vector<uint8_t>(v.bytes.begin() + h.dataOffset,
                                            v.bytes.begin() + h.dataOffset + h.dataSize),
                       h.flags});
    }
    return out;
}

Decoded ReadEncrypted(MemberDecoder& decoder, const Member& m, const std::vector<uint8_t>& packed,
                      const KeySchedule& key, bool solid, bool* truncated = nullptr) {
    VectorSource raw(packed, 1000);
    DecryptingSource plain(raw, key);
    // The writer numbers the methods as the file header does.
    const Method method = Method(int(m.method));
    Decoded got = DecodeMember(decoder, plain, method, m.data.size(), solid);
    // A cut block is noticed only while reading, so the question must come after the decoding.
    if (truncated) *truncated = plain.Truncated();
    return got;
}

// Both conditions are needed. A stored member has no structure that a wrong password could break,
// so it may well reach its end, and then only the CRC tells.
bool Intact(const Decoded& got, const Member& m) {
    return got.status == DecodeStatus::End &&
           acewriter::AceCrc32(got.bytes.data(), got.bytes.size()) ==
               acewriter::AceCrc32(m.data.data(), m.data.size());
}

TEST(EncryptedMembers, EveryMethodWithRightAndWrongPasswords) {
    for (const bool solid : {false, true}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        auto members = Members();
        ArchiveOptions options;
        options.solid = solid;
        // The sizes are taken before EncryptMember changes the members, as they are the base for
        // the expected encrypted sizes.
        const auto plainSizes = BuildArchive(members, options).packedSizes;
        for (auto& m : members) EncryptMember(m, kPassword);
        const auto archive = BuildArchive(members, options);
        const auto packed = PackedMembers(archive);
        // The loops below index both lists with the same i, so a different count has to stop the
        // test here.
        ASSERT_EQ(packed.size(), members.size());

        for (size_t i = 0; i < members.size(); ++i) {
            SCOPED_TRACE(members[i].name);
            EXPECT_TRUE(packed[i].flags & acewriter::kFlagPassword);
            EXPECT_EQ(packed[i].bytes.size(), EncryptedSize(plainSizes[i]));
        }
        struct Attempt {
            std::string password;
            bool right;
        };
        const Attempt attempts[] = {{kPassword, true},
                                    {"open sesamE", false},
                                    {"", false},
                                    // Only the first 50 bytes count.
                                    {std::string(60, 'p'), false}};
        for (const auto& attempt : attempts) {
            SCOPED_TRACE(attempt.password);
            // One key for all members, as an archive reader holds it.
            const KeySchedule key(attempt.password.data(), attempt.password.size());
            // The decoder is kept for the whole attempt and fed in archive order, because a solid
            // member builds on those before it. The first has nothing before it and is passed as
            // not solid.
            auto decoder = MemberDecoder::Create();
            for (size_t i = 0; i < members.size(); ++i) {
                SCOPED_TRACE(members[i].name);
                const Decoded got =
                    ReadEncrypted(*decoder, members[i], packed[i].bytes, key, solid && i > 0);
                // An empty member has no bytes to decrypt, so it comes out right with any
                // password.
                if (members[i].data.empty() || attempt.right) {
                    EXPECT_TRUE(Intact(got, members[i]));
                    EXPECT_TRUE(got.bytes == members[i].data);
                } else {
                    EXPECT_FALSE(Intact(got, members[i]));
                }
            }
        }
    }
}

// The two passwords share their first 50 characters and differ after that. Encrypting with one and
// reading with the other works only if the rest is ignored.
TEST(EncryptedMembers, PasswordsBeyondFiftyBytesShareTheKey) {
    auto members = Members();
    const std::string longer = std::string(50, 'k') + "tail";
    for (auto& m : members) EncryptMember(m, longer);
    const auto packed = PackedMembers(BuildArchive(members, {}));
    auto decoder = MemberDecoder::Create();
    const std::string other = std::string(50, 'k') + "other";
    const KeySchedule key(other.data(), other.size());
    const Decoded got = ReadEncrypted(*decoder, members[1], packed[1].bytes, key, false);
    EXPECT_TRUE(Intact(got, members[1]));
}

// A member whose packed bytes stop inside a cipher block is damaged: the
// partial block is dropped, reported, and the member does not decode.
TEST(EncryptedMembers, CutInsideACipherBlock) {
    auto members = Members();
    for (auto& m : members) EncryptMember(m, kPassword);
    const auto packed = PackedMembers(BuildArchive(members, {}));
    auto decoder = MemberDecoder::Create();
    // The array includes the closing zero, which is not part of the password: 12 - 1 = 11
    // characters.
    const KeySchedule key(kPassword, sizeof kPassword - 1);
    // The empty member is left out, as it has no three bytes to remove.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(members[i].name);
        auto cut = packed[i].bytes;
        // Three bytes are less than a cipher block, so the last block is left incomplete. Without
        // it even the stored member falls short of its declared 777 bytes.
        cut.erase(cut.end() - 3, cut.end());
        bool truncated = false;
        const Decoded got = ReadEncrypted(*decoder, members[i], cut, key, false, &truncated);
        EXPECT_TRUE(truncated);
        EXPECT_EQ(got.status, DecodeStatus::Broken);
    }
}

}  // namespace
}  // namespace unace
