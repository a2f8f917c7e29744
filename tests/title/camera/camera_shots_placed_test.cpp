// The camera shot handlers that place the camera on players and goal ends, glide to fixed, current
// or requested views, link their path to the moving points, take the side views and stand high in
// front of a goal: their views, lengths and placed points at the thresholds that decide them, the
// guards, the fallbacks for missing players and the follow-up of the marked player's shot.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"

GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)

namespace {
using namespace camera_test;

using CameraPlacedShotTest = CameraShotsTest;

// The state set up here meets the conditions of all the handlers in the table at once: a changed
// situation, view 7 for the wide shot, a player in slot 7, and a ball above zero so that the goal
// shots take the positive end.
TEST_F(CameraPlacedShotTest, EachPlacedShotQueuesItsPointsOnView2) {
    situation_changed(true);
    store32(kView, 7);
    slot7 = 5;
    // The y value of 99 must leave no trace. The slot-7 shot scales only x and z of this vector
    // and puts its eye at the fixed height 50.
    place_player(5, {10.0f, 0.0f, 20.0f}, {4.0f, 99.0f, 8.0f});
    store_vec(kShotBallVec6, {0.0f, 0.0f, 0.0f});
    ball(1.0f, 0.0f);
    const float reach = shot_float(0x23122C);
    const struct {
        GuestVa handler;
        int32_t length;
        Vec3f eye, target;
    } cases[] = {
        {gva::CameraShotSlot7Player, 300, {10.0f + 4.0f * reach, 50.0f, 20.0f + 8.0f * reach}, {10.0f, 75.0f, 20.0f}},
        {gva::CameraShotIntoGoal, 200, {1508.77f, 98.335f, -54.272f}, {1858.824f, 15.921f, -11.161f}},
        {gva::CameraShotFixedEndA, 200, {1156.367f, 65.759f, 207.753f}, {1334.025f, 58.69f, 116.169f}},
        {gva::CameraShotFixedEndB, 1, {1205.487f, 70.866f, 150.954f}, {1375.743f, 134.501f, 72.236f}},
        {gva::CameraShotFixedUpward, 1, {400.0f, 30.0f, 0.0f}, {400.0f, 33.0f, 0.0f}},
        {gva::CameraShotWideTowardsGoal, 1100, {0.0f + shot_float(0x232108), 320.0f, 350.0f}, {1800.0f, 70.0f, -100.0f}},
        {gva::CameraShotHighSideTowardsGoal, 200, {1304.703f, 148.958f, 783.578f}, {1353.193f, 106.753f, 593.191f}},
    };
    for (const auto& c : cases) {
        // The recorded calls are dropped before each case, so the one SetCameraWord924 call
        // counted below belongs to this handler.
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(c.handler, 2, c.length);
        EXPECT_EQ(queued_vec(s, kStepEye), c.eye) << std::hex << c.handler;
        EXPECT_EQ(queued_vec(s, kStepLookAt), c.target) << std::hex << c.handler;
        EXPECT_EQ(queued_vec(s, kStepUp), kUpVec) << std::hex << c.handler;
        EXPECT_EQ(calls_of(gva::SetCameraWord924).size(), 1u) << std::hex << c.handler;
    }
    // Without a slot-7 player there is no shot.
    slot7 = -1;
    calls.clear();
    run(gva::CameraShotSlot7Player);
    EXPECT_FALSE(acted());
}

// For a ball below zero only the x values of eye and target are multiplied by the factor, while
// heights and z stay the same. A ball at exactly zero counts as the positive side, and situation
// 22 keeps the positive goal even at -1.
TEST_F(CameraPlacedShotTest, TheShotIntoGoalMirrorsBelowZeroExceptInSituation22) {
    const float km = shot_float(0x231228);
    const struct {
        float bx;
        uint32_t situation;
        bool mirrored;
    } cases[] = {{-1.0f, 5, true}, {-1.0f, 22, false}, {0.0f, 5, false}, {3.0f, 21, false}};
    for (const auto& c : cases) {
        ball(c.bx, 0.0f);
        match_situation = c.situation;
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotIntoGoal, 2, 200);
        const float m = c.mirrored ? km : 1.0f;
        EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{1508.77f * m, 98.335f, -54.272f})) << c.bx << " " << c.situation;
        EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{1858.824f * m, 15.921f, -11.161f}));
    }
}

// Eye and target each make their own comparison with zero. The eye turns negative only below zero,
// but the target is positive only above it, so a ball at exactly zero gives an eye at 1304.703 and
// a target at -1353.193.
TEST_F(CameraPlacedShotTest, TheHighSideShotSplitsEyeAndTargetAtZero) {
    const struct {
        float bx, eye_x, target_x;
    } cases[] = {{0.0f, 1304.703f, -1353.193f}, {1.0f, 1304.703f, 1353.193f}, {-1.0f, -1304.703f, -1353.193f}};
    for (const auto& c : cases) {
        ball(c.bx, 0.0f);
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotHighSideTowardsGoal, 2, 200);
        EXPECT_EQ(queued_vec(s, kStepEye).x, c.eye_x) << c.bx;
        EXPECT_EQ(queued_vec(s, kStepLookAt).x, c.target_x) << c.bx;
    }
}

// Two separate signs decide this shot. The x of vector 6 moves the eye and picks one of two
// offsets, with zero counted among the positive values, and the ball's x alone picks the goal.
// With 250 and -7 the eye stands at 250 plus the second offset while the target is at -1800.
TEST_F(CameraPlacedShotTest, TheWideShotNeedsView7AndOffsetsByVectorSixsHalf) {
    store32(kView, 8);
    run(gva::CameraShotWideTowardsGoal);
    EXPECT_FALSE(acted());
    store32(kView, 7);
    const struct {
        float v6x, bx, eye_x, target_x;
    } cases[] = {{0.0f, 0.0f, shot_float(0x232108), -1800.0f},
                 {-1.0f, 0.5f, -1.0f + shot_float(0x232104), 1800.0f},
                 {250.0f, -7.0f, 250.0f + shot_float(0x232108), -1800.0f}};
    for (const auto& c : cases) {
        store_vec(kShotBallVec6, {c.v6x, 0.0f, 0.0f});
        ball(c.bx, 0.0f);
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotWideTowardsGoal, 2, 1100);
        EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{c.eye_x, 320.0f, 350.0f}));
        EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{c.target_x, 70.0f, -100.0f}));
    }
}

TEST_F(CameraPlacedShotTest, TheUpwardShotWithoutASituationChangeDoesNothing) {
    situation_changed(false);
    run(gva::CameraShotFixedUpward);
    // The whole call list has to be empty here, so the handler may not even make a recorded query
    // before it gives up.
    EXPECT_TRUE(calls.empty());
}

// The eye stands beside the marked player, shifted along x by an amount whose sign depends on side
// and swap together: plus for side 0 without a swap or side 1 with one, minus for side 0 with a
// swap. With no marked player the shot uses the place 0, 500 and treats it as side 0.
TEST_F(CameraPlacedShotTest, TheMarkedPlayersShotDrawsTwiceAndStartsTheSelfDrivenShot) {
    const float f = shot_float(0x23122C);
    const struct {
        uint32_t marked;
        uint32_t swaps;
        Vec3f eye, target;
    } cases[] = {
        {3, 0, {100.0f + f, 50.0f, 50.0f + f}, {100.0f, 35.0f, 50.0f}},   // side 0, no swap: +x
        {3, 1, {100.0f - f, 50.0f, 50.0f + f}, {100.0f, 35.0f, 50.0f}},
        {14, 1, {-20.0f + f, 50.0f, 8.0f + f}, {-20.0f, 35.0f, 8.0f}},    // side 1 with the swap
        {0xFFFFFFFF, 0, {0.0f + f, 50.0f, 500.0f + f}, {0.0f, 35.0f, 500.0f}},  // the fallback is side 0
        {0xFFFFFFFF, 1, {0.0f - f, 50.0f, 500.0f + f}, {0.0f, 35.0f, 500.0f}},
    };
    place_player(3, {100.0f, 0.0f, 50.0f});
    place_player(14, {-20.0f, 0.0f, 8.0f});
    for (const auto& c : cases) {
        store32(kMarkedPlayer, c.marked);
        swaps = c.swaps;
        // Countdown and pending shot are set to other values first, so the 20 and the handler
        // address checked below must come from this run.
        store32(kShotCountdown, 0xFFFFFFFF);
        store32(kPendingShot, 0);
        calls.clear();
        log.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotMarkedPlayer, 2, 100);
        EXPECT_EQ(queued_vec(s, kStepEye), c.eye) << c.marked << " " << c.swaps;
        EXPECT_EQ(queued_vec(s, kStepLookAt), c.target);
        EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
        const std::vector<ShotCall> draws = calls_of(gva::RandomBelow);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].w[0], 50u);
        EXPECT_EQ(draws[1].w[0], 50u);
        EXPECT_TRUE(calls_of(gva::SetCameraWord924).empty());
        // Player numbers run from 0 to 21, so 0xFFFFFFFF fails this test and its side must not be
        // looked up.
        EXPECT_EQ(log.count(gva::GetPlayerSide), c.marked < 22 ? 1u : 0u) << "never asked of a missing player";
        EXPECT_EQ(load32(kShotCountdown), 20u);
        EXPECT_EQ(load32(kPendingShot), 0x0A1671u);
        // The marked player must still be set afterwards, since this shot only starts the
        // countdown to the one that follows.
        EXPECT_EQ(load32(kMarkedPlayer), c.marked);
    }
}

// Glides to views.

TEST_F(CameraPlacedShotTest, TheGlidesGoToTheirViewOverTheirLength) {
    // The current and the requested view get different numbers, so the view a handler glides to
    // tells which of the two words it read.
    store32(kView, 12);
    store32(kRequestedView, 13);
    store32(kViewChange, 1);
    const struct {
        GuestVa handler;
        int32_t view, length;
    } cases[] = {
        {gva::CameraShotToView18, 18, 150},       {gva::CameraShotToView17, 17, 150},
        {gva::CameraShotToView18Long, 18, 600},   {gva::CameraShotToView19, 19, 300},
        {gva::CameraShotToView4, 4, 25},          {gva::CameraShotCurrentView300, 12, 300},
        {gva::CameraShotCurrentView200, 12, 200}, {gva::CameraShotKickOff, 12, 1},
        {gva::CameraShotCurrentView200B, 12, 200}, {gva::CameraShotRequestedView, 13, 200},
    };
    for (const auto& c : cases) {
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(c.handler, c.view, c.length);
        EXPECT_EQ(calls_of(gva::FindCameraViewState)[0].w[0], static_cast<uint32_t>(c.view));
        EXPECT_EQ(s[kStepViewState / 4], state(static_cast<uint32_t>(c.view)));
        // Word 19 is the last argument of the path builder, its length. It has to match the length
        // of the queued step, or the path and the step would end at different times.
        EXPECT_EQ(path()[19], static_cast<uint32_t>(c.length));
        EXPECT_TRUE(calls_of(gva::SetCameraWord924).empty());
        // A glide takes its target from the state of its view, so the step's own vectors stay
        // zero. This is the opposite of the placed shots, which carry their points in the step and
        // use view 2.
        for (uint32_t k = kStepEye; k < kStepLength; k += 4) EXPECT_EQ(s[k / 4], 0u) << std::hex << c.handler;
    }
}

// Side and swap together choose between view 15 and view 16: player 14 with a swap and player 3
// without one both give 15. The last owner is asked only when slot 7 is empty. With neither
// player, the first handler falls back to side 0 and still honours the swap, while the second goes
// to view 21.
TEST_F(CameraPlacedShotTest, TheSideGlidesTakeSlot7ThenTheLastOwner) {
    const struct {
        int32_t slot7, last;
        uint32_t swaps;
        int32_t slot7_view, after_view;
    } cases[] = {
        {14, 3, 1, 15, 15}, {14, 3, 0, 16, 16}, {3, 14, 0, 15, 15}, {3, 14, 1, 16, 16},
        {-1, 3, 0, 15, 15}, {-1, 14, 0, 16, 16}, {-1, -1, 0, 15, 21}, {-1, -1, 1, 16, 21},
    };
    for (const auto& c : cases) {
        slot7 = c.slot7;
        last_owner = c.last;
        swaps = c.swaps;
        calls.clear();
        expect_shot(gva::CameraShotBySideSlot7, c.slot7_view, 200);
        calls.clear();
        expect_shot(gva::CameraShotBySideAfterSelfDriven, c.after_view, 320);
    }
}

// The length is the refresh rate itself, 60 or 50 frames, so the glide lasts one second at either
// rate.
TEST_F(CameraPlacedShotTest, TheLinkedGlidesTakeOneSecondAndFollowTheLivePoints) {
    store32(kView, 12);
    take_answer = 3;
    for (const uint32_t rate : {60u, 50u})
        for (const auto& [handler, view] :
             {std::pair{gva::CameraShotCurrentViewLinked, 12u}, std::pair{gva::CameraShotToView17Linked, 17u}}) {
            refresh = rate;
            calls.clear();
            expect_shot(handler, static_cast<int32_t>(view), static_cast<int32_t>(rate));
            EXPECT_EQ(path()[19], rate);
            const GuestVa v = load32(kViewStates) + kViewStateSize * view;
            // The setters receive addresses and not values. The path can therefore follow the
            // points and the view while they move, where the plain path keeps the numbers it was
            // built from. The leading 3 is the record handed out by take_answer.
            const std::vector<ShotCall> want = {
                {gva::SetCameraRecordPath4, path()},
                {gva::SetCameraRecordFollow, {3, 1}},
                {gva::SetCameraRecordEyeStartSource, {3, kPointA}},
                {gva::SetCameraRecordEyeEndSource, {3, v + kStateEye}},
                {gva::SetCameraRecordLookStartSource, {3, kPointB}},
                {gva::SetCameraRecordLookEndSource, {3, v + kStateLookAt}},
            };
            const auto at = std::find_if(calls.begin(), calls.end(),
                                         [](const ShotCall& c) { return c.va == gva::SetCameraRecordPath4; });
            ASSERT_LE(static_cast<size_t>(calls.end() - at), calls.size());
            EXPECT_EQ(std::vector<ShotCall>(at, at + 6), want);
            // The step is queued directly after the last link, so the player cannot meet a path
            // that is only partly linked.
            EXPECT_EQ((at + 6)->va, gva::QueueCameraShotStep);
            EXPECT_TRUE(calls_of(gva::SetCameraWord924).empty());
        }
}

// Zero belongs to the negative goal here, unlike in the shot into the goal, where zero stays on
// the positive side. Only x changes its sign, while height and z are the same at both ends.
TEST_F(CameraPlacedShotTest, TheHighShotsTakeTheNegativeGoalUnlessTheBallIsAboveZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [handler, eye_x, target_x] : {std::tuple{gva::CameraShotHighTowardsGoalNear, 1208.77f, 1658.824f},
                                                   std::tuple{gva::CameraShotHighTowardsGoalFar, 1008.77f, 1458.824f}})
        for (const float bx : {0.0f, nan, -4.0f, 0.5f}) {
            ball(bx, 0.0f);
            calls.clear();
            const std::vector<uint32_t> s = expect_shot(handler, 2, 200);
            // Any comparison with a NaN is false, so a NaN ball position ends up at the negative
            // goal. Testing for below zero instead would send both NaN and zero to the other end.
            const float sign = bx > 0.0f ? 1.0f : -1.0f;
            EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{sign * eye_x, 258.335f, -74.272f})) << bx;
            EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{sign * target_x, 15.921f, -16.161f})) << bx;
            EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
            EXPECT_EQ(calls_of(gva::SetCameraWord924).size(), 1u);
        }
}
}  // namespace
