// The camera path shots as recorded call lists over a scripted path state and pads: each
// member's set-up, the fly-by's five-second rule and prompt, the counted shots' passes kept over
// every play and apart from each other, the finishes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"
#include "title/camera/presets/presets_names.h"

GUEST_EXTERN(AnyPadStateMask, 0x160AE8)
GUEST_EXTERN(AnyPadState, 0x160B3E)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(ScreenEffectStartShrinkSlow, 0x15F6B9)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace {
using namespace camera_test;
constexpr GuestVa kPrompt = 0x34B5DC;

class CameraPathShotsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        for (GuestVa va : {gva::SelectCameraPath, gva::SetCameraPathState, gva::SetCameraPathScaleA,
                           gva::SetCameraPathScaleB, gva::SetCameraPathStepFrames, gva::SetCameraPathSwap,
                           gva::SetCameraMode, gva::ScreenEffectStartShrinkSlow, gva::ScreenEffectStartFull})
            log.fake(va);
        log.fake(gva::TaskWait, [this](const CallLog::Call&) {
            ++frame;
            return 0u;
        });
        log.fake(gva::GetCameraPathState, [this](const CallLog::Call&) { return frame >= path_end ? 3u : 0u; });
        log.fake(gva::AnyPadState, [this](const CallLog::Call&) { return presses.count(frame) ? 1u : 0u; });
        log.fake(gva::AnyPadStateMask, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 0x41u);
            return presses.count(frame) ? 1u : 0u;
        });
        log.fake(gva::GetRefreshRate, [this](const CallLog::Call&) { return refresh; });
    }
    int32_t play(GuestVa shot) {
        frame = 0;
        log.clear();
        return static_cast<int32_t>(call_guest(shot, {}));
    }
    // The calls after the last test of the wait loop (the refresh rate left out).
    std::vector<GuestVa> finish_calls() const {
        const std::vector<GuestVa> order = log.order();
        size_t last = 0;
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k] == gva::GetCameraPathState || order[k] == gva::AnyPadState || order[k] == gva::AnyPadStateMask)
                last = k;
        std::vector<GuestVa> v;
        for (size_t k = last + 1; k < order.size(); ++k)
            if (order[k] != gva::GetRefreshRate) v.push_back(order[k]);
        return v;
    }
    int frame = 0, path_end = 1000000;
    uint32_t refresh = 60;
    std::set<int> presses;
};

const GuestVa kCounted[17] = {gva::ShootoutCameraPreset0,  gva::ShootoutCameraPreset1,  gva::ShootoutCameraPreset2,
                              gva::ShootoutCameraPreset3,  gva::CameraPathShot6,        gva::ShootoutCameraPreset4,
                              gva::ShootoutCameraPreset5,  gva::ShootoutCameraPreset6,  gva::ShootoutCameraPreset7,
                              gva::ShootoutCameraPreset8,  gva::ShootoutCameraPreset9,  gva::ShootoutCameraPreset10,
                              gva::ShootoutCameraPreset11, gva::ShootoutCameraPreset12, gva::ShootoutCameraPreset13,
                              gva::ShootoutCameraPreset14, gva::ShootoutCameraPreset15};

TEST_F(CameraPathShotsTest, EveryMembersSetUpInOrder) {
    path_end = 0;
    struct Want {
        float a[3], b[3];
        uint32_t frames;
    };
    std::vector<std::pair<GuestVa, Want>> shots{{gva::RunCameraPathFlyBy, {{1, 335, 1}, {1, -0.9f, 1}, 300}}};
    for (uint32_t k = 0; k < 17; ++k) {
        const uint32_t shot = k + 2;
        Want w{{1, 335, 1}, {1, -0.9f, 1}, shot == 2 ? 150u : 15u};
        if (shot == 6) w = {{1, 150, 1}, {1, -4, 1}, 15};
        if (shot == 11) w = {{1, 250, 1}, {1, -0.5f, 1}, 15};
        shots.push_back({kCounted[k], w});
    }
    for (const auto& [va, w] : shots) {
        play(va);
        const std::vector<GuestVa> order = log.order();
        const std::vector<GuestVa> head(order.begin(), order.begin() + 7);
        EXPECT_EQ(head, (std::vector<GuestVa>{gva::SelectCameraPath, gva::SetCameraPathState, gva::SetCameraPathScaleA,
                                              gva::SetCameraPathScaleB, gva::SetCameraPathStepFrames,
                                              gva::SetCameraPathSwap, gva::SetCameraMode}))
            << std::hex << va;
        const auto& c = log.calls();
        EXPECT_EQ(c[0].arg[0], 0u);
        EXPECT_EQ(c[1].arg[0], 0u);
        for (uint32_t n = 0; n < 3; ++n) {
            EXPECT_EQ(from_bits(c[2].arg[n]), w.a[n]) << std::hex << va;
            EXPECT_EQ(from_bits(c[3].arg[n]), w.b[n]) << std::hex << va;
        }
        EXPECT_EQ(c[4].arg[0], w.frames) << std::hex << va;
        EXPECT_EQ(c[5].arg[0], 1u);
        EXPECT_EQ(c[6].arg[0], 1u);
    }
}

TEST_F(CameraPathShotsTest, TheFlyByHonoursPressesAfterFiveSeconds) {
    for (const uint32_t rate : {60u, 50u}) {
        refresh = rate;
        const int limit = static_cast<int>(5 * rate);
        // A press in every frame: honoured in the pass that begins with the counter at limit + 1.
        presses.clear();
        for (int f = 0; f < 2000; ++f) presses.insert(f);
        store32(kPrompt, 0);
        EXPECT_EQ(play(gva::RunCameraPathFlyBy), -1);
        EXPECT_EQ(frame, limit + 2) << rate;
        EXPECT_EQ(load32(kPrompt), 1u);
        // The camera left in mode 1, the path not stopped, no effect.
        const auto modes = log.calls_of(gva::SetCameraMode);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].arg[0], 1u);
        EXPECT_EQ(log.calls_of(gva::SetCameraPathState).size(), 1u);
        EXPECT_EQ(log.count(gva::ScreenEffectStartShrinkSlow), 0u);
    }
    // Before the limit: no prompt, and the path running out finishes with the corner step.
    refresh = 60;
    presses = {1, 2, 3};
    path_end = 100;
    store32(kPrompt, 0);
    EXPECT_EQ(play(gva::RunCameraPathFlyBy), 0);
    EXPECT_EQ(load32(kPrompt), 0u);
    EXPECT_EQ(finish_calls(), (std::vector<GuestVa>{gva::ScreenEffectStartShrinkSlow, gva::TaskWait,
                                                    gva::SetCameraPathState, gva::SetCameraMode}));
    EXPECT_EQ(log.calls_of(gva::SetCameraPathState).back().arg[0], 3u);
    EXPECT_EQ(log.calls_of(gva::SetCameraMode).back().arg[0], 4u);
    EXPECT_EQ(frame, 101);
}

TEST_F(CameraPathShotsTest, CountedShotsKeepTheirPassesOverEveryPlayAndApart) {
    presses.clear();
    for (int f = 0; f < 2000; ++f) presses.insert(f);
    // Shot 5's first play: 61 passes ignored, the 62nd honoured.
    play(gva::ShootoutCameraPreset3);
    EXPECT_EQ(frame, 62);
    EXPECT_EQ(finish_calls(), (std::vector<GuestVa>{gva::SetCameraPathState, gva::SetCameraMode}));
    // Its next play honours a press in its first pass; shot 7's count is its own.
    play(gva::ShootoutCameraPreset3);
    EXPECT_EQ(frame, 1);
    play(gva::ShootoutCameraPreset4);
    EXPECT_EQ(frame, 62);
    // A play that ran out leaves the count where it stopped; the next goes on from there.
    presses.clear();
    path_end = 30;
    play(gva::ShootoutCameraPreset5);
    EXPECT_EQ(frame, 30);
    for (int f = 0; f < 2000; ++f) presses.insert(f);
    path_end = 1000000;
    play(gva::ShootoutCameraPreset5);
    EXPECT_EQ(frame, 62 - 30);
    // A press and the path's end in one frame take the same finish.
    path_end = 1;
    play(gva::ShootoutCameraPreset3);
    EXPECT_EQ(finish_calls(), (std::vector<GuestVa>{gva::SetCameraPathState, gva::SetCameraMode}));
}

TEST_F(CameraPathShotsTest, ShotTwoStepsTheCornerAndShotSixFadesAfterTheHandBack) {
    path_end = 5;
    play(gva::ShootoutCameraPreset0);
    EXPECT_EQ(finish_calls(), (std::vector<GuestVa>{gva::ScreenEffectStartShrinkSlow, gva::TaskWait,
                                                    gva::SetCameraPathState, gva::SetCameraMode}));
    for (const bool pressed : {false, true}) {
        presses.clear();
        if (pressed)
            for (int f = 0; f < 2000; ++f) presses.insert(f);
        path_end = pressed ? 1000000 : 5;
        EXPECT_EQ(play(gva::CameraPathShot6), 0);
        EXPECT_EQ(finish_calls(),
                  (std::vector<GuestVa>{gva::SetCameraPathState, gva::SetCameraMode, gva::ScreenEffectStartFull}));
        EXPECT_EQ(log.calls_of(gva::ScreenEffectStartFull).back().arg[0], 30u);
    }
}
}  // namespace
