/*
 * Turns a list of mode segments into a hook that codes one member. The plan is checked before any
 * bit is written. LZ77 segments then go straight to the encoder the hook is given, while sound and
 * picture segments are coded into separate bits that are appended to its stream. Each segment but
 * the last also carries the switch to its successor, so the segments have to be coded in order.
 */
#include "ModeStream.h"

#include <memory>
#include <stdexcept>

namespace acewriter {

BitWriter ModeBits(int mode) {
    BitWriter bits;
    bits.Write(uint32_t(mode), 8);
    return bits;
}

namespace {

// Subtracting only after the size check keeps remaining from wrapping. SoundSegmentFits gets the
// count with the segment itself still included.
void CheckPlan(const std::vector<ModeSegment>& segments, size_t size) {
    size_t remaining = size;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ModeSegment& s = segments[i];
        if (s.size > remaining) throw std::invalid_argument("segments exceed the member");
        const bool last = i + 1 == segments.size();
        const bool sound = s.mode >= kModeSound8 && s.mode <= kModeSound32B;
        if (sound && !SoundSegmentFits(s.size, remaining, last)) {
            throw std::invalid_argument("sound segment length the decoder cannot take");
        }
        if (s.mode != kModeLz77 && !sound && s.mode != kModePicture) {
            throw std::invalid_argument("mode has no segment encoder");
        }
        remaining -= s.size;
    }
    if (remaining != 0) throw std::invalid_argument("segments do not cover the member");
}

}  // namespace

StreamHook ModeStreamHook(std::vector<ModeSegment> segments, ModeStreamOptions options) {
    return [segments = std::move(segments), options](Lz77Encoder& encoder, const uint8_t* data,
                                                     size_t size) {
        CheckPlan(segments, size);
        SoundEncoder sound(options.sound);
        PictureEncoder picture(options.picture);
        int current = kModeLz77;  // every member's stream starts in LZ77
        size_t at = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            const ModeSegment& s = segments[i];
            const bool continues = i > 0 && s.mode == current;
            // Only a first segment needs its switch here; later ones were switched in by the
            // segment before them.
            if (i == 0 && s.mode != kModeLz77) encoder.EmitModeSwitch(ModeBits(s.mode));
            std::unique_ptr<BitWriter> next;
            if (i + 1 < segments.size())
                next = std::make_unique<BitWriter>(ModeBits(segments[i + 1].mode));
            if (s.mode == kModeLz77) {
                encoder.Encode(data + at, s.size);
                if (next) encoder.EmitModeSwitch(*next);
            } else {
                // Sound, LZ77, then the same sound mode again counts as a fresh start, because
                // current is LZ77 by then.
                if (!continues) sound.Reset();
                const BitWriter bits = s.mode == kModePicture
                                           ? picture.Encode(data + at, s.size, s.width, s.planes,
                                                            continues, next.get())
                                           : sound.Encode(s.mode, data + at, s.size, next.get());
                encoder.AppendBits(bits);
                // The window has to hold these bytes too, or matches in later LZ77 segments would
                // copy from the wrong distances.
                encoder.AddToWindow(data + at, s.size);
            }
            current = s.mode;
            at += s.size;
        }
    };
}

}  // namespace acewriter
