#include "Volume.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Crc32.h"

namespace unace {
namespace {

constexpr uint64_t kStubSearchLimit = 1024 * 1024;
constexpr size_t kScanChunk = 64 * 1024;
// Enough for the prefix and body of a member header with a usual name.
constexpr size_t kFirstHeaderRead = 512;

}  // namespace

Volume::Volume(std::unique_ptr<ArchiveFile> file) : file_(std::move(file)), body_(kMaxHeaderBody) {}

VolumeStatus Volume::Open(const std::string& path, bool searchStub,
                          std::unique_ptr<Volume>* volume) {
    auto file = ArchiveFile::Open(path);
    if (!file) return VolumeStatus::CannotOpen;
    std::unique_ptr<Volume> v(new Volume(std::move(file)));
    const VolumeStatus status = v->FindMainHeader(searchStub);
    if (status == VolumeStatus::Ok || status == VolumeStatus::Broken) *volume = std::move(v);
    return status;
}

// Copies what FindMainHeader found instead of searching again, so a twin of a self-extracting
// archive starts at the same first header.
std::unique_ptr<Volume> Volume::Twin() const {
    auto file = file_->Reopen();
    if (!file) return nullptr;
    std::unique_ptr<Volume> twin(new Volume(std::move(file)));
    twin->main_ = main_;
    twin->firstHeader_ = firstHeader_;
    return twin;
}

// *bodySize is set only on Ok. After any other result body_ may hold part of a header and must not
// be parsed.
Volume::ReadStatus Volume::ReadHeader(uint64_t offset, size_t* bodySize) {
    // One read takes the prefix and, unless the header is long, its body.
    uint8_t first[kFirstHeaderRead];
    size_t got = 0;
    if (!file_->ReadAt(offset, first, sizeof first, &got)) return ReadStatus::ReadError;
    if (got < kHeaderPrefixSize) return ReadStatus::Short;
    // Both fields are little-endian: bytes 34 12 give 0x1234. The size is thus at most 65535.
    const uint16_t crc = uint16_t(first[0] | first[1] << 8);
    const size_t size = size_t(first[2] | first[3] << 8);
    // The first read may run on into the member's data or the next header, so no more than size
    // bytes are taken from it. If it holds less than the body, the second read fetches just the
    // rest.
    const size_t have = std::min(size, got - kHeaderPrefixSize);
    std::memcpy(body_.data(), first + kHeaderPrefixSize, have);
    if (have < size) {
        if (!file_->ReadAt(offset + kHeaderPrefixSize + have, body_.data() + have, size - have,
                           &got)) {
            return ReadStatus::ReadError;
        }
        if (got < size - have) return ReadStatus::Short;
    }
    if (HeaderCrc(body_.data(), size) != crc) return ReadStatus::BadCrc;
    *bodySize = size;
    return ReadStatus::Ok;
}

// True when a sound main header starts at offset. A damaged one sets *status
// to Broken and gives false, so that the search can go on.
bool Volume::TryMainHeaderAt(uint64_t offset, VolumeStatus* status) {
    size_t size = 0;
    switch (ReadHeader(offset, &size)) {
        case ReadStatus::ReadError:
            *status = VolumeStatus::ReadError;
            return false;
        case ReadStatus::Short:
        case ReadStatus::BadCrc:
            SeenBroken(offset, status);
            return false;
        case ReadStatus::Ok:
            break;
    }
    auto main = ParseMainHeader(body_.data(), size);
    if (!main) {
        SeenBroken(offset, status);
        return false;
    }
    main_ = std::move(*main);
    firstHeader_ = offset + kHeaderPrefixSize + size;
    *status = VolumeStatus::Ok;
    return true;
}

void Volume::SeenBroken(uint64_t offset, VolumeStatus* status) {
    if (*status == VolumeStatus::Broken) return;  // the first one found counts
    *status = VolumeStatus::Broken;
    firstHeader_ = offset;
    uint8_t prefix[kHeaderPrefixSize];
    size_t got = 0;
    if (file_->ReadAt(offset, prefix, sizeof prefix, &got) && got == sizeof prefix) {
        damagedMainEnd_ = offset + kHeaderPrefixSize + size_t(prefix[2] | prefix[3] << 8);
    }
}

// A damaged candidate is remembered in seen while the search goes on, so the result is Broken
// rather than NotAce when no sound header turns up. A read error ends the search at once.
VolumeStatus Volume::FindMainHeader(bool searchStub) {
    VolumeStatus status = VolumeStatus::NotAce;
    VolumeStatus seen = VolumeStatus::NotAce;
    // The usual case: the archive starts with its main header.
    uint8_t head[kMagicOffset + kMagicSize];
    size_t got = 0;
    if (!file_->ReadAt(0, head, sizeof head, &got)) return VolumeStatus::ReadError;
    if (got == sizeof head && std::memcmp(head + kMagicOffset, kMagic, kMagicSize) == 0) {
        if (TryMainHeaderAt(0, &status)) return VolumeStatus::Ok;
        if (status == VolumeStatus::ReadError) return status;
        seen = status;
    }
    if (!searchStub) return seen;

    // Behind a stub: look for a header starting in the first MiB (its magic
    // may end a little past it), chunk by chunk, keeping the last bytes of
    // each chunk so a magic across the seam is seen.
    std::vector<uint8_t> chunk(kScanChunk + kMagicSize);
    const uint64_t limit =
        std::min<uint64_t>(file_->Size(), kStubSearchLimit + kMagicOffset + kMagicSize - 1);
    // Bytes at the front of chunk kept from the pass before. They number at most kMagicSize - 1,
    // so a full read behind them still fits the buffer.
    size_t carried = 0;
    for (uint64_t base = 0; base < limit;) {
        const size_t want = size_t(std::min<uint64_t>(kScanChunk, limit - base));
        if (!file_->ReadAt(base, chunk.data() + carried, want, &got)) {
            return VolumeStatus::ReadError;
        }
        const size_t filled = carried + got;
        // File offset of chunk[0], which lies before base by the bytes carried over.
        const uint64_t chunkStart = base - carried;
        for (size_t i = 0; i + kMagicSize <= filled; ++i) {
            if (chunk[i] != '*' || std::memcmp(&chunk[i], kMagic, kMagicSize) != 0) continue;
            const uint64_t at = chunkStart + i;
            // The test also keeps the subtractions below from wrapping for a magic too near the
            // start to have a header before it.
            if (at <= kMagicOffset) continue;  // offset 0 was tried above
            if (at - kMagicOffset >= kStubSearchLimit) break;
            if (TryMainHeaderAt(at - kMagicOffset, &status)) return VolumeStatus::Ok;
            if (status == VolumeStatus::ReadError) return status;
            seen = status;
        }
        // One byte less than the magic: a magic cut by the seam is completed in the next pass, and
        // one already tried is not met again.
        carried = std::min(filled, kMagicSize - 1);
        std::memmove(chunk.data(), chunk.data() + filled - carried, carried);
        base += got;
        // The file can end before the size taken above if it shrinks meanwhile. base would then
        // stand still and the loop would never finish.
        if (got == 0) break;
    }
    return seen;
}

HeaderStatus Volume::Examine(uint64_t offset, FileHeader* header, uint64_t* next) {
    size_t size = 0;
    switch (ReadHeader(offset, &size)) {
        case ReadStatus::ReadError:
            return HeaderStatus::ReadError;
        case ReadStatus::Short:
        case ReadStatus::BadCrc:
            return HeaderStatus::Broken;
        case ReadStatus::Ok:
            break;
    }
    auto head = ParseHeaderHead(body_.data(), size);
    // A second main header is damage too.
    if (!head || head->type == kHeaderMain) return HeaderStatus::Broken;
    const uint64_t dataOffset = offset + kHeaderPrefixSize + size;
    // Data claimed past the end of the file (this also rules out any
    // overflow of the sum).
    if (dataOffset > file_->Size() || head->addSize > file_->Size() - dataOffset) {
        return HeaderStatus::Broken;
    }
    if (head->type != kHeaderFile32 && head->type != kHeaderFile64) {
        *next = dataOffset + head->addSize;
        return HeaderStatus::Other;
    }
    auto file = ParseFileHeader(body_.data(), size);
    if (!file) return HeaderStatus::Broken;
    *header = std::move(*file);
    header->dataOffset = dataOffset;
    *next = dataOffset + head->addSize;
    return HeaderStatus::File;
}

WalkStatus Volume::NextFile(uint64_t* offset, FileHeader* header) {
    for (;;) {
        if (*offset == file_->Size()) return WalkStatus::End;
        uint64_t next = 0;
        switch (Examine(*offset, header, &next)) {
            case HeaderStatus::File:
                *offset = next;
                return WalkStatus::File;
            case HeaderStatus::Other:
                *offset = next;
                break;
            case HeaderStatus::Broken:
                return WalkStatus::Broken;
            case HeaderStatus::ReadError:
                return WalkStatus::ReadError;
        }
    }
}

namespace {

// The position of the dot before path's extension, or npos when it has none.
size_t ExtensionDot(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash)
               ? dot
               : std::string::npos;
}

}  // namespace

std::vector<std::string> NextVolumeNames(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    const bool hasExtension = dot != std::string::npos;
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const std::string ext = hasExtension ? path.substr(dot + 1) : std::string();

    unsigned long next = 0;
    char letter = 'c';
    if (ext.size() >= 2 && (ext[0] == 'c' || ext[0] == 'C') &&
        std::all_of(ext.begin() + 1, ext.end(),
                    [](char ch) { return std::isdigit(uint8_t(ch)); }) &&
        ext.size() <= 10) {
        next = std::stoul(ext.substr(1)) + 1;
        letter = ext[0];
    } else if (!ext.empty() && std::isupper(uint8_t(ext[0]))) {
        letter = 'C';
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%02lu", next);
    const char other = letter == 'c' ? 'C' : 'c';
    return {base + '.' + letter + digits, base + '.' + other + digits};
}

std::vector<std::string> FirstVolumeNames(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    if (dot == std::string::npos) return {};
    const std::string base = path.substr(0, dot + 1);
    const bool upper = dot + 1 < path.size() && path[dot + 1] == 'C';
    return upper ? std::vector<std::string>{base + "ACE", base + "ace"}
                 : std::vector<std::string>{base + "ace", base + "ACE"};
}

}  // namespace unace
