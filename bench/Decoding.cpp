#include "Decoding.h"

#include <memory>
#include <stdexcept>

#include "Crc32.h"
#include "codec/MemorySource.h"

namespace bench {

namespace {

void DecodeOne(unace::MemberDecoder& decoder, unace::ByteSource& source, const Stream& s,
               uint8_t* out, std::vector<uint32_t>* crcs) {
    decoder.BeginMember(source, s.method, s.size, false);
    size_t total = 0;
    for (;;) {
        size_t produced = 0;
        const unace::DecodeStatus status =
            decoder.Produce(out + total, size_t(s.size) - total, &produced);
        total += produced;
        if (status == unace::DecodeStatus::End) break;
        if (status != unace::DecodeStatus::Ok) throw std::runtime_error("decoding failed");
    }
    if (total != s.size) throw std::runtime_error("decoded size differs");
    if (crcs) crcs->push_back(unace::UpdateCrc32(unace::kCrcStart, out, total));
}

}  // namespace

void DecodeAll(const std::vector<Stream>& streams, uint8_t* out, const unace::KeySchedule* key,
               std::vector<uint32_t>* crcs) {
    std::unique_ptr<unace::MemberDecoder> decoder = unace::MemberDecoder::Create();
    if (!decoder) throw std::runtime_error("no memory for the decoder");
    if (crcs) crcs->clear();
    for (const Stream& s : streams) {
        unace::MemorySource raw(s.packed);
        // The deciphering source (16 KiB of buffer) only where it is used:
        // an empty one made for every member costs the plain side its
        // clearing.
        if (key) {
            unace::DecryptingSource plain(raw, *key);
            DecodeOne(*decoder, plain, s, out, crcs);
        } else {
            DecodeOne(*decoder, raw, s, out, crcs);
        }
    }
}

std::vector<Bytes> DecodedCopies(const std::vector<Stream>& streams,
                                 const unace::KeySchedule* key) {
    std::vector<Bytes> copies;
    for (const Stream& s : streams) {
        Bytes out(size_t(s.size));
        DecodeAll({s}, out.data(), key);
        copies.push_back(std::move(out));
    }
    return copies;
}

}  // namespace bench
