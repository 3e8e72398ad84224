#include "Decoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "codec/Crypto.h"
#include "codec/MemorySource.h"

namespace bench {

bool DecodeAll(const std::vector<Stream>& streams, int dictionaryBits,
               std::vector<std::vector<uint8_t>>* out, const char* password) {
    static std::vector<uint8_t> scratch(1 << 20);
    std::unique_ptr<unace::MemberDecoder> decoder = unace::MemberDecoder::Create();
    if (!decoder) return false;
    if (out) out->assign(streams.size(), {});
    // As the library does: the key is prepared once for the whole run.
    std::optional<unace::KeySchedule> key;
    unace::CipherWorker worker;
    if (password) key.emplace(password, std::strlen(password));
    for (size_t i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        if (s.size == 0) continue;
        unace::MemorySource raw(s.packed);
        std::optional<unace::DecryptingSource> plain;
        unace::ByteSource* source = &raw;
        if (key) source = &plain.emplace(raw, *key, &worker);
        decoder->BeginMember(*source, s.method, s.size, dictionaryBits, false);
        uint64_t total = 0;
        for (;;) {
            size_t produced = 0;
            unace::DecodeStatus status =
                decoder->Produce(scratch.data(), scratch.size(), &produced);
            if (out) (*out)[i].insert((*out)[i].end(), scratch.begin(), scratch.begin() + produced);
            total += produced;
            if (status == unace::DecodeStatus::End) break;
            if (status != unace::DecodeStatus::Ok) return false;
        }
        if (total != s.size) return false;
    }
    return true;
}

double BestOf(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace bench
