/*
 * Builds the sample archives' inputs entirely in memory from seeded generators, so that each run
 * yields the same members. Text, Noise, Binary and Repeats make data that compresses in different
 * ways, File and Directory wrap it into members, and Assorted and Modes group members into sets
 * that several samples share. Catalogue pairs those sets with options, changing one or two
 * features at a time. It reuses one options variable throughout, so a sample's settings depend on
 * the last reset before it and on what was set since.
 */
#include "Samples.h"

#include <cmath>

#include "Encrypt.h"
#include "ModeFilters.h"
#include "ModeStream.h"

namespace acesamples {
namespace {

using acewriter::Member;
using acewriter::Method;

// Advances an xorshift generator and returns the new state. A zero state would stay zero for ever,
// which is why the callers add a constant to the multiplied seed: seed 0 still starts from 1, 3 or
// 7.
uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A mix of everything, in the given method.
std::vector<Member> Assorted(Method method) {
    // Catalogue picks members of this list by position to give them comments (0, 1 and 4), so a
    // change of order moves those comments. The larger files exceed the 40000-byte volumes used
    // there, so stored copies of them must be split.
    return {
        File("hello.txt", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'},
             method),
        File("empty", {}, method),
        File("one", {'x'}, method),
        Directory("docs"),
        File("docs\\text.txt", Text(70000, 1), method),
        Directory("docs\\deeper"),
        File("docs\\deeper\\binary.bin", Binary(40000, 2), method),
        File("noise.bin", Noise(30000, 3), method),
        File("zeros.bin", std::vector<uint8_t>(100000, 0), method),
        File("pattern.bin", Repeats(50000, 37), method),
    };
}

// Makes interleaved little-endian sine samples, each channel at a higher frequency than the one
// before. The result holds samples * bytesPerSample * channels bytes. The peak of 3000 does not
// fit in one byte, so 8-bit output keeps just the low byte and wraps.
std::vector<uint8_t> Wave(size_t samples, int bytesPerSample, int channels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            int v = int(std::lround(std::sin(double(i) * 0.05 * (c + 1)) * 3000));
            for (int b = 0; b < bytesPerSample; ++b) out.push_back(uint8_t(v >> (8 * b)));
        }
    }
    return out;
}

// Members of the blocked method in each of its modes: the filtered LZ77
// modes, then every sound variant and the picture mode between text.
std::vector<Member> Modes() {
    std::vector<uint8_t> text = Text(6000, 3);
    Member exe = File("prog.exe", Binary(12000, 4), Method::Blocked);
    // The two segment lengths, 8000 and 4000, add up to the 12000 bytes of the member.
    exe.streamHook = acewriter::FilterStreamHook(
        {{acewriter::kModeLz77Exe, 8000, 1}, {acewriter::kModeLz77Exe, 4000, 0}});
    Member delta = File("table.bin", Repeats(8000, 4), Method::Blocked);
    delta.streamHook = acewriter::FilterStreamHook({{acewriter::kModeLz77Delta, 8000, 1, 4, 2000}});

    std::vector<uint8_t> s8 = Wave(2000, 1, 1), s16 = Wave(1000, 2, 2), s32 = Wave(500, 4, 1);
    // 24 rows of 48 bytes, 1152 in all, with a steady slope in both directions. The last byte is
    // 23 * 5 + 47 * 3 = 256, which wraps to 0.
    std::vector<uint8_t> picture;
    for (int row = 0; row < 24; ++row)
        for (int x = 0; x < 48; ++x) picture.push_back(uint8_t(row * 5 + x * 3));
    // The parts are joined in the order of the segments given to the hook below. s32 goes in twice
    // because two 32-bit sound modes each code a copy.
    std::vector<uint8_t> mixed = text;
    for (const auto* part : {&s8, &s16, &s32, &s32, &picture})
        mixed.insert(mixed.end(), part->begin(), part->end());
    mixed.insert(mixed.end(), text.begin(), text.end());
    Member modes = File("modes.bin", mixed, Method::Blocked);
    // The segments must follow the layout of mixed byte for byte: 6000 + 2000 + 4000 + 2000 + 2000
    // + 1152 + 6000 = 23152, the member's size.
    modes.streamHook = acewriter::ModeStreamHook({{acewriter::kModeLz77, text.size()},
                                                  {acewriter::kModeSound8, s8.size()},
                                                  {acewriter::kModeSound16, s16.size()},
                                                  {acewriter::kModeSound32A, s32.size()},
                                                  {acewriter::kModeSound32B, s32.size()},
                                                  {acewriter::kModePicture, picture.size(), 48, 3},
                                                  {acewriter::kModeLz77, text.size()}});
    return {exe, delta, modes};
}

Sample Make(std::string name, std::vector<Member> members, acewriter::ArchiveOptions options = {}) {
    return {std::move(name), std::move(members), std::move(options)};
}

}  // namespace

// Strings random words together and cuts the last one off at exactly size bytes, so a shorter text
// is a prefix of a longer one with the same seed. Each twelfth word ends in a newline, the others
// in a space.
std::vector<uint8_t> Text(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"the",    "archive", "of",     "data",   "and",    "a",
                                         "window", "to",      "every",  "member", "header", "with",
                                         "block",  "is",      "in",     "length", "code",   "which",
                                         "tree",   "byte",    "stream", "volume", "from",   "that"};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    int column = 0;
    while (out.size() < size) {
        const char* word = kWords[Next(state) % (sizeof kWords / sizeof kWords[0])];
        for (const char* p = word; *p && out.size() < size; ++p) out.push_back(uint8_t(*p));
        column += 1;
        if (out.size() < size) out.push_back(column % 12 == 0 ? '\n' : ' ');
    }
    return out;
}

// Uses the top byte of each state, which leaves next to nothing for LZ77 to match.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t state = seed * 2654435761u + 7;
    for (uint8_t& b : out) b = uint8_t(Next(state) >> 24);
    return out;
}

std::vector<uint8_t> Binary(size_t size, uint32_t seed) {
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 3;
    while (out.size() < size) {
        // Records of a small opcode, a little-endian address and padding.
        uint32_t address = 0x401000 + (Next(state) % 4096) * 4;
        // Elements of a braced list are evaluated left to right, so the order of the Next calls,
        // and with it the data, is fixed. The address lies between 0x401000 and 0x404FFC and
        // follows an 0xE8 or 0xE9 byte.
        const uint8_t record[8] = {uint8_t(0xE8 + Next(state) % 2),
                                   uint8_t(address),
                                   uint8_t(address >> 8),
                                   uint8_t(address >> 16),
                                   uint8_t(address >> 24),
                                   0x90,
                                   0x90,
                                   uint8_t(Next(state) % 4)};
        for (uint8_t b : record)
            if (out.size() < size) out.push_back(b);
    }
    return out;
}

// Repeats a ramp every period bytes; period must not be zero. Period 37 gives 1, 8, 15 and so on
// up to 253 before starting again. Periods above 256 wrap within the ramp.
std::vector<uint8_t> Repeats(size_t size, size_t period) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t((i % period) * 7 + 1);
    return out;
}

Member File(std::string name, std::vector<uint8_t> data, Method method) {
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.method = method;
    return m;
}

Member Directory(std::string name) {
    Member m;
    m.name = std::move(name);
    m.directory = true;
    return m;
}

// Sample names become archive file names, so each must be unique or a later archive would
// overwrite an earlier one.
std::vector<Sample> Catalogue() {
    std::vector<Sample> samples;
    acewriter::ArchiveOptions o;

    samples.push_back(Make("stored", Assorted(Method::Stored)));
    samples.push_back(Make("lz77", Assorted(Method::Lz77)));
    samples.push_back(Make("blocked-plain", Assorted(Method::Blocked)));

    o = {};
    o.solid = true;
    samples.push_back(Make("lz77-solid", Assorted(Method::Lz77), o));

    // Stored members of a solid archive feed the window of later ones.
    std::vector<Member> mixed = {File("a.txt", Text(20000, 5), Method::Stored),
                                 File("b.txt", Text(20000, 5), Method::Lz77),
                                 File("c.bin", Binary(9000, 6), Method::Stored),
                                 File("d.bin", Binary(9000, 6), Method::Lz77)};
    samples.push_back(Make("solid-mixed", mixed, o));

    o = {};
    o.version = 10;
    samples.push_back(Make("ace10-lz77", Assorted(Method::Lz77), o));

    for (int bits : {10, 12, 16, 22}) {
        o = {};
        o.dictionaryBits = bits;
        // Repeats just inside and just beyond the window.
        size_t window = size_t(1) << bits;
        // The second copy of chunk lies window - 16 bytes after the first, within reach of a
        // match, while the copies of far are window + 64 apart, out of reach. With 10 bits that is
        // 1008 and 1088 against a window of 1024.
        std::vector<uint8_t> chunk = Noise(window - 16, 11);
        std::vector<uint8_t> data = chunk;
        data.insert(data.end(), chunk.begin(), chunk.end());
        std::vector<uint8_t> far = Noise(window + 64, 12);
        data.insert(data.end(), far.begin(), far.end());
        data.insert(data.end(), far.begin(), far.end());
        samples.push_back(Make("dict" + std::to_string(bits), {File("window.bin", data)}, o));
    }

    o = {};
    // A limit this low makes the encoder start new blocks, with new code tables, all through the
    // data.
    o.lz77.maxBlockSymbols = 7;
    samples.push_back(Make("small-blocks",
                           {File("text.txt", Text(5000, 8)), File("pattern.bin", Repeats(3000, 5))},
                           o));

    o = {};
    o.comment = "Main comment of the archive.\nSecond line, second line, second line.";
    std::vector<Member> commented = Assorted(Method::Lz77);
    commented[0].comment = "a file comment";
    commented[4].comment = std::string(2000, 'c') + "then something else";
    // An empty comment is still a comment: the optional holds a value, so the header gets its
    // comment flag and field, unlike members left without one.
    commented[1].comment = "";
    samples.push_back(Make("comments", commented, o));

    o = {};
    // The temporary vector lives until the end of the full expression, long enough for the string
    // to copy its bytes.
    o.comment = std::string(reinterpret_cast<const char*>(Text(32767, 9).data()), 32767);
    samples.push_back(Make("long-comment", {File("x", Text(100, 1))}, o));

    std::vector<Member> many;
    for (int i = 0; i < 400; ++i) {
        // Sizes run from 0 to 699 in a scattered order: i = 0 gives an empty file, i = 100 gives
        // 1300 % 700 = 600 bytes.
        std::vector<uint8_t> data = Text(size_t(i * 13 % 700), uint32_t(i));
        many.push_back(File("many\\file" + std::to_string(i) + ".txt", data,
                            i % 3 == 0 ? Method::Stored : Method::Lz77));
    }
    // Put in front so that the folder comes before the files inside it.
    many.insert(many.begin(), Directory("many"));
    samples.push_back(Make("many-files", many));
    o = {};
    o.solid = true;
    samples.push_back(Make("many-files-solid", many, o));

    samples.push_back(Make("long-repeats", {File("zeros", std::vector<uint8_t>(3 << 20, 0)),
                                            File("period2", Repeats(1 << 20, 2)),
                                            File("period1000", Repeats(1 << 20, 1000))}));
    samples.push_back(Make("random", {File("noise", Noise(1 << 20, 21))}));

    for (Method method : {Method::Stored, Method::Lz77}) {
        std::string tag = method == Method::Stored ? "stored" : "lz77";
        o = {};
        o.volumeSize = 40000;
        samples.push_back(Make("volumes-" + tag, Assorted(method), o));
        // volumeSize is still set from above, so this adds solid mode to the split archive.
        o.solid = true;
        samples.push_back(Make("volumes-solid-" + tag, Assorted(method), o));
    }

    o = {};
    o.sfxStub = Binary(3000, 30);
    // The stub begins with the "MZ" signature of DOS and Windows executables; the rest is filler.
    o.sfxStub[0] = 'M';
    o.sfxStub[1] = 'Z';
    samples.push_back(Make("sfx", Assorted(Method::Lz77), o));

    std::vector<Member> wide = Assorted(Method::Lz77);
    for (Member& m : wide) m.sizes64 = true;
    samples.push_back(Make("sizes64", wide));

    o = {};
    o.host = acewriter::Host::MsDos;
    o.advert = "*UNREGISTERED VERSION*";
    samples.push_back(Make("dos-advert", Assorted(Method::Lz77), o));

    // Short series of small volumes, stored and packed, solid and not.
    std::vector<Member> small = {File("a.txt", Text(9000, 2), Method::Stored),
                                 File("b.txt", Text(9000, 3)), Directory("d"),
                                 File("d\\c.bin", Binary(5000, 4))};
    for (bool solid : {false, true}) {
        o = {};
        o.volumeSize = 4000;
        o.solid = solid;
        samples.push_back(Make(solid ? "small-volumes-solid" : "small-volumes", small, o));
    }

    std::vector<Member> modes = Modes();
    samples.push_back(Make("modes", modes));
    // These options also serve the encrypted-solid sample further down, so a reset in between
    // would change that one.
    o = {};
    o.solid = true;
    std::vector<Member> modesThenText = modes;
    // Repeats the text that opens and closes modes.bin, so a solid window gives this member
    // something to match across the mode changes.
    modesThenText.push_back(File("after", Text(6000, 3)));
    samples.push_back(Make("modes-solid", modesThenText, o));

    std::vector<Member> secret = {File("s.txt", Text(6000, 3), Method::Stored),
                                  File("l.txt", Text(6000, 3)), modes[2]};
    // Encryption is set up on the members themselves, so it has to come before Make copies them.
    // modes[2] is modes.bin, which brings its stream hook along.
    for (Member& m : secret) acewriter::EncryptMember(m, kSamplePassword);
    samples.push_back(Make("encrypted", secret));
    samples.push_back(Make("encrypted-solid", secret, o));

    return samples;
}

}  // namespace acesamples
