// The player control update's sections, each through the whole routine: the ball owner's special
// and goalward moves (triggers, meters, ranges, the wrap-up), its table moves, goal-front move and
// passes in their priority, the passes to a team-mate; off the ball the action buttons, the ball
// contact and its take-over, the meeting plan for a ball in flight; in phase 5 the receiver's
// goalward move and its first-time pass onward. Each test records what the sections do (moves,
// charges, camera calls, slots, hand-overs) in call order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/camera/camera_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/match/player_control/player_control.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace {
using namespace match_test;
using namespace player_record;
namespace pc = guest::player_control;

// Fed into comparisons to fix which way an unordered one falls. The per-team line then does not
// bar the move, a NaN ball speed counts as neither fast nor high, and NaN meeting frames refuse
// the plan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Button addresses four bytes apart. Where the tests speak of column 5 or column 7 they mean B5 or
// B7. B1 serves as the held modifier that asks for the paid version of a move.
constexpr GuestVa B0 = 0x389B14, B1 = 0x389B18, B2 = 0x389B1C, B3 = 0x389B20, B4 = 0x389B24, B5 = 0x389B28,
                  B6 = 0x389B2C, B7 = 0x389B30;
// The sections' title constants and their test values.
constexpr GuestVa kSpecialRange = 0x231FF4, kSpecialLine = 0x23237C, kTeamLine = 0x232378, kTeamNear = 0x231FD8,
                  kPlainRange = 0x231FFC, kNearBall = 0x2313D0, kFastBall = 0x23128C, kHighSpeed = 0x23236C,
                  kHighBall = 0x231AD4, kLift = 0x2313D8, kChaseSpeed = 0x232370, kLeastHeight = 0x2322BC,
                  kGoalRange = 0x232374, kPathTime = 0x2322B4, kShortSpeed = 0x231F80, kShortFrames = 0x232144;
// The goal lies at x = 1800, so each limit can be hit exactly by a round position. The special
// range of 1000 is wider than the plain range of 800, which lets one place be inside the first and
// outside the second.
constexpr TitleConstant kConstants[] = {
    {kSpecialRange, 1000.0f}, {kSpecialLine, 1700.0f}, {kTeamLine, 1200.0f}, {kTeamNear, 300.0f},
    {kPlainRange, 800.0f},    {kNearBall, 50.0f},      {kFastBall, 10.0f},   {kHighSpeed, 4.0f},
    {kHighBall, 30.0f},       {kLift, 0.5f},           {kChaseSpeed, 2.0f},  {kLeastHeight, 5.0f},
    {kGoalRange, 900.0f},     {kPathTime, 3.0f},       {kShortSpeed, 0.5f},  {kShortFrames, 4.0f},
};

// What the sections do that a test looks at, in call order.
const std::set<GuestVa>& acts() {
    // A filter for done(): a call missing from this set does not show up in the exact lists the
    // tests compare. A section that starts calling a new routine needs it entered here, or the
    // expectations will not notice it.
    static const std::set<GuestVa> s = {
        gva::SetPlayerState43,        gva::PickState230to232,       gva::PickState233to235,
        gva::PickState236or237,       gva::PickState238to241,       gva::PickFixedTableStateA,
        gva::PickFixedTableStateB,    gva::PickFixedTableStateC,    gva::PickFixedMoveTowardGoal,
        gva::PickMoveTowardGoalByTeam, gva::PickMoveTowardGoalFront, gva::PickMoveTowardGoal,
        gva::PickMoveTowardGoalB,     gva::PickMoveTowardGoalC,     gva::PickMoveByAltSector,
        gva::PickMoveTowardComputedPoint, gva::PickMoveTowardIntercept, gva::PickMoveTowardInterceptB,
        gva::PlanSectorMove,          gva::PlanGoalwardMove,        gva::PlanGoalwardMoveB,
        gva::PlanMoveByOther,         gva::PlanMoveByOtherB,        gva::SetUpInterceptAction,
        gva::AddSideMeter,            gva::SetCameraShotDelay,      gva::SetPendingCameraShot,
        gva::SetMatchSlot3,           gva::SetMatchSlot4,           gva::HandOverControl,
        gva::ObjSetFlags,             gva::SetPlayerField540,       gva::SetPlayerHeading,
        gva::SetPlayerEntryWord84,    gva::ApplyBallAction,         gva::SetPlayerState,
        gva::ReleaseSlot3And4Players, gva::TakeControlFromNearestMate, gva::PredictBallInterception,
        gva::SetPlayerField696,       gva::SetPlayerF520,           gva::SetPlayerF524,
    };
    return s;
}

// Drives one player, number 4, through the whole control update and reads the result from the
// recorded calls and the guest memory. A case calls fresh(), sets the few words it is about, runs
// update(r) and compares done() with the expected acts.
class SectionTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Written once per test. fresh() does not restore these constants, so a test that changes
        // one has to write it again for each of its cases.
        for (const TitleConstant& k : kConstants) guest_store<float>(k.va, k.value);
        fresh();
    }
    // Player 4 of side 0 with pad 0; situation 1, phase 2, ball mode 0; meters 0.
    void fresh() {
        // Brings back a neutral start between the cases of one test. Mates 6, 7 and 9 and opponent
        // 15 are reset as well, because cases leave angles, locks and flags on them. Scripted
        // answers go too, and the call record is emptied last so that nothing of the preparation
        // is counted.
        reset_player(r, 4, 0);
        store32(r + kPad, 0);
        store32(r + kValueE, fw(0.3f));  // +536 holds a direction: no new one
        for (uint32_t i : {6u, 7u, 9u, 15u}) reset_player(player(i), i, i < 11 ? 0 : 1);
        for (uint32_t s = 0; s < 5; ++s) set_slot(s, kNoPlayer);
        set_phase(2);
        set_ball_mode(0);
        set_meter(0, 0.0f);
        answer.clear();
        script.clear();
        calls.clear();
    }
    // Slot 0 holds the ball owner's number. Without this call the update takes the off-ball
    // sections.
    void own() { set_slot(0, 4); }
    // The acts after the frame's state decision, in order.
    std::vector<GuestVa> done() const {
        // Everything up to and including the first DecidePlayerState is dropped. Later decisions,
        // such as those made for a pass receiver, do not restart the list. If no decision was
        // recorded the list is empty.
        std::vector<GuestVa> v;
        bool decided = false;
        for (const GuestCall& c : calls.calls()) {
            if (!decided) {
                decided = c.va == gva::DecidePlayerState;
                continue;
            }
            if (acts().count(c.va)) v.push_back(c.va);
        }
        return v;
    }
    // A missing call is reported as a failure and an empty call is handed back, so that the lookup
    // does not index an empty list.
    GuestCall first(GuestVa va) const {
        const auto v = calls.of(va);
        EXPECT_FALSE(v.empty());
        return v.empty() ? GuestCall{} : v[0];
    }
    static void set_k(GuestVa va, float v) { guest_store<float>(va, v); }

    const GuestVa r = player(4);
};

// ---------------------------------------------------------------------------------------------
// The ball owner's special and goalward moves.

TEST_F(SectionTest, TheSpecialTriggersAndItsPrice) {
    struct Case {
        const char* what;
        int32_t taps, lock;
        bool hold1, press0, no_goalward;
        float meter;
        bool special;
    };
    // Two separate triggers: more than one tap with the lock at 0 or below, or B1 held while B0 is
    // pressed, which needs no taps. Either is barred by flag 0x80000000. The price is 50 points,
    // and exactly 50.0 is enough.
    const Case cases[] = {
        {"double tap", 2, 0, false, false, false, 50.0f, true},
        {"double tap, locked", 2, 1, false, false, false, 50.0f, false},
        {"held and pressed", 0, 0, true, true, false, 50.0f, true},
        {"pressed only", 0, 0, false, true, false, 50.0f, false},
        {"double tap, flag 0x80000000", 2, 0, false, false, true, 50.0f, false},
        {"held and pressed, flag 0x80000000", 0, 0, true, true, true, 50.0f, false},
        {"double tap, 49.9 points", 2, 0, false, false, false, 49.9f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        own();
        store32(r + kWord616, static_cast<uint32_t>(k.taps));
        // 7 is a marker: finding 0 afterwards shows that the trigger was reached and the taps were
        // reset, even when the meter then refused the move.
        store32(r + kWord620, 7);
        store32(r + kInputLock, static_cast<uint32_t>(k.lock));
        if (k.hold1) hold(r, B1);
        if (k.press0) press(r, B0);
        if (k.no_goalward) store32(r + kFlags, 0x80000000);
        set_meter(0, k.meter);
        guest_store<float>(r + kAltHeading, 4.0f);  // wrapped: 4 - 2 pi
        EXPECT_EQ(update(r), 0u);
        // Reached means the trigger passed, whether or not it could be paid. With 49.9 points both
        // tap words still go back to 0, so the tapping has to start anew.
        const bool reached = (k.taps > 1 && k.lock <= 0 && !k.no_goalward) || (k.hold1 && k.press0 && !k.no_goalward);
        if (k.special) {
            EXPECT_EQ(done(), (std::vector<GuestVa>{gva::SetPlayerState43, gva::AddSideMeter, gva::SetPlayerHeading}));
            EXPECT_EQ(first(gva::AddSideMeter).words, (std::vector<uint32_t>{0, fw(-50.0f)}));
            EXPECT_FLOAT_EQ(f(r + kHeading), static_cast<float>(4.0 - 2 * 3.14159265358979));
            // No wrap-up: neither the acted mark nor slot 3.
            EXPECT_EQ(load32(r + kFlags2) & 0x8, 0u);
            EXPECT_EQ(calls.count(gva::SetMatchSlot3), 0u);
        } else if (reached) {
            // 49.9 points: the taps start again, nothing else of the owner's runs.
            EXPECT_EQ(done(), std::vector<GuestVa>{});
            EXPECT_EQ(calls.count(gva::PlayerButtonTestC), 0u);
        } else {
            EXPECT_EQ(calls.count(gva::SetPlayerState43), 0u);
        }
        EXPECT_EQ(load32(r + kWord616), reached ? 0u : static_cast<uint32_t>(k.taps));
        EXPECT_EQ(load32(r + kWord620), reached ? 0u : 7u);
    }
    // The flag 0x80000000 is asked only after both tap words passed, and after both buttons.
    fresh();
    own();
    // The taps pass and the lock fails, so the update must not go on to ask about the flag. This
    // fixes the order of the tests, not just their result.
    store32(r + kWord616, 2);
    store32(r + kInputLock, 1);
    update(r);
    for (const GuestCall& c : calls.of(gva::ObjTestFlags)) EXPECT_NE(c.word(1), 0x80000000u);
    EXPECT_EQ(calls.of(gva::PlayerButtonTestB)[0].words, (std::vector<uint32_t>{r, control::code_of(B1)}));
}

TEST_F(SectionTest, TheGoalwardMoveByMeterAndDistance) {
    struct Case {
        const char* what;
        float meter, x;
        bool hold1, moving;
        GuestVa move;
        float charged;
        bool camera;
        float team_line = 1200.0f;
    };
    // goalX = +1800, z = 0: dist = 1800 - x.
    const Case cases[] = {
        {"96 at the special range, moving", 96.0f, 800.0f, true, true, gva::PickMoveTowardGoalByTeam, 96.0f, false},
        {"96, not moving", 96.0f, 800.0f, true, false, gva::PickFixedMoveTowardGoal, 96.0f, false},
        {"96, |x| beyond the per-team line", 100.0f, 1300.0f, true, true, gva::PickFixedMoveTowardGoal, 96.0f, false},
        {"96, nearer than the per-team limit", 100.0f, 1600.0f, true, true, gva::PickFixedMoveTowardGoal, 96.0f, false},
        {"96, per-team line unordered", 96.0f, 1300.0f, true, true, gva::PickMoveTowardGoalByTeam, 96.0f, false, kNaN},
        {"95.9", 95.9f, 800.0f, true, true, gva::PickMoveTowardGoalB, 75.0f, false},
        {"75", 75.0f, 800.0f, true, true, gva::PickMoveTowardGoalB, 75.0f, false},
        {"96 beyond the special range", 96.0f, 799.0f, true, true, gva::PickMoveTowardGoal, 0.0f, false},
        {"96 at the special line", 96.0f, 1700.0f, true, true, gva::PickMoveTowardGoal, 0.0f, false},
        {"74.9: unmetered at the plain range", 74.9f, 1000.0f, true, true, gva::PickMoveTowardGoal, 0.0f, true},
        {"no modifier, at the plain range", 100.0f, 1000.0f, false, true, gva::PickMoveTowardGoal, 0.0f, true},
        {"no modifier, beyond the plain range", 100.0f, 999.0f, false, true, gva::PickMoveTowardGoalC, 0.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        own();
        // Written for each case, since one row puts NaN here and the rows after it need the 1200
        // again.
        set_k(kTeamLine, k.team_line);
        set_meter(0, k.meter);
        set_position(r, k.x, 0.0f, 0.0f);
        if (k.moving) put_vec(r + kStep, 1.0f, 0.0f, 0.0f);
        if (k.hold1) hold(r, B1);
        press(r, B3);
        // Three different angles make each copy traceable: 0.625 must end in the heading, 0.25 in
        // +540 and 0.125 in the target angle. Taking +540 after the wrap-up would store 0.125
        // instead.
        guest_store<float>(r + kAltHeading, 0.625f);
        guest_store<float>(r + kMoveHeading, 0.25f);
        guest_store<float>(r + kMarkB, 0.125f);
        update(r);
        // The charge follows the move here, and the camera calls come after the charge. Slot 3 is
        // emptied last, as part of the wrap-up.
        std::vector<GuestVa> expected = {gva::SetPlayerField540, k.move};
        if (k.charged != 0) expected.push_back(gva::AddSideMeter);
        if (k.camera) expected.insert(expected.end(), {gva::SetCameraShotDelay, gva::SetPendingCameraShot});
        expected.push_back(gva::SetMatchSlot3);
        EXPECT_EQ(done(), expected);
        EXPECT_FLOAT_EQ(meter(0), k.meter - k.charged);
        if (k.camera) {
            EXPECT_EQ(first(gva::SetCameraShotDelay).word(0), 5u);
            EXPECT_EQ(first(gva::SetPendingCameraShot).word(0), gva::CameraShotBySideOwner);
        }
        // The wrap-up: acted, heading to the facing angle, the target angle of the update's start,
        // slot 3 emptied; +540 took the target angle.
        EXPECT_EQ(load32(r + kFlags2), 0x8u);
        EXPECT_EQ(f(r + kHeading), 0.625f);
        EXPECT_EQ(f(r + kMoveHeading), 0.125f);
        EXPECT_EQ(first(gva::SetMatchSlot3).word(0), 0u);
        EXPECT_EQ(f(r + kValueF), 0.25f);
    }
}

TEST_F(SectionTest, TheNewPadDirectionTriggersAndFeedsTheBallAction) {
    struct Case {
        float prev, now;
        bool press3, goalward, fresh_direction;
    };
    // -999 stands for no direction. A direction that appears where there was none (-999, then 0.5)
    // acts like the goalward button, sets bit 0x2000 and puts 0.5 into +540. The button alone
    // leaves the bit clear and +540 takes the target angle 0.25. A direction already held (0.3,
    // then 0.5) triggers nothing.
    for (const Case& k : {Case{-999.0f, 0.5f, false, true, true}, Case{-999.0f, -999.0f, true, true, false},
                          Case{0.3f, 0.5f, false, false, false}, Case{-999.0f, -999.0f, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << k.prev << " " << k.now << " " << k.press3);
        fresh();
        own();
        // The distance is 300, well inside the plain range, so a triggered move is
        // PickMoveTowardGoal and not the far variant.
        set_position(r, 1500.0f, 0.0f, 0.0f);
        guest_store<float>(r + kValueE, k.prev);
        guest_store<float>(r + kMarkD, k.now);
        guest_store<float>(r + kMoveHeading, 0.25f);
        if (k.press3) press(r, B3);
        update(r);
        EXPECT_EQ(calls.count(gva::PickMoveTowardGoal), k.goalward ? 1u : 0u);
        if (k.goalward) {
            EXPECT_EQ(f(r + kValueF), k.fresh_direction ? 0.5f : 0.25f);
        }
        EXPECT_EQ(load32(r + kFlags2) & 0x2000, k.fresh_direction ? 0x2000u : 0u);
        // +536 is asked first; +532 only when +536 is unset.
        const auto asked = calls.of(gva::PlayerF532Equals);
        if (k.prev != -999.0f) {
            EXPECT_TRUE(asked.empty());
        }
    }
}

TEST_F(SectionTest, TheActedGateAndTheFlagThatBarsTheGoalwardMoves) {
    // Acted with the flag clear: nothing of the owner's sections.
    own();
    // Bit 0x8 is the mark that the wrap-up leaves. With it set the owner's buttons are not even
    // tested, so a second act cannot follow the first.
    store32(r + kFlags2, 0x8);
    press(r, B3);
    press(r, B6);
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{});
    EXPECT_EQ(calls.count(gva::PlayerButtonTestA), 0u);
    // The flag set: a goalward trigger ends after the distance, +540 untouched.
    for (uint32_t flags2 : {0u, 8u}) {
        fresh();
        own();
        store32(r + kFlags2, flags2);
        store32(r + kFlags, 0x80000000);
        store32(r + kValueF, fw(9.0f));
        press(r, B3);
        update(r);
        EXPECT_EQ(done(), std::vector<GuestVa>{});
        EXPECT_EQ(f(r + kValueF), 9.0f);
        EXPECT_EQ(load32(r + kFlags2), flags2);
    }
}

// ---------------------------------------------------------------------------------------------
// The table moves, the goal-front move and the passes.

TEST_F(SectionTest, TheTableMovesInTheirPriority) {
    struct Case {
        const char* what;
        std::vector<GuestVa> held, pressed;
        int32_t lock, repeat;
        float meter;
        std::vector<GuestVa> expected;
        bool repeat_set;
    };
    // Both buttons held get through in spite of a repeat lock of 30, while a fresh press of column
    // 5 or 2 is stopped by a repeat lock of 1. The input lock does not stop column 5: it only
    // makes the modifier fail, so the free table A is used and the 50 points stay.
    const Case cases[] = {
        {"both held", {B5, B4}, {}, 0, 30, 0.0f, {gva::PickFixedTableStateC}, true},
        {"both held, locked: on to the receiver choice", {B5, B4}, {}, 1, 0, 0.0f, {gva::SetMatchSlot3}, false},
        {"column 5 pressed while 4 held", {B4}, {B5}, 0, 0, 0.0f, {gva::PickFixedTableStateC}, true},
        {"column 5 pressed, paid", {B1}, {B5}, 0, 0, 50.0f, {gva::PickFixedTableStateB, gva::AddSideMeter}, true},
        {"column 5 pressed, locked: the modifier fails", {B1}, {B5}, 1, 0, 50.0f, {gva::PickFixedTableStateA}, true},
        {"column 5 pressed, repeat lock", {}, {B5}, 0, 1, 0.0f, {gva::SetMatchSlot3}, false},
        {"column 2 pressed", {}, {B2}, 0, 0, 0.0f, {gva::PickFixedTableStateC}, true},
        {"column 2 pressed, repeat lock", {}, {B2}, 0, 1, 0.0f, {gva::SetMatchSlot3}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        own();
        for (GuestVa b : k.held) hold(r, b);
        for (GuestVa b : k.pressed) press(r, b);
        store32(r + kInputLock, static_cast<uint32_t>(k.lock));
        store32(r + 732, static_cast<uint32_t>(k.repeat));
        set_meter(0, k.meter);
        guest_store<float>(r + kAltHeading, 0.625f);
        guest_store<float>(r + kMarkB, 0.125f);
        update(r);
        EXPECT_EQ(done(), k.expected);
        // A table move leaves 65 in the repeat word, replacing even the 30 of the first row. Where
        // no table move is made the word keeps its value: this update does not count it down.
        EXPECT_EQ(load32(r + 732), k.repeat_set ? 65u : static_cast<uint32_t>(k.repeat));
        if (k.repeat_set) {
            EXPECT_EQ(f(r + kHeading), 0.625f);
            EXPECT_EQ(f(r + kMoveHeading), 0.125f);
        }
    }
}

TEST_F(SectionTest, TheOpponentsFlagsChooseTableCOrA) {
    struct Case {
        uint32_t flags;
        std::vector<uint32_t> asked;
        GuestVa table;
    };
    // The three flags are asked one after another and the first one set ends the search with table
    // C. Flag 0x2 is found at the second question, 0x01000000 at the third. 0x40 is none of them,
    // so all three are asked and table A is taken.
    for (const Case& k : {Case{0x00800000, {0x00800000}, gva::PickFixedTableStateC},
                          Case{0x2, {0x00800000, 0x2}, gva::PickFixedTableStateC},
                          Case{0x01000000, {0x00800000, 0x2, 0x01000000}, gva::PickFixedTableStateC},
                          Case{0x40, {0x00800000, 0x2, 0x01000000}, gva::PickFixedTableStateA}}) {
        fresh();
        own();
        press(r, B5);
        store32(player(15) + kFlags, k.flags);
        answer[gva::NearestOpponent] = player(15);
        update(r);
        EXPECT_EQ(done(), std::vector<GuestVa>{k.table});
        std::vector<uint32_t> asked;
        for (const GuestCall& c : calls.of(gva::ObjTestFlags))
            if (c.word(0) == player(15)) asked.push_back(c.word(1));
        EXPECT_EQ(asked, k.asked);
    }
    // No opponent: no flag is read through address 0, table A.
    fresh();
    own();
    // NearestOpponent has no scripted answer here, so there is no record to read flags from.
    press(r, B5);
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{gva::PickFixedTableStateA});
    for (const GuestCall& c : calls.of(gva::ObjTestFlags)) EXPECT_NE(c.word(0), 0u);
}

TEST_F(SectionTest, TheGoalFrontMoveAndTheTwoPasses) {
    // The byline zone: the heading sync first, then only the goal-front move.
    own();
    press(r, B6);
    answer[gva::PlayerInWideEndZone] = 1;
    guest_store<float>(r + kAltHeading, 0.625f);
    // The heading is checked inside the fake, at the moment the move is picked. A check after the
    // update could not tell whether the heading was synchronised before the move or after it.
    calls.fake(gva::PickMoveTowardGoalFront, 1, [&](const GuestCall&) {
        EXPECT_EQ(f(r + kHeading), 0.625f);
        return 0u;
    });
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{gva::PickMoveTowardGoalFront});
    EXPECT_EQ(slot(3), kNoPlayer);
    EXPECT_EQ(load32(r + 732), 0u);

    // A paid pass without an accepted receiver charges nothing and makes no plain pass.
    fresh();
    own();
    press(r, B6);
    hold(r, B1);
    set_meter(0, 50.0f);
    // The meter covers the price, but MateNearestGoalInRange has no answer. The paid request does
    // not fall back to the plain pass, and the receiver is looked for before any points are taken.
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{});
    EXPECT_EQ(meter(0), 50.0f);

    // The paid pass to the mate nearest the goal: its run angle, its state decided, the move, the
    // hand-over; its input lock untouched.
    fresh();
    own();
    press(r, B6);
    hold(r, B1);
    set_meter(0, 60.0f);
    answer[gva::MateNearestGoalInRange] = player(7);
    update(r);
    // 60 - 50 leaves 10. The run direction is asked for the mate, not for the passer, and the
    // mate's state is decided again within the owner's update, which is why the last
    // DecidePlayerState names player 7.
    EXPECT_EQ(done(), (std::vector<GuestVa>{gva::AddSideMeter, gva::SetMatchSlot3, gva::PickMoveTowardInterceptB,
                                            gva::HandOverControl}));
    EXPECT_EQ(meter(0), 10.0f);
    EXPECT_EQ(slot(3), 7u);
    EXPECT_EQ(f(player(7) + kMoveHeading), 1.25f);
    EXPECT_EQ(first(gva::GoalwardDirection).word(0), player(7));
    EXPECT_EQ(calls.of(gva::DecidePlayerState).back().word(0), player(7));
    EXPECT_EQ(first(gva::HandOverControl).words, (std::vector<uint32_t>{r, player(7), 1}));
    EXPECT_EQ(load32(player(7) + kInputLock), 0u);

    // The plain pass: the farthest mate in the cone, its input lock 8.
    fresh();
    own();
    press(r, B6);
    answer[gva::FarthestMateInDirection] = player(9);
    // Unlike the paid pass, this one leaves an input lock of 8 on the receiver. Neither pass of
    // this kind uses the goal-front move, since the zone test was not answered this time.
    update(r);
    EXPECT_EQ(done(), (std::vector<GuestVa>{gva::SetMatchSlot3, gva::PickMoveByAltSector, gva::HandOverControl}));
    EXPECT_EQ(load32(player(9) + kInputLock), 8u);
    EXPECT_EQ(load32(player(9) + kHandOver), 1u);
}

// ---------------------------------------------------------------------------------------------
// The passes to a team-mate.

TEST_F(SectionTest, AnOwnerWithoutPadPassesToSlot3AndMovesNoPad) {
    own();
    // The receiver is the player already in slot 3, and no mate is searched for. There is no pad
    // to pass on, so no hand-over follows and the receiver's input lock stays 0.
    store32(r + kPad, kNoPlayer);
    press(r, B6);
    set_slot(3, 7);
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{gva::PickMoveByAltSector});
    EXPECT_EQ(first(gva::PickMoveByAltSector).words, (std::vector<uint32_t>{r, player(7)}));
    EXPECT_EQ(load32(player(7) + kInputLock), 0u);
    // Without a button the slot is not chosen again for an owner without a pad.
    fresh();
    own();
    store32(r + kPad, kNoPlayer);
    set_slot(3, 7);
    update(r);
    EXPECT_EQ(calls.count(gva::BestMateInDirection), 0u);
    EXPECT_EQ(slot(3), 7u);
}

TEST_F(SectionTest, TheReceiverIsChosenEveryUpdateAndThePassToFeet) {
    // No receiver in the heading: slot 3 cleared, no pass.
    own();
    // An old receiver is left in slot 3 on purpose. With no mate found in the heading it must be
    // cleared, so that the pressed button does not pass to player 7.
    set_slot(3, 7);
    press(r, B4);
    update(r);
    EXPECT_EQ(slot(3), kNoPlayer);
    EXPECT_EQ(done(), std::vector<GuestVa>{gva::SetMatchSlot3});

    struct Case {
        const char* what;
        float meter;
        bool hold1, press7;
        GuestVa open;
        uint32_t receiver;
    };
    // Player 7 is the ordinary choice and player 9 the open mate. Getting 9 takes the held
    // modifier, at least 25 points and an open mate together. If one of them is missing the pass
    // goes to 7 and costs nothing.
    const Case cases[] = {
        {"to feet", 100.0f, false, false, player(9), 7},
        {"to feet with column 7 too", 100.0f, false, true, player(9), 7},
        {"25 points", 25.0f, true, false, player(9), 9},
        {"24.9 points", 24.9f, true, false, player(9), 7},
        {"no open mate", 25.0f, true, false, 0, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        own();
        set_meter(0, k.meter);
        press(r, B4);
        if (k.press7) press(r, B7);
        if (k.hold1) hold(r, B1);
        answer[gva::BestMateInDirection] = player(7);
        answer[gva::BestOpenMateTowardGoal] = k.open;
        update(r);
        const bool paid = k.receiver == 9;
        std::vector<GuestVa> expected = {gva::SetMatchSlot3};
        // A paid pass writes slot 3 twice: first the ordinary choice 7, then the open mate 9. Bit
        // 0x200 is set on the passer after the move has been picked and before the hand-over.
        if (paid) expected.insert(expected.end(), {gva::AddSideMeter, gva::SetMatchSlot3});
        expected.push_back(gva::PickMoveTowardComputedPoint);
        if (paid) expected.push_back(gva::ObjSetFlags);
        expected.push_back(gva::HandOverControl);
        EXPECT_EQ(done(), expected);
        EXPECT_EQ(slot(3), k.receiver);
        EXPECT_EQ(first(gva::PickMoveTowardComputedPoint).words, (std::vector<uint32_t>{r, player(k.receiver)}));
        EXPECT_EQ(first(gva::HandOverControl).words, (std::vector<uint32_t>{r, player(k.receiver), 1}));
        EXPECT_EQ(load32(player(k.receiver) + kInputLock), 8u);
        EXPECT_EQ(load32(r + kFlags) & 0x200, paid ? 0x200u : 0u);
        EXPECT_FLOAT_EQ(meter(0), k.meter - (paid ? 25.0f : 0.0f));
        // Column 4 wins over column 7: pressing both still gives the pass to feet, not the one
        // into the run.
        EXPECT_EQ(calls.count(gva::PickMoveTowardIntercept), 0u);
    }
    // Slot 3 holding the owner itself still passes, to itself.
    fresh();
    own();
    store32(r + kPad, kNoPlayer);
    // Slot 3 names player 4, who is also the owner. The passing code does not single this out, so
    // the lock and the hand-over mark land on the passer's own record.
    set_slot(3, 4);
    press(r, B4);
    update(r);
    EXPECT_EQ(first(gva::PickMoveTowardComputedPoint).words, (std::vector<uint32_t>{r, r}));
    EXPECT_EQ(load32(r + kInputLock), 8u);
    EXPECT_EQ(load32(r + kHandOver), 1u);
}

TEST_F(SectionTest, ThePassIntoTheRun) {
    struct Case {
        const char* what;
        float mate_angle;
        uint32_t forward;
        std::deque<uint32_t> out;
        std::vector<GuestVa> expected;
        bool cancelled;
    };
    // A mate that has an angle, moves forward and meets the ball in bounds is passed to as he
    // runs. Otherwise he is sent on a run and the meeting point is tested for that run. If it lies
    // outside, the run is cancelled and the pass goes to his feet.
    const Case cases[] = {
        {"running on", 0.5f, 1, {0}, {gva::PickMoveTowardIntercept, gva::HandOverControl}, false},
        {"no angle: sent on a run", -999.0f, 1, {0},
         {gva::SetPlayerEntryWord84, gva::PickMoveTowardIntercept, gva::HandOverControl}, false},
        {"not forward: sent on a run", 0.5f, 0, {0},
         {gva::SetPlayerEntryWord84, gva::PickMoveTowardIntercept, gva::HandOverControl}, false},
        {"meeting out of bounds", 0.5f, 1, {1, 0},
         {gva::SetPlayerEntryWord84, gva::PickMoveTowardIntercept, gva::HandOverControl}, false},
        {"no angle, run out of bounds", -999.0f, 1, {1},
         {gva::SetPlayerEntryWord84, gva::PickMoveTowardComputedPoint, gva::HandOverControl}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        own();
        press(r, B7);
        answer[gva::BestMateInDirection] = player(7);
        answer[gva::PlayerMovingForward] = k.forward;
        // The answers are used up in order. In the row with {1, 0} the first meeting point is
        // outside, the mate is sent on a run, and the second one is inside, so the pass into the
        // run goes ahead.
        script[gva::MeetPointOutOfBounds] = k.out;
        guest_store<float>(player(7) + kMoveHeading, k.mate_angle);
        guest_store<float>(player(7) + kMarkB, 0.375f);
        update(r);
        std::vector<GuestVa> expected = {gva::SetMatchSlot3};
        expected.insert(expected.end(), k.expected.begin(), k.expected.end());
        EXPECT_EQ(done(), expected);
        const bool run = k.expected[0] == gva::SetPlayerEntryWord84;
        if (run) {
            EXPECT_EQ(first(gva::SetPlayerEntryWord84).words, (std::vector<uint32_t>{7, 0}));
            // One decision is for the passer and one for the mate sent on the run. A cancelled run
            // needs a third, because the mate's angle has been taken away again.
            EXPECT_EQ(calls.of(gva::DecidePlayerState).size(), k.cancelled ? 3u : 2u);
        }
        // A mate already running keeps his own 0.5, one sent on a run has 1.25, and a cancelled
        // one has neither target angle nor +kMarkB angle left. The input lock of 8 belongs to the
        // pass to feet and so appears with the cancelled run alone.
        EXPECT_EQ(load32(player(7) + kMoveHeading),
                  k.cancelled ? kNoAngleBits : run ? fw(1.25f) : fw(k.mate_angle));
        EXPECT_EQ(load32(player(7) + kMarkB), k.cancelled ? kNoAngleBits : fw(0.375f));
        EXPECT_EQ(load32(player(7) + kInputLock), k.cancelled ? 8u : 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Off the ball.

TEST_F(SectionTest, TheActionButtons) {
    struct Case {
        const char* what;
        uint32_t phase, slot4;
        GuestVa button;
        bool hold1;
        float meter;
        int32_t lock;
        std::vector<GuestVa> expected;
    };
    // The first action's paid version costs 30 points: 30.0 is enough, while 29.9 falls back to
    // the free one without a charge. A player who is himself in slot 4 gets no first action. The
    // second action works in phase 2 and not in phase 6.
    const Case cases[] = {
        {"first, free", 6, kNoPlayer, B6, false, 100.0f, 0, {gva::PickState236or237}},
        {"first, paid at 30", 6, kNoPlayer, B6, true, 30.0f, 0, {gva::AddSideMeter, gva::PickState233to235}},
        {"first, 29.9", 6, kNoPlayer, B6, true, 29.9f, 0, {gva::PickState236or237}},
        {"first, slot 4 is self", 6, 4, B6, false, 100.0f, 0, {}},
        {"first, locked", 6, kNoPlayer, B6, false, 100.0f, 1, {}},
        {"second, phase 2", 2, kNoPlayer, B7, false, 100.0f, 0, {gva::PickState230to232}},
        {"second, paid", 2, kNoPlayer, B7, true, 30.0f, 0, {gva::AddSideMeter, gva::PickState238to241}},
        {"second, outside phase 2", 6, kNoPlayer, B7, false, 100.0f, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        set_phase(k.phase);
        set_slot(4, k.slot4);
        press(r, k.button);
        if (k.hold1) hold(r, B1);
        set_meter(0, k.meter);
        store32(r + kInputLock, static_cast<uint32_t>(k.lock));
        guest_store<float>(r + kAltHeading, 0.625f);
        guest_store<float>(r + kMarkB, 0.125f);
        update(r);
        EXPECT_EQ(done(), k.expected);
        EXPECT_EQ(f(r + kHeading), k.expected.empty() ? 0.0f : 0.625f);
        EXPECT_EQ(load32(r + kMoveHeading), kNoAngleBits);  // the turn takes no target angle back
        // The charge comes before the pick here, the reverse of the owner's goalward and table
        // moves, where it follows.
        if (!k.expected.empty() && k.expected[0] == gva::AddSideMeter) {
            EXPECT_EQ(first(gva::AddSideMeter).words, (std::vector<uint32_t>{0, fw(-30.0f)}));
            EXPECT_FLOAT_EQ(meter(0), 0.0f);
        }
    }
    // Slot 4 is read only after the button test passed.
    fresh();
    set_phase(6);
    update(r);
    EXPECT_EQ(calls.count(gva::GetMatchSlot4Player), 0u);
}

TEST_F(SectionTest, TheFirstActionNearTheBallInPhase2) {
    struct Case {
        float distance;
        uint32_t opponents;
        bool turn_only, asked;
    };
    // The ball 50.0 away is not nearer than the limit: the count is not asked.
    for (const Case& k : {Case{49.0f, 0, true, true}, Case{49.0f, 1, false, true}, Case{50.0f, 0, false, false}}) {
        SCOPED_TRACE(k.distance);
        fresh();
        set_position(r, 100.0f, 0.0f, 0.0f);
        put_vec(kBallState, 100.0f + k.distance, 0.0f, 0.0f);
        press(r, B6);
        answer[gva::CountOpponentsWithin] = k.opponents;
        guest_store<float>(r + kAltHeading, 0.625f);
        update(r);
        EXPECT_EQ(done(), k.turn_only ? std::vector<GuestVa>{} : std::vector<GuestVa>{gva::PickState236or237});
        EXPECT_EQ(f(r + kHeading), 0.625f);
        ASSERT_EQ(calls.count(gva::CountOpponentsWithin), k.asked ? 1u : 0u);
        if (k.asked) {
            EXPECT_EQ(first(gva::CountOpponentsWithin).words, (std::vector<uint32_t>{r, kBallState, fw(120.0f)}));
        }
    }
}

TEST_F(SectionTest, TheBallContactInPhase2) {
    struct Case {
        const char* what;
        uint32_t phase, flags2;
        float speed, height;
        std::vector<GuestVa> expected;
    };
    // Frame step 1: fast above 10, high above 4 and 30 up.
    const std::vector<GuestVa> take = {gva::ReleaseSlot3And4Players, gva::TakeControlFromNearestMate,
                                       gva::SetCameraShotDelay, gva::SetPendingCameraShot};
    // 10.5 is above 10 and so fast: a ball action and state 269. Exactly 10.0 is not fast but is
    // above 4, and with a height of 31 it counts as high: the ball action alone. At height 30 or
    // speed 4 a limit is met but not passed, and the player takes the ball.
    const Case cases[] = {
        {"fast", 2, 0, 10.5f, 0.0f, {gva::ApplyBallAction, gva::SetPlayerState}},
        {"at the fast limit, high", 2, 0, 10.0f, 31.0f, {gva::ApplyBallAction}},
        {"high", 2, 0, 5.0f, 31.0f, {gva::ApplyBallAction}},
        {"at the height limit", 2, 0, 5.0f, 30.0f, take},
        {"slow and high", 2, 0, 4.0f, 31.0f, take},
        {"NaN speed", 2, 0, kNaN, 31.0f, take},
        {"flag 128", 2, 128, 20.0f, 0.0f, {}},
        {"flag 2048", 2, 2048, 20.0f, 0.0f, {}},
        {"flag 1024", 2, 1024, 20.0f, 0.0f, {}},
        {"phase 6", 6, 0, 20.0f, 0.0f, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        set_phase(k.phase);
        store32(r + kFlags2, k.flags2);
        contact = 1;
        // The speed lies on one axis, so the vector's length is the number in the table.
        put_vec(kBallState + 0x90, k.speed, 0.0f, 0.0f);
        guest_store<float>(kBallState + 4, k.height);
        put_vec(r + kStep, 2.0f, 3.0f, 4.0f);
        store32(r + kPadHeld, 0x70);
        store32(r + kPadPrevious, 0x7);
        update(r);
        EXPECT_EQ(done(), k.expected);
        // The contact is tested in phase 2 even in the rows with flag 128, 1024 or 2048. Those
        // flags stop what would follow it, not the test.
        EXPECT_EQ(calls.count(gva::PlayerBallContact), k.phase == 2 ? 1u : 0u);
        if (k.phase == 2) {
            EXPECT_EQ(first(gva::PlayerBallContact).words, (std::vector<uint32_t>{r, 19, fw(25.0f)}));
        }
        if (!k.expected.empty() && k.expected[0] == gva::ApplyBallAction) {
            EXPECT_EQ(first(gva::ApplyBallAction).words, (std::vector<uint32_t>{r, 12, 0xFFFFFFFF}));
        }
        if (k.expected.size() == 2 && k.expected[1] == gva::SetPlayerState) {
            EXPECT_EQ(first(gva::SetPlayerState).words, (std::vector<uint32_t>{r, 269, 0, 0, 1}));
        }
        if (k.expected == take) {
            // vector 9 = (+284, vec9.y 0.5, +292, 1), its values read z, y, x; the buttons rest.
            EXPECT_EQ(words(kBallState + 0x90, 4), (std::vector<uint32_t>{fw(2.0f), 0, fw(4.0f), fw(1.0f)}));
            std::vector<GuestVa> reads;
            for (const GuestCall& c : calls.calls())
                if (c.va == gva::GetPlayerVec284Z || c.va == gva::GetBallVec9Y || c.va == gva::GetPlayerVec284X)
                    reads.push_back(c.va);
            EXPECT_EQ(reads, (std::vector<GuestVa>{gva::GetPlayerVec284Z, gva::GetBallVec9Y, gva::GetPlayerVec284X}));
            // The previous buttons, 0x7 before, take over the held word 0x70. Together with the
            // input lock of 8 and slot 0 now naming player 4, this completes the change from
            // chaser to owner.
            EXPECT_EQ(load32(r + kPadPrevious), 0x70u);
            EXPECT_EQ(load32(r + kInputLock), 8u);
            EXPECT_EQ(first(gva::SetCameraShotDelay).word(0), 0u);
            EXPECT_EQ(first(gva::SetPendingCameraShot).word(0), gva::CameraShotViewWordBall);
            EXPECT_EQ(slot(0), 4u);
        }
    }
}

TEST_F(SectionTest, TheSlot3PlayerOutsidePhase5SkipsTheOffBallSections) {
    // Both action buttons and a ball contact are offered at once, and the phase is 2, where each
    // would otherwise act. Slot 3 alone makes the update pass over them without testing one.
    set_slot(3, 4);
    press(r, B6);
    press(r, B7);
    contact = 1;
    update(r);
    EXPECT_EQ(done(), std::vector<GuestVa>{});
    EXPECT_EQ(calls.count(gva::PlayerBallContact), 0u);
    EXPECT_EQ(calls.count(gva::PlayerButtonTestA), 0u);
}

TEST_F(SectionTest, ChargesApplyOnlyInTheMetersSituations) {
    for (uint32_t situation : {1u, 3u, 14u, 20u, 2u, 19u}) {
        SCOPED_TRACE(situation);
        fresh();
        set_phase(6);
        set_situation(situation);
        set_meter(0, 40.0f);
        press(r, B6);
        hold(r, B1);
        update(r);
        // The paid picker is chosen by the meter's test alone; the charge follows it unchecked.
        EXPECT_EQ(done(), (std::vector<GuestVa>{gva::AddSideMeter, gva::PickState233to235}));
        const bool applies = situation == 1 || situation == 3 || situation == 14 || situation == 20;
        EXPECT_FLOAT_EQ(meter(0), applies ? 10.0f : 40.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The meeting plan for a ball in flight.

TEST_F(SectionTest, TheMeetingPlanAsksForTheChasersMeetingAndTimesItsMove) {
    struct Case {
        const char* what;
        float frames, height;
        int32_t lead, countdown;
        bool planned;
    };
    // The countdown is the whole part of the frames less the lead: 37.9 gives 37 - 12 = 25, and 10
    // - 12 gives -2. Frames of exactly 0 are accepted, but -0.5 is refused although its whole part
    // is 0, so the test is made before the cut. The height must be above 5.0, not equal to it.
    const Case cases[] = {
        {"37.9 frames, lead 12", 37.9f, 30.0f, 12, 25, true},
        {"a larger lead", 10.0f, 30.0f, 12, -2, true},
        {"frames at the threshold", 0.0f, 30.0f, 0, 0, true},
        {"frames below", -0.5f, 30.0f, 12, 0, false},
        {"NaN frames", kNaN, 30.0f, 12, 0, false},
        {"height at the limit", 20.0f, 5.0f, 12, 0, false},
    };
    // The updated player's button plans the move of whoever is nearest to the ball's path. Running
    // each case for a mate and for the player himself shows which record is written and when its
    // countdown starts.
    for (GuestVa chaser : {player(6), player(4)}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.what << (chaser == r ? " (self)" : ""));
            fresh();
            set_ball_mode(14);
            press(r, B3);
            answer[gva::NearestSidePlayerToBallVec6] = chaser;
            guest_store<float>(chaser + kSpeed, 3.0f);
            rate_scale = 2.0f;
            meet_frames = k.frames;
            meet = {10.0f, k.height, 20.0f};
            plan_lead = k.lead;
            update(r);
            const GuestCall p = first(gva::PredictBallInterception);
            // 6.0 is the chaser's speed of 3.0 times the rate scale of 2.0. The target and time
            // addresses are the chaser's own, so a mate's prediction does not touch the updated
            // player's record.
            EXPECT_EQ(p.words, (std::vector<uint32_t>{chaser, fw(6.0f), fw(250.0f), fw(80.0f), chaser + kTarget,
                                                      chaser + kTime464, fw(20.0f)}));
            if (!k.planned) {
                EXPECT_EQ(done(), std::vector<GuestVa>{gva::PredictBallInterception});
                continue;
            }
            // The updated player's own countdown runs in this update: at 0 or below it enters the move.
            std::vector<GuestVa> seen = done();
            // The plan is made before the updated player's own countdown step. With -2 or 0 he
            // therefore enters the move in the same update, and SetPlayerState is the last act. A
            // mate's countdown waits for his own update.
            const bool entered = chaser == r && k.countdown <= 0;
            EXPECT_EQ(seen.back() == gva::SetPlayerState, entered);
            if (entered) seen.pop_back();
            EXPECT_EQ(seen, (std::vector<GuestVa>{gva::PredictBallInterception, gva::SetPlayerField696, gva::PlanSectorMove}));
            EXPECT_EQ(load32(chaser + kHandOver), 1u);
            EXPECT_EQ(f(chaser + kMoveHeading), 0.75f);
            // The vector's first word is the bit pattern of -pi/2 as a float, and the second is
            // the 0.75 that also became the target angle.
            EXPECT_EQ(words(chaser + kVecF, 4), (std::vector<uint32_t>{0xBFC90FDB, fw(0.75f), 0, fw(1.0f)}));
            EXPECT_EQ(load32(chaser + kWord584), 0xFFFFFFFFu);
            // The countdown ran once already when the chaser is the player updated.
            const int32_t left = static_cast<int32_t>(load32(chaser + kPlanFrames));
            // A mate keeps the number as planned, even -2. The player himself has already counted
            // once: 25 becomes 24, and a move that was entered leaves 0.
            EXPECT_EQ(left, chaser != r ? k.countdown : entered ? 0 : k.countdown - 1);
        }
    }
}

TEST_F(SectionTest, TheMeetingTimeCheckOfAPlayerWithTheHandOver) {
    struct Case {
        uint32_t phase, mode;
        bool pressed;
        int32_t count;
        float time;
        bool counted, cleared;
    };
    // The count goes up by one and the angle is cleared when the new count passes the time. From 4
    // it becomes 5, beyond 4.0, and the angle goes. From 3 it becomes 4, not beyond 4.0, and the
    // angle stays. From -1 it becomes 0, beyond -1.0. In ball mode 4 nothing is counted, though 5
    // is already past 0.0.
    for (const Case& k : {Case{2, 14, true, 4, 4.0f, true, true}, Case{6, 8, false, 3, 4.0f, true, false},
                          Case{6, 8, false, -1, -1.0f, true, true}, Case{2, 4, true, 5, 0.0f, false, false}}) {
        SCOPED_TRACE(testing::Message() << "phase " << k.phase << " mode " << k.mode << " count " << k.count);
        fresh();
        set_phase(k.phase);
        set_ball_mode(k.mode);
        set_slot(3, 7);  // the hand-over mark stays on another slot-3 player's team-mate only in 14 and 8
        store32(r + kHandOver, 1);
        store32(r + kWord584, static_cast<uint32_t>(k.count));
        guest_store<float>(r + kTime464, k.time);
        guest_store<float>(r + kMoveHeading, 0.5f);
        if (k.pressed) press(r, B3);
        update(r);
        // A player who has the hand-over is already on his way to the ball, so even the pressed
        // button in phase 2, mode 14 starts no new search for a chaser.
        EXPECT_EQ(calls.count(gva::NearestSidePlayerToBallVec6), 0u);
        EXPECT_EQ(static_cast<int32_t>(load32(r + kWord584)), k.count + (k.counted ? 1 : 0));
        EXPECT_EQ(load32(r + kMoveHeading), k.cleared ? kNoAngleBits : fw(0.5f));
    }
}

// ---------------------------------------------------------------------------------------------
// Phase 5: the receiver's goalward move and its first-time pass.

class Phase5Test : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        receive();
    }
    void receive() {
        fresh();
        set_phase(5);
        set_slot(3, 4);
        set_ball_mode(5);
        // 1800 - 1200 = 600, inside the goal range of 900.
        set_position(r, 1200.0f, 0.0f, 0.0f);  // dist 600
        guest_store<float>(r + kSpeed, 3.0f);
        // The plan count far below the travel time, so the closing tests clear no angle.
        store32(r + kWord584, static_cast<uint32_t>(-5));
        travel = 20.0f;
    }
    // The ball's path times +0xC8 and +0xC4.
    static void ballfc(float fc8, float fc4) {
        // Only the difference of the two times matters to these tests. ballfc(10, 2) leaves a path
        // of 8, well above the threshold of 3.
        guest_store<float>(kBallState + 0xC8, fc8);
        guest_store<float>(kBallState + 0xC4, fc4);
    }
};

TEST_F(Phase5Test, TheGoalwardMoveTimedToMeetTheBall) {
    struct Case {
        const char* what;
        uint32_t mode;
        float x, travel, meter;
        bool hold1;
        uint32_t metered, plain;
        std::vector<GuestVa> expected;
    };
    // The goal range is exclusive: at x = 900 the distance is exactly 900 and the ball's meeting
    // is not even predicted. A travel time of 0 is predicted and then refused. When the metered
    // planner finds no entry the plain one is not tried, although it would have answered 1, and no
    // points are taken.
    const Case cases[] = {
        {"plain", 5, 1200.0f, 20.0f, 0.0f, false, 0, 1,
         {gva::PredictBallInterception, gva::SetPlayerField540, gva::PlanGoalwardMoveB, gva::SetPlayerField696}},
        {"metered at 75", 6, 1200.0f, 20.0f, 75.0f, true, 1, 1,
         {gva::PredictBallInterception, gva::SetPlayerField540, gva::PlanGoalwardMove, gva::AddSideMeter,
          gva::SetPlayerField696}},
        {"metered without an entry", 19, 1200.0f, 20.0f, 75.0f, true, 0, 1,
         {gva::PredictBallInterception, gva::SetPlayerField540, gva::PlanGoalwardMove}},
        {"plain without an entry", 5, 1200.0f, 20.0f, 0.0f, false, 0, 0,
         {gva::PredictBallInterception, gva::SetPlayerField540, gva::PlanGoalwardMoveB}},
        {"at the goal range", 5, 900.0f, 20.0f, 0.0f, false, 0, 1, {}},
        {"travel at the threshold", 5, 1200.0f, 0.0f, 0.0f, false, 0, 1, {gva::PredictBallInterception}},
        {"ball mode 4", 4, 1200.0f, 20.0f, 0.0f, false, 0, 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        receive();
        set_ball_mode(k.mode);
        set_position(r, k.x, 0.0f, 0.0f);
        travel = k.travel;
        meet_frames = 37.9f;
        plan_lead = 12;
        plan_state = 40;
        set_meter(0, k.meter);
        if (k.hold1) hold(r, B1);
        answer[gva::PlanGoalwardMove] = k.metered;
        answer[gva::PlanGoalwardMoveB] = k.plain;
        press(r, B3);
        guest_store<float>(r + kMoveHeading, 0.25f);
        update(r);
        EXPECT_EQ(done(), k.expected);
        if (k.expected.empty()) continue;
        EXPECT_EQ(first(gva::PredictBallInterception).words,
                  (std::vector<uint32_t>{r, fw(6.0f), fw(280.0f), fw(85.0f), r + kTarget, r + kTime464, fw(20.0f)}));
        EXPECT_EQ(f(r + kTime464), k.travel);  // kept when the move is refused
        if (k.expected.size() == 1) {
            EXPECT_EQ(f(r + kMoveHeading), 0.25f);
            continue;
        }
        // +540 and the target angle are written before the planner answers, so they change even
        // when it finds no entry. What depends on the answer is the commitment: bit 4096, the
        // hand-over mark, the countdown and the charge.
        EXPECT_EQ(f(r + kValueF), 0.25f);
        EXPECT_EQ(f(r + kMoveHeading), 0.75f);
        const bool committed = k.expected.back() == gva::SetPlayerField696;
        EXPECT_EQ(load32(r + kFlags2) & 4096, committed ? 4096u : 0u);
        if (committed) {
            // 37 - 12 = 25, less the countdown of this update.
            EXPECT_EQ(load32(r + kPlanFrames), 24u);
            EXPECT_EQ(load32(r + kHandOver), 1u);
            EXPECT_FLOAT_EQ(meter(0), k.metered ? 0.0f : k.meter);
        }
    }
    // A countdown of 0 or below starts the move in the same update.
    receive();
    press(r, B3);
    answer[gva::PlanGoalwardMoveB] = 1;
    // The whole part of 12.5 is 12, and 12 - 12 = 0. The lead of 12 and the state 40 are those set
    // in the loop above.
    meet_frames = 12.5f;
    plan_lead = 12;
    update(r);
    ASSERT_EQ(calls.count(gva::SetPlayerState), 1u);
    EXPECT_EQ(first(gva::SetPlayerState).words, (std::vector<uint32_t>{r, 40, 0, 0, 1}));
    EXPECT_EQ(load32(r + kPlanState), 0u);
}

TEST_F(Phase5Test, ThePassGateHandsOverToTheFirstTimePass) {
    struct Case {
        const char* what;
        uint32_t mode, flags2;
        std::vector<GuestVa> pressed;
        bool pass;
    };
    // The first-time pass is looked at before the goalward move. In the first row the goalward
    // button is pressed too and its planner is still not called. Bits 128 and 1024 close the pass,
    // and ball mode 6 does not offer it.
    const Case cases[] = {
        {"mode 5, column 6 and the goalward button", 5, 0, {B6, B3}, true},
        {"mode 4, column 4", 4, 0, {B4}, true},
        {"mode 4, bit 128: on to the goalward trigger, which the ball mode ends", 4, 128, {B4, B3}, false},
        {"mode 5, bit 1024", 5, 1024, {B7}, false},
        {"mode 6", 6, 0, {B4}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        receive();
        set_ball_mode(k.mode);
        store32(r + kFlags2, k.flags2);
        for (GuestVa b : k.pressed) press(r, b);
        ballfc(10.0f, 2.0f);
        answer[gva::NearestMateInAngleCone] = player(7);
        answer[gva::PlanGoalwardMoveB] = 1;
        update(r);
        EXPECT_EQ(calls.count(gva::NearestMateInAngleCone), k.pass ? 1u : 0u);
        // Mode 4 ends at the goalward move's ball-mode filter: no distance, no meeting asked.
        EXPECT_EQ(calls.count(gva::PlanGoalwardMoveB), 0u);
        if (!k.pass) {
            EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u);
        }
    }
}

TEST_F(Phase5Test, TheFirstTimePassOnward) {
    struct Case {
        const char* what;
        uint32_t mode;
        std::vector<GuestVa> pressed;
        float path, frames;
        uint32_t busy;
        GuestVa planner;
        uint32_t bit;
        bool predicted;
    };
    // In mode 5 column 6 wins over column 4, and in mode 4 column 7 adds the run but column 6
    // alone does nothing. The bit records the choice made. The thresholds are exclusive: a path of
    // 3.0 stops before the prediction, while 0.0 frames in mode 5 or 8.0 in mode 4 stop after it.
    const Case cases[] = {
        {"mode 5 to feet", 5, {B6}, 4.0f, 37.9f, 0, gva::PlanMoveByOther, 1024, true},
        {"mode 5, columns 4 and 6", 5, {B4, B6}, 4.0f, 37.9f, 0, gva::PlanMoveByOther, 1024, true},
        {"mode 5 onward", 5, {B4}, 4.0f, 37.9f, 0, gva::PlanMoveByOtherB, 128, true},
        {"mode 5, path time at the threshold", 5, {B4}, 3.0f, 37.9f, 0, 0, 0, false},
        {"mode 5, frames at the threshold", 5, {B4}, 4.0f, 0.0f, 0, 0, 0, true},
        {"mode 5, flag 1024", 5, {B4}, 4.0f, 37.9f, 1024, 0, 0, true},
        {"mode 4 into the run", 4, {B4, B7}, 4.0f, 37.9f, 0, gva::SetUpInterceptAction, 2048, true},
        {"mode 4", 4, {B4}, 4.0f, 37.9f, 0, gva::SetUpInterceptAction, 128, true},
        {"mode 4, column 6 alone", 4, {B6}, 4.0f, 37.9f, 0, 0, 0, false},
        {"mode 4, frames at the threshold", 4, {B4}, 4.0f, 8.0f, 0, 0, 0, true},
        {"mode 4, flag 1024", 4, {B4}, 4.0f, 37.9f, 1024, 0, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        receive();
        set_ball_mode(k.mode);
        for (GuestVa b : k.pressed) press(r, b);
        // Sets the two times so that their difference is the path of the row: for 4.0 they are 6.0
        // and 2.0.
        ballfc(2.0f + k.path, 2.0f);
        store32(r + kFlags, k.busy);
        answer[gva::NearestMateInAngleCone] = player(7);
        rate_scale = 2.0f;  // mode 4's threshold 2 x 4 = 8
        meet_frames = k.frames;
        plan_lead = 12;
        // The planners see the heading the player had.
        guest_store<float>(r + kHeading, 0.5f);
        float heading_at_plan = 0.0f;
        for (GuestVa va : {gva::PlanMoveByOther, gva::PlanMoveByOtherB, gva::SetUpInterceptAction}) {
            // The fakes stand in for all three planners, keep the heading found at the call, and
            // leave a lead of 12 in the countdown word. The section must then replace that lead by
            // the frames less it.
            calls.fake(va, 2, [&](const GuestCall& c) {
                heading_at_plan = f(r + kHeading);
                store32(c.word(0) + kPlanState, 40);
                store32(c.word(0) + kPlanFrames, 12);
                return 1u;
            });
        }
        update(r);
        EXPECT_EQ(calls.count(gva::PredictBallInterception), k.predicted ? 1u : 0u);
        if (k.predicted) {
            // The prediction is asked with the mode's own numbers. The player's speed of 3.0 is
            // handed on as 3.0 in mode 5 and as 1.5 in mode 4, and the last two limits differ as
            // well.
            const std::vector<uint32_t> expected =
                k.mode == 5 ? std::vector<uint32_t>{r, fw(3.0f), fw(280.0f), fw(80.0f), r + kTarget, r + kTime464, fw(18.0f)}
                            : std::vector<uint32_t>{r, fw(1.5f), fw(280.0f), fw(6.0f), r + kTarget, r + kTime464, fw(5.0f)};
            EXPECT_EQ(first(gva::PredictBallInterception).words, expected);
        }
        if (k.planner == 0) {
            // A refused pass leaves no trace, whichever test stopped it: slot 4 is not written,
            // control stays and no bit is set.
            EXPECT_EQ(calls.count(gva::SetMatchSlot4), 0u);
            EXPECT_EQ(calls.count(gva::HandOverControl), 0u);
            EXPECT_EQ(load32(r + kFlags2), 0u);
            continue;
        }
        std::vector<GuestVa> expected = {gva::PredictBallInterception, gva::SetMatchSlot4};
        if (k.mode == 4) expected.push_back(k.planner);
        else expected.push_back(k.planner);
        expected.push_back(gva::HandOverControl);
        std::vector<GuestVa> seen = done();
        seen.erase(std::remove(seen.begin(), seen.end(), gva::SetPlayerState), seen.end());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(slot(4), 7u);
        EXPECT_EQ(load32(r + kFlags2), k.bit);
        // The heading is still 0.5 while the planner runs and 0.75 once the update is over.
        // Turning the player first would make the planner choose from the wrong direction.
        EXPECT_EQ(heading_at_plan, 0.5f);
        EXPECT_EQ(f(r + kHeading), 0.75f);
        EXPECT_EQ(load32(r + kWord584), 0u);  // -1, then counted by this update's closing tests
        EXPECT_EQ(first(gva::HandOverControl).words, (std::vector<uint32_t>{r, player(7), 1}));
        // 37 - 12 = 25, then this update's countdown.
        EXPECT_EQ(load32(r + kPlanFrames), 24u);
    }
    // Without a pad the slot-4 player is the receiver; none, nothing happens.
    receive();
    // Slot 4 was emptied by receive(), so the pressed column 6 finds no receiver. Neither the
    // search by angle nor the read of the ball's path time may happen.
    store32(r + kPad, kNoPlayer);
    press(r, B6);
    ballfc(10.0f, 2.0f);
    update(r);
    EXPECT_EQ(calls.count(gva::NearestMateInAngleCone), 0u);
    EXPECT_EQ(calls.count(gva::GetBallFC8), 0u);
}
}  // namespace
