// The side-relative tests along and across the pitch as tables: the strict position tests with
// the direction folded in (the margin not mirrored, equality and a NaN false), the classification
// and the two x clamps, the margin limit, the speed tests with their band; the band test across
// the pitch, its clamp, the lateral distance tests and the two forms of the side signs, which
// part at equality and agree on a NaN.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

// Feeds tables of vectors and scalars to the guest's small position, speed and sign routines and
// compares each answer with a value worked out by hand. Vectors go into two scratch blocks and are
// passed by address, while floats are passed as their bit patterns. Most cases sit at or next to a
// bound, because the routines differ in what they do at equality and with a NaN. Routines that
// write to their vector are also checked for the components they must leave alone.
constexpr GuestVa kA = kScratch, kB = kScratch + 0x20;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class SideTestsTest : public SideTest {
protected:
    // Float arguments as the words pushed for them.
    static std::vector<uint32_t> floats(std::initializer_list<float> v) {
        std::vector<uint32_t> w;
        for (float x : v) w.push_back(fw(x));
        return w;
    }
    // Calls with (pointers..., float words...).
    static uint32_t ask_with(GuestVa va, std::vector<uint32_t> pointers, std::initializer_list<float> scalars) {
        // Puts the scalars after the pointers, in the order the routine takes its arguments. The
        // switch is needed because ask takes a braced list, whose length is fixed when the code is
        // compiled.
        const std::vector<uint32_t> s = floats(scalars);
        pointers.insert(pointers.end(), s.begin(), s.end());
        switch (pointers.size()) {
            case 2: return ask(va, {pointers[0], pointers[1]});
            case 3: return ask(va, {pointers[0], pointers[1], pointers[2]});
            case 4: return ask(va, {pointers[0], pointers[1], pointers[2], pointers[3]});
        }
        // A table row with an unsupported argument count has to fail here, since the 0 returned
        // below could match the row's expected value.
        ADD_FAILURE() << "argument count";
        return 0;
    }
};

// The scalars are a view of an array built by the braces. It lives as long as the table because
// the rows are initialised in place; a list assigned later from a temporary would dangle.
struct XCase {
    const char* name;
    GuestVa routine;
    bool two_vectors;  // (a, b, scalars) or (v, scalars)
    float ax, bx;
    std::initializer_list<float> scalars;
    uint32_t expected;
};

TEST_F(SideTestsTest, PositionTestsAlongThePitch) {
    // The direction is multiplied in before the margin is added. For a = -104, b = -100, margin 5
    // and direction -1 the test is 104 > 100 + 5, which is false; adding the margin first would
    // compare with 95 and pass. IsBehindXBy is the test 104 < 105, so it holds for an a slightly
    // ahead of b. ClassifyXScaled tries the upper bound first: 50 with bounds 40 and 60 meets both
    // tests and gives 1.
    const XCase cases[] = {
        {"ahead, dir -1", gva::IsAheadX, true, -500, -400, {-1}, 1},
        {"behind, dir -1", gva::IsBehindX, true, -500, -400, {-1}, 0},
        {"behind, dir +1", gva::IsBehindX, true, -500, -400, {1}, 1},
        {"ahead, equal", gva::IsAheadX, true, 7, 7, {-1}, 0},
        {"behind, equal", gva::IsBehindX, true, 7, 7, {1}, 0},
        {"ahead by 5, dir -1", gva::IsAheadXBy, true, -110, -100, {5, -1}, 1},
        {"ahead by 5, not mirrored", gva::IsAheadXBy, true, -104, -100, {5, -1}, 0},
        {"ahead by 5, equal", gva::IsAheadXBy, true, -105, -100, {5, -1}, 0},
        {"behind by 5, dir -1", gva::IsBehindXBy, true, -104, -100, {5, -1}, 1},
        {"behind by 5, equal", gva::IsBehindXBy, true, -105, -100, {5, -1}, 0},
        {"scaled above 1368, -1400", gva::IsXScaledAbove, false, -1400, 0, {1368, -1}, 1},
        {"scaled above 1368, 1400", gva::IsXScaledAbove, false, 1400, 0, {1368, -1}, 0},
        {"scaled above, equal", gva::IsXScaledAbove, false, -1368, 0, {1368, -1}, 0},
        {"scaled below 1368, 1400", gva::IsXScaledBelow, false, 1400, 0, {1368, -1}, 1},
        {"scaled below, equal", gva::IsXScaledBelow, false, 1368, 0, {1368, 1}, 0},
        {"beyond 900, 800", gva::IsXBeyondLimit, false, 800, 0, {900, -1}, 1},
        {"beyond 900, 1000", gva::IsXBeyondLimit, false, 1000, 0, {900, -1}, 0},
        {"beyond, equal", gva::IsXBeyondLimit, false, 900, 0, {900, -1}, 0},
        {"short of 900, 1000", gva::IsXShortOfLimit, false, 1000, 0, {900, -1}, 1},
        {"short of 900, 800", gva::IsXShortOfLimit, false, 800, 0, {900, -1}, 0},
        {"short of, equal", gva::IsXShortOfLimit, false, 900, 0, {900, 1}, 0},
        {"classify above", gva::ClassifyXScaled, false, 1400, 0, {1368, 180, 1}, 1},
        {"classify below", gva::ClassifyXScaled, false, 100, 0, {1368, 180, 1}, 2},
        {"classify within", gva::ClassifyXScaled, false, 180, 0, {1368, 180, 1}, 0},
        {"classify, high below low", gva::ClassifyXScaled, false, 50, 0, {40, 60, 1}, 1},
        // A NaN makes every test false.
        {"ahead, NaN", gva::IsAheadX, true, kNaN, 1, {1}, 0},
        {"behind, NaN", gva::IsBehindX, true, 1, kNaN, {1}, 0},
        {"ahead by, NaN margin", gva::IsAheadXBy, true, 10, 1, {kNaN, 1}, 0},
        {"behind by, NaN", gva::IsBehindXBy, true, kNaN, 1, {5, 1}, 0},
        {"scaled above, NaN dir", gva::IsXScaledAbove, false, 10, 0, {1, kNaN}, 0},
        {"scaled below, NaN", gva::IsXScaledBelow, false, kNaN, 0, {1, 1}, 0},
        {"beyond, NaN", gva::IsXBeyondLimit, false, kNaN, 0, {1, 1}, 0},
        {"short of, NaN limit", gva::IsXShortOfLimit, false, 0, 0, {kNaN, 1}, 0},
        {"classify, NaN", gva::ClassifyXScaled, false, kNaN, 0, {1368, 180, 1}, 0},
    };
    for (const XCase& c : cases) {
        // y and z differ between the vectors, so the equal cases hold for x alone: a routine that
        // compared y would find 11 behind 13 and answer 1.
        put_vec(kA, c.ax, 11.0f, 12.0f);
        put_vec(kB, c.bx, 13.0f, 14.0f);
        const std::vector<uint32_t> v = c.two_vectors ? std::vector<uint32_t>{kA, kB} : std::vector<uint32_t>{kA};
        EXPECT_EQ(ask_with(c.routine, v, c.scalars), c.expected) << c.name;
    }
}

TEST_F(SideTestsTest, ClampsAlongThePitch) {
    struct Case {
        float x, high, low, dir;
        uint32_t moved;
        float result;
    };
    // Bounds are given for direction +1 and mirrored on the way back: -1500 with direction -1
    // counts as 1500, exceeds 1368 and is stored as -1368. A value on a bound counts as not moved,
    // and a NaN passes both tests unmoved.
    for (const Case c : {Case{100, 1368, 180, 1, 1, 180}, Case{180, 1368, 180, 1, 0, 180}, Case{1400, 1368, 180, 1, 1, 1368},
                         Case{-1500, 1368, 180, -1, 1, -1368}, Case{-100, 1368, 180, -1, 1, -180},
                         Case{-500, 1368, 180, -1, 0, -500}, Case{kNaN, 1368, 180, 1, 0, kNaN}}) {
        put_vec(kA, c.x, 11.0f, 12.0f, 13.0f);
        EXPECT_EQ(ask_with(gva::ClampXScaled, {kA}, {c.high, c.low, c.dir}), c.moved) << c.x;
        // Compared as bits, because a NaN is not equal to itself as a float.
        EXPECT_EQ(load32(kA), fw(c.result)) << c.x;
        EXPECT_EQ(words(kA + 4, 3), floats({11.0f, 12.0f, 13.0f})) << c.x;
    }
    // The margin limit: limit - 100 (0.5 dir) beyond the limit; at the limit v stays.
    struct Limit {
        float x, limit, dir, result;
    };
    // The result steps back from the limit instead of stopping at it: 1000 becomes 900 - 50 = 850,
    // while exactly 900 stays. Unlike the bounds of the clamp, the limit is passed already
    // mirrored, so direction -1 comes with -900 and gives -850.
    for (const Limit c : {Limit{1000, 900, 1, 850}, Limit{900, 900, 1, 900}, Limit{-1000, -900, -1, -850},
                          Limit{-900, -900, -1, -900}, Limit{800, 900, 1, 800}}) {
        put_vec(kA, c.x, 11.0f, 12.0f);
        call_guest_v(gva::LimitXWithMargin, {kA, fw(c.limit), fw(c.dir)});
        EXPECT_EQ(f(kA), c.result) << c.x << " " << c.limit;
        EXPECT_EQ(f(kA + 4), 11.0f);
    }
}

TEST_F(SideTestsTest, SpeedTestsOfAnEntrysPlayer) {
    // Player 3 at speed 10: the fractions give 6.25 (above), 7.5 (above B and the band), 5 (below).
    const GuestVa e = entry_of(3);
    guest_store<float>(player(3) + kSpeed, 10.0f);
    struct Case {
        const char* name;
        GuestVa routine;
        float velocity_x, k;
        uint32_t expected;
    };
    // The names speak of the player's speed, not of the velocity: PlayerSpeedAbove is true when
    // velocity * k is less than 6.25, and PlayerSpeedBelow when it is more than 5. The velocity -7
    // with k = -1 therefore counts as 7 and fails the first. The band needs the product strictly
    // between -7.5 and 7.5, so 7 with k = -2 gives -14 and falls out.
    const Case cases[] = {
        {"above", gva::PlayerSpeedAbove, 6.0f, 1, 1},        {"above, equal", gva::PlayerSpeedAbove, 6.25f, 1, 0},
        {"above, dir -1", gva::PlayerSpeedAbove, -7.0f, -1, 0}, {"above B", gva::PlayerSpeedAboveB, 7.0f, 1, 1},
        {"above B, equal", gva::PlayerSpeedAboveB, -7.5f, -1, 0}, {"below", gva::PlayerSpeedBelow, 6.0f, 1, 1},
        {"below, equal", gva::PlayerSpeedBelow, 5.0f, 1, 0},  {"band", gva::IsWithinPlayerSpeedBand, 7.0f, 1, 1},
        {"band, low", gva::IsWithinPlayerSpeedBand, -7.0f, 1, 1}, {"band, upper edge", gva::IsWithinPlayerSpeedBand, 7.5f, 1, 0},
        {"band, lower edge", gva::IsWithinPlayerSpeedBand, -7.5f, 1, 0},
        {"band, beyond", gva::IsWithinPlayerSpeedBand, 7.0f, -2, 0},
        {"band, NaN", gva::IsWithinPlayerSpeedBand, kNaN, 1, 0},   {"above, NaN", gva::PlayerSpeedAbove, kNaN, 1, 0},
        {"below, NaN", gva::PlayerSpeedBelow, 1.0f, kNaN, 0},
    };
    for (const Case& c : cases) {
        // Writes the entry's velocity word directly, so no track update has to run first.
        guest_store<float>(e + 20, c.velocity_x);
        EXPECT_EQ(ask(c.routine, {e, fw(c.k)}), c.expected) << c.name;
    }
}

struct ZCase {
    const char* name;
    GuestVa routine;
    float vz;
    std::initializer_list<float> scalars;
    uint32_t expected;
};

TEST_F(SideTestsTest, TestsAcrossThePitch) {
    // For IsZOutside the two bounds belong to opposite sides, and the direction swaps them. With
    // 500 and 972 the inside runs from -500 to 972 for direction +1 and from -972 to 500 for -1,
    // which is why 600 is outside there and -600 is not.
    const ZCase cases[] = {
        {"outside 972, 980", gva::IsZOutside, 980, {972, 972, 1}, 1},
        {"outside 972, -980", gva::IsZOutside, -980, {972, 972, 1}, 1},
        {"outside 972, 972", gva::IsZOutside, 972, {972, 972, 1}, 0},
        {"outside 972, 980, dir -1", gva::IsZOutside, 980, {972, 972, -1}, 1},
        {"outside 972, -980, dir -1", gva::IsZOutside, -980, {972, 972, -1}, 1},
        {"outside 972, -972, dir -1", gva::IsZOutside, -972, {972, 972, -1}, 0},
        {"outside 500/972, 600, dir -1", gva::IsZOutside, 600, {500, 972, -1}, 1},
        {"outside 500/972, -600, dir -1", gva::IsZOutside, -600, {500, 972, -1}, 0},
        {"outside, NaN", gva::IsZOutside, kNaN, {500, 972, -1}, 0},
        // IsZScaledAbove's sign: -1 below the threshold 0 or unordered, +1 at it.
        {"scaled above, a b at 0", gva::IsZScaledAbove, 5, {4, 0, 1}, 1},
        {"scaled above, a b below 0", gva::IsZScaledAbove, -5, {4, -1, 1}, 1},
        {"scaled above, a b NaN", gva::IsZScaledAbove, -5, {4, kNaN, 1}, 1},
        {"scaled above, equal", gva::IsZScaledAbove, 4, {4, 1, 1}, 0},
    };
    for (const ZCase& c : cases) {
        put_vec(kA, 1.0f, 2.0f, c.vz);
        EXPECT_EQ(ask_with(c.routine, {kA}, c.scalars), c.expected) << c.name;
    }

    struct Clamp {
        float z, low, high, dir;
        uint32_t moved;
        float result;
    };
    // The same swapped range as in IsZOutside: with direction -1, 600 is cut to 500 and -1000 to
    // -972; with +1, -600 is cut to -500. The bounds are given as positive sizes, and the result
    // carries the sign of the side it was cut on.
    for (const Clamp c : {Clamp{-1000, 500, 972, -1, 1, -972}, Clamp{600, 500, 972, -1, 1, 500}, Clamp{0, 500, 972, -1, 0, 0},
                          Clamp{1000, 500, 972, 1, 1, 972}, Clamp{-600, 500, 972, 1, 1, -500},
                          Clamp{kNaN, 500, 972, 1, 0, kNaN}}) {
        put_vec(kA, 3.0f, 4.0f, c.z, 5.0f);
        EXPECT_EQ(ask_with(gva::ClampZScaled, {kA}, {c.low, c.high, c.dir}), c.moved) << c.z;
        // The bit comparison lets the NaN case check that the value was left as it was.
        EXPECT_EQ(load32(kA + 8), fw(c.result)) << c.z;
        EXPECT_EQ(words(kA, 2), floats({3.0f, 4.0f}));
        EXPECT_EQ(f(kA + 12), 5.0f);
    }
}

TEST_F(SideTestsTest, LateralDistanceTests) {
    struct Case {
        const char* name;
        GuestVa routine;
        bool two_vectors;
        float vz, wz;
        std::initializer_list<float> scalars;
        uint32_t expected;
    };
    // IsZNear with the fixture's factor 3 and divisor 2: a b 3 / 2 against v.z.
    const Case cases[] = {
        {"distance below", gva::IsZDistanceBelow, true, 10, 4, {6.5f}, 1},
        {"distance, equal", gva::IsZDistanceBelow, true, 10, 4, {6}, 0},
        {"distance, negative", gva::IsZDistanceBelow, true, -10, 4, {14.5f}, 1},
        {"distance, NaN", gva::IsZDistanceBelow, true, kNaN, 4, {6}, 0},
        {"near value", gva::IsZNearValue, false, 5, 0, {3, 2.5f}, 1},
        {"near value, equal", gva::IsZNearValue, false, 5, 0, {3, 2}, 0},
        {"near 12, 10", gva::IsZNear, false, 10, 0, {2, 4, 3}, 1},
        {"near 12, 10, limit 2", gva::IsZNear, false, 10, 0, {2, 4, 2}, 0},
        {"near 12, 14", gva::IsZNear, false, 14, 0, {2, 4, 2.5f}, 1},
        {"same sign", gva::IsZSameSign, true, 2, 3, {}, 1},
        {"same sign, opposite", gva::IsZSameSign, true, 2, -3, {}, 0},
        {"same sign, zero", gva::IsZSameSign, true, 0, 5, {}, 0},
        {"same sign, NaN", gva::IsZSameSign, true, kNaN, 5, {}, 0},
    };
    for (const Case& c : cases) {
        put_vec(kA, 1.0f, 2.0f, c.vz);
        put_vec(kB, 1.0f, 2.0f, c.wz);
        const std::vector<uint32_t> v = c.two_vectors ? std::vector<uint32_t>{kA, kB} : std::vector<uint32_t>{kA};
        EXPECT_EQ(ask_with(c.routine, v, c.scalars), c.expected) << c.name;
    }
}

TEST_F(SideTestsTest, SideSignsPartAtEquality) {
    // The threshold is the fixture's 0.0 and the sign factor 2.5.
    struct Case {
        const char* name;
        float uz, vz, s;
        float offset;  // SignOfZOffset(u, v, s), equal to SignOfZOffsetB(u.z, v, s)
    };
    // The sign is that of (u.z - v.z) * s, and whatever is not above 0 gives -1: 4 - 4 = 0 and a
    // NaN both do. The mirrored case is (3 - 5) * -1 = 2, so +1.
    for (const Case c : {Case{"above", 5, 3, 1, 1.0f}, Case{"below", 3, 5, 1, -1.0f}, Case{"mirrored", 3, 5, -1, 1.0f},
                         Case{"equal", 4, 4, 1, -1.0f}, Case{"NaN", kNaN, 4, 1, -1.0f}, Case{"NaN s", 5, 4, kNaN, -1.0f}}) {
        put_vec(kA, 0.0f, 0.0f, c.uz);
        put_vec(kB, 0.0f, 0.0f, c.vz);
        EXPECT_EQ(call_guest_f(gva::SignOfZOffset, {kA, kB, fw(c.s)}), c.offset) << c.name;
        // This form takes u.z by value instead of a pointer to u; the same expected value for both
        // keeps them in step.
        EXPECT_EQ(call_guest_f(gva::SignOfZOffsetB, {fw(c.uz), kB, fw(c.s)}), c.offset) << c.name;
    }
    // ScaledSignOfZOffset: the sign of (0 - v.z) s times the factor.
    put_vec(kA, 0.0f, 0.0f, -3.0f);
    // 0 - (-3) = 3 is above the threshold, so the result is +2.5, and s = -1 turns it round. With
    // z at 0 further down, the product is not above the threshold and the result is -2.5.
    EXPECT_EQ(call_guest_f(gva::ScaledSignOfZOffset, {kA, fw(1.0f)}), 2.5);
    EXPECT_EQ(call_guest_f(gva::ScaledSignOfZOffset, {kA, fw(-1.0f)}), -2.5);
    guest_store<float>(kA + 8, 0.0f);
    EXPECT_EQ(call_guest_f(gva::ScaledSignOfZOffset, {kA, fw(1.0f)}), -2.5);

    // SignOfWord12: the other form, +1.0 at equality; a NaN gives -1.0 here too.
    const GuestVa e = entry_of(2);
    struct Lateral {
        float lateral, sign;
    };
    // Zero is where this routine parts from the ones above: they answer -1 at equality, this one
    // +1. Code that swaps one for the other changes the result for an entry whose word is exactly
    // 0.
    for (const Lateral c : {Lateral{4, 1.0f}, Lateral{-4, -1.0f}, Lateral{0, 1.0f}, Lateral{kNaN, -1.0f}}) {
        guest_store<float>(e + 12, c.lateral);
        EXPECT_EQ(call_guest_f(gva::SignOfWord12, {e}), c.sign) << c.lateral;
    }
    // SignOfField1184: +1.0 only above the threshold.
    struct Run {
        float z, s, sign;
    };
    // Back to the first form: the product z * s must be above 0, so 0.5 with s = -1 gives -1, and
    // so do 0 and a NaN.
    for (const Run c : {Run{0.5f, 1, 1.0f}, Run{0.5f, -1, -1.0f}, Run{0, 1, -1.0f}, Run{kNaN, 1, -1.0f}}) {
        guest_store<float>(e + 1184, c.z);
        EXPECT_EQ(call_guest_f(gva::SignOfField1184, {e, fw(c.s)}), c.sign) << c.z << " " << c.s;
    }
}
}  // namespace
