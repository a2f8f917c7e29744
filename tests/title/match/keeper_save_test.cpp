#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;
using match_block::kShotZone;
using match_block::kStepsSinceAction;

namespace {
constexpr uint32_t kKeeper = 0, kShooter = 16, kMate = 4;
constexpr uint32_t kNoZone = 0xFFFFFFFF;
}  // namespace

// Period 0: the keeper of side 0 defends x = -1800 (end sign -1). The shooter of side 1 in match
// slot 7, a pad-controlled team-mate, previous phase 12.
class KeeperSave : public KeeperTopTest {
protected:
    void SetUp() override {
        KeeperTopTest::SetUp();
        fake_keeper_routines();
        calls.fake(gva::DecideInterceptRun, 1, [this](const GuestCall&) { return intercept; });
        set_slot(7, kShooter);
        mate = player(kMate);
        store32(kPrevMatchPhase, 12);
        store32(kMatchPhase, 6);
        guest_store<float>(keeper() + kAltHeading, 0.75f);
        guest_store<float>(keeper() + kHeading, -2.0f);
    }
    uint32_t intercept = 0;
    static GuestVa keeper() { return player(kKeeper); }
    static void set_frames(float fc4) { guest_store<float>(kStepsSinceAction, fc4); }
    uint32_t save() { return ask(gva::DecideShotSave, {keeper()}); }
};

TEST_F(KeeperSave, BallModes8And14LeaveThePlayerAlone) {
    for (const uint32_t mode : {8u, 14u}) {
        calls.clear();
        store32(kBallMode, mode);
        set_frames(1.0f);
        store32(keeper() + kPlanState, 5);
        store32(keeper() + kFlags2, 0x40000);
        const std::vector<uint32_t> before = words(keeper(), kPlayerBytes / 4);
        save();
        EXPECT_EQ(words(keeper(), kPlayerBytes / 4), before) << mode;
        EXPECT_TRUE(keeper_calls().empty()) << mode;
    }
}

// The reset frame (the ball's frames since it was played equal K1): the move cleared, no zone, no
// run time, the heading from the second heading and the facing vector refreshed; with the shooter
// on the keeper's own side nothing more.
TEST_F(KeeperSave, TheResetFrame) {
    set_slot(7, 3);
    set_frames(1.0f);
    store32(keeper() + kPlanState, 5);
    store32(keeper() + kPlanFrames, 6);
    store32(keeper() + kKeeperZone, 12);
    guest_store<float>(keeper() + kTime464, 3.0f);
    save();
    EXPECT_EQ(load32(keeper() + kPlanState), 0u);
    EXPECT_EQ(load32(keeper() + kPlanFrames), 0u);
    EXPECT_EQ(load32(keeper() + kKeeperZone), kNoZone);
    EXPECT_EQ(f(keeper() + kTime464), 0.0f);
    EXPECT_EQ(f(keeper() + kHeading), 0.75f);
    EXPECT_EQ(keeper_calls(), std::vector<GuestVa>{gva::UpdatePlayerFacingVector});
    EXPECT_EQ(calls.of(gva::UpdatePlayerFacingVector)[0].word(0), keeper());

    // Not the reset frame, the shooter on his side: nothing at all.
    calls.clear();
    set_frames(1.5f);
    store32(keeper() + kPlanState, 5);
    save();
    EXPECT_EQ(load32(keeper() + kPlanState), 5u);
    EXPECT_TRUE(keeper_calls().empty());
}

// The dive side the team-mate chose against the zone word: the groups {0, 3}, {2, 5}, {1, 4} by
// the end sign; a mismatch commits to a fixed dive, a match or no comparison computes the zone.
TEST_F(KeeperSave, TheDiveSideComparedWithTheZoneWord) {
    struct Case {
        const char* what;
        uint32_t period, zone_word, bits, prev;
        bool has_mate;
        uint32_t move, zone;  // 0, kNoZone: no dive
    };
    const Case cases[] = {
        {"E -1, zone 0 with 0x20000: match", 0, 0, 0x20000, 12, true, 0, kNoZone},
        {"E -1, zone 0 with 0x40000", 0, 0, 0x40000, 12, true, 340, 16},
        {"E -1, zone 3 with neither", 0, 3, 0, 12, true, 338, 7},
        {"E -1, zone 2 with 0x40000: match", 0, 2, 0x40000, 12, true, 0, kNoZone},
        {"E -1, zone 5 with 0x20000", 0, 5, 0x20000, 12, true, 342, 31},
        {"E -1, zone 1 with neither: match", 0, 1, 0, 12, true, 0, kNoZone},
        {"E -1, zone 4 with 0x40000", 0, 4, 0x40000, 12, true, 340, 16},
        {"E -1, zone 4 with both", 0, 4, 0x60000, 12, true, 340, 16},
        {"zone 6 is no group", 0, 6, 0x20000, 12, true, 342, 31},
        {"E +1, zone 0 with 0x40000: match", 1, 0, 0x40000, 12, true, 0, kNoZone},
        {"E +1, zone 3 with 0x20000", 1, 3, 0x20000, 12, true, 340, 31},
        {"E +1, zone 5 with 0x40000", 1, 5, 0x40000, 12, true, 342, 16},
        {"E +1, zone 2 with 0x20000: match", 1, 2, 0x20000, 12, true, 0, kNoZone},
        {"previous phase 11: no comparison", 0, 0, 0x40000, 11, true, 0, kNoZone},
        {"no team-mate: no comparison", 0, 0, 0x40000, 12, false, 0, kNoZone},
    };
    for (const Case& c : cases) {
        calls.clear();
        KeeperTest::set_period(c.period);
        store32(kShotZone, c.zone_word);
        store32(keeper() + kFlags2, c.bits);
        store32(kPrevMatchPhase, c.prev);
        mate = c.has_mate ? player(kMate) : 0;
        set_frames(1.0f);
        zone = 200;  // the computed zone, out of range
        intercept = 1;
        save();
        EXPECT_EQ(load32(keeper() + kPlanState), c.move) << c.what;
        if (c.move != 0) {
            EXPECT_EQ(load32(keeper() + kKeeperZone), c.zone) << c.what;
            EXPECT_EQ(load32(keeper() + kPlanFrames), 3u) << c.what;
            EXPECT_EQ(calls.count(gva::ComputeCrossingZone), 0u) << "a dive's zone is not computed again";
        } else {
            EXPECT_EQ(load32(keeper() + kKeeperZone), 200u) << c.what;
            EXPECT_EQ(calls.count(gva::ComputeCrossingZone), 1u) << c.what;
        }
    }
}

// While the run time lasts it counts down by K1; the marks are reset on the call that brings it to
// K0 or below.
TEST_F(KeeperSave, TheRunTimeCountsDown) {
    set_frames(2.0f);
    store32(keeper() + kKeeperZone, kNoZone);
    struct Case {
        float before, after;
        bool resets;
    };
    for (const Case c : {Case{2.5f, 1.5f, false}, Case{1.0f, 0.0f, true}, Case{0.5f, -0.5f, true}}) {
        calls.clear();
        guest_store<float>(keeper() + kTime464, c.before);
        EXPECT_EQ(save(), 1u);
        EXPECT_EQ(f(keeper() + kTime464), c.after) << c.before;
        EXPECT_EQ(keeper_calls(), c.resets ? std::vector<GuestVa>{gva::ResetPlayerMarks} : std::vector<GuestVa>{})
            << c.before;
    }
}

// The frames since the ball was played below K1 (or not a number): nothing after the reset test.
TEST_F(KeeperSave, BeforeTheBallWasPlayedNothingHappens) {
    for (const float fc4 : {0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        calls.clear();
        set_frames(fc4);
        guest_store<float>(keeper() + kTime464, 2.0f);
        store32(keeper() + kKeeperZone, kNoZone);
        save();
        EXPECT_EQ(f(keeper() + kTime464), 2.0f);
        EXPECT_TRUE(keeper_calls().empty());
    }
}

// The zone, computed once per reset (curved in ball mode 20), and the branches it leads to.
TEST_F(KeeperSave, TheZoneAndItsBranches) {
    using V = std::vector<GuestVa>;
    const GuestVa straight = gva::ComputeCrossingZone, curved = gva::ComputeCrossingZoneCurved,
                  anim = gva::PlayZoneAnimation, roll = gva::RollSideChance, plan = gva::PlanZoneMove,
                  marks = gva::ResetPlayerMarks, run = gva::DecideInterceptRun, sector = gva::SetSectorMove;
    struct Case {
        const char* what;
        uint32_t mode, zone, zone_move, chance, intercept;
        float ball_x, fc4;
        V made;
        std::vector<uint32_t> plans;  // PlanZoneMove's second word, in order
        uint32_t result;
    };
    const Case cases[] = {
        {"a move drawn, the roll won", 0, 40, 5, 1, 0, 0, 2, {straight, anim, roll, plan}, {1}, 1},
        {"a move drawn, the roll lost", 0, 40, 5, 0, 0, 0, 2, {straight, anim, roll, marks}, {}, 1},
        {"a move drawn on a curved ball", 20, 40, 5, 1, 0, 0, 2, {curved, anim, marks}, {}, 1},
        {"no move, mode 16, the roll won", 16, 74, 0, 1, 0, 0, 2, {straight, anim, roll, plan}, {1}, 1},
        {"no move, mode 16, the roll lost", 16, 0, 0, 0, 0, 0, 2, {straight, anim, roll, run, plan}, {0}, 1},
        {"no move, no run", 0, 0, 0, 1, 0, 0, 2, {straight, anim, run, plan}, {0}, 1},
        {"no move, the run", 0, 0, 0, 1, 1, 0, 2, {straight, anim, run}, {}, 1},
        {"zone 75: a curved ball's sector move", 20, 75, 0, 0, 0, 0, 2, {curved, sector}, {}, 1},
        {"zone 75: the run", 0, 75, 0, 0, 1, 0, 2, {straight, run}, {}, 1},
        {"zone -2 near the line", 0, static_cast<uint32_t>(-2), 0, 0, 0, -1750, 2, {straight, run, plan}, {0}, 1},
        {"no zone, the line distance reached", 0, kNoZone, 0, 0, 0, 1740, 2, {straight, run}, {}, 0},
        {"near the line, late", 0, 75, 0, 0, 0, 1750, 20, {straight, run}, {}, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        store32(kBallMode, c.mode);
        set_frames(c.fc4);
        store32(keeper() + kKeeperZone, kNoZone);
        store32(keeper() + kPlanState, 0);
        guest_store<float>(keeper() + kTime464, 0.0f);
        zone = c.zone;
        zone_move = c.zone_move;
        chance = c.chance;
        intercept = c.intercept;
        ball_x = c.ball_x;
        EXPECT_EQ(save(), c.result) << c.what;
        EXPECT_EQ(keeper_calls(), c.made) << c.what;
        std::vector<uint32_t> plans;
        for (const GuestCall& p : calls.of(plan)) plans.push_back(p.word(1));
        EXPECT_EQ(plans, c.plans) << c.what;
        EXPECT_EQ(load32(keeper() + kKeeperZone), c.zone) << c.what;
        if (c.zone < 75) {
            EXPECT_EQ(load32(keeper() + kPlanState), c.zone_move) << c.what;
        }
        if (!calls.of(straight).empty()) {
            EXPECT_EQ(calls.of(straight)[0].words, (std::vector<uint32_t>{keeper(), 0})) << c.what;
        }
        if (!calls.of(roll).empty()) {
            EXPECT_EQ(calls.of(roll)[0].words, (std::vector<uint32_t>{keeper(), c.zone})) << c.what;
        }
    }

    // A zone already held: nothing further.
    calls.clear();
    store32(kBallMode, 0);
    store32(keeper() + kKeeperZone, 12);
    save();
    EXPECT_TRUE(keeper_calls().empty());

    // A curved ball out of range with a move under way: no sector move.
    calls.clear();
    store32(kBallMode, 20);
    store32(keeper() + kKeeperZone, kNoZone);
    store32(keeper() + kPlanState, 2);
    zone = 80;
    save();
    EXPECT_EQ(keeper_calls(), V{curved});
}

// Mend: with match slot 7 empty the shooter counts as the other side and the save logic runs (the
// title would read the side word of no record).
TEST_F(KeeperSave, AnEmptySlot7CountsAsTheOtherSide) {
    calls.fake(gva::GetPlayerSide, 1, [](const GuestCall& c) { return load32(c.word(0) + kSide); });
    set_slot(7, kNoPlayer);
    set_frames(2.0f);
    guest_store<float>(keeper() + kTime464, 2.5f);
    calls.clear();
    save();
    EXPECT_EQ(f(keeper() + kTime464), 1.5f);
    EXPECT_EQ(calls.count(gva::GetPlayerSide), 0u);

    // On the reset frame the comparison is made as well.
    set_frames(1.0f);
    store32(kShotZone, 3);
    store32(keeper() + kFlags2, 0);
    zone = 200;
    save();
    EXPECT_EQ(load32(keeper() + kPlanState), 338u);
}
