// Comments use a scheme of their own: each position predicts its match source
// from the sum of the two bytes before it, and a symbol says either a literal
// or how many bytes to copy from the predicted source.
#include <stdexcept>

#include "AceWriter.h"
#include "HuffmanEncoder.h"

namespace acewriter {
namespace {

constexpr size_t kMaxCommentSize = 32767;  // the length field has 15 bits
constexpr unsigned kCopyFirst = 256;       // copy of 2 bytes; 283 copies 29
constexpr size_t kMinCopy = 2;
constexpr size_t kMaxCopy = 29;
constexpr unsigned kCommentSymbols = 284;

}  // namespace

std::vector<uint8_t> CompressComment(const std::string& text) {
    if (text.size() > kMaxCommentSize) throw std::runtime_error("comment longer than 32767 bytes");
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();

    // Choose the symbols, keeping the prediction table exactly as the
    // decoder will: one update per symbol, at the symbol's first byte.
    std::vector<uint16_t> symbols;
    std::vector<size_t> lastSeen(511, 0);
    for (size_t pos = 0; pos < size;) {
        size_t source = 0;
        if (pos > 1) {
            size_t hash = size_t(bytes[pos - 1]) + bytes[pos - 2];
            source = lastSeen[hash];
            lastSeen[hash] = pos;
        }
        size_t length = 0;
        if (source < pos) {
            while (length < kMaxCopy && pos + length < size &&
                   bytes[source + length] == bytes[pos + length])
                ++length;
        }
        if (length >= kMinCopy) {
            symbols.push_back(uint16_t(kCopyFirst + length - kMinCopy));
            pos += length;
        } else {
            symbols.push_back(bytes[pos]);
            ++pos;
        }
    }

    std::vector<uint32_t> counts(kCommentSymbols, 0);
    for (uint16_t s : symbols) ++counts[s];
    BitWriter out;
    out.Write(uint32_t(size), 15);
    HuffmanCode code = WriteCode(out, counts, kMaxCodeWidth);
    for (uint16_t s : symbols) code.Put(out, s);
    return out.Bytes();
}

}  // namespace acewriter
