// libFuzzer target: arbitrary bytes are a password and the enciphered packed
// bytes of one member (StreamInputs.h). The deciphering source reads them
// from memory with read sizes of the input's choosing; it must give what
// deciphering the whole cipher blocks one at a time gives, and report a cut
// last block. Then the member is decoded through a deciphering source, as
// the archive reader does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "StreamInputs.h"
#include "codec/ByteOrder.h"
#include "codec/Crypto.h"
#include "codec/MemberDecoder.h"
#include "codec/MemorySource.h"

namespace {

using fuzzinputs::DecipherInput;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_decipher: %s\n", what);
    std::abort();
}

// Read sizes around the cipher block and the source's buffer, in an order
// set by the input.
class ReadSizes {
public:
    explicit ReadSizes(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    size_t Next() {
        static constexpr size_t kSizes[] = {1,    3,     7,     8,     9,     511,   512,  513,
                                            4096, 16383, 16384, 16385, 65535, 65536, 70000};
        state_ = state_ * 1103515245u + 12345u;
        return kSizes[(state_ >> 16) % (sizeof kSizes / sizeof kSizes[0])];
    }

private:
    uint32_t state_;
};

std::vector<uint8_t> ReadAll(unace::ByteSource& source, ReadSizes sizes) {
    static uint8_t piece[70000];  // the largest read size
    std::vector<uint8_t> out;
    for (;;) {
        const size_t want = sizes.Next();
        const size_t got = source.Read(piece, want);
        if (got > want) Fail("read more than asked for");
        if (got == 0) return out;
        out.insert(out.end(), piece, piece + got);
    }
}

// The reference: CBC as defined, one block at a time, which the source's
// interleaved blocks must match.
void DecryptOneByOne(const unace::Blowfish& cipher, std::vector<uint8_t>& data) {
    uint32_t prevL = 0, prevR = 0;
    for (size_t i = 0; i + unace::kCipherBlockSize <= data.size(); i += unace::kCipherBlockSize) {
        const uint32_t cl = unace::LoadLittleEndian32(&data[i]);
        const uint32_t cr = unace::LoadLittleEndian32(&data[i + 4]);
        uint32_t l = cl, r = cr;
        cipher.DecryptBlock(l, r);
        unace::StoreLittleEndian32(&data[i], l ^ prevL);
        unace::StoreLittleEndian32(&data[i + 4], r ^ prevR);
        prevL = cl;
        prevR = cr;
    }
}

// Reads the member's plaintext through a deciphering source and checks it
// against the reference.
void CheckPlaintext(const DecipherInput& input, const unace::KeySchedule& key,
                    const std::vector<uint8_t>& reference) {
    unace::MemorySource raw(input.member.packed);
    unace::DecryptingSource plain(raw, key);
    const std::vector<uint8_t> text = ReadAll(plain, ReadSizes(input.ReadPattern()));
    if (text != reference) Fail("deciphers otherwise");
    const bool cut = input.member.packed.size() % unace::kCipherBlockSize != 0;
    if (plain.Truncated() != cut) Fail("a cut last block is not reported as such");
}

void Decode(const DecipherInput& input, const unace::KeySchedule& key) {
    // One decoder serves every input; each member starts it afresh.
    static const auto decoder = unace::MemberDecoder::Create();
    if (!decoder) Fail("no memory for a decoder");
    unace::MemorySource raw(input.member.packed);
    unace::DecryptingSource plain(raw, key);
    decoder->BeginMember(plain, unace::Method(input.member.method), input.member.originalSize,
                         false);
    static uint8_t out[64 * 1024];
    uint64_t total = 0;
    for (int idle = 0; idle <= 1 << 16;) {
        size_t produced = 0;
        const unace::DecodeStatus status = decoder->Produce(out, sizeof out, &produced);
        total += produced;
        if (total > input.member.originalSize) Fail("decoded more than the original size");
        if (status != unace::DecodeStatus::Ok) return;
        idle = produced == 0 ? idle + 1 : 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DecipherInput input = fuzzinputs::ParseDecipherInput(data, size);
    // Expanding a key costs more than the rest; most inputs keep the
    // password of the one before.
    static std::string lastPassword;
    static std::unique_ptr<unace::KeySchedule> schedule;
    if (!schedule || input.password != lastPassword) {
        schedule =
            std::make_unique<unace::KeySchedule>(input.password.data(), input.password.size());
        lastPassword = input.password;
    }
    const unace::KeySchedule& key = *schedule;

    const std::vector<uint8_t>& packed = input.member.packed;
    std::vector<uint8_t> reference(
        packed.begin(), packed.end() - std::ptrdiff_t(packed.size() % unace::kCipherBlockSize));
    DecryptOneByOne(key.Cipher(), reference);

    CheckPlaintext(input, key, reference);
    if (input.member.method != 0) Decode(input, key);
    return 0;
}
