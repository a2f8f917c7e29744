// Restarts and set pieces: flow markers, ball places, the owner checks, the stoppage-time draws
// in number and order, the celebration task and situation 8.
#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_block.h"
#include "title/flow/match_flow_names.h"
#include "title/match/logic/logic_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/setup/camera_sequence_names.h"

namespace {
// Record i is at kPlayers + 800 * i, which is what the GetPlayer fake answers.
constexpr GuestVa kPlayers = kScratch + 0x1000;
constexpr uint32_t kPlayerSize = 800;

// Calls each restart routine directly, with its helpers faked and the flow block real. Tests steer
// the helpers through the members below, which the fakes read at call time, and then check the
// flow words and the recorded calls.
class RestartsTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Zeroes the counters too; the rate and the situation have to be stored after it.
        test_guest_clear(flow_block::kBase, 456);
        store32(flow_block::kRefreshRate, 60);
        store32(flow_block::kMatchSituation, 3);
        // These only record their arguments. With TaskWait among them a routine's wait returns at
        // once, and with TaskCreate among them a created task never runs, so only its creation can
        // be checked.
        const GuestVa quiet[] = {gva::PlaceBallAtCorner,   gva::SetCameraViewsFocus,   gva::SetUpCornerPlayers,
                                 gva::SetCameraShotDelay,  gva::SetPendingCameraShot,  gva::StateBReset,
                                 gva::StateBClear,         gva::StateBSetMode,         gva::PlaceBallForGoalKick,
                                 gva::SetUpGoalKickPlayers, gva::ScreenEffectStartFull, gva::TaskWait,
                                 gva::StopBallForThrowIn,  gva::SetUpThrowInPlayers,   gva::TaskCreate,
                                 gva::SetUpFreeKickPlayers, gva::SetPhase2BallMode4,   gva::IncPlayerWord564,
                                 gva::AddSideStat,         gva::PlayRestartSituationCue, gva::SetSideModes,
                                 gva::IncFlowSideCount1,   gva::Vec4Set};
        for (GuestVa va : quiet) log.fake(va);
        // Queued values are served first, one per read, and then the real word. This lets a test
        // change the situation between two reads within one routine.
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) {
            if (!situations.empty()) {
                const uint32_t s = situations.front();
                situations.pop_front();
                return s;
            }
            return load32(flow_block::kMatchSituation);
        });
        log.fake(gva::GetLastBallOwner, [this](const CallLog::Call&) { return owner; });
        log.fake(gva::GetBallWord138, 2);
        log.fake(gva::GetBallState, 0x5000);
        // Indices 0 to 21 are valid. The comparison is unsigned, so 0xFFFFFFFF fails just as 22
        // does.
        log.fake(gva::IsValidPlayerIndex, [](const CallLog::Call& c) { return c.arg[0] < 22 ? 1u : 0u; });
        log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return kPlayers + kPlayerSize * c.arg[0]; });
        // Takes the record address that GetPlayer answered, not an index; the side is the word at
        // offset 688.
        log.fake(gva::GetPlayerSide, [](const CallLog::Call& c) { return load32(c.arg[0] + 688); });
        log.fake(gva::PlaceBallForFreeKick, [this](const CallLog::Call&) { return free_kick_placed; });
        log.fake(gva::StateBGetWord0, [this](const CallLog::Call&) { return state_b_word0; });
        log.fake(gva::GetGameState, [this](const CallLog::Call&) { return game_state; });
        log.fake(gva::GetCelebrationTaskBody, 0x123456);
        log.fake(gva::IsInPenaltyArea, [this](const CallLog::Call&) { return in_area; });
        log.fake(gva::GetAttackingSide, 1);
        log.fake(gva::RandomBelow, [this](const CallLog::Call& c) {
            draws.push_back(c.arg[0]);
            // Makes the added time predictable: a draw below 25 yields 24, a draw below 1 yields
            // 0.
            return c.arg[0] - 1;  // the largest value each draw allows
        });
        // Players 0 to 10 are on side 0 and 11 to 21 on side 1.
        for (uint32_t i = 0; i < 22; ++i) store32(kPlayers + kPlayerSize * i + 688, i < 11 ? 0 : 1);
    }
    // Resets the log, the draws, the added time and the marker, so checks after it concern this
    // run alone. The situation and the corner and throw-in counts are kept, so a test that needs a
    // certain situation stores it first.
    void run(GuestVa routine, std::initializer_list<uint32_t> args = {}) {
        log.clear();
        draws.clear();
        store32(flow_block::kAddedTime, 0);
        store32(flow_block::kFlowMarker, 0);
        call_guest_v(routine, args);
    }
    uint32_t owner = 4, free_kick_placed = 1, state_b_word0 = 0, game_state = 7, in_area = 0;
    std::deque<uint32_t> situations;
    std::vector<uint32_t> draws;
    CallLog log;
};

// The first value goes in the top byte and the second in the byte below: packed(1, 24) is
// 0x01180000.
uint32_t packed(uint32_t m, uint32_t s) { return m << 24 | s << 16; }

TEST_F(RestartsTest, MarkersSituationsAndStoppageDrawsPerRestart) {
    // The draws are compared in order, because the routines differ in it. The corner draws below 1
    // and then below 10, giving 0 and 9; the free kick draws below 25 and then below 2, giving 24
    // and 1, which pack as (1, 24).
    const struct {
        const char* name;
        GuestVa routine;
        std::vector<uint32_t> args;
        uint32_t situation, seconds;
        std::vector<uint32_t> draws;
        uint32_t added;
    } cases[] = {
        {"corner", gva::StartCornerKick, {}, 5, 6, {1, 10}, packed(0, 9)},
        {"goal kick", gva::StartGoalKick, {}, 17, 6, {}, 0},
        {"throw-in", gva::StartThrowIn, {}, 7, 6, {25}, packed(0, 24)},
        {"free kick", gva::StartFreeKick, {}, 13, 6, {25, 2}, packed(1, 24)},
        {"restart", gva::BeginRestartSituation, {3, 14}, 8, 2, {2, 10}, packed(1, 9)},
    };
    // The marker is a length in frames, so it follows the rate: 6 seconds are 360 frames at 60 and
    // 300 at 50.
    for (uint32_t rate : {60u, 50u}) {
        store32(flow_block::kRefreshRate, rate);
        for (const auto& c : cases) {
            // The previous case left its own situation here, and a restart may refuse to begin
            // from its target situation.
            store32(flow_block::kMatchSituation, 3);
            if (c.args.empty())
                run(c.routine);
            else
                run(c.routine, {c.args[0], c.args[1]});
            EXPECT_EQ(load32(flow_block::kMatchSituation), c.situation) << c.name;
            EXPECT_EQ(load32(flow_block::kFlowMarker), rate * c.seconds) << c.name << " " << rate;
            EXPECT_EQ(draws, c.draws) << c.name;
            EXPECT_EQ(load32(flow_block::kAddedTime), c.added) << c.name;
        }
    }
    // One of each per rate, as run() does not clear the counts.
    EXPECT_EQ(load32(flow_block::kCornerCount), 2u);
    EXPECT_EQ(load32(flow_block::kThrowInCount), 2u);
}

TEST_F(RestartsTest, SetPiecesPlaceTheBallAndArmTheirShots) {
    run(gva::StartCornerKick);
    EXPECT_EQ(log.calls_of(gva::PlaceBallAtCorner).at(0).arg[0], 2u);
    const auto corner_players = log.calls_of(gva::SetUpCornerPlayers).at(0);
    EXPECT_EQ(corner_players.arg[0], 2u);
    EXPECT_EQ(corner_players.arg[1], 0u);  // player 4 plays for side 0
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot).at(0).arg[0], 0x09AF98u);
    // The answer of the GetBallState fake, passed on unchanged.
    EXPECT_EQ(log.calls_of(gva::SetCameraViewsFocus).at(0).arg[0], 0x5000u);
    EXPECT_EQ(log.count(gva::StateBReset), 1u);

    owner = 15;
    // With 0 here the corner kick above reset state B once; with 1 the goal kick must not.
    state_b_word0 = 1;  // state object B holds: left alone
    run(gva::StartGoalKick);
    EXPECT_EQ(log.calls_of(gva::PlaceBallForGoalKick).at(0).arg[0], 2u);
    // The goal kick passes on the owner's index, where the corner passed the owner's side.
    EXPECT_EQ(log.calls_of(gva::SetUpGoalKickPlayers).at(0).arg[1], 15u);
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot).at(0).arg[0], 0x09A5A3u);
    EXPECT_EQ(log.count(gva::StateBReset), 0u);

    run(gva::StartThrowIn);
    // Player 15 is on side 1.
    EXPECT_EQ(log.calls_of(gva::SetUpThrowInPlayers).at(0).arg[0], 1u);
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot).at(0).arg[0], 0x09AB93u);
    const auto cue = log.calls_of(gva::TaskCreate).at(0);
    EXPECT_EQ(cue.arg[0], 0x294248u);
    EXPECT_EQ(cue.arg[1], 48u);
    EXPECT_EQ(cue.arg[3], gva::SignalCueTask);
}

TEST_F(RestartsTest, NoOwnerOrTheTargetSituationLeavesTheRestartUndone) {
    // One value is the all-ones word, the other the first index past the last player.
    for (uint32_t bad : {0xFFFFFFFFu, 22u}) {
        owner = bad;
        run(gva::StartCornerKick);
        run(gva::StartGoalKick);
        EXPECT_EQ(load32(flow_block::kMatchSituation), 3u);
        EXPECT_EQ(load32(flow_block::kCornerCount), 0u);
        run(gva::StartThrowIn);
        // The throw-in starts its effect and waits before it gives up, so these two calls are
        // expected even without a valid owner; the draws, the count and the cue task are not.
        EXPECT_EQ(log.count(gva::ScreenEffectStartFull), 1u);
        EXPECT_EQ(log.count(gva::TaskWait), 1u);
        EXPECT_EQ(log.count(gva::TaskCreate), 0u);
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(load32(flow_block::kThrowInCount), 0u);
        EXPECT_EQ(load32(flow_block::kAddedTime), 0u);
    }
    owner = 4;
    // The situation reads 7 after the throw-in's one-frame wait.
    situations = {6, 7};
    // The reads get 6 and then 7, the throw-in's own situation, so it stops before it counts or
    // creates the cue.
    run(gva::StartThrowIn);
    EXPECT_EQ(load32(flow_block::kThrowInCount), 0u);
    EXPECT_EQ(log.count(gva::TaskCreate), 0u);
    // 5 is the situation a corner kick sets, so this one finds itself already begun.
    store32(flow_block::kMatchSituation, 5);
    run(gva::StartCornerKick);
    EXPECT_TRUE(draws.empty());
    // The situation is 12, not the free kick's own 13, so it is the refused placement that leaves
    // it undone.
    free_kick_placed = 0;
    store32(flow_block::kMatchSituation, 12);
    run(gva::StartFreeKick);
    EXPECT_EQ(load32(flow_block::kMatchSituation), 12u);
    EXPECT_TRUE(draws.empty());
}

TEST_F(RestartsTest, TheCelebrationTaskRunsOnlyInPlay) {
    store32(flow_block::kMatchSituation, 18);
    run(gva::StartGoalCelebration);
    EXPECT_EQ(load32(flow_block::kMatchSituation), 19u);
    const auto task = log.calls_of(gva::TaskCreate).at(0);
    EXPECT_EQ(task.arg[0], 0x29423Cu);
    EXPECT_EQ(task.arg[1], 16u);
    EXPECT_EQ(task.arg[3], 0x123456u);
    EXPECT_EQ(log.calls_of(gva::StateBSetMode).at(0).arg[0], 5u);
    EXPECT_EQ(log.calls_of(gva::ScreenEffectStartFull).at(0).arg[0], 60u);
    // The situation is already 19 on entry here, so it is the missing TaskCreate that shows the
    // refusal.
    for (uint32_t state : {6u, 8u, 10u}) {
        game_state = state;
        run(gva::StartGoalCelebration);
        EXPECT_EQ(load32(flow_block::kMatchSituation), 19u);
        EXPECT_EQ(log.count(gva::TaskCreate), 0u) << state;
    }
}

TEST_F(RestartsTest, SituationEightRecordsTheSpotOnTheGround) {
    storef32(kPlayers + kPlayerSize * 14 + 236, 120.5f);
    // A height other than 0, so that the 0 expected below shows it being dropped.
    storef32(kPlayers + kPlayerSize * 14 + 240, 7.0f);
    storef32(kPlayers + kPlayerSize * 14 + 244, -33.25f);
    // 0 comes last, and run() clears the log, so the call checks after the loop describe the case
    // outside the area.
    for (uint32_t area : {1u, 0u}) {
        in_area = area;
        // Player 3 is the one counted and player 14 the one whose position gives the spot.
        run(gva::BeginRestartSituation, {3, 14});
        EXPECT_EQ(load32(flow_block::kRestartIsPenalty), area);
        EXPECT_EQ(load32(flow_block::kRestartCountedPlayer), 3u);
        EXPECT_EQ(load32(flow_block::kRestartSpotPlayer), 14u);
        const auto pos = log.calls_of(gva::Vec4Set).at(0);
        EXPECT_EQ(pos.arg[0], flow_block::kFlowPos);
        // Floats are passed as raw words, so the bits are turned back before comparing; -33.25
        // would be meaningless as an integer.
        EXPECT_EQ(std::bit_cast<float>(pos.arg[1]), 120.5f);
        EXPECT_EQ(pos.arg[2], 0u);
        EXPECT_EQ(std::bit_cast<float>(pos.arg[3]), -33.25f);
    }
    EXPECT_EQ(log.calls_of(gva::IncFlowSideCount1).at(0).arg[0], 0u);  // player 3's side
    const auto stat = log.calls_of(gva::AddSideStat).at(0);
    EXPECT_EQ((std::vector<uint32_t>{stat.arg[0], stat.arg[1], stat.arg[2]}), (std::vector<uint32_t>{14, 4, 0}));
    const auto modes = log.calls_of(gva::SetSideModes);
    EXPECT_EQ(modes.at(0).arg[1], 1u);
    EXPECT_EQ(modes.at(1).arg[1], 0u);
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot).at(0).arg[0], 0x09CAEAu);
    // state_b_word0 is 0, the value with which a corner kick does reset state B; this routine
    // leaves it alone.
    EXPECT_EQ(log.count(gva::StateBReset), 0u);
}
}  // namespace
