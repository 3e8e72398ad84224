#include "Headers.h"

#include <algorithm>
#include <cstring>

namespace unace {
namespace {

// Little-endian fields read in order; any read past the end marks the
// cursor as failed and yields zeros.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint64_t Read(size_t width) {
        if (!Has(width)) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += width;
        return value;
    }
    // The next size bytes, or nullptr (and failed) when they are not there.
    const uint8_t* Take(size_t size) {
        if (!Has(size)) {
            ok_ = false;
            pos_ = size_;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += size;
        return p;
    }
    std::vector<uint8_t> TakeBytes(size_t size) {
        const uint8_t* p = Take(size);
        return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
    }
    bool Has(size_t size) const { return ok_ && size <= size_ - pos_; }
    bool Ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<HeaderHead> ParseHeaderHead(const uint8_t* body, size_t size) {
    Cursor c(body, size);
    HeaderHead head;
    head.type = uint8_t(c.Read(1));
    head.flags = uint16_t(c.Read(2));
    if (head.flags & kFlagAddSize) head.addSize = c.Read((head.flags & kFlag64Bit) ? 8 : 4);
    if (!c.Ok()) return std::nullopt;
    return head;
}

std::optional<MainHeader> ParseMainHeader(const uint8_t* body, size_t size) {
    Cursor c(body, size);
    MainHeader h;
    if (c.Read(1) != kHeaderMain) return std::nullopt;
    h.flags = uint16_t(c.Read(2));
    const uint8_t* magic = c.Take(kMagicSize);
    if (!magic || std::memcmp(magic, kMagic, kMagicSize) != 0) return std::nullopt;
    // A main header is never followed by data.
    if (h.flags & kFlagAddSize) return std::nullopt;
    h.extractVersion = int(c.Read(1));
    h.creatorVersion = int(c.Read(1));
    h.host = int(c.Read(1));
    h.volumeNumber = int(c.Read(1));
    h.time = uint32_t(c.Read(4));
    c.Take(8);  // reserved
    if (h.flags & kFlagAdvert) c.Take(size_t(c.Read(1)));
    if (h.flags & kFlagComment) h.packedComment = c.TakeBytes(size_t(c.Read(2)));
    if (!c.Ok()) return std::nullopt;
    return h;
}

std::optional<FileHeader> ParseFileHeader(const uint8_t* body, size_t size) {
    Cursor c(body, size);
    FileHeader h;
    h.type = uint8_t(c.Read(1));
    h.flags = uint16_t(c.Read(2));
    if (h.type != kHeaderFile32 && h.type != kHeaderFile64) return std::nullopt;
    // The 64-bit flag and the type must agree, and the data size is required.
    const bool wide = (h.flags & kFlag64Bit) != 0;
    if (!(h.flags & kFlagAddSize) || wide != (h.type == kHeaderFile64)) return std::nullopt;
    const size_t width = wide ? 8 : 4;
    // Sizes beyond any real file are cut where they are read, so that no sum
    // or signed copy of them overflows further on.
    h.packedSize = std::min(c.Read(width), kMaxDeclaredSize);
    h.originalSize = std::min(c.Read(width), kMaxDeclaredSize);
    h.time = uint32_t(c.Read(4));
    h.attributes = uint32_t(c.Read(4));
    h.crc32 = uint32_t(c.Read(4));
    h.method = uint8_t(c.Read(1));
    h.quality = uint8_t(c.Read(1));
    h.params = uint16_t(c.Read(2));
    c.Read(2);  // reserved
    const size_t nameSize = size_t(c.Read(2));
    if (const uint8_t* name = c.Take(nameSize)) {
        h.rawName.assign(reinterpret_cast<const char*>(name), nameSize);
    }
    if (h.flags & kFlagComment) h.packedComment = c.TakeBytes(size_t(c.Read(2)));
    if (h.flags & kFlagNtSecurity) c.Take(size_t(c.Read(2)));
    if (!c.Ok()) return std::nullopt;
    return h;
}

}  // namespace unace
