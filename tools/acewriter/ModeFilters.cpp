#include "ModeFilters.h"

#include <stdexcept>

#include "Lz77Encoder.h"

namespace acewriter {

namespace {

constexpr uint8_t kCall = 0xE8;
constexpr uint8_t kJump = 0xE9;

void Add16(uint8_t* operand, uint64_t position) {
    const uint32_t value = uint32_t(operand[0] | operand[1] << 8) + uint32_t(position);
    operand[0] = uint8_t(value);
    operand[1] = uint8_t(value >> 8);
}

void Add32(uint8_t* operand, uint64_t position) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | operand[i];
    value += uint32_t(position);
    for (int i = 0; i < 4; ++i) operand[i] = uint8_t(value >> (8 * i));
}

bool IsOpcode(uint8_t byte) { return byte == kCall || byte == kJump; }

// Makes the targets in out[from, end) absolute. Opcodes are found in the
// unfiltered bytes (they are left as they are); an opcode counts only with
// four bytes after it inside the run. Returns where the scan stopped.
size_t FilterExeRun(const uint8_t* data, uint8_t* out, size_t from, size_t end, int exeMode) {
    size_t i = from;
    while (i + 4 < end) {
        if (data[i] == kCall && exeMode != 0) {
            Add32(out + i + 1, i);
            i += 5;
        } else if (IsOpcode(data[i])) {
            Add16(out + i + 1, i);
            i += 3;
        } else {
            ++i;
        }
    }
    return i;
}

// Where the next exe run resumes when this one ends at end with the scan at
// stop: the byte at stop stays, from the first opcode byte after it on the
// bytes belong to the next run.
size_t CarriedFrom(const uint8_t* data, size_t stop, size_t end) {
    if (stop >= end) return end;
    for (size_t i = stop + 1; i < end; ++i) {
        if (IsOpcode(data[i])) return i;
    }
    return end;
}

void CheckDelta(const FilterSegment& s) {
    if (s.deltaDistance <= 0 || s.deltaDistance > 255 || s.deltaLength <= 0 ||
        s.deltaLength >= (1 << 17)) {
        throw std::invalid_argument("delta parameters out of range");
    }
    const size_t planeSize = size_t(s.deltaLength) / size_t(s.deltaDistance);
    if (planeSize == 0 || size_t(s.deltaLength) % planeSize != 0) {
        throw std::invalid_argument("delta block is not whole planes");
    }
    if (s.size % size_t(s.deltaLength) != 0) {
        throw std::invalid_argument("delta segment is not whole blocks");
    }
}

// Reorders one block into planes and replaces each byte by its difference
// to the previous one, last carrying on from block to block.
void FilterDeltaBlock(const uint8_t* in, uint8_t* out, const FilterSegment& s, uint8_t* last) {
    const size_t length = size_t(s.deltaLength);
    const size_t planeSize = length / size_t(s.deltaDistance);
    const size_t planes = length / planeSize;
    uint8_t previous = *last;
    for (size_t plane = 0; plane < planes; ++plane) {
        for (size_t k = 0; k < planeSize; ++k) {
            const uint8_t value = in[k * planes + plane];
            *out++ = uint8_t(value - previous);
            previous = value;
        }
    }
    *last = previous;
}

}  // namespace

BitWriter FilterModeBits(const FilterSegment& segment) {
    BitWriter bits;
    bits.Write(uint32_t(segment.mode), 8);
    if (segment.mode == kModeLz77Delta) {
        bits.Write(uint32_t(segment.deltaDistance), 8);
        bits.Write(uint32_t(segment.deltaLength), 17);
    } else if (segment.mode == kModeLz77Exe) {
        bits.Write(uint32_t(segment.exeMode), 8);
    }
    return bits;
}

std::vector<uint8_t> FilterSegments(const std::vector<FilterSegment>& segments, const uint8_t* data,
                                    size_t size) {
    std::vector<uint8_t> out(data, data + size);
    uint8_t lastDelta = 0;
    size_t at = 0;
    size_t exeScan = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const FilterSegment& s = segments[i];
        if (s.size > size - at) throw std::invalid_argument("segments exceed the data");
        const size_t end = at + s.size;
        if (s.mode == kModeLz77Exe) {
            const bool continues = i > 0 && segments[i - 1].mode == kModeLz77Exe;
            if (!continues) exeScan = at;
            const size_t stop = FilterExeRun(data, out.data(), exeScan, end, s.exeMode);
            const bool nextIsExe = i + 1 < segments.size() && segments[i + 1].mode == kModeLz77Exe;
            exeScan = nextIsExe ? CarriedFrom(data, stop, end) : end;
        } else if (s.mode == kModeLz77Delta) {
            CheckDelta(s);
            for (size_t block = at; block < end; block += size_t(s.deltaLength)) {
                FilterDeltaBlock(data + block, out.data() + block, s, &lastDelta);
            }
        } else if (s.mode != kModeLz77) {
            throw std::invalid_argument("not a filtered LZ77 mode");
        }
        at = end;
    }
    if (at != size) throw std::invalid_argument("segments do not cover the data");
    return out;
}

StreamHook FilterStreamHook(std::vector<FilterSegment> segments) {
    return
        [segments = std::move(segments)](Lz77Encoder& encoder, const uint8_t* data, size_t size) {
            const std::vector<uint8_t> filtered = FilterSegments(segments, data, size);
            const uint8_t* bytes = filtered.data();
            size_t at = 0;
            bool switchedInside = false;  // the segment's switch came inside a delta block
            for (size_t i = 0; i < segments.size(); ++i) {
                const FilterSegment& s = segments[i];
                // Every member starts in plain LZ77; any other first mode and
                // every later segment is switched in.
                if ((i > 0 || s.mode != kModeLz77) && !switchedInside) {
                    encoder.EmitModeSwitch(FilterModeBits(s));
                }
                switchedInside = false;
                if (s.mode != kModeLz77Delta) {
                    encoder.Encode(bytes + at, s.size);
                    at += s.size;
                    continue;
                }
                // The decoder takes a delta block at a time; no match crosses one.
                const size_t length = size_t(s.deltaLength);
                const size_t split = i + 1 < segments.size() ? s.switchInsideLastBlock : 0;
                for (size_t block = 0; block < s.size; block += length) {
                    const uint8_t* from = bytes + at + block;
                    if (block + length == s.size && split > 0 && split < length) {
                        encoder.Encode(from, split);
                        encoder.EmitModeSwitch(FilterModeBits(segments[i + 1]));
                        encoder.Encode(from + split, length - split);
                        switchedInside = true;
                    } else {
                        encoder.Encode(from, length);
                    }
                }
                at += s.size;
            }
        };
}

}  // namespace acewriter
