// The side-entry step: the no-heading value and the kinds outside the table, the thresholds of
// the far, chasing and near approaches at their edges, the presses of the chase and of the move
// that stops for a focus behind, the second button's four conditions in order, a distance that
// is not a number; the focus sector by direction, previous sector and role, toward the ball
// without a focus player; the focus player by situation and phase through the title's tables;
// the target setter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/title/match/match_fixture.h"


namespace {
using namespace match_test;
using namespace player_record;

// Runs the guest's side-entry routines on entries set up by hand and checks the words they leave
// behind. The step is isolated: its distance, sector, flag test and meter are answered by fakes,
// so a case sets them directly. FocusSector is then run for real with a faked focus player, and
// GetFocusPlayerIndex for real with jump tables written by the fixture. The three share the
// entry's words: +76 holds the kind, +84 the sector that one step writes and the next reads as the
// previous one, +196 the buttons.
constexpr uint32_t kButtonA = 0x10, kButtonB = 0x200;
// The two margins differ so that a mix-up shows. The far approach gives up its sector at 129.6 and
// presses beyond 129.6 + 10 = 139.6; with the near margin it would press from 134.6 on.
constexpr float kMarginFar = 10.0f, kMarginNear = 5.0f;
// Kinds of the step's table: sector only, far approach, chase, stop for behind, near approach,
// nothing.
constexpr uint32_t kKindSector = 1, kKindFar = 7, kKindChase = 23, kKindStop = 25, kKindNear = 30, kKindNone = 15;

class SideStepTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        store32(0x389B14, kButtonA);
        store32(0x389B18, kButtonB);
        guest_store<float>(0x231F54, kMarginFar);
        guest_store<float>(0x231F50, kMarginNear);
        // The fakes read the members when they are called, so a case can change dist, sector or
        // meter_ok after SetUp. With the length faked, the positions have no influence on the
        // distance that the step compares.
        calls.fake_f(gva::Vec3Length, 1, [this](const GuestCall&) { return static_cast<double>(dist); });
        calls.fake(gva::FocusSector, 3, [this](const GuestCall&) { return sector; });
        // Answers from the flags word really stored for the object, masked with the bits the step
        // asks for, so the cases check the mask as well as the call.
        calls.fake(gva::ObjTestFlags, 2, [this](const GuestCall& c) { return load32(c.word(0) + kFlags) & c.word(1); });
        calls.fake(gva::SideMeterAtLeast, 2, [this](const GuestCall&) { return meter_ok; });
        e = entry_of(3);
        // Must be something other than kNoAngleBits, or the step ends before it asks for a sector.
        store32(e + 192, fw(0.5f));
        store32(e + 196, 0);
        store32(e + 84, 0);
        store32(e + 184, 0);
        store32(player(3) + kMoveHeading, fw(1.0f));  // the player has a heading
    }
    // Runs one step and returns the sector word it leaves. The previous sector goes into the same
    // word, +84, so it has to be stored before the call and is lost afterwards. Buttons and
    // recorded calls are cleared first, so what a test reads next belongs to this step alone.
    uint32_t step(uint32_t kind, float d, uint32_t s, uint32_t previous = 0) {
        store32(e + 76, kind);
        store32(e + 84, previous);
        store32(e + 196, 0);
        dist = d;
        sector = s;
        calls.clear();
        call_guest_v(gva::SideEntryStep, {e});
        return load32(e + 84);
    }
    uint32_t buttons() const { return load32(e + 196); }
    // Meets all four conditions of the second button: permission 1, a level that is not 0, no
    // blocking flag, and a meter that answers yes. A test that then sees no kButtonB knows that
    // the kind withheld it.
    void allow_b() {
        store32(e + 184, 1);
        store32(side(0) + 32, 2);
        store32(player(3) + kFlags, 0);
        meter_ok = 1;
    }

    GuestVa e = 0;
    float dist = 0.0f;
    uint32_t sector = 1;
    uint32_t meter_ok = 1;
};

TEST_F(SideStepTest, NoHeadingOrAKindOutsideTheTableStepsNothing) {
    // A previous sector of 4 goes in and 0 comes out, so the step clears the word even when it has
    // no heading. The call count shows that it stops before asking for the sector.
    store32(e + 192, kNoAngleBits);
    for (uint32_t kind : {kKindSector, kKindFar, kKindStop}) {
        EXPECT_EQ(step(kind, 1000.0f, 1, 4), 0u);
        EXPECT_EQ(buttons(), 0u);
        EXPECT_EQ(calls.count(gva::FocusSector), 0u);
    }
    store32(e + 192, fw(0.5f));
    // 0 and 32 lie just outside the two ends of the table and 0xFFFFFFFF is the largest index,
    // while kKindNone is inside it with an outcome that does nothing. All four must leave the same
    // result.
    for (uint32_t kind : {0u, 32u, 0xFFFFFFFFu, kKindNone}) {
        EXPECT_EQ(step(kind, 1000.0f, 1, 4), 0u) << kind;
        EXPECT_EQ(buttons(), 0u) << kind;
    }
    // The sector kind stores what FocusSector answers and presses nothing, even at a distance of
    // 1000 where the approaches would give the sector up.
    EXPECT_EQ(step(kKindSector, 1000.0f, 5), 5u);
    EXPECT_EQ(buttons(), 0u);
    // The step measures toward the target point on the ground.
    set_position(player(3), 10.0f, 30.0f, 20.0f);
    // The start point is the player's position with y set to 0, and the vector runs from there to
    // the target: 13 - 10 = 3, 5 - 0 = 5, 24 - 20 = 4. Had the player's height of 30 been kept, y
    // would be -25.
    put_vec(e + 124, 13.0f, 5.0f, 24.0f);
    step(kKindSector, 0.0f, 1);
    const std::vector<GuestCall> sectors = calls.of(gva::FocusSector);
    ASSERT_EQ(sectors.size(), 1u);
    EXPECT_EQ(sectors[0].word(0), e);
    EXPECT_EQ(guest_load<float>(sectors[0].word(1) + 4), 0.0f);
    EXPECT_EQ(guest_load<float>(sectors[0].word(2) + 0), 3.0f);
    EXPECT_EQ(guest_load<float>(sectors[0].word(2) + 4), 5.0f);
    EXPECT_EQ(guest_load<float>(sectors[0].word(2) + 8), 4.0f);
}

TEST_F(SideStepTest, ApproachesKeepTheSectorBelowTheirThresholds) {
    allow_b();  // never pressed by the approaches
    struct Case {
        uint32_t kind, previous;
        bool heading;
        float dist;
        uint32_t sector, pressed;
    };
    // Three zones per approach: below the threshold the sector stays, from there up to the margin
    // it becomes 0 with no press, and beyond the margin kButtonA is pressed. A previous sector
    // other than 0, or a player without a move heading, selects a wider threshold, so 237.5 still
    // keeps the sector for the far kind and 201.5 for the near one.
    const Case cases[] = {
        {kKindFar, 0, true, 129.5f, 4, 0},   {kKindFar, 0, true, 129.6f, 0, 0},
        {kKindFar, 0, true, 139.6f, 0, 0},   {kKindFar, 0, true, 139.7f, 0, kButtonA},
        {kKindFar, 1, true, 237.5f, 4, 0},   {kKindFar, 0, false, 237.5f, 4, 0},
        {kKindFar, 1, true, 248.0f, 0, kButtonA},
        {kKindNear, 0, true, 86.3f, 4, 0},   {kKindNear, 0, true, 86.4f, 0, 0},
        {kKindNear, 0, true, 91.5f, 0, kButtonA}, {kKindNear, 6, true, 201.5f, 4, 0},
        {kKindNear, 6, true, 206.7f, 0, kButtonA},
    };
    for (const Case& c : cases) {
        // Written for each case, because a heading removed by one case would otherwise carry over
        // into the next.
        store32(player(3) + kMoveHeading, c.heading ? fw(1.0f) : kNoAngleBits);
        const std::string what = "kind " + std::to_string(c.kind) + " dist " + std::to_string(c.dist);
        EXPECT_EQ(step(c.kind, c.dist, 4, c.previous), c.sector) << what;
        EXPECT_EQ(buttons(), c.pressed) << what;
    }
}

TEST_F(SideStepTest, TheChasePressesAtOnceForAFocusBehind) {
    struct Case {
        uint32_t previous;
        bool heading;
        uint32_t s;
        float dist;
        uint32_t sector;
        bool pressed;
    };
    // A focus behind, sector 6, has no margin: 144.0 keeps the sector and 144.1 already presses.
    // Other sectors wait for the near margin, so 115.3 only drops the sector and the press comes
    // past 115.2 + 5 = 120.2. With previous sector 0 and a move heading the limits shrink to 108
    // and 43.2; without a move heading the wide ones apply even though the previous sector is 0.
    const Case cases[] = {
        {1, true, 6, 144.0f, 6, false},  {1, true, 6, 144.1f, 0, true},
        {1, true, 4, 115.2f, 4, false},  {1, true, 4, 115.3f, 0, false},
        {1, true, 4, 120.2f, 0, false},  {1, true, 4, 120.3f, 0, true},
        {0, true, 6, 108.0f, 6, false},  {0, true, 6, 108.1f, 0, true},
        {0, true, 1, 43.2f, 1, false},   {0, true, 1, 48.3f, 0, true},
        {0, false, 1, 115.2f, 1, false}, {0, false, 6, 144.0f, 6, false},
    };
    for (const Case& c : cases) {
        store32(player(3) + kMoveHeading, c.heading ? fw(1.0f) : kNoAngleBits);
        const std::string what = "s " + std::to_string(c.s) + " dist " + std::to_string(c.dist);
        EXPECT_EQ(step(kKindChase, c.dist, c.s, c.previous), c.sector) << what;
        EXPECT_EQ(buttons(), c.pressed ? kButtonA : 0u) << what;
    }
    // The stop for a focus behind never presses for it, and presses for every other sector.
    allow_b();
    // The distance is 0 in these steps, so the sector alone decides. The previous sector is set to
    // the opposite kind each time, which shows that the new sector counts and not the old one.
    EXPECT_EQ(step(kKindStop, 0.0f, 6, 1), 6u);
    EXPECT_EQ(buttons(), 0u);
    for (uint32_t s : {1u, 4u, 5u}) {
        EXPECT_EQ(step(kKindStop, 0.0f, s, 6), 0u);
        EXPECT_EQ(buttons(), kButtonA | kButtonB);
    }
}

TEST_F(SideStepTest, TheSecondButtonNeedsAllFourConditionsInOrder) {
    // Each case breaks one condition; the calls made show the order of the tests.
    struct Case {
        const char* what;
        uint32_t permission, level, flags, meter;
        unsigned flag_tests, meter_tests;
        uint32_t pressed;
    };
    // A failed condition ends the chain, so the counts show how far it got: a bad permission or
    // level reaches neither call, a blocking flag reaches the first. Permission must be exactly 1,
    // as 2 fails too. The last case sets 0x20000000, which does not block, so the meter is still
    // asked. kButtonA is pressed in every case.
    const Case cases[] = {
        {"all", 1, 2, 0, 1, 1, 1, kButtonA | kButtonB},
        {"permission 0", 0, 2, 0, 1, 0, 0, kButtonA},
        {"permission 2", 2, 2, 0, 1, 0, 0, kButtonA},
        {"level 0", 1, 0, 0, 1, 0, 0, kButtonA},
        {"flag", 1, 2, 0x40000000, 1, 1, 0, kButtonA},
        {"meter", 1, 2, 0x20000000, 0, 1, 1, kButtonA},
    };
    for (const Case& c : cases) {
        store32(e + 184, c.permission);
        store32(side(0) + 32, c.level);
        store32(player(3) + kFlags, c.flags);
        meter_ok = c.meter;
        step(kKindStop, 0.0f, 1);
        EXPECT_EQ(buttons(), c.pressed) << c.what;
        EXPECT_EQ(calls.count(gva::ObjTestFlags), c.flag_tests) << c.what;
        EXPECT_EQ(calls.count(gva::SideMeterAtLeast), c.meter_tests) << c.what;
        if (c.meter_tests == 1) {
            const GuestCall m = calls.of(gva::SideMeterAtLeast)[0];
            // The meter is asked for side index 0, the side whose level word the case sets, and
            // with 50 passed as a float's bits.
            EXPECT_EQ(m.word(0), 0u);
            EXPECT_EQ(m.word(1), fw(50.0f));
        }
    }
    // The chase presses both; the buttons already held stay.
    allow_b();
    // 500 is far past the 144 that sector 6 keeps after previous sector 1, and allow_b has met the
    // remaining conditions, so both buttons are due.
    step(kKindChase, 500.0f, 6, 1);
    EXPECT_EQ(buttons(), kButtonA | kButtonB);
}

TEST_F(SideStepTest, ADistanceThatIsNotANumberPressesNothing) {
    allow_b();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both comparisons must fail on a NaN: the one that keeps the sector and the one that presses.
    // Deriving the press from the failure of the first would press here, most visibly for the
    // chase with sector 6, which has no margin between the two.
    for (uint32_t kind : {kKindFar, kKindChase, kKindNear}) {
        for (uint32_t s : {1u, 6u}) {
            EXPECT_EQ(step(kind, nan, s, 4), 0u) << kind << " " << s;
            EXPECT_EQ(buttons(), 0u) << kind << " " << s;
        }
    }
}

// Runs the real FocusSector for player 3's entry. Player 3 stands at (100, 50) on the ground, and
// cases place the focus player 8 relative to that point.
class FocusSectorTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        fake_exact_roots(calls);
        // Reads the member at each call, so a test can switch to kNoPlayer halfway through.
        calls.fake(gva::GetFocusPlayerIndex, 1, [this](const GuestCall&) { return focus; });
        e = entry_of(3);
        store32(e + 72, 1);
        store32(e + 84, 0);
        set_position(player(3), 100.0f, 0.0f, 50.0f);
    }
    // Takes the direction (dx, dz) and the focus player's offset (wx, wz) from the start point.
    // The direction is written anew for each call, because the routine normalises it in place.
    uint32_t sector_of(float dx, float dz, float wx, float wz, uint32_t previous = 0) {
        store32(e + 84, previous);
        set_position(player(8), 100.0f + wx, 0.0f, 50.0f + wz);
        put_vec(kPoint, 100.0f, 0.0f, 50.0f);
        put_vec(kDir, dx, 0.0f, dz);
        return ask(gva::FocusSector, {e, kPoint, kDir});
    }
    static constexpr GuestVa kPoint = kScratch, kDir = kScratch + 0x10;
    GuestVa e = 0;
    uint32_t focus = 8;
};

TEST_F(FocusSectorTest, SectorsByDirectionAndPreviousSector) {
    // With no previous sector and a direction along +x, ahead gives 1 and behind gives 6. Exactly
    // sideways the cosine is 0 and the side decides between 4 and 5.
    EXPECT_EQ(sector_of(1, 0, 5, 0), 1u);
    EXPECT_EQ(sector_of(1, 0, -5, 0), 6u);
    EXPECT_EQ(sector_of(1, 0, 0, 1), 4u);  // n = (0, 0, -1): below zero
    EXPECT_EQ(sector_of(1, 0, 0, -1), 5u);
    // The direction is normalised in place.
    sector_of(2, 0, 5, 0);
    EXPECT_EQ(guest_load<float>(kDir), 1.0f);
    // c about 0.707 and 0.6 ahead, -0.707 behind: the previous sector moves the bounds.
    struct Case {
        float wx, wz;
        uint32_t previous, expected;
    };
    // The bounds resist change. At a cosine of 0.707 the sector is 1 from previous 0 or 1, but a
    // previous 4 or 6 gives 4, so coming back to 1 takes a larger cosine. Behind, -0.707 gives 6
    // from previous 0, 6 or 7, while 1 and 5 stop at 4.
    const Case cases[] = {
        {1.0f, 1.0f, 0, 1},  {1.0f, 1.0f, 1, 1},  {1.0f, 1.0f, 4, 4},  {1.0f, 1.0f, 6, 4},
        {3.0f, 4.0f, 0, 1},  {3.0f, 4.0f, 2, 1},  {3.0f, 4.0f, 5, 4},
        {-1.0f, 1.0f, 0, 6}, {-1.0f, 1.0f, 1, 4}, {-1.0f, 1.0f, 5, 4}, {-1.0f, 1.0f, 6, 6},
        {-1.0f, 1.0f, 7, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sector_of(1, 0, c.wx, c.wz, c.previous), c.expected) << c.wx << " " << c.wz << " prev " << c.previous;
}

TEST_F(FocusSectorTest, RolesChooseTheSideAndNoFocusMeansTheBall) {
    // Roles 1 to 3 ask for the focus of side 0 and the others for that of side 1. 0 and 4 are the
    // neighbours on either side of that range.
    for (uint32_t role : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        store32(e + 72, role);
        calls.clear();
        sector_of(1, 0, 5, 0);
        ASSERT_EQ(calls.count(gva::GetFocusPlayerIndex), 1u);
        EXPECT_EQ(calls.of(gva::GetFocusPlayerIndex)[0].word(0), role >= 1 && role <= 3 ? side(0) : side(1)) << role;
    }
    // Without a focus player the ball takes its place: 40 - 50 = -10 against a direction along +z
    // is behind, so 6. Player 8 stands exactly sideways at that moment and would give a side
    // sector instead.
    focus = kNoPlayer;
    put_vec(kBallState, 100.0f, 9.0f, 40.0f);  // behind-left of a direction along z
    EXPECT_EQ(sector_of(0, 1, 5, 0), 6u);
    put_vec(kBallState, 100.0f, 9.0f, 60.0f);
    EXPECT_EQ(sector_of(0, 1, -5, 0), 1u);
}

class FocusPlayerTest : public SideTest {
protected:
    void SetUp() override {
        SideTest::SetUp();
        set_slot(0, 4);   // the owner
        set_slot(2, 15);  // the previous owner
        set_slot(3, 7);
        // Players stand 100 apart along x, so the ball at 205 is 5 from player 2 and 95 from
        // player 3. The nearest player is then none of those held in the slots, and each outcome
        // has its own index.
        for (uint32_t i = 0; i < kPlayerCount; ++i) set_position(player(i), 100.0f * i, 0.0f, 0.0f);
        put_vec(kBallState, 205.0f, 0.0f, 0.0f);  // beside player 2
    }
    // The labels in code order for the five outcomes, written in the given table order, and the
    // byte of each phase 2..14.
    static void set_tables(const std::vector<uint32_t>& label_outcomes, const std::vector<uint8_t>& bytes) {
        std::vector<GuestVa> labels;
        for (uint32_t o : label_outcomes) labels.push_back(0x08A900 + 0x10 * o);
        write_jump_labels(0x08A955, labels);
        write_jump_bytes(0x08A969, bytes);
    }
    static uint32_t focus(uint32_t s) { return ask(gva::GetFocusPlayerIndex, {side(s)}); }
};

TEST_F(FocusPlayerTest, SituationsAndPhasesChooseTheFocus) {
    // Table order permuted: entry i holds the label of outcome order[i].
    const std::vector<uint32_t> order = {3, 0, 4, 1, 2};
    // Phases 2..14 to table entries: owner, slot 3, by mode, previous owner, none, ...
    set_tables(order, {1, 3, 4, 0, 2, 1, 1, 1, 1, 1, 1, 1, 2});
    store32(kMatchSituation, 8);
    struct Case {
        uint32_t phase, mode, expected;
    };
    // Phase 4 depends on the ball's mode: mode 0 gives player 2, the nearest to the ball, while 8
    // and 14 give the previous owner. Phases 0, 1 and 15 lie outside the byte table and give no
    // player.
    const Case cases[] = {
        {2, 0, 4}, {3, 0, 7}, {4, 0, 2}, {4, 14, 15}, {4, 8, 15}, {5, 0, 15}, {6, 0, kNoPlayer},
        {14, 0, kNoPlayer}, {0, 0, kNoPlayer}, {1, 0, kNoPlayer}, {15, 0, kNoPlayer},
    };
    for (const Case& c : cases) {
        store32(kMatchPhase, c.phase);
        store32(kBallMode, c.mode);
        EXPECT_EQ(focus(0), c.expected) << "phase " << c.phase << " mode " << c.mode;
    }
    // These situations give the owner whatever the phase; each phase used here gave no player
    // under situation 8. Owner 4 is returned for side 1 as well, and without an owner there is no
    // fallback to another player.
    for (uint32_t situation : {7u, 13u, 14u, 17u}) {
        store32(kMatchSituation, situation);
        for (uint32_t phase : {0u, 1u, 6u, 15u}) {
            store32(kMatchPhase, phase);
            EXPECT_EQ(focus(1), 4u) << situation << " " << phase;
        }
        set_slot(0, kNoPlayer);
        EXPECT_EQ(focus(1), kNoPlayer);
        set_slot(0, 4);
    }
}

TEST_F(FocusPlayerTest, ChangeEntryTargetClearsOnlyForANewTarget) {
    const GuestVa e = entry_of(2);
    const std::vector<uint32_t> cleared = {76, 104, 108, 112, 116, 120};
    auto mark = [&] {
        // Each word gets a value made from its own offset, so a word that was cleared, overwritten
        // or moved can be told from an untouched one. +96 holds the target, here 9.
        for (uint32_t f = 72; f <= 124; f += 4) store32(e + f, 0x1000 + f);
        store32(e + 96, 9);
    };
    mark();
    call_guest_v(gva::ChangeEntryTarget, {e, 9});
    for (uint32_t f = 72; f <= 124; f += 4) EXPECT_EQ(load32(e + f), f == 96 ? 9u : 0x1000u + f) << f;
    mark();
    // A new target clears the listed words and leaves the rest, so +84 still reads 0x1054. Setting
    // the same target again, as above, must write nothing.
    call_guest_v(gva::ChangeEntryTarget, {e, 12});
    for (uint32_t f = 72; f <= 124; f += 4) {
        const bool clears = std::find(cleared.begin(), cleared.end(), f) != cleared.end();
        EXPECT_EQ(load32(e + f), f == 96 ? 12u : clears ? 0u : 0x1000u + f) << f;
    }
}
}  // namespace
