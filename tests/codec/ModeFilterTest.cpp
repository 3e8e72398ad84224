// The blocked method's exe and delta modes: the filters on their own, and
// members coded by the test tool's filter encoders with mode switches inside
// a member and across the members of a solid archive.
#include <gtest/gtest.h>

#include "CodecTestUtil.h"
#include "ModeFilters.h"
#include "codec/DeltaFilter.h"
#include "codec/ExeFilter.h"
#include "codec/MemberDecoder.h"

namespace {

using namespace codec_test;
using acewriter::FilterSegment;
using unace::DecodeStatus;

struct ExeCase {
    const char* name;
    Bytes in;
    uint64_t base;
    int exeMode;
    Bytes out;
    size_t resume;
};

class ExeRestore : public testing::TestWithParam<ExeCase> {};

TEST_P(ExeRestore, SubtractsPositions) {
    const ExeCase& c = GetParam();
    Bytes data = c.in;
    EXPECT_EQ(unace::RestoreExeTargets(data.data(), 0, data.size(), c.base, c.exeMode), c.resume);
    EXPECT_EQ(data, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExeRestore,
    testing::Values(ExeCase{"call32",
                            {0xE8, 0x00, 0x01, 0x00, 0x00, 0x90},
                            0x10,
                            1,
                            {0xE8, 0xF0, 0x00, 0x00, 0x00, 0x90},
                            5},
                    ExeCase{"call32_wraps",
                            {0x90, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x90},
                            0,
                            1,
                            {0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x90},
                            6},
                    ExeCase{"call16",
                            {0xE8, 0x00, 0x01, 0x77, 0x77, 0x90},
                            0x10,
                            0,
                            {0xE8, 0xF0, 0x00, 0x77, 0x77, 0x90},
                            3},
                    ExeCase{"jump_is_16_bit_in_both_modes",
                            {0xE9, 0x34, 0x12, 0x77, 0x77, 0x90},
                            0x1000,
                            1,
                            {0xE9, 0x34, 0x02, 0x77, 0x77, 0x90},
                            3},
                    // The call's operand holds E8; it is not taken for an opcode.
                    ExeCase{"opcode_inside_an_operand",
                            {0xE8, 0xE8, 0x00, 0x00, 0x00, 0xE8, 0, 0, 0, 0, 0},
                            0,
                            1,
                            {0xE8, 0xE8, 0x00, 0x00, 0x00, 0xE8, 0xFB, 0xFF, 0xFF, 0xFF, 0},
                            10},
                    // Without four bytes after it an opcode waits.
                    ExeCase{"too_close_to_the_end",
                            {0x90, 0xE8, 0x01, 0x02, 0x03},
                            0,
                            1,
                            {0x90, 0xE8, 0x01, 0x02, 0x03},
                            1}),
    [](const auto& info) { return std::string(info.param.name); });

// The filter as plainly as it can be written: byte by byte, an opcode's
// operand skipped once taken.
size_t ReferenceRestore(Bytes& data, size_t from, uint64_t base, int exeMode) {
    if (data.size() <= 4) return from;
    size_t i = from;
    while (i < data.size() - 4) {
        if (data[i] != 0xE8 && data[i] != 0xE9) {
            ++i;
            continue;
        }
        const bool wide = exeMode != 0 && data[i] == 0xE8;
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value |= uint32_t(data[i + 1 + k]) << (8 * k);
        const uint32_t position = uint32_t(base + i);
        value = wide ? value - position : (value & 0xFFFF0000u) | ((value - position) & 0xFFFFu);
        for (int k = 0; k < 4; ++k) data[i + 1 + k] = uint8_t(value >> (8 * k));
        i += wide ? 5 : 3;
    }
    return i;
}

// Long runs, where the filter scans many bytes at once: opcodes dense enough
// to sit inside each other's operands and across the scan's steps.
TEST(ExeRestore, LongRunsMatchTheBytewiseFilter) {
    uint32_t seed = 11;
    for (int round = 0; round < 200; ++round) {
        Bytes data(size_t(round * 7 % 700 + 5));
        const int density = 2 + round % 9;  // one byte in density is an opcode
        for (uint8_t& b : data) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t r = seed >> 16;
            b = r % uint32_t(density) == 0 ? uint8_t(0xE8 + (r >> 8) % 2) : uint8_t(r >> 4);
        }
        const size_t from = size_t(round % 5);
        const uint64_t base = uint64_t(round) * 977;
        for (int exeMode : {0, 1}) {
            Bytes ours = data, reference = data;
            const size_t resume =
                unace::RestoreExeTargets(ours.data(), from, ours.size(), base, exeMode);
            EXPECT_EQ(resume, ReferenceRestore(reference, from, base, exeMode)) << round;
            EXPECT_EQ(ours, reference) << "round " << round << " mode " << exeMode;
        }
    }
}

TEST(ExeCarry, FromTheFirstOpcodeAfterTheStoppingByte) {
    const Bytes tail = {0xE8, 0x01, 0xE9, 0x02};
    EXPECT_EQ(unace::ExeCarryStart(tail.data(), 0, tail.size()), 2u);
    const Bytes plain = {0xE8, 0x01, 0x02, 0x03};
    EXPECT_EQ(unace::ExeCarryStart(plain.data(), 0, plain.size()), 4u);
    const Bytes last = {0x01, 0x02, 0x03, 0xE8};
    EXPECT_EQ(unace::ExeCarryStart(last.data(), 0, last.size()), 3u);
}

TEST(DeltaShape, WholePlanesOnly) {
    const struct {
        int distance, length;
        bool ok;
        size_t planeSize, planes;
    } cases[] = {{2, 4, true, 2, 2},  {4, 4096, true, 1024, 4}, {1, 7, true, 7, 1},
                 {4, 10, true, 2, 5}, {3, 10, false, 0, 0},     {0, 8, false, 0, 0},
                 {9, 8, false, 0, 0}, {2, 0, false, 0, 0},      {255, 131071, false, 0, 0}};
    for (const auto& c : cases) {
        unace::DeltaShape shape;
        EXPECT_EQ(unace::DeltaShapeOf(c.distance, c.length, &shape), c.ok)
            << c.distance << "/" << c.length;
        if (c.ok) {
            EXPECT_EQ(shape.planeSize, c.planeSize);
            EXPECT_EQ(shape.planes, c.planes);
        }
    }
}

// x86-like code: calls and jumps to a few routines, whose relative targets
// become alike once made absolute; filler keeps the last bytes of the data
// free of opcodes unless the caller puts some there.
Bytes Code(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t routines[] = {0x1000, 0x2400, 0x8000, 0x9100};
    Bytes out;
    while (out.size() + 16 < size) {
        const uint32_t roll = rng() % 10;
        const uint32_t target = routines[rng() % 4];
        if (roll < 3) {
            const uint32_t rel = target - uint32_t(out.size());
            out.push_back(0xE8);
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(rel >> (8 * i)));
        } else if (roll < 4) {
            const uint32_t rel = target - uint32_t(out.size());
            out.push_back(0xE9);
            out.push_back(uint8_t(rel));
            out.push_back(uint8_t(rel >> 8));
        } else {
            out.push_back(uint8_t(0x50 + rng() % 8));
            out.push_back(uint8_t(rng() % 0xE0));
        }
    }
    out.resize(size, 0x90);
    return out;
}

// Samples of a few channels: slowly changing values in each byte plane.
Bytes Samples(size_t size, int channels) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t t = i / size_t(channels);
        out[i] = uint8_t((t * (i % size_t(channels) + 1)) / 7 + (i % size_t(channels)) * 40);
    }
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

FilterSegment Lz77(size_t size) { return {acewriter::kModeLz77, size}; }
FilterSegment Exe(size_t size, int exeMode = 1) { return {acewriter::kModeLz77Exe, size, exeMode}; }
FilterSegment Delta(size_t size, int distance, int length, size_t switchInside = 0) {
    return {acewriter::kModeLz77Delta, size, 1, distance, length, switchInside};
}

struct FilterCase {
    const char* name;
    std::function<Bytes()> data;
    std::vector<FilterSegment> segments;
    bool writeOut = true;
};

class FilterRoundTrip : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterRoundTrip, DecodesWhatWasCoded) {
    const FilterCase& c = GetParam();
    acewriter::Member member;
    member.name = c.name;
    member.data = c.data();
    member.method = acewriter::Method::Blocked;
    member.streamHook = acewriter::FilterStreamHook(c.segments);
    acewriter::ArchiveOptions options;
    const std::vector<acewriter::Member> members = {member};
    const auto archive = BuildCase(std::string("filter_") + c.name, members, options, c.writeOut);
    auto decoder = unace::MemberDecoder::Create();
    for (size_t capacity : {size_t(65536), size_t(1000), size_t(3)}) {
        const auto out = DecodeArchive(*decoder, archive, members, options, capacity);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].status, DecodeStatus::End) << capacity;
        EXPECT_TRUE(out[0].bytes == member.data) << capacity;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRoundTrip,
    testing::Values(
        FilterCase{"exe_whole_member", [] { return Code(200000, 1); }, {Exe(200000)}},
        FilterCase{"exe_16_bit_calls", [] { return Code(50000, 2); }, {Exe(50000, 0)}},
        FilterCase{"lz77_exe_lz77",
                   [] {
                       return Join({Text(3000), Code(40000, 3), Text(5000)});
                   },
                   {Lz77(3000), Exe(40000), Lz77(5000)}},
        // Consecutive exe runs with other operand widths; the first run ends on
        // an opcode, which the second run translates.
        FilterCase{"exe_runs_back_to_back",
                   [] {
                       return Join({Code(9999, 4), {0xE8}, {1, 2, 3, 4}, Code(20000, 5)});
                   },
                   {Exe(10000, 1), Exe(20004, 0)}},
        FilterCase{"delta_stereo_16_bit",
                   [] { return Samples(4096 * 40, 4); },
                   {Delta(4096 * 40, 4, 4096)}},
        FilterCase{"delta_then_lz77",
                   [] {
                       return Join({Samples(3000 * 5, 3), Text(7000)});
                   },
                   {Delta(3000 * 5, 3, 3000), Lz77(7000)}},
        // One plane and six: the sums run through the planes in order; two to
        // four planes, side by side.
        FilterCase{
            "delta_one_plane", [] { return Samples(3000 * 4, 1); }, {Delta(3000 * 4, 1, 3000)}},
        FilterCase{
            "delta_six_planes", [] { return Samples(6000 * 3, 6); }, {Delta(6000 * 3, 6, 6000)}},
        // Four planes of 1001 bytes: whole vectors of sixteen and a tail.
        FilterCase{"delta_four_planes_with_a_tail",
                   [] { return Samples(4004 * 3, 4); },
                   {Delta(4004 * 3, 4, 4004)}},
        // Planes that do not divide the distance evenly: 10 bytes in 5 planes.
        FilterCase{"delta_derived_planes", [] { return Samples(1000, 5); }, {Delta(1000, 4, 10)}},
        FilterCase{"switch_inside_a_delta_block",
                   [] {
                       return Join({Samples(8192, 2), Code(30000, 6)});
                   },
                   {Delta(8192, 2, 4096, 1000), Exe(30000)}},
        FilterCase{"delta_left_at_once",
                   [] { return Text(20000); },
                   {Lz77(5000), Delta(0, 2, 64), Lz77(15000)}},
        FilterCase{
            "all_modes_mixed",
            [] {
                return Join({Code(30000, 7), Samples(6000, 2), Text(10000), Code(20000, 8),
                             Samples(9000, 3)});
            },
            {Exe(30000), Delta(6000, 2, 2000), Lz77(10000), Exe(20000, 0), Delta(9000, 3, 4500)}},
        // Opcodes among the last bytes of a run. At the member's end they stay
        // as they are; before another exe run they (and what follows them)
        // wait for it; before another mode they are handed out as they are.
        // Not every reader takes these, so they are not written out.
        FilterCase{"exe_opcode_at_the_member_end",
                   [] {
                       return Join({Code(5000, 10), {0xE8, 1}});
                   },
                   {Exe(5002)},
                   false},
        FilterCase{"exe_opcodes_carried_into_the_next_run",
                   [] {
                       return Join({Code(5000, 11), {0xE8, 0xE9, 7}, {1, 2, 3, 4}, Code(900, 12)});
                   },
                   {Exe(5003), Exe(904, 0)},
                   false},
        FilterCase{"exe_opcodes_before_delta",
                   [] {
                       return Join({Code(5000, 13), {0xE9, 0xE8, 5}, Samples(4000, 2)});
                   },
                   {Exe(5003), Delta(4000, 2, 1000)},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Across solid members: filter state starts afresh per member, while the
// history runs on, so the second member matches into the first's bytes.
TEST(FilterSolid, ModesAcrossSolidMembers) {
    std::vector<acewriter::Member> members(3);
    const Bytes code = Code(60000, 9);
    members[0].data = code;
    members[0].streamHook = acewriter::FilterStreamHook({Exe(60000)});
    members[1].data = Join({Samples(8000, 4), Bytes(code.begin(), code.begin() + 20000)});
    members[1].streamHook = acewriter::FilterStreamHook({Delta(8000, 4, 2000), Exe(20000, 1)});
    members[2].data = Join({Text(4000), Samples(8000, 4)});
    members[2].streamHook = acewriter::FilterStreamHook({Lz77(4000), Delta(8000, 4, 2000)});
    for (size_t i = 0; i < members.size(); ++i) {
        members[i].name = "m" + std::to_string(i);
        members[i].method = acewriter::Method::Blocked;
    }
    acewriter::ArchiveOptions options;
    options.solid = true;
    const auto archive = BuildCase("filter_solid", members, options);
    auto decoder = unace::MemberDecoder::Create();
    const auto out = DecodeArchive(*decoder, archive, members, options);
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].status, DecodeStatus::End) << i;
        EXPECT_TRUE(out[i].bytes == members[i].data) << i;
    }
}

}  // namespace
