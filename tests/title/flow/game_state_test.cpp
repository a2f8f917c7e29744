// The game-state controller under a scripted match: whole cycles with their game states and
// task keys, the flow choices, extra time, the shoot-out, the golden goal and demonstrations.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/match_harness_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_block.h"
#include "title/screens/screens_b_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/replay_names.h"

namespace {
using States = std::vector<uint32_t>;
using Keys = std::vector<int32_t>;

class GameStateTest : public MatchHarness {
protected:
    bool state_is(uint32_t s) const { return load32(flow_block::kGameState) == s; }
    // Frames until the controller has set the states given, in order, counting from now.
    bool reach(const States& tail, int max = 5000) {
        const size_t from = states.size();
        return run_until(
            [&] {
                if (states.size() < from + tail.size()) return false;
                return States(states.begin() + from, states.begin() + from + tail.size()) == tail;
            },
            max) ||
               (ADD_FAILURE() << "states " << ::testing::PrintToString(states) << " keys "
                              << ::testing::PrintToString(keys_created) << " situation " << situation(),
                false);
    }
    void post_match_choice(uint32_t c) {
        task_end[15] = [this, c] { set_choice(c); };
    }
};

TEST_F(GameStateTest, AWholeCycleFromTheFrontEndBackToOne) {
    out_of_play = {0, 1};  // a goal by side 0 in the first half: the match is decided after it
    post_match_choice(3);
    task_frames[7] = 3;
    start();
    // Nothing happens while the logo task lives.
    create_task(6, [] {
        wait(1);
        wait(1);
    });
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 10, 10, 1, 3}));
    // (8 and 6 are the test's own: the controller and the logo task.) The period ended during
    // the goal's countdown, so the second kick-off is the second half's.
    EXPECT_EQ(keys_created, (Keys{8, 6, 7, 9, 10, 11, 12, 10, 14, 15}));
    EXPECT_GE(calls_of(gva::SetGameState).at(0).frame, 3);  // the logo task ended in frame 3
    EXPECT_EQ(count(gva::FinishMatchForMode), 1u);
    EXPECT_EQ(count(gva::LoadMatchResources), 1u);
    EXPECT_EQ(count(gva::ReleaseMatchResources), 1u);
    const auto load = calls_of(gva::LoadMatchResources).at(0);
    EXPECT_EQ((std::vector<uint32_t>{load.arg[0], load.arg[1], load.arg[2], load.arg[3]}),
              (std::vector<uint32_t>{0, 5, 9, 12}));
    const auto release = calls_of(gva::ReleaseMatchResources).at(0);
    EXPECT_EQ(release.arg[0], 5u);
    EXPECT_EQ(release.arg[1], 9u);
    // The cues of a decided second half.
    const auto cues = calls_of(gva::UpdateMatchAudioCues);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].arg[0], 3u);
    EXPECT_EQ(cues[1].arg[0], 12u);
    EXPECT_EQ(load32(flow_block::kGameFlags) & 0x10000000, 0u);
    // The second half's clock starts at 45:00 through the title's table.
    EXPECT_EQ(load32(flow_block::kMatchPeriod), 1u);
}

TEST_F(GameStateTest, ChoiceTwoSkipsTheFrontEndAndKeepsTheSetup) {
    out_of_play = {0, 2};  // side 1 wins
    post_match_choice(2);
    // Ports 1 and 3 play sides 1 and 0 (the side word at +0 of each port's 904-byte record).
    store16(0x342D9C + 904 * 1, 1);
    store16(0x342D9C + 904 * 3, 0);
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 10, 10, 1, 5, 6}));
    EXPECT_EQ(count(gva::LoadFrontEnd), 1u);
    EXPECT_EQ(count(gva::FinishMatchForMode), 0u);
    EXPECT_EQ(load32(flow_block::kSideList), 3u);
    EXPECT_EQ(load32(flow_block::kSideList + flow_block::kSideListBytes), 1u);
    const auto loads = calls_of(gva::LoadMatchResources);
    ASSERT_EQ(loads.size(), 2u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(loads[0].arg[k], loads[1].arg[k]);
}

TEST_F(GameStateTest, ChoiceOnePlaysTheNextMatchWithoutReloading) {
    out_of_play = {0, 1};
    post_match_choice(1);
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 10, 10, 6, 7}));
    EXPECT_EQ(count(gva::LoadMatchResources), 1u);
    EXPECT_EQ(count(gva::ReleaseMatchResources), 0u);
    EXPECT_EQ(load32(flow_block::kFlowChoice), 0u);  // cleared by the next match's reset
}

TEST_F(GameStateTest, AChoiceDuringTheIntroductionLeavesTheMatchWithoutPlay) {
    task_frames[9] = 50;
    start();
    ASSERT_TRUE(run_until([&] { return state_is(6); }));
    run_until([] { return false; }, 3);
    set_choice(1);
    ASSERT_TRUE(reach({7, 6}));  // the period is entered and left at once; the next match begins
    EXPECT_EQ(count(gva::PrepareKickOff), 0u);
    EXPECT_EQ(count(gva::PlayClockStep), 0u);
}

TEST_F(GameStateTest, ExtraTimeFollowsALevelSecondHalfUnlessWordMIsSet) {
    post_match_choice(3);
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7}));
    EXPECT_EQ(load32(flow_block::kMatchPeriod), 2u);
    EXPECT_EQ(count(gva::UpdateMatchAudioCues), 0u);
}

TEST_F(GameStateTest, NoExtraTimeWithWordMSet) {
    store32(flow_block::kFlowWordM, 1);
    post_match_choice(3);
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 10, 10, 1}));
    EXPECT_EQ(count(gva::BeginPenaltyShootout), 0u);
}

TEST_F(GameStateTest, AfterPeriodThreeTheBreakRunsThenTheShootOutWhenLevel) {
    post_match_choice(3);
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 10, 10, 1}));
    Keys tail(keys_created.end() - 4, keys_created.end());
    EXPECT_EQ(tail, (Keys{12, 49, 14, 15}));
    EXPECT_EQ(count(gva::BeginPenaltyShootout), 1u);
}

TEST_F(GameStateTest, AGoldenGoalEndsTheMatchAfterItsCelebrationAndReplay) {
    post_match_choice(3);
    answer[gva::StateBGetWord50] = [](const Rec&) { return 1u; };
    period_passes = 200;
    // A goal by side 1 in the first pass of play of extra time (period 2).
    answer[gva::DetectOutOfPlay] = [this](const Rec&) {
        return load32(flow_block::kMatchPeriod) == 2 && count(gva::AddPeriodScore) == 0 ? 2u : 0u;
    };
    answer[gva::CheckPeriodTimeUp] = [this](const Rec&) {
        // The halves before extra time end at once; extra time waits for the goal.
        return load32(flow_block::kMatchPeriod) < 2 && situation() == 3 ? 1u : 0u;
    };
    start();
    ASSERT_TRUE(reach({3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 7, 10, 10, 1}));
    // Key 50 (the replay) ran before the end; no period end after the goal.
    Keys tail(keys_created.end() - 4, keys_created.end());
    EXPECT_EQ(tail, (Keys{10, 50, 14, 15}));
    EXPECT_EQ(count(gva::BeginPenaltyShootout), 0u);
}

TEST_F(GameStateTest, ADemonstrationEndsAtItsFirstPeriodEndAndLaunchesOnlyAfterTwoMinutes) {
    for (uint32_t elapsed : {120000u, 120001u}) {
        store32(flow_block::kFlowWordH, 1);
        store8(0x338E78, 1);  // the sound engine is busy for a while
        const size_t launches = count(gva::SysLaunch);
        const uint32_t t0 = now;
        if (elapsed == 120000u) start();
        ASSERT_TRUE(run_until([&] { return state_is(7); }));
        now = t0 + elapsed;
        ASSERT_TRUE(run_until([&] { return state_is(1); }));
        EXPECT_EQ(count(gva::SysLaunch), launches) << elapsed;  // still waiting for the sound
        run_until([] { return false; }, 5);
        EXPECT_EQ(count(gva::SysLaunch), launches);
        store8(0x338E78, 0);
        run_until([&] { return count(gva::ReleaseMatchResources) > launches; }, 50);
        EXPECT_EQ(count(gva::SysLaunch), launches + (elapsed > 120000u ? 1 : 0)) << elapsed;
        EXPECT_EQ(count(gva::MatchEndTask), 0u);
        store32(flow_block::kFlowWordH, 0);
    }
    const auto launch = calls_of(gva::SysLaunch).at(0);
    EXPECT_EQ(launch.arg[0], 0x294224u);
    EXPECT_EQ(launch.arg[1], 0x293330u);
}
}  // namespace
