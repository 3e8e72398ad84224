#include "Comment.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Names.h"
#include "codec/BitReader.h"
#include "codec/Huffman.h"
#include "codec/MemorySource.h"

namespace unace {
namespace {

constexpr int kLengthBits = 15;
// The comment table uses the LZ77 main alphabet: 256 literals, then copies
// of 2 and more bytes (the alphabet's size is that of the 22-bit window).
constexpr int kAlphabet = 260 + 22 + 2;
constexpr int kFirstCopy = 256;
constexpr int kShortestCopy = 2;

}  // namespace

bool DecodeComment(const std::vector<uint8_t>& packed, std::string* text) {
    text->clear();
    if (packed.empty()) return true;
    MemorySource source(packed);
    auto bits = std::make_unique<BitReader>();
    bits->Reset(&source);
    const size_t length = bits->Read(kLengthBits);
    auto table = std::make_unique<HuffmanTable>();
    if (!table->Read(*bits, HuffmanTable::kMaxWidth, kAlphabet) || bits->Overrun()) return false;

    std::string out;
    out.reserve(length);
    // Where each sum of the two bytes before a position was last seen.
    std::array<uint32_t, 511> lastSeen{};
    while (out.size() < length) {
        size_t from = 0;
        if (out.size() > 1) {
            const size_t sum = uint8_t(out[out.size() - 1]) + uint8_t(out[out.size() - 2]);
            from = lastSeen[sum];
            lastSeen[sum] = uint32_t(out.size());
        }
        const int symbol = table->Decode(*bits);
        if (symbol < 0 || symbol >= kAlphabet || bits->Overrun()) return false;
        if (symbol < kFirstCopy) {
            out += char(symbol);
            continue;
        }
        if (out.empty()) return false;  // nothing to copy from yet
        // Byte by byte: the copy may overlap what it writes.
        const int count = symbol - kFirstCopy + kShortestCopy;
        for (int i = 0; i < count; ++i) out += out[from + size_t(i)];
    }
    out.resize(length);
    *text = std::move(out);
    return true;
}

int32_t StoreComment(const std::string& text, char* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity < 0) return 0;
    size_t n = std::min(text.size(), size_t(capacity));
    // Back off to the start of a character if the cut falls inside one.
    if (n < text.size()) {
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int32_t(n);
}

void PublishComment(AceGlobalRecord& global, const MainHeader& main) {
    std::string raw;
    if (!DecodeComment(main.packedComment, &raw)) raw.clear();
    // Comments are text in the archive's code page, like names (whose
    // conversion ends at a zero byte, so none may stay).
    raw.erase(std::remove(raw.begin(), raw.end(), '\0'), raw.end());
    const std::string text = NameToUtf8(raw);
    global.CommentLength = StoreComment(text, global.CommentBuffer, global.CommentBufferSize);
}

}  // namespace unace
