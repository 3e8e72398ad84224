#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "AceWriter.h"
#include "codec/BitReader.h"
#include "codec/Huffman.h"
#include "codec/MemorySource.h"

namespace writertest {
namespace {

// Reads little-endian fields from bytes_ between pos_ and end_. It holds a reference to the
// vector, which must outlive it.
class Cursor {
public:
    Cursor(const std::vector<uint8_t>& bytes, uint64_t pos, uint64_t end)
        : bytes_(bytes), pos_(pos), end_(end) {}
    bool Has(uint64_t n) const { return pos_ + n <= end_; }
    // Gathers width bytes, lowest first: 34 12 gives 0x1234.
    uint64_t Take(int width) {
        if (!Has(width)) return Overrun();
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= uint64_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += width;
        return v;
    }
    std::string Text(size_t n) {
        if (!Has(n)) return Overrun(), std::string();
        std::string s(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return s;
    }
    uint64_t pos() const { return pos_; }

private:
    // Records the failure and moves to the end, so later non-empty fields fail too instead of
    // being read from a wrong place, and the parser can still run through.
    uint64_t Overrun() {
        ADD_FAILURE() << "field at " << pos_ << " runs past its header";
        pos_ = end_;
        return 0;
    }
    const std::vector<uint8_t>& bytes_;
    uint64_t pos_, end_;
};

// d is the distance minus one, as the stream codes it. The minimum length grows with it: 2 bytes
// up to d = 255, 3 from 256 to 8191, 4 from 8192 on.
size_t ShortestAtDistance(size_t d) { return d <= 255 ? 2 : d <= 8191 ? 3 : 4; }

}  // namespace

Header ParseHeader(const std::vector<uint8_t>& bytes, uint64_t offset) {
    Header h;
    if (offset + 4 > bytes.size()) {
        ADD_FAILURE() << "no header at " << offset;
        return {};
    }
    Cursor head(bytes, offset, offset + 4);
    h.crc = uint16_t(head.Take(2));
    h.size = uint16_t(head.Take(2));
    if (offset + 4 + h.size > bytes.size()) {
        ADD_FAILURE() << "header at " << offset << " runs past the end";
        return {};
    }
    // The checksum covers the body only, from the type byte on, not the four bytes before it.
    h.crcOk = acewriter::AceCrc16(bytes.data() + offset + 4, h.size) == h.crc;
    h.end = offset + 4 + h.size;
    Cursor c(bytes, offset + 4, h.end);
    h.type = uint8_t(c.Take(1));
    h.flags = uint16_t(c.Take(2));
    if (h.type == 0) {
        h.magic = c.Text(7);
        h.extractVersion = uint8_t(c.Take(1));
        h.creatorVersion = uint8_t(c.Take(1));
        h.host = uint8_t(c.Take(1));
        h.volume = uint8_t(c.Take(1));
        h.time = uint32_t(c.Take(4));
        c.Take(8);
        if (h.flags & acewriter::kFlagAdvert) h.advert = c.Text(c.Take(1));
        if (h.flags & acewriter::kFlagComment) {
            std::string packed = c.Text(c.Take(2));
            h.comment.assign(packed.begin(), packed.end());
        }
    } else {
        // The flag, not the type, decides whether the two sizes take 4 or 8 bytes each.
        const int width = (h.flags & acewriter::kFlag64Bit) ? 8 : 4;
        h.packedSize = c.Take(width);
        h.size64 = c.Take(width);
        h.time = uint32_t(c.Take(4));
        h.attributes = uint32_t(c.Take(4));
        h.crc32 = uint32_t(c.Take(4));
        h.method = uint8_t(c.Take(1));
        h.quality = uint8_t(c.Take(1));
        h.params = uint16_t(c.Take(2));
        c.Take(2);
        h.name = c.Text(c.Take(2));
        if (h.flags & acewriter::kFlagComment) {
            std::string packed = c.Text(c.Take(2));
            h.comment.assign(packed.begin(), packed.end());
        }
    }
    EXPECT_EQ(c.pos(), h.end) << "header at " << offset << " holds more than its fields";
    return h;
}

Trace TraceStream(const std::vector<uint8_t>& stream, size_t size, int dictionaryBits,
                  const std::vector<uint8_t>& history, const std::vector<size_t>& segmentEnds) {
    Trace t;
    if (stream.size() % 4 != 0) {
        t.error = "stream is not whole 32-bit words";
        return t;
    }
    unace::MemorySource source(stream);
    unace::BitReader bits;
    bits.Reset(&source);
    unace::HuffmanTable mainTable, lengthTable;
    std::vector<uint8_t> all = history;  // the dictionary: history, then output
    size_t repeats[4] = {0, 0, 0, 0};
    // Symbols still to come in the current block. Zero means that two code tables and a new count
    // are next in the stream.
    long left = 0;
    while (all.size() - history.size() < size) {
        if (left == 0) {
            if (!mainTable.Read(bits, unace::lz77::kMaxCodeWidth, unace::lz77::kMainSymbols) ||
                !lengthTable.Read(bits, unace::lz77::kMaxCodeWidth, unace::lz77::kLengthSymbols)) {
                t.error = "bad code table";
                return t;
            }
            left = bits.Read(15);
            ++t.blocks;
            if (left == 0) {
                t.error = "block of no symbols";
                return t;
            }
        }
        int symbol = mainTable.Decode(bits);
        // Counted before the symbol is looked at, so mode switches use up the block's count too.
        --left;
        if (symbol == unace::lz77::kSwitchSymbol) {
            // Only a switch back to plain LZ77 (mode 0, no parameters) keeps
            // the stream in this symbol form.
            if (bits.Read(8) != 0) {
                t.error = "switch to a mode other than LZ77";
                return t;
            }
            ++t.modeSwitches;
            continue;
        }
        if (symbol < 0 || symbol > unace::lz77::kSwitchSymbol) {
            t.error = "unexpected symbol " + std::to_string(symbol);
            return t;
        }
        if (symbol < 256) {
            all.push_back(uint8_t(symbol));
            continue;
        }
        size_t d, length;
        int lengthSymbol;
        if (symbol < unace::lz77::kFirstDistanceWidth) {
            int index = symbol - 256;
            d = repeats[index];
            // Moves the chosen distance to the front and keeps the order of the others: index 2
            // turns {a, b, c, d} into {c, a, b, d}.
            std::rotate(repeats, repeats + index, repeats + index + 1);
            lengthSymbol = lengthTable.Decode(bits);
            length = size_t(lengthSymbol) + (index < 2 ? 2 : 3);
            ++t.repeats;
        } else {
            int width = symbol - unace::lz77::kFirstDistanceWidth;
            // Widths 0 and 1 stand for themselves; a larger width has an implied top bit. Width 5
            // reads 4 bits: if they hold 3, d is 3 + 16 = 19, a distance of 20.
            d = width < 2 ? size_t(width) : bits.Read(width - 1) + (size_t(1) << (width - 1));
            lengthSymbol = lengthTable.Decode(bits);
            length = size_t(lengthSymbol) + ShortestAtDistance(d);
            // Brings the oldest entry to the front, where the new distance replaces it.
            std::rotate(repeats, repeats + 3, repeats + 4);
            repeats[0] = d;
        }
        // A negative symbol has made length meaningless, so this must stay ahead of the first use
        // of length.
        if (lengthSymbol < 0) {
            t.error = "bad length code";
            return t;
        }
        const size_t distance = d + 1;
        const size_t produced = all.size() - history.size();
        // These tests do not exclude one another; the last one that applies gives the message.
        if (distance > (size_t(1) << dictionaryBits)) t.error = "distance beyond the window";
        if (distance > all.size()) t.error = "distance before the data";
        if (produced + length > size) t.error = "match past the end";
        for (size_t end : segmentEnds)
            if (produced < end && produced + length > end) t.error = "match across a segment end";
        if (!t.error.empty()) return t;
        ++t.matches;
        t.longestDistance = std::max(t.longestDistance, distance);
        // Copied byte by byte because a match may overlap its own output: distance 1 and length 5
        // repeat the last byte five times.
        for (size_t i = 0; i < length; ++i) all.push_back(all[all.size() - distance]);
    }
    // The output is filled in even when this sets an error, so callers must look at error before
    // trusting it.
    if (bits.Overrun()) t.error = "stream read past its end";
    t.output.assign(all.begin() + history.size(), all.end());
    return t;
}

}  // namespace writertest
