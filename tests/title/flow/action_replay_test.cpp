#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/flow/presentation_fixture.h"
#include "title/effects/marker_names.h"
#include "title/screens/screens_b_names.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/state/replay_names.h"

namespace {
class ActionReplayTest : public PresentationTest {
protected:
    uint32_t kind = 2, mode = 1, shot_result = 0, controlled[2] = {0, 0}, side_pressed = 0, any_pressed = 0;
    std::vector<uint32_t> modes_set, word34, word44;
    std::vector<int> placements, waits_of_tasks;
    // Runs of the match tasks by key, counted by their bodies.
    int runs30always = 0, runs30 = 0, runs31a = 0, runs31b = 0, runs40 = 0;

    void SetUp() override {
        PresentationTest::SetUp();
        store32(flow_block::kRefreshRate, 5);
        storef32(flow_block::kFrameStep, 0.0167f);
        storef32(0x2320EC, 1000.0f);
        log.fake(gva::GetMatchSituation, [](const CallLog::Call&) { return load32(flow_block::kMatchSituation); });
        log.fake(gva::SetMarkersWord10);
        log.fake(gva::StateBSetMode, [this](const CallLog::Call& c) {
            modes_set.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::StateBGetWord14, 0x1234);
        log.fake(gva::StateBSetWord34, [this](const CallLog::Call& c) {
            word34.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::StateBSetWord44, [this](const CallLog::Call& c) {
            word44.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::StateBGetMode, [this](const CallLog::Call&) { return mode; });
        log.fake(gva::StateBGetWord04, [this](const CallLog::Call&) { return kind; });
        log.fake(gva::SetCameraShotDelay);
        log.fake(gva::SetPendingCameraShot);
        log.fake(gva::GetCameraShotResult, [this](const CallLog::Call&) { return shot_result; });
        log.fake(gva::CountControlledSidePlayers, [this](const CallLog::Call& c) { return controlled[c.arg[0] & 1]; });
        log.fake(gva::AnySidePadPressed, [this](const CallLog::Call&) { return side_pressed; });
        log.fake(gva::AnyPadStateMask, [this](const CallLog::Call&) { return any_pressed; });
        log.fake(gva::ScreenEffectStartGrow);
        log.fake(gva::ResetNetRipples);
        fake_frames(gva::AdvanceScenePlacement, placements);
        counting_task(30, runs30always, 1);  // always-run: never suspended
        counting_task(30, runs30);
        counting_task(31, runs31a);
        counting_task(31, runs31b);
        counting_task(40, runs40);
    }
    void counting_task(int32_t key, int& runs, uint32_t flags = 0) {
        create_task(key, [this, &runs] {
            for (;;) {
                ++runs;
                wait(1);
            }
        }, flags);
    }
    void run() {
        store32(flow_block::kMatchSituation, 18);  // saved, then restored
        start(50, gva::ActionReplayTask);
        store32(flow_block::kMatchSituation, 18);
    }
};

// The three suspensions each end the task's turn; only the first suspendable task of a key is
// suspended, and all are resumed.
TEST_F(ActionReplayTest, OtherKindsShowNothingButRestoreAndResume) {
    kind = 0;
    run();
    frames(3);  // one suspension a frame, keys 30, 31, 40
    EXPECT_EQ(runs30always, 3);
    EXPECT_EQ(runs30, 1);
    EXPECT_EQ(runs31a, 2);
    EXPECT_EQ(runs31b, 3);
    EXPECT_EQ(runs40, 3);
    store32(flow_block::kMatchSituation, 3);
    frame();
    EXPECT_EQ(load32(flow_block::kMatchSituation), 18u);
    EXPECT_EQ(placements, (std::vector<int>{4}));
    EXPECT_EQ(log.count(gva::GetCameraShotResult), 0u);
    frame();
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(runs30, 2);  // resumed
    EXPECT_EQ(runs31a, 3);
    EXPECT_EQ(runs40, 4);
    EXPECT_EQ(modes_set, (std::vector<uint32_t>{1}));
    EXPECT_EQ(word34, (std::vector<uint32_t>{0x1234}));
    // The playback step: the integer part of frame step x the constant, as a float.
    const float step = std::trunc(static_cast<double>(0.0167f) * 1000.0);
    EXPECT_EQ(f32_from_bits(word44.at(0)), step);
}

// The first refresh rate x 2 frames always play, whatever the mode does.
TEST_F(ActionReplayTest, ModeIsReadAgainOnlyAfterTheSkipDelay) {
    run();
    frames(3);
    const int loop_start = frame_number() + 1;
    mode = 0;
    run_until_ended(50);
    // Waits in frames loop_start .. loop_start + 10; the 11th check sees the mode.
    EXPECT_EQ(ended, loop_start + 11 + 1);
    EXPECT_EQ(modes_set, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(log.count(gva::ScreenEffectStartGrow), 1u);
    EXPECT_EQ(log.count(gva::ResetNetRipples), 1u);
    EXPECT_EQ(load32(flow_block::kMatchSituation), 18u);
}

TEST_F(ActionReplayTest, FrameLimitShotResultAndSkips) {
    struct Case {
        uint32_t controlled0, controlled1, side, any, shot;
        int loop_frames;  // waits in the replay loop
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1221},   // nothing ends it: the 1,220-frame limit
        {0, 0, 0, 0, 0xFFFFFFFE, 0},  // a shot result of -2 ends it before the first wait
        {1, 1, 1, 0, 0, 11},     // both sides controlled: a side's pad skips
        {1, 1, 0, 1, 0, 1221},   // ... and any pad does not
        {1, 0, 0, 1, 0, 11},     // otherwise any pad skips
        {0, 1, 1, 0, 0, 1221},
    };
    for (const Case& c : cases) {
        controlled[0] = c.controlled0;
        controlled[1] = c.controlled1;
        side_pressed = c.side;
        any_pressed = c.any;
        shot_result = c.shot;
        run();
        frames(3);
        const int loop_start = frame_number() + 1;
        run_until_ended(2000);
        EXPECT_EQ(ended - loop_start, c.loop_frames + 1) << c.controlled0 << c.controlled1 << c.side << c.any << c.shot;
    }
}
}  // namespace
