// The side-mode terms of the marking options: the ramp over kinds 24..29 and side modes 0..3 with
// its exclusive range, its line and its constants, and the flag term over the twelve bodies and
// the opponent's three flag bits, both through the title's switch tables as the tests write them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/animation/anim_names.h"

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

// The ramp's kind table and blocks, each block's mode table and bodies in code order.
constexpr GuestVa kRampKinds = 0x0BA8A1;
constexpr GuestVa kRampBlocks[6] = {0x0BA340, 0x0BA46F, 0x0BA59E, 0x0BA6CD, 0x0BA7FC, 0x0BA862};
constexpr GuestVa kRampModes[6] = {0x0BA8B9, 0x0BA8C9, 0x0BA8D9, 0x0BA8E9, 0x0BA8F9, 0x0BA909};
constexpr GuestVa kRampBodies[6][4] = {
    {0x0BA35A, 0x0BA3A0, 0x0BA3E6, 0x0BA429}, {0x0BA489, 0x0BA4CF, 0x0BA515, 0x0BA558},
    {0x0BA5B8, 0x0BA5FE, 0x0BA644, 0x0BA687}, {0x0BA6E7, 0x0BA72D, 0x0BA773, 0x0BA7B6},
    {0x0BA812, 0x0BA826, 0x0BA83A, 0x0BA84E}, {0x0BA878, 0x0BA881, 0x0BA88A, 0x0BA893},
};
// What each body computes: slope K and offset B (negated: subtracted) for kinds 24..27.
struct Ramp {
    GuestVa slope, offset;
    bool subtract;
};
constexpr Ramp kRamps[4][4] = {
    {{0x2322D0, 0x231210, false},
     {0x2322CC, 0x231AD0, false},
     {0x2320E4, 0x231F74, false},
     {0x2320E4, 0x2311DC, false}},
    {{0x2322D0, 0x23128C, false},
     {0x2322CC, 0x231AD0, false},
     {0x2320E4, 0x231F74, false},
     {0x2320E4, 0x2311DC, false}},
    {{0x2322D0, 0x2311DC, false}, {0x2322CC, 0x2311DC, true}, {0x2320E4, 0x231280, true}, {0x2320E4, 0x231F74, true}},
    {{0x2322D0, 0x231FEC, false},
     {0x2322CC, 0x2322C8, false},
     {0x2320E4, 0x231F74, false},
     {0x2320E4, 0x2311DC, false}},
};
constexpr GuestVa kLineSlope = 0x232070, kLineOffsets[4] = {0x232290, 0x2322C4, 0x2322C0, 0x2313C0};
constexpr float kConstants[4] = {-2.0f, -3.5f, -4.5f, -5.5f};
constexpr GuestVa kRampEnd = 0x23122C;
constexpr uint32_t kRuledOut = 0xC47A0000;

class SideModeRampTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        write_kinds({0, 1, 2, 3, 4, 5});
        for (uint32_t b = 0; b < 6; ++b) write_modes(b, {0, 1, 2, 3});
    }
    // The kind table naming block order[k] for kind 24 + k, and a block's mode table body order[m]
    // for mode m.
    static void write_kinds(std::vector<uint32_t> order) {
        std::vector<GuestVa> labels;
        for (uint32_t b : order) labels.push_back(kRampBlocks[b]);
        write_jump_labels(kRampKinds, labels);
    }
    static void write_modes(uint32_t block, std::vector<uint32_t> order) {
        std::vector<GuestVa> labels;
        for (uint32_t m : order) labels.push_back(kRampBodies[block][m]);
        write_jump_labels(kRampModes[block], labels);
    }
    static double ramp(uint32_t kind, float x) { return call_guest_f(gva::SideModeRamp, {entry(5), kind, fw(x)}); }
    // What body `b` of block `block` gives for x, rounding as the routine does.
    static float expected(const X87Model& m, uint32_t block, uint32_t b, float x) {
        if (block == 5) return kConstants[b];
        if (block == 4) return X87Model::f(m.sub(m.mul(x, k(kLineSlope)), k(kLineOffsets[b])));
        const Ramp& r = kRamps[block][b];
        if (!(x > k(0x2311D8)) || !(x < k(kRampEnd))) return f32_from_bits(kRuledOut);
        const double kx = m.mul(k(r.slope), x);
        return X87Model::f(r.subtract ? m.sub(kx, k(r.offset)) : m.add(kx, k(r.offset)));
    }
};

TEST_F(SideModeRampTest, EveryKindAndModeThroughTheTables) {
    const float xs[] = {10.1f, 0.0f, 50.0f, 49.99f, -5.0f, 1e-3f, std::nanf("")};
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        const X87Model m{pc == kPcSingle};
        cpu.x87_control = pc;
        for (uint32_t kind = 24; kind <= 29; ++kind) {
            for (uint32_t mode = 0; mode < 4; ++mode) {
                set_side_level(0, mode);
                for (const float x : xs) {
                    SCOPED_TRACE(::testing::Message()
                                 << "kind " << kind << " mode " << mode << " x " << x << " pc " << pc);
                    const float want = expected(m, kind - 24, mode, x);
                    const float got = float(ramp(kind, x));
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(got)) << got;
                    else
                        EXPECT_EQ(fw(got), fw(want)) << got << " " << want;
                }
            }
        }
    }
    // The range's ends give -1000.0; kind 28 ignores it; kind 29 ignores x.
    set_side_level(0, 0);
    EXPECT_EQ(fw(float(ramp(24, 0.0f))), kRuledOut);
    EXPECT_EQ(fw(float(ramp(27, 50.0f))), kRuledOut);
    EXPECT_TRUE(std::isnan(ramp(28, std::nanf(""))));
    EXPECT_EQ(ramp(28, -8.0f), -8.0 * -0.25 - 1.5);
    EXPECT_EQ(ramp(29, std::nanf("")), -2.0);
}

TEST_F(SideModeRampTest, KindsOutsideAndModesAboveTheTables) {
    for (const uint32_t kind : {23u, 30u, 0u, 0xFFFFFFFFu}) EXPECT_EQ(fw(float(ramp(kind, 10))), kRuledOut) << kind;
    // A mode above 3 takes mode 3's body: 29's -5.5, 24's K3 x + B3.
    set_side_level(0, 4);
    EXPECT_EQ(ramp(29, 1), -5.5);
    set_side_level(0, 0xFFFFFFFF);
    EXPECT_EQ(ramp(24, 10), -1.25 * 10 + 2.0);
    // The end of the range is read at every call.
    set_side_level(0, 1);
    EXPECT_EQ(fw(float(ramp(25, 20))), fw(float(-0.75 * 20 + 11)));
    set_k(kRampEnd, 20.0f);
    EXPECT_EQ(fw(float(ramp(25, 20))), kRuledOut);
}

TEST_F(SideModeRampTest, TheTablesDecideBlockAndBody) {
    // Kinds 24 and 29 swapped, and kind 26's modes reversed.
    write_kinds({5, 1, 2, 3, 4, 0});
    write_modes(2, {3, 2, 1, 0});
    set_side_level(0, 1);
    EXPECT_EQ(ramp(24, 10), -3.5);
    EXPECT_EQ(ramp(29, 10), -0.75 * 10 + 11);
    EXPECT_EQ(ramp(26, 10), -1.25 * 10 - 4);  // body 3: K3 x - [0x231280]
    set_side_level(0, 0);
    EXPECT_EQ(ramp(26, 10), -1.25 * 10 - 13);  // body 4: K3 x - [0x231F74]
}

// The flag term: the opponent's entry is player 14's; the flag word is read through ObjTestFlags.
constexpr GuestVa kFlagKinds = 0x0BAFFE;
constexpr GuestVa kFlagBlocks[3] = {0x0BA951, 0x0BAB87, 0x0BADBD};
constexpr GuestVa kFlagModes[3] = {0x0BB012, 0x0BB022, 0x0BB032};
constexpr GuestVa kFlagBodies[3][4] = {{0x0BA96B, 0x0BA9F2, 0x0BAA79, 0x0BAB00},
                                       {0x0BABA1, 0x0BAC28, 0x0BACAF, 0x0BAD36},
                                       {0x0BADD7, 0x0BAE5E, 0x0BAEE5, 0x0BAF6C}};
// Values for 0x80 / 0x200000 / 0x40000000 / none.
constexpr float kFlagValues[3][4][4] = {
    {{0, 0, 0, 0}, {-3, 3, 1, 0}, {0, 4, 2, -2}, {-2, 8, 4, -4}},
    {{0, 0, 0, 0}, {3, -3, -1, 0}, {4, 0, 0, 0}, {8, -2, -2, 0}},
    {{0, -4, 0, 0}, {0, -2, 0, 0}, {0, 4, 0, -1}, {-2, 8, -2, -2}},
};

class SideModeFlagScoreTest : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        // Kinds 25, 26, 27 to blocks A, B, C; 28 to A and 29 to C.
        write_jump_labels(kFlagKinds, {kFlagBlocks[0], kFlagBlocks[1], kFlagBlocks[2], kFlagBlocks[0], kFlagBlocks[2]});
        for (uint32_t b = 0; b < 3; ++b)
            write_jump_labels(kFlagModes[b],
                              {kFlagBodies[b][0], kFlagBodies[b][1], kFlagBodies[b][2], kFlagBodies[b][3]});
        calls.fake(gva::GetPlayer, 1, [](const GuestCall& c) { return player_at(c.word(0)); });
        // Each test of a flag moves the opponent entry's index on by one, so every GetPlayer shows
        // the index it was read from; all records carry the same flags.
        calls.fake(gva::ObjTestFlags, 2, [](const GuestCall& c) {
            store32(opponent() + kEntryPlayer, load32(opponent() + kEntryPlayer) + 1);
            return load32(c.word(0) + kFlags) & c.word(1);
        });
    }
    static GuestVa opponent() { return entry(14); }
    static void flags(uint32_t bits) {
        for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kFlags, bits);
    }
    double score(uint32_t kind) {
        store32(opponent() + kEntryPlayer, 14);
        calls.clear();
        return call_guest_f(gva::SideModeFlagScore, {entry(6), kind, opponent()});
    }
};

TEST_F(SideModeFlagScoreTest, EveryBodyAndFlagCase) {
    struct FlagCase {
        uint32_t bits;
        uint32_t value;  // index into the body's values
        unsigned tests;
    };
    const FlagCase cases[] = {
        {0x80, 0, 1},       {0x80 | 0x200000 | 0x40000000, 0, 1},
        {0x200000, 1, 2},   {0x200000 | 0x40000000, 1, 2},
        {0x40000000, 2, 3}, {0, 3, 3},
        {0x100, 3, 3},
    };
    const uint32_t kinds[3] = {25, 26, 27};
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (uint32_t b = 0; b < 3; ++b) {
            for (uint32_t mode = 0; mode < 4; ++mode) {
                set_side_level(0, mode);
                for (const FlagCase& c : cases) {
                    SCOPED_TRACE(::testing::Message()
                                 << "block " << b << " body " << mode << " flags 0x" << std::hex << c.bits);
                    flags(c.bits);
                    EXPECT_EQ(score(kinds[b]), kFlagValues[b][mode][c.value]);
                    // Every test fetches the player again from the entry's index as it then is.
                    const std::vector<GuestCall> players = calls.of(gva::GetPlayer),
                                                 tests = calls.of(gva::ObjTestFlags);
                    ASSERT_EQ(tests.size(), c.tests);
                    ASSERT_EQ(players.size(), c.tests);
                    const uint32_t masks[3] = {0x80, 0x200000, 0x40000000};
                    for (unsigned t = 0; t < c.tests; ++t) {
                        EXPECT_EQ(players[t].word(0), 14 + t);
                        EXPECT_EQ(tests[t].word(0), player(14 + t));
                        EXPECT_EQ(tests[t].word(1), masks[t]);
                    }
                }
            }
        }
    }
}

TEST_F(SideModeFlagScoreTest, OtherKindsAnswerZeroWithNoCallAndHighModesTakeModeThree) {
    flags(0x200000);
    for (const uint32_t kind : {23u, 24u, 30u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fw(float(score(kind))), 0u) << kind;
        EXPECT_TRUE(calls.calls().empty()) << kind;
    }
    set_side_level(0, 9);
    EXPECT_EQ(score(25), 8.0);
    EXPECT_EQ(score(28), 8.0);
    EXPECT_EQ(score(29), 8.0);
    flags(0);
    EXPECT_EQ(score(26), 0.0);
    EXPECT_EQ(score(27), -2.0);
}

TEST_F(SideModeFlagScoreTest, TheTablesDecideBlockAndBody) {
    write_jump_labels(kFlagKinds, {kFlagBlocks[2], kFlagBlocks[2], kFlagBlocks[1], kFlagBlocks[1], kFlagBlocks[0]});
    write_jump_labels(kFlagModes[2], {kFlagBodies[2][3], kFlagBodies[2][2], kFlagBodies[2][1], kFlagBodies[2][0]});
    flags(0x200000);
    set_side_level(0, 0);
    EXPECT_EQ(score(25), 8.0);  // C, body 4
    EXPECT_EQ(score(27), 0.0);  // B, body 1
    EXPECT_EQ(score(29), 0.0);  // A, body 1
    set_side_level(0, 2);
    EXPECT_EQ(score(26), -2.0);  // C, body 2
    EXPECT_EQ(score(28), 0.0);   // B, body 3
}
}  // namespace
