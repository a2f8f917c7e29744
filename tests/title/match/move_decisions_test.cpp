// The movement decisions: the movement kind table of each routine row by row, the backwards draw
// and the run-direction turns; the attacking side's early returns, hand-over rule, heading limit,
// ball owner and slot-3 runs and stand check; the other side's +460 and move-mode word, its
// fixed-speed run, its pad run and stand check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Runs the two decision routines in guest memory on a prepared player record and checks what they
// leave behind. A case starts from fresh(), changes the flags, marks, ball slots or phase it is
// about, calls decide() or defend(), then reads back record words and recorded calls. The state
// asked for is taken from the recorded SetPlayerState call, while the movement kind comes from a
// fake and the draw from a script, so the test chooses both. Record and call list carry over
// between decisions within one test, so a loop pass without fresh() would see the previous pass's
// results.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
using namespace match_test;
using namespace player_record;

// kNoState doubles as "no SetPlayerState call was made" in the expectations. The other three are
// byte offsets into the player record, added to its guest address.
constexpr uint32_t kNoState = 0xFFFFFFFF, kF460 = 460, kSameFrames = 740, kBody = 304;
constexpr float kPi = 3.14159265358979323846f;
// The decisions' constants and their test values (beside the move-mode step's and the math
// fixture's: 0x2311C8 1.0, 0x23121C pi, 0x2311F0 pi/2).
constexpr TitleConstant kConstants[] = {
    {0x232394, 0.5f}, {0x232390, 1.0f}, {0x23238C, -0.5f}, {0x232388, -1.0f}, {0x232370, 1.5f},
    {0x232384, 1.25f}, {0x232380, 0.75f}, {0x2322B8, 1.1f}, {0x23239C, 0.9f}, {0x2323A0, 0.8f},
};
// What one movement kind should yield: the state set, the speed factor on the attacking and on the
// other side, and the bit OR-ed into the player's flags.
struct Row {
    uint32_t state, alternative;
    float attack, defence;
    uint32_t flag;
};
// Indexed by kind, so the order matters. The state column holds for both sides except at kind 0,
// where the defender gets 29 instead of 28; the row test handles that itself.
constexpr Row kRows[7] = {{28, kNoState, 1.0f, 1.0f, 0},         {34, kNoState, 0.77f, 0.77f, 0},
                          {36, kNoState, 0.77f, 0.77f, 0},       {35, kNoState, 0.77f, 0.77f, 0},
                          {33, kNoState, 0.7f, 0.85f, 0x2000},   {32, kNoState, 0.7f, 0.85f, 0x4000},
                          {37, 38, 0.69f, 0.85f, 0x1000}};

class DecideTest : public MoveModeTest {
protected:
    void SetUp() override {
        MoveModeTest::SetUp();
        // The routines read their factors from these guest addresses, so they must be filled
        // before the first decision runs.
        for (const TitleConstant& k : kConstants) guest_store<float>(k.va, k.value);
        random.install(calls);
        // The fake reads the member when it is called, so a test can assign kind after fresh() and
        // still have it take effect.
        calls.fake(gva::GetPlayerEntryWord84, 1, [this](const GuestCall&) { return kind; });
        calls.fake(gva::PickWeightedState, 2);
        fresh();
    }
    // Player 4 of side 0 as reset, heading 0.5 and body 0.25; no owner, slot 3 empty, phase 6.
    void fresh() {
        reset_player(r, 4, 0);
        store32(r + kMoveHeading, fw(0.5f));
        store32(r + kMarkB, fw(0.5f));
        store32(r + kBody, fw(0.25f));
        // Four distinct non-zero values, so that a routine leaving the velocity alone can be told
        // from one writing zeros.
        put_vec(r + kStep, 7.0f, 8.0f, 9.0f, 2.0f);
        set_phases(6, 0);
        set_slot(0, kNoPlayer);
        set_slot(3, kNoPlayer);
        store32(kBallMode, 0);
        // Runs before the test's own setup: a kind chosen, or a call made, before fresh() is lost.
        kind = 0;
        calls.clear();
        random.bounds.clear();
    }
    void decide() { call_guest_v(gva::DecidePlayerState, {r}); }
    void defend() { call_guest_v(gva::DecideDefenderState, {r}); }
    uint32_t state_set() const {
        const auto v = calls.of(gva::SetPlayerState);
        // More than one state change in a decision fails here; otherwise the second argument of
        // the single call is the state.
        EXPECT_LE(v.size(), 1u);
        return v.empty() ? kNoState : v[0].word(1);
    }
    // The velocity along angle a at scale s (the product of s's factors in double, pushed as a
    // float), as the title's Vec3Scale leaves it.
    void expect_velocity(float a, double s) const {
        // Rounded to float once, after the double product. The comparisons below are exact, so
        // rounding after each factor could miss by the last bit.
        const float scale = static_cast<float>(s);
        EXPECT_EQ(f(r + kStepX), std::sin(a) * scale);
        EXPECT_EQ(f(r + kStepY), 0.0f);
        EXPECT_EQ(f(r + kStepZ), std::cos(a) * scale);
    }
    float faced() const { return f(r + kHeading); }
    void expect_untouched_velocity() const {
        EXPECT_EQ(words(r + kStep, 4), (std::vector<uint32_t>{fw(7.0f), fw(8.0f), fw(9.0f), fw(2.0f)}));
    }

    // Player 4, which is why slots, hand-over cases and call arguments below use the number 4 for
    // "this player".
    const GuestVa r = player(4);
    ScriptedRandom random;
    uint32_t kind = 0;
};

TEST_F(DecideTest, EachRoutinesKindTableRowByRow) {
    for (bool defence : {false, true}) {
        for (uint32_t k = 0; k < 7; ++k) {
            SCOPED_TRACE(testing::Message() << (defence ? "defender" : "attacker") << " kind " << k);
            fresh();
            kind = k;
            // Kind 6 is the row that draws. 50 is not below the threshold of 45, so the row's own
            // state 37 is expected rather than 38.
            if (k == 6) random.queue({50});
            // An unrelated bit set beforehand shows that the row's flag is added and the others
            // are kept.
            store32(r + kFlags, 0x80);
            defence ? defend() : decide();
            const Row& row = kRows[k];
            EXPECT_EQ(state_set(), k == 0 && defence ? 29u : row.state);
            EXPECT_EQ(random.bounds, k == 6 ? std::vector<uint32_t>{100} : std::vector<uint32_t>{});
            // For example, kind 4 runs at 0.7 of the reset speed when attacking and at 0.85 when
            // defending, along the mark 0.5 and not along the turned facing.
            expect_velocity(0.5f, double(kResetSpeed) * 1.0 * (defence ? row.defence : row.attack));
            EXPECT_EQ(load32(r + kFlags), 0x80 | row.flag);
            EXPECT_EQ(load32(r + kMoveHeading), fw(0.5f));
            // The run-direction flag turns the facing away from the movement: half a turn for
            // 0x1000, a quarter down for 0x2000, a quarter up for 0x4000. With kind 4 the mark 0.5
            // gives 0.5 - pi/2, about -1.07, while the mark itself stays 0.5.
            const float turn = row.flag == 0x1000 ? -kPi : row.flag == 0x2000 ? -kPi / 2 : row.flag == 0x4000 ? kPi / 2 : 0;
            EXPECT_EQ(words(r + kVecF, 4),
                      (std::vector<uint32_t>{0xBFC90FDB, fw(static_cast<float>(0.5 + turn)), 0, fw(1.0f)}));
            ASSERT_EQ(calls.count(gva::GetPlayerEntryWord84), 1u);
            EXPECT_EQ(calls.of(gva::GetPlayerEntryWord84)[0].word(0), 4u);
        }
    }
}

TEST_F(DecideTest, AKindOutsideTheTableRunsAsKindZero) {
    for (bool defence : {false, true}) {
        // 7 is the first value past the table. The last two are negative when read as signed, so a
        // signed upper-bound test alone would let them through as an index.
        for (const uint32_t k : {7u, 8u, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << (defence ? "defender" : "attacker") << " kind " << k);
            fresh();
            kind = k;
            store32(r + kFlags, 0x80);
            defence ? defend() : decide();
            EXPECT_EQ(state_set(), defence ? 29u : 28u);
            EXPECT_TRUE(random.bounds.empty());
            expect_velocity(0.5f, double(kResetSpeed) * 1.0);
            EXPECT_EQ(load32(r + kFlags), 0x80u);
        }
    }
}

TEST_F(DecideTest, KindSixDrawsOnlyWhenNotRunningBackwards) {
    for (bool defence : {false, true}) {
        // The draw is out of 100: 44 is the last value that gives state 38, and 45 the first that
        // gives 37.
        for (uint32_t draw : {0u, 44u, 45u, 99u}) {
            SCOPED_TRACE(testing::Message() << defence << " draw " << draw);
            fresh();
            kind = 6;
            random.queue({draw});
            defence ? defend() : decide();
            EXPECT_EQ(state_set(), draw < 45 ? 38u : 37u);
        }
        fresh();
        kind = 6;
        // With 0x1000 already set the player is running backwards: no draw and no new state, but
        // velocity and facing are still written.
        store32(r + kMoveHeading, fw(-2.0f));
        store32(r + kFlags, 0x1000);
        defence ? defend() : decide();
        EXPECT_EQ(state_set(), kNoState);
        EXPECT_TRUE(random.bounds.empty());
        EXPECT_EQ(load32(r + kFlags), 0x1000u);
        // The turn is not wrapped: -2 - pi lies below -pi.
        EXPECT_EQ(faced(), static_cast<float>(-2.0f - kPi));
        expect_velocity(-2.0f, double(kResetSpeed) * (defence ? 0.85f : 0.69f));
    }
}

TEST_F(DecideTest, APlannedMoveReturnsAtOnceAlsoPastTheStandCheck) {
    for (bool defence : {false, true}) {
        // Tried with the marks set and with both empty. Empty marks would otherwise lead to the
        // stand check, so the flag has to be tested before it.
        for (uint32_t mark : {fw(0.5f), kNoAngleBits}) {
            fresh();
            store32(r + kMoveHeading, mark);
            store32(r + kMarkB, mark);
            store32(r + kFlags2, 0x8);
            // The whole record is compared, so a write to any word of it, not just velocity or
            // state, fails the case.
            const std::vector<uint32_t> before = words(r, kPlayerBytes / 4);
            defence ? defend() : decide();
            EXPECT_EQ(words(r, kPlayerBytes / 4), before);
            EXPECT_EQ(calls.count(gva::SetPlayerState) + calls.count(gva::PickWeightedState), 0u);
        }
    }
}

TEST_F(DecideTest, TheBallSpanReturnsOnlyWithTheGateFlag) {
    struct Case {
        uint32_t flags;
        float c4, c8;
        bool returns;
    };
    // The span is c8 - c4: 1.5 returns early, 1.0 does not, and 1.5 without flag 0x100 does not
    // either.
    for (const Case& c : {Case{0x100, 1.0f, 2.5f, true}, Case{0x100, 1.0f, 2.0f, false}, Case{0, 1.0f, 2.5f, false}}) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.c8 - c.c4);
        fresh();
        // Empty marks make the outcome visible: a decision that gets past the span check ends in a
        // weighted pick, one that returns makes none.
        store32(r + kMoveHeading, kNoAngleBits);
        store32(r + kMarkB, kNoAngleBits);
        store32(r + kFlags, c.flags);
        guest_store<float>(kBallState + 0xC4, c.c4);
        guest_store<float>(kBallState + 0xC8, c.c8);
        decide();
        EXPECT_EQ(calls.count(gva::PickWeightedState), c.returns ? 0u : 1u);
    }
}

TEST_F(DecideTest, AHandOverMovesOnlyTheSlotThreePlayerInItsBallModes) {
    struct Case {
        uint32_t ball_mode, slot3;
        bool moves;
    };
    // The last three rows each break one condition: a ball mode outside 4, 5, 6 and 19, another
    // player in slot 3, and an empty slot 3.
    const Case cases[] = {{4, 4, true},  {5, 4, true},  {6, 4, true},  {19, 4, true},
                          {7, 4, false}, {5, 9, false}, {5, kNoPlayer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.ball_mode << " slot 3 " << c.slot3);
        fresh();
        store32(r + kHandOver, 1);
        store32(kBallMode, c.ball_mode);
        set_slot(3, c.slot3);
        decide();
        if (c.moves) {
            EXPECT_EQ(state_set(), 28u);
            expect_velocity(0.5f, kResetSpeed);
        } else {
            EXPECT_EQ(state_set(), kNoState);
            expect_untouched_velocity();
        }
    }
}

TEST_F(DecideTest, TheHeadingLimitPullsBackStrictlyInsideItsWindows) {
    // The mark's deviation d from the body angle 0.25: pulled back to 0.25 + 0.5 strictly between
    // 0.5 and 1.0, to 0.25 - 0.5 strictly between -1.0 and -0.5, else left.
    for (float d : {0.5f, 0.7f, 0.99f, 1.0f, 1.2f, -0.5f, -0.7f, -1.0f, -1.2f, 0.2f}) {
        SCOPED_TRACE(d);
        fresh();
        store32(r + kFlags, 0x100);
        const float mark = 0.25f + d;
        store32(r + kMoveHeading, fw(mark));
        decide();
        // For d = 0.7 the mark 0.95 is pulled back to 0.75; for d = 1.2 the mark 1.45 lies beyond
        // the window and stays. The corrected mark is stored and also faced.
        const float want = (d > 0.5f && d < 1.0f) ? 0.25f + 0.5f : (d < -0.5f && d > -1.0f) ? 0.25f - 0.5f : mark;
        EXPECT_EQ(f(r + kMoveHeading), want);
        EXPECT_EQ(faced(), want);
    }
    // Without the gate flag the mark stays.
    fresh();
    // Deviation 0.75 is inside the window, so the missing flag 0x100 is what keeps the mark.
    store32(r + kMoveHeading, fw(1.0f));
    decide();
    EXPECT_EQ(f(r + kMoveHeading), 1.0f);
}

TEST_F(DecideTest, TheBallOwnerRunsAlongItsBodyWithItsFactorsAndStates) {
    struct Case {
        bool gate, boost;
        float along;
        double scale;
        uint32_t state;
    };
    // The run follows the body angle 0.25 unless gate flag and boost are both set, when it follows
    // the mark 0.5. Boost changes the factor from 0.75 to 1.25 * 0.75 = 0.9375, and the state from
    // 41 to 42.
    const Case cases[] = {{false, false, 0.25f, kResetSpeed * double(0.75f), 41},
                          {false, true, 0.25f, kResetSpeed * double(float(1.25f * 0.75f)), 42},
                          {true, false, 0.25f, kResetSpeed * double(0.75f), 41},
                          {true, true, 0.5f, kResetSpeed * double(float(1.25f * 0.75f)), 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gate << c.boost);
        fresh();
        set_slot(0, 4);
        store32(r + kFlags, c.gate ? 0x100 : 0);
        store32(r + kFlags2, c.boost ? 0x1000 : 0);
        decide();
        expect_velocity(c.along, c.scale);
        EXPECT_EQ(state_set(), c.state);
        // The owner faces the mark even while its velocity follows the body.
        EXPECT_EQ(faced(), 0.5f);
        // The owner's branch comes before the kind lookup, so the table plays no part.
        EXPECT_EQ(calls.count(gva::GetPlayerEntryWord84), 0u);
    }
    // A pad-controlled team-mate: state 28, the boost factor of others, no turn by its flags.
    fresh();
    store32(r + kPad, 1);
    store32(r + kFlags2, 0x1000);
    store32(r + kFlags, 0x2000);
    decide();
    EXPECT_EQ(state_set(), 28u);
    expect_velocity(0.5f, kResetSpeed * 1.5);
    EXPECT_EQ(faced(), 0.5f);
}

TEST_F(DecideTest, TheSlotThreeRunInPhaseFive) {
    struct Case {
        uint32_t phase, ball_mode;
        bool run;
    };
    for (const Case& c : {Case{5, 4, true}, Case{5, 0, true}, Case{5, 3, false}, Case{5, 5, false}, Case{5, 6, false},
                          Case{5, 18, false}, Case{5, 19, false}, Case{4, 4, false}}) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " mode " << c.ball_mode);
        fresh();
        // Pad and boost give the cases without the run a known result, state 28 at 1.5 times the
        // speed. They also show that the run's factor 2.0 replaces the boost: combined, it would
        // be 3.0.
        store32(r + kPad, 1);
        store32(r + kFlags2, 0x1000);
        set_phases(c.phase, 0);
        store32(kBallMode, c.ball_mode);
        set_slot(3, 4);
        decide();
        EXPECT_EQ(state_set(), c.run ? 34u : 28u);
        expect_velocity(0.5f, c.run ? 2.0 * kResetSpeed : kResetSpeed * 1.5);
    }
}

TEST_F(DecideTest, TheStandCheckKeepsAPadsStateForFiveFrames) {
    struct Case {
        bool pad, hand_over, owner;
        uint32_t frames;
        uint32_t attack_state;  // kNoState: kept; 0: weighted
        bool defence_weighted;
    };
    // A pad player's state is kept at 5 frames and given up at 6. A hand-over or a missing pad
    // ends the keeping even at 0 frames. An attacking owner then gets state 40 directly, whereas
    // the defender makes a weighted pick in those rows too.
    const Case cases[] = {{true, false, false, 5, kNoState, false}, {true, false, true, 5, kNoState, false},
                          {true, false, false, 6, 0, true},         {true, false, true, 6, 40, true},
                          {true, true, false, 0, 0, true},          {false, false, false, 0, 0, true},
                          {false, false, true, 0, 40, true}};
    for (bool defence : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << defence << ": pad " << c.pad << " hand-over " << c.hand_over << " owner "
                                            << c.owner << " frames " << c.frames);
            fresh();
            // Both marks must be empty to reach the stand check; the last case of this test shows
            // that one alone is not enough.
            store32(r + kMoveHeading, kNoAngleBits);
            store32(r + kMarkB, kNoAngleBits);
            store32(r + kPad, c.pad ? 1 : kNoPlayer);
            store32(r + kHandOver, c.hand_over ? 1 : 0);
            store32(r + kSameFrames, c.frames);
            // A non-zero start value tells the sides apart: the defender clears the move-mode
            // word, the attacker leaves it at 3.
            store32(r + kSteerMode, 3);
            set_slot(0, c.owner ? 4 : kNoPlayer);
            defence ? defend() : decide();
            expect_untouched_velocity();
            if (defence) {
                EXPECT_EQ(state_set(), kNoState);
                EXPECT_EQ(calls.count(gva::PickWeightedState), c.defence_weighted ? 1u : 0u);
                EXPECT_EQ(load32(r + kSteerMode), 0u);
                // The expectations below are for the attacking side alone.
                continue;
            }
            EXPECT_EQ(calls.count(gva::PickWeightedState), c.attack_state == 0 ? 1u : 0u);
            EXPECT_EQ(state_set(), c.attack_state == 0 ? kNoState : c.attack_state);
            if (c.attack_state == 0) {
                EXPECT_EQ(calls.of(gva::PickWeightedState)[0].word(1), 0u);
            }
            EXPECT_EQ(load32(r + kSteerMode), 3u);
        }
    }
    // One mark set: nothing at all.
    fresh();
    store32(r + kMoveHeading, kNoAngleBits);
    store32(r + kSteerMode, 3);
    // kMarkB still holds 0.5 from fresh(), so the defender neither stands nor runs, and its two
    // run words keep their old values.
    defend();
    EXPECT_EQ(calls.count(gva::SetPlayerState) + calls.count(gva::PickWeightedState), 0u);
    EXPECT_EQ(load32(r + kSteerMode), 3u);
    EXPECT_EQ(load32(r + kF460), 0u);
}

TEST_F(DecideTest, TheDefenderWritesItsRunWordsAndRunsAPadInState31) {
    for (bool boost : {false, true}) {
        SCOPED_TRACE(boost);
        fresh();
        store32(r + kPad, 2);
        store32(r + kFlags2, boost ? 0x1000 : 0);
        store32(r + kFlags, 0x4000);
        defend();
        // Compared as raw bits, so the stored word must match exactly. Both this word and the
        // move-mode word depend on the boost.
        EXPECT_EQ(load32(r + kF460), boost ? 0x3EB851ECu : 0x3EA3D70Au);
        EXPECT_EQ(load32(r + kSteerMode), boost ? 3u : 1u);
        EXPECT_EQ(state_set(), 31u);
        expect_velocity(0.5f, kResetSpeed * double(boost ? 1.1f : 1.0f));
        // Unlike the attacking pad player, this one does turn by its flags: 0x4000 gives 0.5 +
        // pi/2, about 2.07.
        EXPECT_EQ(faced(), static_cast<float>(0.5f + kPi / 2));
        EXPECT_EQ(calls.count(gva::GetPlayerEntryWord84), 0u);
    }
}

TEST_F(DecideTest, TheDefendersFixedSpeedRunOfTheTimedFlag) {
    for (bool pad : {true, false}) {
        for (bool boost : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pad " << pad << " boost " << boost);
            fresh();
            store32(r + kPad, pad ? 2 : kNoPlayer);
            store32(r + kFlags2, boost ? 0x1000 : 0);
            store32(r + kFlags, 0x40000000 | 0x2000);
            // A NaN speed would spread through any product it entered and fail the equality, which
            // proves that this run does not use the player's speed.
            guest_store<float>(r + kSpeed, std::numeric_limits<float>::quiet_NaN());
            // Kind 4 would set state 33 if the table were reached, and the pad run would set 31;
            // neither may happen here.
            kind = 4;
            defend();
            // 0.25 * 270 * 1.1 is 74.25, so a pad player runs at about 66.8 and another at about
            // 59.4. The boost changes the move-mode word but not this speed.
            const double s = double(0.25f) * 270.0f * double(1.1f) * double(pad ? 0.9f : 0.8f);
            expect_velocity(0.5f, s);
            EXPECT_EQ(load32(r + kF460), 0x3ECCCCCDu);
            EXPECT_EQ(load32(r + kSteerMode), boost ? 3u : 1u);
            EXPECT_EQ(state_set(), kNoState);
            // Flag 0x2000 is set yet does not turn the facing in this run.
            EXPECT_EQ(faced(), 0.5f);
            EXPECT_EQ(load32(r + kFlags), 0x40000000u | 0x2000u);
        }
    }
}
}  // namespace
