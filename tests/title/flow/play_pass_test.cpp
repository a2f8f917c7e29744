// The play pass under a scripted match: the kicking side, the clock hold, the countdowns at 50
// and 60 Hz, the camera sequences of situations 10 and 12, the restart decision and the
// celebration with its replay.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/match_harness_fixture.h"
#include "title/flow/flow_block.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(SetUpCameraFollowA, 0x1444C9)  // the restart camera's entry of the close-up orbit

namespace {
constexpr uint32_t kPlay = 3;

class PlayPassTest : public MatchHarness {
protected:
    void SetUp() override {
        MatchHarness::SetUp();
        period_passes = 100000;  // periods end when a test says
        answer[gva::CheckPeriodTimeUp] = [this](const Rec&) { return period_over; };
        task_end[15] = [this] { set_choice(3); };
    }
    // Starts the controller and runs it into the first period's play (situation 3).
    void into_play(uint32_t rate = 60) {
        store32(flow_block::kRefreshRate, rate);
        start();
        ASSERT_TRUE(run_until([&] { return situation() == kPlay && count(gva::DetectOutOfPlay) > 0; }));
    }
    // The frame of the first call of va after frame from, or -1.
    int first_frame(GuestVa va, int from = 0) const {
        for (const Rec& r : calls)
            if (r.va == va && r.frame >= from) return r.frame;
        return -1;
    }
    std::vector<uint32_t> kicking_sides() const {
        std::vector<uint32_t> v;
        for (const Rec& r : calls_of(gva::PrepareKickOff)) v.push_back(r.arg[0]);
        return v;
    }
    uint32_t period_over = 0;
};

TEST_F(PlayPassTest, TheFirstKickOffOfEachPeriodAndTheSideThatConceded) {
    // Four level periods: sides 0, 1, 0, 1 kick off.
    answer[gva::CheckPeriodTimeUp] = [this](const Rec&) { return situation() == kPlay ? 1u : 0u; };
    start();
    ASSERT_TRUE(run_until([&] { return count(gva::BeginPenaltyShootout) > 0; }));
    EXPECT_EQ(kicking_sides(), (std::vector<uint32_t>{0, 1, 0, 1}));
}

TEST_F(PlayPassTest, AfterAGoalTheOtherSideKicksOffAndWithNoScorerSideZero) {
    const struct {
        uint32_t event, side;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        into_play();
        out_of_play = {c.event};
        ASSERT_TRUE(run_until([&] { return count(gva::PrepareKickOff) == 2; }));
        EXPECT_EQ(kicking_sides().back(), c.side);
        // The kick-off pass runs none of steps 4 to 9.
        const int f = calls_of(gva::PrepareKickOff).back().frame;
        for (const Rec& r : calls)
            if (r.frame == f) {
                EXPECT_NE(r.va, gva::DetectOutOfPlay);
                EXPECT_NE(r.va, gva::PlayClockStep);
            }
        TearDown();
        SetUp();
    }
    // A celebration with no scorer recorded: side 0 kicks off.
    into_play();
    set_situation(19);
    ASSERT_TRUE(run_until([&] { return count(gva::PrepareKickOff) == 2; }));
    EXPECT_EQ(kicking_sides().back(), 0u);
}

TEST_F(PlayPassTest, TheClockIsHeldUntilTheKickOffHasBeenTaken) {
    into_play();
    run_until([] { return false; }, 3);
    // Held (0) in every pass up to and including the first pass in play, which releases the
    // hold once the situation has left 1 and 2; running (1) from then on.
    const int first_play = calls_of(gva::DetectOutOfPlay).at(0).frame;
    const auto steps = calls_of(gva::PlayClockStep);
    ASSERT_GE(steps.size(), 4u);
    for (const Rec& r : steps) EXPECT_EQ(r.arg[0], r.frame <= first_play ? 0u : 1u) << r.frame;
    EXPECT_EQ(steps.back().arg[0], 1u);
}

TEST_F(PlayPassTest, CountdownsLastTheirFramesAtFiftyAndSixtyHertz) {
    const struct {
        uint32_t event;
        GuestVa start;
        int frames60, frames50;
    } cases[] = {
        {1, gva::StartGoalCelebration, 60, 50},
        {3, gva::StartThrowIn, 25, 25},
        {4, gva::StartGoalKick, 60, 50},
        {5, gva::StartCornerKick, 60, 50},
    };
    for (const auto& c : cases) {
        for (uint32_t rate : {60u, 50u}) {
            SCOPED_TRACE(testing::Message() << c.event << " at " << rate);
            into_play(rate);
            out_of_play = {c.event};
            ASSERT_TRUE(run_until([&] { return count(c.start) > 0; }, 200));
            // The event is seen by the last DetectOutOfPlay before the pause.
            int seen = -1;
            for (const Rec& r : calls_of(gva::DetectOutOfPlay)) seen = r.frame;
            EXPECT_EQ(first_frame(c.start) - seen, rate == 60 ? c.frames60 : c.frames50);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(PlayPassTest, SituationElevenWaitsEightFramesThenFourSecondsOfCamera) {
    for (uint32_t rate : {60u, 50u}) {
        SCOPED_TRACE(rate);
        into_play(rate);
        answer[gva::GetBallWord130] = [](const Rec&) { return 7u; };
        answer[gva::GetMatchPhase] = [](const Rec&) { return 5u; };
        ASSERT_TRUE(run_until([&] { return situation() == 11; }, 5));
        const int set_at = frame_number();
        answer[gva::GetMatchPhase] = [](const Rec&) { return 0u; };
        ASSERT_TRUE(run_until([&] { return count(gva::PlaySituation12Cue) > 0; }, 20));
        EXPECT_EQ(frame_number() - set_at, 8);
        ASSERT_TRUE(run_until([&] { return count(gva::StartFreeKick) > 0; }, 1000));
        EXPECT_EQ(count(gva::CameraUpdate), 4 * rate);
        EXPECT_EQ(calls_of(gva::SetUpCameraFollowB).at(0).arg[2], 150u);
        EXPECT_EQ(calls_of(gva::SetCameraMode).back().arg[0], 4u);
        EXPECT_EQ(count(gva::FreeCameraRecord), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(PlayPassTest, AChoiceEndsTheCameraSequenceAndTheRestartStillFollows) {
    into_play();
    answer[gva::GetBallWord130] = [](const Rec&) { return 7u; };
    answer[gva::GetMatchPhase] = [](const Rec&) { return 5u; };
    ASSERT_TRUE(run_until([&] { return situation() == 11; }, 5));
    answer[gva::GetMatchPhase] = [](const Rec&) { return 0u; };
    ASSERT_TRUE(run_until([&] { return count(gva::CameraUpdate) == 10; }, 100));
    set_choice(1);
    ASSERT_TRUE(run_until([&] { return count(gva::StartFreeKick) > 0; }, 5));
    EXPECT_EQ(count(gva::CameraUpdate), 11u);  // the iteration in progress reads the choice
    ASSERT_TRUE(run_until([&] { return states.back() == 6; }, 50));  // the match is left
}

TEST_F(PlayPassTest, TheRestartDecisionsThreeOutcomes) {
    const struct {
        uint32_t a, b;
        int32_t word_e;
        int count6, count7;
        GuestVa applied;
    } cases[] = {
        {1, 0, -1, 0, 0, 0},
        {0, 1, 0, 1, 0, gva::ApplyRestartOutcomeA},
        {0, 0, 1, 0, 1, gva::ApplyRestartOutcomeB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word_e);
        into_play();
        answer[gva::DecideRestartOutcomeA] = [&](const Rec&) { return c.a; };
        answer[gva::DecideRestartOutcomeB] = [&](const Rec&) { return c.b; };
        answer[gva::GetPlayerSide] = [](const Rec&) { return 1u; };
        store32(flow_block::kRestartCountedPlayer, 13);
        store32(flow_block::kRestartSpotPlayer, 14);
        store32(flow_block::kRestartIsPenalty, 1);
        store32(flow_block::kFlowMarker, 3);
        set_situation(8);
        ASSERT_TRUE(run_until([&] { return situation() == 9; }, 10));
        const int decided = frame_number();
        EXPECT_LE(load32(flow_block::kFlowMarker), 0u);
        EXPECT_EQ(static_cast<int32_t>(load32(flow_block::kFlowWordE)), c.word_e);
        EXPECT_EQ(load32(flow_block::kSideCount + 8 * 5 + 4), static_cast<uint32_t>(c.count6));
        EXPECT_EQ(load32(flow_block::kSideCount + 8 * 6 + 4), static_cast<uint32_t>(c.count7));
        if (c.applied) {
            EXPECT_EQ(calls_of(c.applied).at(0).arg[0], 13u);
        }
        EXPECT_EQ(calls_of(gva::SetPendingCameraShot).back().arg[0], 0x09D14Fu);
        // Two seconds and one frame later the camera of situation 10, then four seconds of it.
        ASSERT_TRUE(run_until([&] { return situation() == 10; }, 200));
        EXPECT_EQ(frame_number() - decided, 2 * 60 + 2);
        ASSERT_TRUE(run_until([&] { return count(gva::AwardPenaltyKick) > 0; }, 400));
        EXPECT_EQ(count(gva::CameraUpdate), 240u);
        const auto award = calls_of(gva::AwardPenaltyKick).at(0);
        EXPECT_EQ(award.arg[0], 13u);
        EXPECT_EQ(award.arg[1], 14u);
        EXPECT_EQ(calls_of(gva::SetUpCameraFollowA).at(0).arg[2], 200u);
        TearDown();
        SetUp();
    }
}

TEST_F(PlayPassTest, TheCelebrationEndsAfterTwentyFiveSecondsOrWithItsTask) {
    // A long-lived celebration task: the celebration lasts 25 seconds of frames.
    answer[gva::StartGoalCelebration] = [this](const Rec&) {
        set_situation(19);
        create_task(16, [] {
            for (int i = 0; i < 5000; ++i) wait(1);
        });
        return 0u;
    };
    answer[gva::StateBGetWord50] = [](const Rec&) { return 1u; };
    into_play();
    out_of_play = {1};
    ASSERT_TRUE(run_until([&] { return situation() == 19; }, 200));
    const int began = frame_number();
    period_over = 1;  // ignored during the celebration
    ASSERT_TRUE(run_until([&] { return count(gva::StopEffect36) > 0; }, 3000));
    // Counted from the pass after the one that started it (the celebration is seen after the
    // pass's wait).
    EXPECT_EQ(frame_number() - began, 25 * 60 + 1);
    EXPECT_EQ(keys_created.back(), 50);  // the replay
    EXPECT_EQ(states.back(), 7u);        // no period end yet
    ASSERT_TRUE(run_until([&] { return states.back() == 8; }, 20));
}

TEST_F(PlayPassTest, NoReplayInDemonstrationsOrWithoutOne) {
    for (uint32_t demo : {0u, 1u}) {
        SCOPED_TRACE(demo);
        answer[gva::StateBGetWord50] = [demo](const Rec&) { return demo ? 1u : 0u; };
        store32(flow_block::kFlowWordH, demo);
        into_play();
        out_of_play = {1};
        ASSERT_TRUE(run_until([&] { return count(gva::StopEffect36) > 0; }, 300));
        for (int32_t k : keys_created) EXPECT_NE(k, 50);
        TearDown();
        SetUp();
    }
}
}  // namespace

namespace {
TEST_F(PlayPassTest, TheTitlesTablesChooseTheClockStartAndTheOutOfPlayCase) {
    // Period 0 now starts its clock at 45:00, and event 1 is a corner instead of a goal.
    store32(0x0E7251, 0x0E64B2);
    store32(0x0E7261, 0x0E6820);
    into_play();
    EXPECT_EQ(load32(flow_block::kMatchClock), 45u << 24);
    out_of_play = {1};
    ASSERT_TRUE(run_until([&] { return count(gva::StartCornerKick) > 0; }, 100));
    EXPECT_EQ(count(gva::AddPeriodScore), 0u);
    EXPECT_EQ(calls_of(gva::PlaySituationCues).at(0).arg[0], 3u);
}
}  // namespace
