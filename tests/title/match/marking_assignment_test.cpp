// Which entry of a side goes for the opposing side's focus player: the situations and phases that
// assign no one, the nearest player to the ball in phase 2 and a marker's meeting point, the
// interceptor's meeting point in phase 5 and its three settings, the cover test with its
// projected check asked in order, and the turned cover in side modes 2 and 3. Beside it the
// interceptor search along the ball's path and the random time margins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace {
using namespace match_test;
using namespace motion_fields;
using namespace player_record;

constexpr uint32_t kOwn = 3, kFocus = 14;
constexpr GuestVa kOut = kScratch + 0x200;

// Entry 3 of side 0 against side 1's focus player 14 at (-600, 0, 40): side 0's players stand
// far off (entry 3 farthest, at the other end), side 1's at the origin; the marker's station point and
// flags hold patterns, so a store shows.
class AssignTest : public MotionRootTest {
protected:
    void SetUp() override {
        MotionRootTest::SetUp();
        fake_exact_roots(calls);
        for (uint32_t i = 0; i < kSideSize; ++i) set_position(player(i), -1500.0f + 300.0f * i, 0, 900);
        set_position(player(kOwn), 1700, 0, -900);
        set_position(player(kFocus), -600, 0, 40);
        focus[1] = kFocus;
        calls.fake_f(gva::PredictBallInterception, 7, [this](const GuestCall& c) {
            put_vec(c.word(4), meet[0], meet[1], meet[2], 1.0f);
            return meet_time;
        });
        calls.fake(gva::ProbeForwardChance, 2, [this](const GuestCall&) { return probe; });
        put_vec(e() + kEntryStation, 7, 8, 9);
        for (uint32_t w : {kEntryMarked, kEntryTurned, kEntryHoldsStation, kEntryProjected}) store32(e() + w, 0x77);
        store32(e() + kEntryRole, kRoleMarking);
    }
    static GuestVa e() { return entry(kOwn); }
    uint32_t assign() { return call_guest(gva::AssignMarkerTarget, {e(), side(0)}); }
    // The cover point of the focus player (or the turned one), as the title's routines place it
    // with side 0's marking range.
    static std::vector<float> cover_point(bool turned, uint32_t from = kFocus) {
        const GuestVa q = kScratch + 0x300, at = player(from) + kPosition;
        put_vec(q, f(at), f(at + 4), f(at + 8));
        const float range = float(call_guest_f(gva::SideMarkingRange, {side(0)}));
        call_guest_v(gva::PointTowardSideGoal, {kOut, q, side(1), fw(range)});
        if (turned) call_guest_v(gva::PointTowardSideGoalTurned, {kOut, q, side(1), fw(90.0f)});
        return {f(kOut), f(kOut + 4), f(kOut + 8)};
    }
    static void stand_at(uint32_t index, const std::vector<float>& p, float dx = 0) {
        set_position(player(index), p[0] + dx, 0, p[2]);
    }
    std::vector<uint32_t> marking() const {
        return {load32(e() + kEntryMarked), load32(e() + kEntryTurned), load32(e() + kEntryHoldsStation),
                load32(e() + kEntryProjected)};
    }

    float meet[3] = {50, 5, 60};
    double meet_time = 40.0;
    uint32_t probe = 1;
};

TEST_F(AssignTest, OnlySituations3_25And7AssignAnyone) {
    stand_at(kOwn, cover_point(false));
    for (uint32_t s : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 24u, 26u}) {
        set_situation(s);
        EXPECT_EQ(assign(), 0u) << s;
    }
    EXPECT_EQ(calls.count(gva::GetFocusPlayerIndex), 0u);
    EXPECT_EQ(marking(), (std::vector<uint32_t>{0x77, 0x77, 0x77, 0x77}));
    for (uint32_t s : {3u, 25u}) {
        set_situation(s);
        EXPECT_EQ(assign(), 1u) << s;
    }
    // No focus player on the other side.
    focus[1] = kNoPlayer;
    EXPECT_EQ(assign(), 0u);
}

TEST_F(AssignTest, Situation7MarksTheFirstPadControlledPlayerOfTheFocusSide) {
    set_situation(7);
    // No pad on the focus player's side: no one.
    EXPECT_EQ(assign(), 0u);
    set_pad(17, 1);
    set_pad(19, 0);
    set_position(player(17), -400, 0, -100);
    // The cover point is taken from the controlled player's position.
    stand_at(kOwn, cover_point(false, 17));
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(load32(e() + kEntryMarked), 17u);
    EXPECT_EQ(calls.of(gva::FirstControlledSidePlayer).at(0).word(0), 1u);
}

TEST_F(AssignTest, BallPhaseNearestToTheBallAndTheMarkersMeetingPoint) {
    set_phase(2);
    set_rate_scale(2.0f);
    set_ball_vec(0, 10, 20, 30);
    set_ball_vec(6, -40, 50, -60);
    std::vector<float> seen;
    uint32_t nearest = kOwn;
    calls.fake(gva::NearestSidePlayerToPoint, 3, [&](const GuestCall& c) {
        seen = {f(c.word(0)), f(c.word(0) + 4), f(c.word(0) + 8)};
        return nearest;
    });
    struct Row {
        uint32_t ball_mode, side_mode, pad;
        float at[3];
        uint32_t flag, radius, extra, factor;
    };
    const Row rows[] = {
        {14, 2, kNoPlayer, {-40, 50, -60}, 0, fw(100), fw(24), fw(1.27f)},
        {8, 0, kNoPlayer, {-40, 50, -60}, 0, fw(100), fw(24), fw(1.27f)},
        {3, 2, kNoPlayer, {10, 20, 30}, 1, fw(32), 0, fw(1.0f)},
        {3, 3, kNoPlayer, {10, 20, 30}, 1, fw(32), 0, fw(1.27f)},
        {6, 1, 0, {10, 20, 30}, 1, fw(32), 0, fw(1.27f)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ball_mode * 10 + r.side_mode);
        set_ball_mode(r.ball_mode);
        set_side_level(0, r.side_mode);
        set_pad(5, r.pad);
        calls.clear();
        EXPECT_EQ(assign(), 1u);
        EXPECT_EQ(seen, (std::vector<float>{r.at[0], r.at[1], r.at[2]}));
        EXPECT_EQ(calls.of(gva::NearestSidePlayerToPoint).at(0).word(2), r.flag);
        const GuestCall p = calls.of(gva::PredictBallInterception).at(0);
        EXPECT_EQ(p.words, (std::vector<uint32_t>{player(kOwn), fw(float(double(f32_from_bits(r.factor)) * kResetSpeed)),
                                                  fw(180), r.radius, e() + kEntryStation, p.word(5), r.extra}));
        EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 0, 0}));
    }
    // Another player nearer to the ball: no one, nothing asked or written.
    nearest = 4;
    calls.clear();
    put_vec(e() + kEntryStation, 7, 8, 9);
    store32(e() + kEntryMarked, 0x77);
    EXPECT_EQ(assign(), 0u);
    EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u);
    EXPECT_EQ(load32(e() + kEntryMarked), 0x77u);
    EXPECT_EQ(f(e() + kEntryStation), 7.0f);
    // An entry not yet marking is assigned without a meeting point.
    nearest = kOwn;
    store32(e() + kEntryRole, 5);
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u);
    EXPECT_EQ(f(e() + kEntryStation + 4), 8.0f);
}

TEST_F(AssignTest, BallPhaseStationPointFallsBackToTheBall) {
    set_phase(2);
    set_rate_scale(2.0f);  // the time limit 90 x 2 = 180
    set_ball_vec(0, 10, 20, 30);
    calls.fake(gva::NearestSidePlayerToPoint, 3, kOwn);
    CallSpy scale(gva::GetFrameRateScale, 0);
    struct Row {
        uint32_t ball_mode;
        double time;
        float height;
        bool ball;
        size_t scale_calls;
    };
    const Row rows[] = {
        {3, 40.0, 5, false, 2},  {3, -0.5, 5, true, 1},  {3, 180.0, 5, false, 2}, {3, 180.5, 5, true, 2},
        {3, 40.0, 3, false, 2},  {14, 40.0, 3, true, 3}, {8, 40.0, 3.5f, false, 3}, {8, 0.0, 9, false, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ball_mode * 1000 + r.time);
        set_ball_mode(r.ball_mode);
        meet_time = r.time;
        meet[1] = r.height;
        const size_t before = scale.calls().size();
        EXPECT_EQ(assign(), 1u);
        EXPECT_EQ(scale.calls().size() - before, r.scale_calls);
        const std::vector<float> want = r.ball ? std::vector<float>{10, 0, 30} : std::vector<float>{50, 0, 60};
        EXPECT_EQ((std::vector<float>{f(e() + kEntryStation), f(e() + kEntryStationY), f(e() + kEntryStation + 8)}), want);
        EXPECT_EQ(load32(e() + kEntryStationY), 0u);
    }
}

// Phase 5 with entry 3 the interceptor; SideTimeMargin answers 1.0 and the ball has run 10 of
// its 100 frames, so a meeting time below 89 leaves the margin.
class InterceptPhaseTest : public AssignTest {
protected:
    void SetUp() override {
        AssignTest::SetUp();
        set_phase(5);
        set_ball_mode(5);
        set_ball_times(10, 100);
        set_rate_scale(2.0f);
        calls.fake(gva::PickInterceptor, 1, [this](const GuestCall&) { return interceptor; });
        calls.fake_f(gva::SideTimeMargin, 2, 1.0);
        store32(e() + kEntryHoldsStation, 0);
    }
    uint32_t interceptor = kOwn;
};

TEST_F(InterceptPhaseTest, TheBallModesSettingThroughTheTitlesTables) {
    // Modes 3..19 select by the byte table: here mode 3 the second setting, 4 the third, 5 the
    // first; beyond the table the third.
    std::vector<uint8_t> bytes(17, 0);
    bytes[0] = 1;
    bytes[1] = 2;
    write_jump_bytes(kSettingBytes, bytes);
    struct Row {
        uint32_t ball_mode, margin_kind, radius, extra;
    };
    for (const Row& r : {Row{3, 3, fw(40), 0}, Row{4, 4, fw(40), 0}, Row{5, 5, fw(100), fw(24)}, Row{30, 4, fw(40), 0},
                         Row{2, 4, fw(40), 0}}) {
        SCOPED_TRACE(r.ball_mode);
        set_ball_mode(r.ball_mode);
        store32(e() + kEntryHoldsStation, 0);
        calls.clear();
        EXPECT_EQ(assign(), 1u);
        EXPECT_EQ(calls.of(gva::SideTimeMargin).at(0).words, (std::vector<uint32_t>{r.margin_kind, side(0)}));
        const GuestCall p = calls.of(gva::PredictBallInterception).at(0);
        EXPECT_EQ(p.words, (std::vector<uint32_t>{player(kOwn), fw(float(double(1.25f) * kResetSpeed)), fw(250), r.radius,
                                                  e() + kEntryStation, p.word(5), r.extra}));
        EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 1, 0}));
        EXPECT_EQ(load32(e() + kEntryStationY), 0u);
        EXPECT_EQ(f(e() + kEntryStation), 50.0f);
    }
    // The table's labels decide, not the selector's number.
    write_jump_labels(kSettingTable, {kSettingLabels[2], kSettingLabels[0], kSettingLabels[1]});
    set_ball_mode(5);  // selector 0: now the third setting's label
    store32(e() + kEntryHoldsStation, 0);
    calls.clear();
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(calls.of(gva::SideTimeMargin).at(0).word(0), 4u);
}

TEST_F(InterceptPhaseTest, AcceptanceOfTheMeetingPoint) {
    set_side_level(0, 1);  // no turned cover
    struct Row {
        uint32_t ball_mode;
        double time;
        float height;
        bool accepted;
    };
    const Row rows[] = {
        {5, 88.0, 5, true}, {5, 89.0, 5, false}, {5, 0.0, 5, false}, {5, -3.0, 5, false},
        {5, 40.0, 3, false}, {5, 40.0, 3.5f, true}, {3, 40.0, -2, true}, {4, 40.0, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ball_mode * 1000 + r.time + r.height);
        set_ball_mode(r.ball_mode);
        meet_time = r.time;
        meet[1] = r.height;
        store32(e() + kEntryHoldsStation, 0);
        for (uint32_t w : {kEntryMarked, kEntryTurned, kEntryProjected}) store32(e() + w, 0x77);
        calls.clear();
        if (r.accepted) {
            EXPECT_EQ(assign(), 1u);
            EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 1, 0}));
            EXPECT_EQ(calls.count(gva::NearestSidePlayerToPoint), 0u);
            EXPECT_EQ(load32(e() + kEntryStationY), 0u);
        } else {
            // Refused: the meeting point stays in the station point and the cover test answers
            // (no one: entry 3 is far from the cover point).
            EXPECT_EQ(assign(), 0u);
            EXPECT_EQ(calls.of(gva::NearestSidePlayerToPoint).at(0).word(2), 1u);
            EXPECT_EQ(marking(), (std::vector<uint32_t>{0x77, 0x77, 0, 0x77}));
            EXPECT_EQ((std::vector<float>{f(e() + kEntryStation), f(e() + kEntryStationY)}),
                      (std::vector<float>{50, r.height}));
        }
    }
    // Refused, with entry 3 at the cover point: the cover test assigns it.
    stand_at(kOwn, cover_point(false));
    store32(e() + kEntryHoldsStation, 0);
    meet_time = 95.0;
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(load32(e() + kEntryHoldsStation), 0u);
    EXPECT_EQ(f(e() + kEntryStation), 50.0f);
}

TEST_F(InterceptPhaseTest, AnAcceptedPointIsKeptAndOthersGoByTheCoverTest) {
    // A marker that holds an accepted point keeps it with no new prediction.
    store32(e() + kEntryHoldsStation, 1);
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 1, 0}));
    EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u);
    EXPECT_EQ(calls.count(gva::SideTimeMargin), 0u);
    EXPECT_EQ(f(e() + kEntryStation), 7.0f);
    // An entry not marking yet is assigned plainly.
    store32(e() + kEntryRole, 5);
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 0, 0}));
    EXPECT_EQ(calls.count(gva::PredictBallInterception), 0u);
    // Another interceptor: the cover test decides.
    interceptor = 6;
    stand_at(kOwn, cover_point(false));
    calls.clear();
    EXPECT_EQ(assign(), 1u);
    EXPECT_EQ(calls.count(gva::NearestSidePlayerToPoint), 1u);
    set_position(player(kOwn), 1700, 0, -900);
    EXPECT_EQ(assign(), 0u);
}

TEST_F(AssignTest, Phase14AssignsNoOne) {
    set_phase(14);
    stand_at(kOwn, cover_point(false));
    EXPECT_EQ(assign(), 0u);
    EXPECT_EQ(calls.count(gva::NearestSidePlayerToPoint), 0u);
    EXPECT_EQ(marking(), (std::vector<uint32_t>{0x77, 0x77, 0x77, 0x77}));
}

TEST_F(AssignTest, ProjectedCheckOnlyWhenAllSixHoldAskedInOrder) {
    stand_at(kOwn, cover_point(false));
    calls.fake(gva::PickInterceptor, 1, kNoPlayer);
    struct Row {
        const char* fails;
        uint32_t listed, pad, phase, ball_mode;
        float focus_x;
        uint32_t probe_answer;
        unsigned counted, x_tests, probes;
    };
    const Row rows[] = {
        {"no entry for the focus player", 3, kNoPlayer, 3, 0, -600, 1, 0, 0, 0},
        {"a pad on the side", 11, 0, 3, 0, -600, 1, 1, 0, 0},
        {"phase 6", 11, kNoPlayer, 6, 0, -600, 1, 1, 0, 0},
        {"phase 5, ball mode 6", 11, kNoPlayer, 5, 6, -600, 1, 1, 0, 0},
        {"phase 5, ball mode 19", 11, kNoPlayer, 5, 19, -600, 1, 1, 0, 0},
        {"focus in the side's positive half", 11, kNoPlayer, 3, 0, 600, 1, 1, 1, 0},
        {"the probe", 11, kNoPlayer, 3, 0, -600, 0, 1, 1, 1},
        {"none: phase 5, ball mode 7", 11, kNoPlayer, 5, 7, -600, 1, 1, 1, 1},
        {"none", 11, kNoPlayer, 3, 0, -600, 1, 1, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fails);
        set_side_list(1, r.listed);
        set_pad(6, r.pad);
        set_phase(r.phase);
        set_ball_mode(r.ball_mode);
        set_position(player(kFocus), r.focus_x, 0, 40);
        stand_at(kOwn, cover_point(false));
        probe = r.probe_answer;
        calls.clear();
        EXPECT_EQ(assign(), 1u);
        const bool all = r.probes == 1 && r.probe_answer == 1;
        EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 0, 0, all ? 1u : 0u}));
        EXPECT_EQ(calls.count(gva::CountControlledSidePlayers), r.counted);
        EXPECT_EQ(calls.count(gva::IsXScaledBelow), r.x_tests);
        EXPECT_EQ(calls.count(gva::ProbeForwardChance), r.probes);
        if (r.probes == 1) {
            EXPECT_EQ(calls.of(gva::ProbeForwardChance)[0].words, (std::vector<uint32_t>{entry(kFocus), side(1)}));
        }
        if (r.x_tests == 1) {
            const GuestCall x = calls.of(gva::IsXScaledBelow)[0];
            EXPECT_EQ(x.words, (std::vector<uint32_t>{x.word(0), 0, fw(1)}));
        }
    }
}

TEST_F(AssignTest, TurnedCoverInSideModes2And3) {
    // Player 5 at the cover point, entry 3 beside the turned cover point.
    struct Row {
        uint32_t side_mode, group;
        float off;
        bool rival;
        uint32_t result;
    };
    const Row rows[] = {
        {2, 1, 100, false, 1}, {3, 7, 143, false, 1}, {3, 1, 150, false, 0}, {1, 1, 100, false, 0},
        {0, 1, 100, false, 0}, {2, 0, 100, false, 0}, {2, 1, 100, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.side_mode * 1000 + r.group * 100 + r.off);
        set_side_level(0, r.side_mode);
        store32(e() + kEntryGroup, r.group);
        stand_at(5, cover_point(false));
        stand_at(kOwn, cover_point(true), r.off);
        // A rival nearer to the turned point than entry 3.
        if (r.rival)
            stand_at(8, cover_point(true), 50);
        else
            set_position(player(8), 900, 0, 900);
        for (uint32_t w : {kEntryMarked, kEntryTurned, kEntryHoldsStation, kEntryProjected}) store32(e() + w, 0x77);
        calls.clear();
        EXPECT_EQ(assign(), r.result);
        if (r.result == 1) {
            EXPECT_EQ(marking(), (std::vector<uint32_t>{kFocus, 1, 0, 0}));
            EXPECT_EQ(calls.of(gva::NearestSidePlayerToPointExcept).at(0).word(2), 5u);
        } else {
            EXPECT_EQ(marking(), (std::vector<uint32_t>{0x77, 0x77, 0x77, 0x77}));
        }
        EXPECT_EQ(calls.count(gva::ProbeForwardChance), 0u);
    }
}


// The interceptor search: the ball's path from ball vector 2 to ball vector 6, the ball having
// run 10 of its 100 frames; side 0's players stand far off unless a case places them.
class PickInterceptorTest : public MotionRootTest {
protected:
    void SetUp() override {
        MotionRootTest::SetUp();
        fake_exact_roots(calls);
        for (uint32_t i = 0; i < kSideSize; ++i) set_position(player(i), -1500.0f + 300.0f * i, 0, 2000);
        set_ball_mode(3);
        set_ball_vec(2, 0, 0, 0);
        set_ball_vec(6, 1000, 0, 0);
        set_ball_times(10, 100);
    }
    static uint32_t pick() { return call_guest(gva::PickInterceptor, {side(0)}); }
};

TEST_F(PickInterceptorTest, TheFirstEntryOnlyThroughBallMode5) {
    set_position(player(0), 500, 0, 10);
    set_position(player(2), 500, 0, 100);
    EXPECT_EQ(pick(), 2u);
    set_position(player(2), 500, 0, 3000);
    EXPECT_EQ(pick(), kNoPlayer);
    set_position(player(0), 1000, 0, 0);
    set_ball_mode(5);
    EXPECT_EQ(pick(), 0u);
    const GuestCall c = calls.of(gva::NearestSidePlayerToPoint).at(0);
    EXPECT_EQ(c.words[1], side(0));
    EXPECT_EQ(c.words[2], 0u);
}

TEST_F(PickInterceptorTest, BehindTheStartBeyondTheEndAndTies) {
    // Behind the path's start, however near: skipped.
    set_position(player(2), -1, 0, 1);
    EXPECT_EQ(pick(), kNoPlayer);
    // Beyond its end: measured from the end, with the whole flight time (still to come while the
    // ball has run 99 frames, when a player level with the middle of the path has been passed).
    set_position(player(3), 500, 0, 20);
    set_position(player(4), 1030, 0, 0);
    set_ball_times(99, 100);
    EXPECT_EQ(pick(), 4u);
    set_ball_times(10, 100);
    EXPECT_EQ(pick(), 3u);
    set_position(player(3), 500, 0, 40);
    EXPECT_EQ(pick(), 4u);
    // Equal distances keep the earlier entry.
    set_position(player(6), 500, 0, -40);
    set_position(player(3), 500, 0, 40);
    set_position(player(4), 900, 0, 3000);
    EXPECT_EQ(pick(), 3u);
    set_position(player(6), 500, 0, -39.5f);
    EXPECT_EQ(pick(), 6u);
    // A margin the player cannot make up is no candidate: a player who does not run.
    guest_store<float>(player(6) + kSpeed, 0.0f);
    set_position(player(3), 500, 0, 3000);
    set_position(player(6), 500, 0, 100);  // margin 100, not below 3 x 30
    EXPECT_EQ(pick(), kNoPlayer);
    set_position(player(6), 500, 0, 89);
    EXPECT_EQ(pick(), 6u);
}

TEST_F(PickInterceptorTest, APathWithNoXTakesTheFractionFromZ) {
    set_ball_vec(6, 0, 0, 1000);
    set_position(player(5), 100, 0, 250);  // a quarter along: the ball passes at frame 25
    set_ball_times(20, 100);
    EXPECT_EQ(pick(), 5u);
    set_ball_times(25, 100);
    EXPECT_EQ(pick(), kNoPlayer);
}


// The random time margins: the kind's case by the byte table (kind 3 the second, 4 the third,
// the others the first), the side mode's draw.
class SideTimeMarginTest : public MotionRootTest {
protected:
    void SetUp() override {
        MotionRootTest::SetUp();
        random.install(calls);
        std::vector<uint8_t> bytes(17, 0);
        bytes[0] = 1;
        bytes[1] = 2;
        write_jump_bytes(kMarginBytes, bytes);
    }
    double margin(uint32_t kind, uint32_t mode) {
        set_side_level(0, mode);
        return call_guest_f(gva::SideTimeMargin, {kind, side(0)});
    }
    ScriptedRandom random;
};

TEST_F(SideTimeMarginTest, FirstCaseIsTwoWhateverTheRate) {
    for (float scale : {1.0f, 3.0f})
        for (uint32_t kind : {5u, 6u, 19u}) {
            set_rate_scale(scale);
            EXPECT_EQ(margin(kind, 2), 2.0) << kind;
        }
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(SideTimeMarginTest, DrawsBySideModeScaledByTheRate) {
    set_rate_scale(1.5f);
    struct Row {
        uint32_t kind, mode, n;
        float base;
    };
    // Mode 7 reads as mode 3 (the mend of an unset value).
    const Row rows[] = {
        {3, 0, 42, 12.0f}, {3, 1, 62, 6.0f},  {3, 2, 62, 7.0f},  {3, 3, 82, 80.0f}, {3, 7, 82, 80.0f},
        {4, 0, 42, 4.5f},  {4, 1, 42, 1.5f},  {4, 2, 42, 2.5f},  {4, 3, 42, 0.5f},  {4, 7, 42, 0.5f},
        {25, 1, 42, 1.5f}, {0, 0, 42, 4.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind * 10 + r.mode);
        random.bounds.clear();
        random.queue({7});
        const double v = double(float(7.0 / 10.0 + r.base));
        EXPECT_EQ(margin(r.kind, r.mode), v * double(1.5f));
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{r.n}));
    }
    // The side mode's table decides.
    write_jump_labels(kDrawTableB, {kDrawLabelsB[3], kDrawLabelsB[2], kDrawLabelsB[1], kDrawLabelsB[0]});
    random.bounds.clear();
    random.queue({0});
    EXPECT_EQ(margin(3, 0), double(80.0f) * 1.5);
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{82}));
}
}  // namespace
