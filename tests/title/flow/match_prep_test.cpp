// Match preparation and kick-offs: the set-up repairs, the kick-off countdown and the two camera
// tasks with the title's intro-shot tables.
#include <bit>
#include <cstdint>
#include <deque>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_block.h"
#include "title/flow/match_flow_names.h"
#include "title/match/logic/logic_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/screens_b_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
// Fakes the id checks and the random draws, so each repair routine can be run on chosen bad
// values. The flow block is cleared first so that no word is left over.
class MatchPrepTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(flow_block::kBase, 456);
        // The subtraction is unsigned: id 0 wraps to 0xFFFFFFFF and fails together with 45 and up,
        // so one comparison tests the range 1 to 44. The team checks below do the same for 1 to 65
        // and 1 to 50.
        log.fake(gva::IsValidSetupId, [](const CallLog::Call& c) { return c.arg[0] - 1 < 44 ? 1u : 0u; });
        log.fake(gva::IsValidTeamId, [](const CallLog::Call& c) { return c.arg[0] - 1 < 65 ? 1u : 0u; });
        log.fake(gva::IsValidSide, [](const CallLog::Call& c) { return c.arg[0] < 2 ? 1u : 0u; });
        log.fake(gva::IsTeamIdUpTo50, [](const CallLog::Call& c) { return c.arg[0] - 1 < 50 ? 1u : 0u; });
        log.fake(gva::FlowRandomNext, [this](const CallLog::Call&) {
            // front() on an empty deque is undefined, so a draw too many is reported as a failure
            // and answered with 0.
            if (draws.empty()) {
                ADD_FAILURE() << "no draw queued";
                return 0u;
            }
            const uint32_t r = draws.front();
            draws.pop_front();
            return r;
        });
    }
    std::deque<uint32_t> draws;
    CallLog log;
};

TEST_F(MatchPrepTest, AnInvalidSetupIdBecomesForty) {
    for (uint32_t id : {0u, 45u, 0xFFFFFFFFu, 7u, 44u}) {
        store32(flow_block::kSetupId, id);
        call_guest_v(gva::EnsureValidSetupId, {});
        EXPECT_EQ(load32(flow_block::kSetupId), id - 1 < 44 ? id : 40u) << id;
    }
}

// A draw r becomes team r mod 50 + 1: draw 8 gives 9, and 58 gives 9 as well, which side 0 already
// has, so side 1 moves on to 10. Draws 49 and 99 both give 50, and the step past 50 goes to 1. The
// chosen side starts as 1 and turns to 0 in the cases where side 0 had no valid team.
TEST_F(MatchPrepTest, SidesWithoutATeamDrawOneAndNeverMeetTheSameTeam) {
    const struct {
        uint32_t team0, team1;
        std::vector<uint32_t> draws;
        uint32_t expect0, expect1, chosen;
    } cases[] = {
        {0, 0, {8, 20}, 9, 21, 0},
        {0, 0, {8, 58}, 9, 10, 0},     // the same draw: side 1 takes the next id
        {0, 0, {49, 99}, 50, 1, 0},    // 50 wraps to 1
        {66, 0, {3, 4}, 4, 5, 0},
        {0, 12, {10}, 11, 12, 0},      // a valid side 1 team draws nothing
        {9, 0, {8}, 9, 10, 1},         // side 0's own team is met too; the chosen side stays
        {9, 0, {20}, 9, 21, 1},
        {9, 23, {}, 9, 23, 1},
    };
    for (const auto& c : cases) {
        store32(flow_block::kSideTeamId, c.team0);
        store32(flow_block::kSideTeamId + 4, c.team1);
        store32(flow_block::kChosenSide, 1);
        draws.assign(c.draws.begin(), c.draws.end());
        call_guest_v(gva::EnsureSideTeams, {});
        EXPECT_EQ(load32(flow_block::kSideTeamId), c.expect0) << c.team0 << " " << c.team1;
        EXPECT_EQ(load32(flow_block::kSideTeamId + 4), c.expect1) << c.team0 << " " << c.team1;
        EXPECT_EQ(load32(flow_block::kChosenSide), c.chosen) << c.team0 << " " << c.team1;
        EXPECT_TRUE(draws.empty());
    }
}

TEST_F(MatchPrepTest, ScoresOfEveryPeriodAreClearedAndNoSideScoredLast) {
    // The ten words are five periods for each of two sides. They start as 1 to 10, so a word that
    // is missed shows.
    for (uint32_t i = 0; i < 10; ++i) store32(flow_block::kPeriodScore + 4 * i, i + 1);
    store32(flow_block::kLastScoringSide, 1);
    call_guest_v(gva::ResetSideScores, {});
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(flow_block::kPeriodScore + 4 * i), 0u) << i;
    EXPECT_EQ(load32(flow_block::kLastScoringSide), 0xFFFFFFFFu);
}

// The countdown is in frames: 6 times the refresh rate when the side has a controlled player,
// otherwise 2 times. At 50 that is 300 or 100, at 60 it is 360 or 120, and two controlled players
// count the same as one.
TEST_F(MatchPrepTest, KickOffCountdownsAndTheOpeningKickOff) {
    for (GuestVa va : {gva::CopySetupWordPair, gva::ResetMatchStateForKickOff, gva::SetMarkersWord10,
                       gva::PlaceTeamsForKickOff, gva::SetMatchSituation, gva::SetCameraViewsFocus,
                       gva::SetCameraShotDelay, gva::SetPendingCameraShot, gva::StopEffect36, gva::StopEffect37,
                       gva::RequestExtraModelState, gva::ResetMatchStateForMatchStart, gva::PlaceTeamsForMatchStart})
        log.fake(va);
    uint32_t controlled = 0;
    log.fake(gva::CountControlledSidePlayers, [&](const CallLog::Call&) { return controlled; });
    log.fake(gva::GetBallState, kScratch);
    for (uint32_t c = 0; c < 3; ++c) storef32(kScratch + 4 * c, 10.0f + c);
    const struct {
        uint32_t rate, controlled, expect;
    } cases[] = {{50, 1, 300}, {50, 0, 100}, {60, 2, 360}, {60, 0, 120}};
    for (const auto& c : cases) {
        log.clear();
        store32(flow_block::kRefreshRate, c.rate);
        controlled = c.controlled;
        call_guest_v(gva::PrepareKickOff, {1});
        EXPECT_EQ(load32(flow_block::kKickOffCountdown), c.expect);
    }
    EXPECT_EQ(log.calls_of(gva::CountControlledSidePlayers)[0].arg[0], 1u);
    EXPECT_EQ(log.calls_of(gva::PlaceTeamsForKickOff)[0].arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::PlaceTeamsForKickOff)[0].arg[1], 1u);
    EXPECT_EQ(log.calls_of(gva::SetMatchSituation)[0].arg[0], 1u);
    const GuestVa focus = log.calls_of(gva::SetCameraViewsFocus)[0].arg[0];
    EXPECT_NE(focus, kScratch);  // a copy of the ball's position
    EXPECT_EQ(loadf32(focus + 8), 12.0f);
    EXPECT_EQ(log.calls_of(gva::SetPendingCameraShot)[0].arg[0], 0x09EE75u);
    EXPECT_EQ(log.calls_of(gva::RequestExtraModelState)[0].arg[0], 1u);

    log.clear();
    call_guest_v(gva::PrepareMatchKickOff, {});
    // The opening kick-off gets a fixed 9999, not a multiple of the rate, which is still 60 here.
    // The order check covers the whole log, so it also shows that no camera call and no player
    // count is made.
    EXPECT_EQ(load32(flow_block::kKickOffCountdown), 9999u);
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ResetMatchStateForMatchStart, gva::PlaceTeamsForMatchStart,
                                                 gva::SetMatchSituation}));
}

// The two tasks share one word, the camera shot result, which the get and set fakes keep in
// shot_result. The intro stores its shot's answer there; the kick-off task reads it and sets it to
// 0.
class CameraTaskTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(flow_block::kBase, 456);
        for (GuestVa va : {gva::UpdateMatchAudioCues, gva::ShowTimedSlot, gva::SetCameraMode, gva::PlayKickOffCue,
                           gva::CameraReset, gva::InitCameraRecords, gva::ResetCameraShots,
                           gva::RunKickOffCameraSequence})
            log.fake(va);
        log.fake(gva::GetCameraShotResult, [this](const CallLog::Call&) { return shot_result; });
        log.fake(gva::SetCameraShotResult, [this](const CallLog::Call& c) { return shot_result = c.arg[0]; });
        // The table: set-up i + 1 reaches case (i mod 20); the shots answer their case number.
        for (uint32_t i = 0; i < 44; ++i) store8(0x0E77FC + i, static_cast<uint8_t>(i % 20));
        // Two tables choose the shot: the byte at 0x0E77FC + set-up - 1 gives a case number, and
        // the word at 0x0E77AC + 4 * case gives the address for that case. Twenty words are 80
        // bytes, so the byte table starts right after them. Shot k answers 100 + k, which lets the
        // result name the case.
        for (uint32_t k = 0; k < 20; ++k) {
            store32(0x0E77AC + 4 * k, kLabels[k]);
            log.fake(kShots[k], 100 + k);
        }
    }
    static constexpr GuestVa kLabels[20] = {0x0E76C1, 0x0E76CE, 0x0E76DB, 0x0E76E8, 0x0E76F5, 0x0E7702, 0x0E770F,
                                            0x0E7719, 0x0E7723, 0x0E772D, 0x0E7737, 0x0E7741, 0x0E774B, 0x0E7755,
                                            0x0E775F, 0x0E7769, 0x0E7773, 0x0E777A, 0x0E7781, 0x0E7788};
    // These stand in case order and must match kLabels entry by entry. The last case is the
    // fly-by, which a set-up id out of range takes too.
    static constexpr GuestVa kShots[20] = {
        gva::SetupIntroShot01, gva::SetupIntroShot02, gva::SetupIntroShot03, gva::SetupIntroShot04,
        gva::SetupIntroShot05, gva::SetupIntroShot06, gva::SetupIntroShot07, gva::SetupIntroShot08,
        gva::SetupIntroShot09, gva::SetupIntroShot10, gva::SetupIntroShot11, gva::SetupIntroShot12,
        gva::SetupIntroShot13, gva::SetupIntroShot14, gva::SetupIntroShot15, gva::SetupIntroShot16,
        gva::SetupIntroShot17, gva::SetupIntroShot18, gva::SetupIntroShot19, gva::RunCameraPathFlyBy};
    uint32_t shot_result = 0;
    CallLog log;
};

// Set-up 21 is index 20, and 20 mod 20 = 0, so it answers 100; 44 is index 43, case 3, so 103. Ids
// 0 and 45 lie outside the 44 table bytes and end in the fly-by with 119, the same as set-up 20.
TEST_F(CameraTaskTest, TheIntroRunsTheShotOfItsSetupAndKeepsItsResult) {
    const struct {
        uint32_t setup, expect;
    } cases[] = {{1, 100}, {5, 104}, {20, 119}, {21, 100}, {44, 103}, {45, 119}, {0, 119}};
    for (const auto& c : cases) {
        store32(flow_block::kSetupId, c.setup);
        log.clear();
        call_guest_v(gva::MatchIntroCameraTask, {});
        EXPECT_EQ(shot_result, c.expect) << c.setup;
        EXPECT_EQ(log.calls_of(gva::UpdateMatchAudioCues).at(0).arg[0], 0u);
        EXPECT_EQ(log.calls_of(gva::ShowTimedSlot).at(0).arg[0], 11u);
        EXPECT_EQ(log.calls_of(gva::ShowTimedSlot).at(0).arg[1], std::bit_cast<uint32_t>(5.0f));
    }
    // The table decides: set-up 1 now reaches the fourth case.
    store8(0x0E77FC, 3);
    store32(flow_block::kSetupId, 1);
    call_guest_v(gva::MatchIntroCameraTask, {});
    EXPECT_EQ(shot_result, 103u);
}

// With kFlowWordH set, neither task runs its shots. The intro leaves the shot result as it was,
// while the kick-off task still sets it to 0. The start value is neither 0 nor a shot's answer, so
// the two outcomes can be told apart.
TEST_F(CameraTaskTest, DemonstrationsTakeCameraModeFourInBothTasks) {
    store32(flow_block::kFlowWordH, 1);
    store32(flow_block::kSetupId, 5);
    shot_result = 0xFFFFFFFE;
    call_guest_v(gva::MatchIntroCameraTask, {});
    EXPECT_EQ(shot_result, 0xFFFFFFFEu);  // kept
    EXPECT_EQ(log.calls_of(gva::SetCameraMode).at(0).arg[0], 4u);
    EXPECT_EQ(log.count(gva::SetupIntroShot05), 0u);
    log.clear();
    call_guest_v(gva::KickOffCameraTask, {});
    EXPECT_EQ(shot_result, 0u);
    EXPECT_EQ(log.calls_of(gva::SetCameraMode).at(0).arg[0], 4u);
    EXPECT_EQ(log.count(gva::RunKickOffCameraSequence), 0u);
}

// The previous result has to be read before it is cleared, or the sequence would be given 0. SetUp
// leaves kFlowWordH at 0, which selects this branch.
TEST_F(CameraTaskTest, TheKickOffSequenceGetsThePreviousResultWhichIsCleared) {
    for (uint32_t previous : {0xFFFFFFFEu, 7u}) {
        shot_result = previous;
        log.clear();
        call_guest_v(gva::KickOffCameraTask, {});
        EXPECT_EQ(shot_result, 0u);
        EXPECT_EQ(log.calls_of(gva::RunKickOffCameraSequence).at(0).arg[0], previous);
        EXPECT_EQ(log.order().front(), gva::PlayKickOffCue);
    }
}
}  // namespace
