#include "WholeMemberModes.h"

#include <cstdlib>
#include <stdexcept>

#include "ModeStream.h"

namespace acewriter {
namespace {

// The name and up to two numbers after it, separated by colons.
struct Spec {
    std::string name;
    std::vector<int> numbers;
};

Spec Split(const std::string& text) {
    Spec spec;
    size_t at = text.find(':');
    spec.name = text.substr(0, at);
    while (at != std::string::npos) {
        const size_t start = at + 1;
        at = text.find(':', start);
        const std::string field = text.substr(start, at == std::string::npos ? at : at - start);
        char* end = nullptr;
        const long value = std::strtol(field.c_str(), &end, 10);
        if (field.empty() || *end != 0 || value <= 0 || value > (1 << 24))
            throw std::invalid_argument("mode parameter is not a positive number: " + field);
        spec.numbers.push_back(int(value));
    }
    return spec;
}

void TakeAtMost(const Spec& spec, size_t count) {
    if (spec.numbers.size() > count)
        throw std::invalid_argument("too many parameters for mode " + spec.name);
}

struct Named {
    const char* name;
    int mode;
    int exeMode;
};
constexpr Named kNamed[] = {
    {"exe", kModeLz77Exe, 1},     {"exe16", kModeLz77Exe, 0},     {"sound8", kModeSound8, 0},
    {"sound16", kModeSound16, 0}, {"sound32a", kModeSound32A, 0}, {"sound32b", kModeSound32B, 0},
};

bool IsSound(int mode) { return mode >= kModeSound8 && mode <= kModeSound32B; }

}  // namespace

WholeMemberMode ParseWholeMemberMode(const std::string& text) {
    const Spec spec = Split(text);
    WholeMemberMode m;
    for (const Named& n : kNamed) {
        if (spec.name != n.name) continue;
        TakeAtMost(spec, 0);
        m.mode = n.mode;
        m.exeMode = n.exeMode;
        return m;
    }
    if (spec.name == "delta") {
        TakeAtMost(spec, 2);
        m.mode = kModeLz77Delta;
        if (spec.numbers.size() > 0) m.deltaPlanes = spec.numbers[0];
        if (spec.numbers.size() > 1) m.deltaLength = spec.numbers[1];
        // As the writer will check them, before any file is read.
        if (m.deltaPlanes > 255 || m.deltaLength >= (1 << 17))
            throw std::invalid_argument("delta parameters out of range");
        const int plane = m.deltaLength / m.deltaPlanes;
        if (plane == 0 || m.deltaLength % plane != 0)
            throw std::invalid_argument("delta block is not whole planes");
        return m;
    }
    if (spec.name == "picture") {
        TakeAtMost(spec, 2);
        if (spec.numbers.empty()) throw std::invalid_argument("picture needs its row width");
        m.mode = kModePicture;
        m.pictureWidth = spec.numbers[0];
        if (spec.numbers.size() > 1) m.picturePlanes = spec.numbers[1];
        if (m.pictureWidth % m.picturePlanes != 0)
            throw std::invalid_argument("picture rows are not whole pixels");
        return m;
    }
    throw std::invalid_argument("unknown mode " + spec.name);
}

std::vector<FilterSegment> FilterPlan(const WholeMemberMode& m, size_t size) {
    if (m.mode == kModeLz77Exe) return {{kModeLz77Exe, size, m.exeMode}};
    if (m.mode != kModeLz77Delta) throw std::invalid_argument("not a filtered LZ77 mode");
    const size_t length = size_t(m.deltaLength);
    const size_t blocks = size / length * length;
    std::vector<FilterSegment> segments;
    if (blocks > 0) segments.push_back({kModeLz77Delta, blocks, 1, m.deltaPlanes, m.deltaLength});
    if (size > blocks) segments.push_back({kModeLz77, size - blocks});
    return segments;
}

StreamHook WholeMemberHook(const WholeMemberMode& m) {
    if (m.mode == kModeLz77Exe || m.mode == kModeLz77Delta) {
        return [m](Lz77Encoder& encoder, const uint8_t* data, size_t size) {
            FilterStreamHook(FilterPlan(m, size))(encoder, data, size);
        };
    }
    return [m](Lz77Encoder& encoder, const uint8_t* data, size_t size) {
        std::vector<ModeSegment> segments;
        if (IsSound(m.mode)) {
            // The decoder takes sound in groups of four and, short of the
            // member's end, only while four bytes are left after the group.
            size_t sound = size & ~size_t(3);
            if (sound != size) sound = sound >= 4 ? sound - 4 : 0;
            if (sound > 0) segments.push_back({m.mode, sound});
            if (size > sound) segments.push_back({kModeLz77, size - sound});
        } else if (size > 0) {
            segments.push_back({kModePicture, size, m.pictureWidth, m.picturePlanes});
        }
        ModeStreamHook(std::move(segments))(encoder, data, size);
    };
}

}  // namespace acewriter
