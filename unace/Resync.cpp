#include "Resync.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace unace {
namespace {

constexpr size_t kChunk = 64 * 1024;
// Bytes from a header's first byte to the end of its name size field, for
// the wider of the two file header forms.
constexpr size_t kFixedFields = kHeaderPrefixSize + 3 + 2 * 8 + 18 + 2;
// What the full checks may cost: bytes read and summed, given at the start
// and for every byte the search passes.
constexpr uint64_t kFirstAllowance = 1024 * 1024;
constexpr uint64_t kAllowancePerByte = 16;
// Reading a header this far past the search moves the reader's read-ahead
// window there and back, which costs as much as that many bytes.
constexpr uint64_t kFar = 32 * 1024;
constexpr uint64_t kFarCost = 2 * 64 * 1024;

uint64_t Load(const uint8_t* p, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
    return value;
}

// The fixed fields at p (kFixedFields bytes, or fewer only where the volume
// ends) could start a file header at offset at of a volume of volumeSize
// bytes: a file type with the flags it requires, a body long enough for
// the fields and the name, and the header and its data within the volume.
bool Plausible(const uint8_t* p, size_t available, uint64_t at, uint64_t volumeSize) {
    if (available < kHeaderPrefixSize + 3) return false;
    const size_t body = size_t(Load(p + 2, 2));
    const uint8_t type = p[4];
    const uint16_t flags = uint16_t(Load(p + 5, 2));
    if (type != kHeaderFile32 && type != kHeaderFile64) return false;
    const bool wide = (flags & kFlag64Bit) != 0;
    if (!(flags & kFlagAddSize) || wide != (type == kHeaderFile64)) return false;
    const size_t width = wide ? 8 : 4;
    // Type, flags, the two sizes, time, attributes, CRC, method, quality,
    // parameters, reserved, name size.
    const size_t fields = 3 + 2 * width + 18 + 2;
    const uint64_t dataOffset = at + kHeaderPrefixSize + body;
    if (body < fields || dataOffset > volumeSize) return false;
    // A body this long lies within the volume, so its fields are at hand.
    if (available < kHeaderPrefixSize + fields) return false;
    const uint64_t packed = Load(p + kHeaderPrefixSize + 3, width);
    const size_t nameSize = size_t(Load(p + kHeaderPrefixSize + fields - 2, 2));
    return fields + nameSize <= body && packed <= volumeSize - dataOffset;
}

// What reading and summing the header at offset costs: its prefix and
// body as its size field gives them.
bool HeaderCost(Volume& volume, uint64_t offset, uint64_t* cost) {
    uint8_t prefix[kHeaderPrefixSize];
    size_t got = 0;
    if (!volume.File().ReadAt(offset, prefix, sizeof prefix, &got)) return false;
    *cost = kHeaderPrefixSize + (got == sizeof prefix ? Load(prefix + 2, 2) : 0);
    return true;
}

// The header at offset holds, and so does the one after it, unless the
// volume ends there. The checks are paid for from *allowance; Broken when
// it does not cover them.
HeaderStatus Holds(Volume& volume, uint64_t offset, uint64_t* allowance) {
    uint64_t cost = 0;
    if (!HeaderCost(volume, offset, &cost)) return HeaderStatus::ReadError;
    if (*allowance < cost) return HeaderStatus::Broken;
    *allowance -= cost;
    FileHeader header;
    uint64_t next = 0;
    const HeaderStatus status = volume.Examine(offset, &header, &next);
    if (status != HeaderStatus::File || next == volume.File().Size()) return status;
    if (next - offset > kFar) {
        if (*allowance < kFarCost) return HeaderStatus::Broken;
        *allowance -= kFarCost;
    }
    if (!HeaderCost(volume, next, &cost)) return HeaderStatus::ReadError;
    if (*allowance < cost) return HeaderStatus::Broken;
    *allowance -= cost;
    uint64_t after = 0;
    switch (volume.Examine(next, &header, &after)) {
        case HeaderStatus::File:
        case HeaderStatus::Other:
            return HeaderStatus::File;
        case HeaderStatus::Broken:
            return HeaderStatus::Broken;
        case HeaderStatus::ReadError:
            break;
    }
    return HeaderStatus::ReadError;
}

}  // namespace

ResyncStatus FindNextMember(Volume& volume, uint64_t from, uint64_t* found) {
    const uint64_t size = volume.File().Size();
    std::vector<uint8_t> window(kChunk + kFixedFields);
    uint64_t base = from;  // the volume's offset of window[0]
    size_t filled = 0;
    uint64_t allowance = kFirstAllowance;
    for (uint64_t at = from; at < size; ++at) {
        // Keeps the fixed fields of the position in the window.
        if (at + kFixedFields > base + filled && base + filled < size) {
            const size_t kept = size_t(base + filled - at);
            std::memmove(window.data(), window.data() + (at - base), kept);
            base = at;
            size_t got = 0;
            if (!volume.File().ReadAt(base + kept, window.data() + kept, window.size() - kept,
                                      &got)) {
                return ResyncStatus::ReadError;
            }
            filled = kept + got;
        }
        allowance += kAllowancePerByte;
        const size_t offset = size_t(at - base);
        if (!Plausible(window.data() + offset, filled - offset, at, size)) continue;
        const HeaderStatus status = Holds(volume, at, &allowance);
        if (status == HeaderStatus::ReadError) return ResyncStatus::ReadError;
        if (status == HeaderStatus::File) {
            *found = at;
            return ResyncStatus::Found;
        }
    }
    *found = size;
    return ResyncStatus::End;
}

}  // namespace unace
