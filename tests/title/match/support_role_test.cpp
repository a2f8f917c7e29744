// Decision root B, its support test and the support point: the point's zones and radius, the
// sign across the pitch, the corrections along the circle to the x limits of each entry code with
// the z band, the pull onto the long axis and the look-ahead of half a second; the support test by
// entry code and the focus entry's zone; root B's arrival for any kind, its countdown, situation 5,
// the support task with its keep distance and follow-ups, and role 3 for a non-supporter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

// The file tests one chain from the bottom up: ComputeSupportPoint lays two points on a circle
// around the focus player, TestSupportRole decides with them whether an entry supports, and
// DecideEntryTaskB turns that answer into a task, a target and a countdown. Each fixture fakes the
// layer below its own, so a failure points at one routine. Expected positions are worked out with
// the guest's own sine, cosine and arc functions, because the comparisons are exact to the bit.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kNoHeading = 0xC479C000;  // -999.0
// Kept as bit patterns for exact comparison: kQuarterPi is pi / 4 as a float, and kBand is 475.2,
// whose negative is the same word with the sign bit set.
constexpr uint32_t kQuarterPi = 0x3F490FDB, kBand = 0x43ED999A;

// Calls the real point routine for entry 2 with entry 5 as the focus entry, on either side.
class SupportPointTest : public TaskRootTest {
protected:
    static GuestVa entry(uint32_t s = 0) { return side_entry(s, 2); }
    static GuestVa focus_entry(uint32_t s = 0) { return side_entry(s, 5); }
    // The two result vectors lie 16 bytes apart, point A first and point B behind it.
    static constexpr GuestVa kA = kScratch, kB = kScratch + 16;
    // The focus player is 5 on side 0 and 11 + 5 = 16 on side 1. His height of 7 must not reach
    // the results, whose y is 0. The pattern filled in first makes an unwritten result
    // recognisable.
    uint32_t compute(uint32_t code, float fx, float fz, uint32_t s = 0) {
        store32(entry(s) + 4, code);
        set_position(player(11 * s + 5), fx, 7.0f, fz);
        fill_pattern(kA, 32);
        return call_guest(gva::ComputeSupportPoint, {entry(s), focus_entry(s), kA, kB, side_record(s)});
    }
    // Asks the guest's own function, since the host's sine can differ in the last bits and the
    // tests compare floats for equality.
    static double guest_fn(GuestVa fn, float x) { return call_guest_f(fn, {fw(x)}); }
    // F.x - R dir sin(a) and F.z - sgn R cos(a), as the x87 works them out at double precision.
    static float circle_x(float fx, float r, float dir, float a) {
        // Rounded to float once, at the end. For x 577, radius 324 and pi / 4 on side 0 the result
        // is about 577 - 229.1 = 347.9.
        return static_cast<float>(fx - double(r) * dir * guest_fn(gva::SinFast, a));
    }
    static float circle_z(float fz, float r, float sgn, float a) {
        return static_cast<float>(fz - double(sgn) * r * guest_fn(gva::CosFast, a));
    }
};

TEST_F(SupportPointTest, ZonesAreStrictAndSetTheRadius) {
    const float quarter = f32_from_bits(kQuarterPi);
    struct Case {
        uint32_t s;
        float fx, r;  // r 0: no point
    };
    // The focus x, times -1 for side 1, picks the radius: above 576 it is 324, above -900 it is
    // 360, above -1260 it is 396, and from there down no point exists. The limits themselves fall
    // into the next zone, so 576 gives 360 and -900 gives 396.
    for (const Case& c : {Case{0, 577.0f, 324.0f}, Case{0, 576.0f, 360.0f}, Case{0, -899.0f, 360.0f},
                          Case{0, -900.0f, 396.0f}, Case{0, -1259.0f, 396.0f}, Case{0, -1260.0f, 0.0f},
                          Case{0, -1500.0f, 0.0f}, Case{1, -577.0f, 324.0f}, Case{1, 1260.0f, 0.0f}}) {
        const float dir = c.s == 0 ? 1.0f : -1.0f;
        const uint32_t got = compute(0, c.fx, 900.0f, c.s);
        EXPECT_EQ(got, c.r != 0.0f ? 1u : 0u) << c.fx;
        if (c.r == 0.0f) {
            EXPECT_EQ(load32(kA), 0x5EED0000u);  // nothing written
            EXPECT_EQ(load32(kB), 0x5EED0010u);
            continue;
        }
        // Entry code 0 gets no limit correction, so the point stays at pi / 4 on the circle.
        EXPECT_EQ(f(kA), circle_x(c.fx, c.r, dir, quarter)) << c.fx;
        EXPECT_EQ(load32(kA + 4), 0u);
        EXPECT_EQ(f(kA + 8), circle_z(900.0f, c.r, 1.0f, quarter)) << c.fx;
    }
}

TEST_F(SupportPointTest, WithoutCorrectionPointBLooksHalfASecondAhead) {
    // The focus entry's step per frame lies at +20 and is what moves B away from A.
    put_vec(focus_entry() + 20, 2.0f, 0.0f, -1.0f);
    for (uint32_t hz : {60u, 50u}) {
        set_refresh_rate(hz);
        const float n = hz == 60 ? 30.0f : 25.0f;
        ASSERT_EQ(compute(0, 0.0f, 900.0f), 1u);
        // Half a second is 30 frames at 60 Hz and 25 at 50 Hz: with the step (2, 0, -1), B lies 60
        // further in x and 30 less in z at 60 Hz.
        EXPECT_EQ(words(kB, 3), (std::vector<uint32_t>{fw(static_cast<float>(f(kA) + 2.0 * n)), 0,
                                                       fw(static_cast<float>(f(kA + 8) - 1.0 * n))}));
    }
}

TEST_F(SupportPointTest, CorrectionsFollowTheCircleToTheCodesLimits) {
    put_vec(focus_entry() + 20, 2.0f, 0.0f, -1.0f);  // B = A only where corrected
    // A row gives the entry code, the focus player's x and z, the radius that x leads to, and the
    // x at which the point has to end up.
    struct Case {
        uint32_t code;
        float fx, fz, r, limit;  // limit 0: no correction
    };
    // Code 6 is held between -1008 and 720, codes 1 and 2 at -1404, code 1 also at 720. In the
    // first row the point would lie at -800 - 254.6 = -1054.6, beyond -1008, and is moved to the
    // limit.
    for (const Case& c : {Case{6, -800.0f, 500.0f, 360.0f, -1008.0f}, Case{1, -1200.0f, 500.0f, 396.0f, -1404.0f},
                          Case{2, -1200.0f, 500.0f, 396.0f, -1404.0f}, Case{6, 1000.0f, 500.0f, 324.0f, 720.0f},
                          Case{1, 1000.0f, 500.0f, 324.0f, 720.0f}, Case{0, -1200.0f, 500.0f, 396.0f, 0.0f},
                          Case{6, -1200.0f, 500.0f, 396.0f, -1008.0f}}) {
        ASSERT_EQ(compute(c.code, c.fx, c.fz), 1u);
        if (c.limit == 0.0f) {
            // With no correction the look-ahead stays in force, so the two points must differ.
            EXPECT_NE(words(kA, 3), words(kB, 3));
            continue;
        }
        // The sine of the angle at which the circle meets the limit. The first row gives (-800 +
        // 1008) / 360 = 0.578, and z becomes about 500 - 293.8 = 206.2, so the point stays on the
        // circle.
        const float ratio = static_cast<float>((double(c.fx) - c.limit) / c.r);
        const float a = static_cast<float>(guest_fn(gva::ASinFast, ratio));
        EXPECT_EQ(f(kA), c.limit) << c.code << " " << c.fx;
        EXPECT_EQ(load32(kA + 4), 0u);
        EXPECT_EQ(f(kA + 8), circle_z(c.fz, c.r, 1.0f, a)) << c.code << " " << c.fx;
        EXPECT_EQ(words(kA, 3), words(kB, 3));
    }
}

TEST_F(SupportPointTest, CodeSixBandHeldWithinTheZBandAndSignFromZero) {
    // z far from the axis: clamped to 475.2; z exactly at the zero constant counts as positive.
    ASSERT_EQ(compute(6, -800.0f, 900.0f), 1u);
    EXPECT_EQ(f(kA), -1008.0f);
    // On the circle z would be about 900 - 293.8 = 606, outside the band, so it is cut to 475.2
    // and the point leaves the circle.
    EXPECT_EQ(load32(kA + 8), kBand);
    EXPECT_EQ(words(kA, 3), words(kB, 3));
    ASSERT_EQ(compute(6, -800.0f, -900.0f), 1u);
    // A focus player at negative z gives the mirrored result, the same band value with the sign
    // bit set.
    EXPECT_EQ(load32(kA + 8), kBand | 0x80000000u);
    ASSERT_EQ(compute(6, -800.0f, 0.0f), 1u);
    EXPECT_LT(f(kA + 8), 0.0f);  // sgn +1 puts the point on the negative side
    // Side 1 mirrors the limit: x = -1008 x -1.
    ASSERT_EQ(compute(6, 800.0f, 500.0f, 1), 1u);
    EXPECT_EQ(f(kA), 1008.0f);
}

TEST_F(SupportPointTest, PointAcrossTheAxisIsPulledOntoIt) {
    ASSERT_EQ(compute(0, 1000.0f, 100.0f), 1u);  // R 324: z = 100 - 324 cos(pi/4) < 0
    // The cosine of the angle at which the circle meets the axis: 324 cos(a) = 100 makes z 0, and
    // x becomes about 1000 - 308.2 = 691.8.
    const float ratio = static_cast<float>(100.0 / 324.0);
    const float a = static_cast<float>(guest_fn(gva::ACosFast, ratio));
    EXPECT_EQ(words(kA, 3), (std::vector<uint32_t>{fw(circle_x(1000.0f, 324.0f, 1.0f, a)), 0, 0}));
    EXPECT_EQ(words(kA, 3), words(kB, 3));
}

// The support test with the support point faked.
class SupportRoleTest : public TaskRootTest {
protected:
    void SetUp() override {
        TaskRootTest::SetUp();
        focus[0] = 5;
        // The two points get different values, so the checks can tell which of them is passed on
        // to the search for the nearest entry.
        calls.fake(gva::ComputeSupportPoint, 5, [this](const GuestCall& c) {
            put_vec(c.word(2), 11.0f, 0.0f, 22.0f);
            put_vec(c.word(3), 33.0f, 0.0f, 44.0f);
            return point_ok;
        });
        calls.fake(gva::NearestSideEntryTo, 4, [this](const GuestCall&) { return nearest; });
    }
    static GuestVa entry() { return side_entry(0, 2); }
    static GuestVa focus_entry() { return side_entry(0, 5); }
    // The third argument is the caller's address for a point; the support test hands it on as the
    // place for point B.
    uint32_t test_role() { return call_guest(gva::TestSupportRole, {entry(), side_record(0), kScratch}); }
    // By default the nearest entry is 2, the tested entry itself, which is the answer codes 1 and
    // 2 need.
    uint32_t point_ok = 1, nearest = 2;
};

TEST_F(SupportRoleTest, ByEntryCodeAndTheFocusEntrysZone) {
    struct Case {
        uint32_t code, zone, focus_code;
        float fx;
        uint32_t nearest, answer;
        bool asks_nearest;
    };
    // Codes 1 and 2 need the focus entry in zone 0 with x below -144, or its code to be 6, and
    // then must be nearest to the point themselves. Code 6 needs x above -144 in zone 0, above
    // -1008 in zone 1 and below 1080 in zone 2, and the nearest entry does not matter. The limits
    // themselves answer 0, and so do the other codes listed.
    for (const Case& c : {
             Case{1, 0, 0, -145.0f, 2, 1, true},   Case{1, 0, 0, -145.0f, 4, 0, true},
             Case{2, 0, 0, -145.0f, 2, 1, true},   Case{1, 0, 0, -144.0f, 2, 0, false},
             Case{1, 0, 6, -144.0f, 2, 1, true},   Case{2, 1, 6, 500.0f, 9, 0, true},
             Case{2, 1, 0, -500.0f, 2, 0, false},
             Case{6, 0, 0, -143.0f, 4, 1, false},  Case{6, 0, 0, -144.0f, 2, 0, false},
             Case{6, 1, 0, -1007.0f, 4, 1, false}, Case{6, 1, 0, -1008.0f, 2, 0, false},
             Case{6, 2, 0, 1079.0f, 4, 1, false},  Case{6, 2, 0, 1080.0f, 2, 0, false},
             Case{6, 3, 6, 0.0f, 2, 0, false},
             Case{0, 0, 6, -500.0f, 2, 0, false},  Case{3, 0, 6, -500.0f, 2, 0, false},
             Case{4, 0, 6, -500.0f, 2, 0, false},  Case{5, 0, 6, -500.0f, 2, 0, false},
             Case{7, 0, 6, -500.0f, 2, 0, false},  Case{0xFFFFFFFF, 0, 6, -500.0f, 2, 0, false},
         }) {
        calls.clear();
        store32(entry() + 4, c.code);
        store32(focus_entry() + 68, c.zone);
        store32(focus_entry() + 4, c.focus_code);
        set_position(player(5), c.fx, 0.0f, 30.0f);
        nearest = c.nearest;
        EXPECT_EQ(test_role(), c.answer) << c.code << " " << c.zone << " " << c.fx;
        ASSERT_EQ(calls.count(gva::NearestSideEntryTo), c.asks_nearest ? 1u : 0u) << c.code << " " << c.fx;
        if (c.asks_nearest) {
            const GuestCall n = calls.of(gva::NearestSideEntryTo)[0];
            // The search is given the point, the side record, the focus player's index 5 and the
            // entry's own code.
            EXPECT_EQ(n.words, (std::vector<uint32_t>{n.word(0), side_record(0), 5, c.code}));
            EXPECT_EQ(f(n.word(0)), 11.0f);  // the support point itself
        }
        // The point is computed in every row, even for codes that can only answer 0, so it comes
        // before the decision by code.
        const GuestCall p = calls.of(gva::ComputeSupportPoint).at(0);
        EXPECT_EQ(p.words, (std::vector<uint32_t>{entry(), focus_entry(), p.word(2), kScratch, side_record(0)}));
    }
}

TEST_F(SupportRoleTest, NoFocusNoFocusEntryOrNoPointAnswerZero) {
    store32(entry() + 4, 6);
    store32(focus_entry() + 68, 0);
    set_position(player(5), 0.0f, 0.0f, 0.0f);
    // Shows first that this setup does answer 1, so that each 0 below comes from the single thing
    // changed.
    ASSERT_EQ(test_role(), 1u);
    point_ok = 0;
    EXPECT_EQ(test_role(), 0u);
    point_ok = 1;
    focus[0] = 16;  // a player of the other side: no entry in this one
    EXPECT_EQ(test_role(), 0u);
    focus[0] = kNoPlayer;
    calls.clear();
    EXPECT_EQ(test_role(), 0u);
    // Without a focus player the test ends before the point is asked for.
    EXPECT_EQ(calls.count(gva::ComputeSupportPoint), 0u);
}

// Root B with the support test faked.
class RootBTest : public TaskRootTest {
protected:
    void SetUp() override {
        TaskRootTest::SetUp();
        calls.fake(gva::PlayerWithinXZ, 3, [this](const GuestCall&) { return within; });
        // Writes the support point where the caller asked for it, as the real test does through
        // ComputeSupportPoint.
        calls.fake(gva::TestSupportRole, 3, [this](const GuestCall& c) {
            put_vec(c.word(2), support[0], 0.0f, support[1]);
            return supporter;
        });
        // The player stands 100 short of the entry's target at +124, with the same z.
        set_position(player(2), 100.0f, 0.0f, 50.0f);
        put_vec(entry() + 124, 200.0f, 0.0f, 50.0f);
    }
    static GuestVa entry() { return side_entry(0, 2); }
    void decide() { call_guest_v(gva::DecideEntryTaskB, {entry(), side_record(0)}); }
    uint32_t within = 0, supporter = 1;
    float support[2] = {200.0f, 50.0f};
};

TEST_F(RootBTest, ArrivalForAnyKindRestartsHalfASecond) {
    for (uint32_t hz : {60u, 50u}) {
        for (uint32_t kind : {3u, 7u, 21u}) {
            set_refresh_rate(hz);
            store32(entry() + 76, kind);
            store32(entry() + 172, 0);
            store32(entry() + 100, 0);
            // A value other than 0, so that the clearing of +196 on arrival can be seen.
            store32(entry() + 196, 0x99);
            within = 1;
            calls.clear();
            decide();
            // The word at +172 marks the target as reached, and the heading at +192 is dropped
            // along with it.
            EXPECT_EQ(load32(entry() + 172), 1u);
            EXPECT_EQ(load32(entry() + 196), 0u);
            EXPECT_EQ(load32(entry() + 192), kNoHeading);
            // At 60 Hz the countdown is set to 30 and lowered within the same call, leaving 29; at
            // 50 Hz it goes from 25 to 24.
            EXPECT_EQ(load32(entry() + 100), hz == 60 ? 29u : 24u) << kind;  // restarted, then counted
            // While the countdown is still running the role is not decided again.
            EXPECT_EQ(calls.count(gva::DecideSideEntryRole), 0u);
        }
    }
    // Not there yet: aimed again; already there: not asked.
    store32(entry() + 172, 0);
    within = 0;
    calls.clear();
    decide();
    EXPECT_EQ(calls.count(gva::UpdateEntryHeading), 1u);
    store32(entry() + 172, 1);
    calls.clear();
    decide();
    EXPECT_EQ(calls.count(gva::PlayerWithinXZ) + calls.count(gva::UpdateEntryHeading), 0u);
}

TEST_F(RootBTest, RoleChangeEndsAndSituationFiveStepsTheEntry) {
    // With the target already reached the arrival check is skipped, and the log starts with the
    // role decision.
    store32(entry() + 172, 1);
    role_answer = 1;
    decide();
    // A role change ends the call at once: no follow-up, no step and no support test.
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::DecideSideEntryRole});
    role_answer = 0;
    calls.clear();
    set_situation(5);
    decide();
    // In situation 5 the entry gets link flag C and its step, and the support test is not asked at
    // all.
    EXPECT_EQ(calls.order(),
              (std::vector<GuestVa>{gva::DecideSideEntryRole, gva::DecideOwnerLinkFlagC, gva::SideEntryStep}));
    EXPECT_EQ(calls.of(gva::DecideOwnerLinkFlagC)[0].words, (std::vector<uint32_t>{entry(), side_record(0)}));
}

TEST_F(RootBTest, SupportTaskMovesTheTargetOnlyBeyondTheKeepDistanceThenRunsTheFollowUps) {
    // The keep distance is exactly the length the guest measures for the move (6, 0, 8).
    put_vec(kScratch, 6.0f, 0.0f, 8.0f);
    // The limit is measured by the guest's own length routine, so the move below equals it to the
    // last bit and proves that an equal distance does not count as beyond.
    guest_store<float>(0x2325B8, static_cast<float>(call_guest_f(gva::Vec3Length, {kScratch})));
    store32(entry() + 172, 1);
    guest_store<float>(entry() + 192, 0.5f);
    // From the target (200, 50) to (206, 58) is the move (6, 0, 8) measured above.
    support[0] = 206.0f;
    support[1] = 58.0f;
    store32(entry() + 196, 0x99);
    decide();
    EXPECT_EQ(load32(entry() + 76), 3u);
    EXPECT_EQ(load32(entry() + 196), 0u);
    EXPECT_EQ(f(entry() + 124), 200.0f);  // kept
    EXPECT_EQ(f(entry() + 192), 0.5f);
    EXPECT_EQ(load32(entry() + 172), 1u);
    // The countdown restarts at 30 even though the target was kept.
    EXPECT_EQ(load32(entry() + 100), 30u);
    const std::vector<GuestVa> order = calls.order();
    // Only the last four calls are compared: the step comes before the link flags, which go in the
    // order A, D, B.
    const std::vector<GuestVa> tail(order.end() - 4, order.end());
    EXPECT_EQ(tail, (std::vector<GuestVa>{gva::SideEntryStep, gva::DecideOwnerLinkFlagA, gva::DecideOwnerLinkFlagD,
                                          gva::DecideOwnerLinkFlagB}));

    // Moved further: the new target, aimed at or reached by the arrival slack.
    struct Case {
        float x;
        bool aimed;
    };
    calls.fake_f(gva::Vec3AngleXZ, 1, 1.5);
    // From the player at x 100, the target 400 is 300 away and has to be aimed at, while 110 is 10
    // away and counts as reached. The fake for PlayerWithinXZ answers 0 throughout, so that
    // arrival comes from the root's own check of the new target.
    for (const Case& c : {Case{400.0f, true}, Case{110.0f, false}}) {
        store32(entry() + 100, 0);
        // Starts as the opposite of the expected value, so the root must write the word in both
        // cases.
        store32(entry() + 172, c.aimed ? 1u : 0u);
        support[0] = c.x;
        support[1] = 50.0f;
        set_refresh_rate(50);
        decide();
        EXPECT_EQ(f(entry() + 124), c.x);
        EXPECT_EQ(load32(entry() + 172), c.aimed ? 0u : 1u);
        EXPECT_EQ(load32(entry() + 192), c.aimed ? fw(1.5f) : kNoHeading);
        // 25 at 50 Hz, not yet lowered: here the restart comes after the countdown was checked.
        EXPECT_EQ(load32(entry() + 100), 25u);
    }
}

TEST_F(RootBTest, NonSupporterGoesBackWithRoleThree) {
    store32(entry() + 172, 1);
    store32(entry() + 72, 5);
    store32(entry() + 76, 3);
    store32(entry() + 196, 0x99);
    supporter = 0;
    decide();
    // The words at +72 and +76 are the role and the task kind: role 5 becomes 3, and kind 3
    // becomes 0.
    EXPECT_EQ(words(entry() + 72, 2), (std::vector<uint32_t>{3, 0}));
    // The countdown is not restarted for an entry that loses the task.
    EXPECT_EQ(load32(entry() + 100), 0u);
    EXPECT_EQ(load32(entry() + 196), 0u);
    EXPECT_EQ(calls.count(gva::SideEntryStep), 0u);
}

// With the real support test and no focus player the entry loses the task at once.
TEST_F(TaskRootTest, RootBWithoutAFocusPlayerGivesRoleThree) {
    const GuestVa e = side_entry(0, 2);
    // Code 6 could support from several zones, so the loss of the task below is due to the focus
    // player and not to the code.
    store32(e + 4, 6);
    store32(e + 172, 1);
    store32(e + 76, 3);
    call_guest_v(gva::DecideEntryTaskB, {e, side_record(0)});
    EXPECT_EQ(words(e + 72, 2), (std::vector<uint32_t>{3, 0}));
}
}  // namespace
