// The camera shot protocol and the handlers that snap, frame the ball's end and quarters, place
// the camera at restarts and goal areas, and choose a view by the ball and the sides: the
// skeleton's calls, the guards, a full pool, the view-state search and a view without a state,
// and each handler's view, length and points at the thresholds that decide them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/camera/camera_fixture.h"

// Drives the guest camera-shot handlers one at a time and judges each by what it leaves behind:
// the logged guest calls, the step it queues, the path arguments and a few guest words. A test
// first sets the inputs a handler reads (ball, players, owner, view word, changed flags, the
// answer of the record pool), then runs it and compares view, length and points with expected
// values. The call log accumulates, so it is cleared between runs wherever an index or a call
// count is checked. Expected points are built with constants read from guest memory and with the
// same grouping of operations, which lets most comparisons be exact.
GUEST_EXTERN(ObjTestFlags, 0x0167C0)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace {
using namespace camera_test;

using CameraShotTest = CameraShotsTest;

TEST_F(CameraShotTest, TheSkeletonReleasesTakesQueuesAndRecordsTheView) {
    // The snap is guarded by this word, so without the change nothing would be released, taken or
    // queued.
    situation_changed(true);
    // Record 4 is the pool's answer; it has to reappear as the active record, as the path's
    // next-to-last word and in the queued step.
    take_answer = 4;
    const std::vector<uint32_t> s = expect_shot(gva::CameraShotSnapOnSituation, 7, 1);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::FreeCameraRecord, gva::TakeCameraRecord, gva::SetActiveCameraRecord,
                                             gva::FindCameraViewState, gva::SetCameraRecordPath4,
                                             gva::QueueCameraShotStep}));
    // The release is handed the address of the playing word, not the record number stored there,
    // and the word reads -1 afterwards.
    EXPECT_EQ(calls_of(gva::FreeCameraRecord)[0].w[0], kShotPlayingWord);
    EXPECT_EQ(load32(kShotPlayingWord), 0xFFFFFFFFu);
    EXPECT_EQ(calls_of(gva::SetActiveCameraRecord)[0].w[0], 4u);
    EXPECT_EQ(calls_of(gva::FindCameraViewState)[0].w[0], 7u);
    // The path from the camera's points to the view's, over the length per segment.
    std::vector<uint32_t> want;
    // Thirty-six bytes are nine floats, that is three vectors of three. Nine words from the
    // camera's points and nine from the view's state are followed by the record and the length, so
    // the length sits at index 19 of the path, where later tests look for it.
    for (GuestVa va = kPointA; va < kPointA + 36; va += 4) want.push_back(load32(va));
    for (GuestVa va = state(7) + kStateEye; va < state(7) + kStateEye + 36; va += 4) want.push_back(load32(va));
    want.push_back(4);
    want.push_back(1);
    EXPECT_EQ(path(), want);
    // The step's words, and zero vectors.
    EXPECT_EQ(s[kStepViewState / 4], state(7));
    EXPECT_EQ(s[kStepKind / 4], 3u);
    EXPECT_EQ(s[kStepSource / 4], 1u);
    EXPECT_EQ(s[kStepRecord / 4], 4u);
    EXPECT_EQ(s[kStepElapsed / 4], 0u);
    // This handler gives a view and no points of its own, so every word from the eye up to the
    // length must be zero.
    for (uint32_t k = kStepEye; k < kStepLength; k += 4) EXPECT_EQ(s[k / 4], 0u) << "+" << k;

    // A marked handler stores -1 in the marked-player word right after the record is made active.
    calls.clear();
    // The log was just cleared, so index 3 counts from this shot's own release: release, take,
    // make active, then the marked-player word.
    expect_shot(gva::CameraShotHalfwayToGoal, 1, 3720);
    EXPECT_EQ(order()[3], gva::SetCameraWord924);
    EXPECT_EQ(calls_of(gva::SetCameraWord924)[0].w[0], 0xFFFFFFFFu);
}

TEST_F(CameraShotTest, AGuardedHandlerActsOnlyInAFrameWhoseWordChanged) {
    // Two of these handlers also refuse to run without valid restart players, so this loop relies
    // on the fixture's default spot and counted players being acceptable to them.
    const GuestVa on_situation[] = {gva::CameraShotSnapOnSituation, gva::CameraShotHalfwayToGoal,
                                    gva::CameraShotGoalKick,        gva::CameraShotQuarterFixedA,
                                    gva::CameraShotCornerKick,      gva::CameraShotQuarterFixedC,
                                    gva::CameraShotRestartSituation, gva::CameraShotRestartPlayer,
                                    gva::CameraShotFixedUpward};
    for (GuestVa h : on_situation) {
        situation_changed(false);
        // The ball-mode word changes while the situation word does not, so a handler that tested
        // the wrong word would act here and fail.
        ball_mode_changed(true);
        calls.clear();
        run(h);
        // The log itself cannot be required to be empty for the whole list, because the goal kick
        // reads the ball before it reaches its guard.
        EXPECT_FALSE(acted()) << std::hex << h;
        EXPECT_TRUE(calls_of(gva::QueueCameraShotStep).empty()) << std::hex << h;
        situation_changed(true);
        calls.clear();
        run(h);
        EXPECT_EQ(calls_of(gva::QueueCameraShotStep).size(), 1u) << std::hex << h;
    }
    situation_changed(true);
    // The reverse pairing: the situation has changed and the ball mode has not, so the ball-mode
    // snap must stay silent.
    ball_mode_changed(false);
    calls.clear();
    run(gva::CameraShotSnapOnBallMode);
    EXPECT_TRUE(calls.empty());
    ball_mode_changed(true);
    expect_shot(gva::CameraShotSnapOnBallMode, 7, 1);

    // The close-up reads the ball before its guard; the snap does nothing else at all.
    situation_changed(false);
    calls.clear();
    run(gva::CameraShotGoalKick);
    EXPECT_EQ(order(), std::vector<GuestVa>{gva::GetBallZ});
    calls.clear();
    run(gva::CameraShotSnapOnSituation);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CameraShotTest, WithEveryRecordTakenAShotOnlyReleasesThePlayingOne) {
    situation_changed(true);
    // A take that answers -1 means that no record was free.
    take_answer = -1;
    // View 9 and the countdown below are markers: finding them unchanged afterwards proves that
    // the failed shot did not record itself as the current one.
    store32(kShotView, 9);
    for (GuestVa h : {gva::CameraShotHalfwayToGoal, gva::CameraShotMarkedPlayer, gva::CameraShotKickOff}) {
        // Restored on each pass, because the release of the previous handler left -1 in the word.
        store32(kShotPlayingWord, kShotPlayingRecord);
        store32(kShotCountdown, 0xFFFFFFFF);
        calls.clear();
        run(h);
        // The comparison covers the whole log, so the failed take must not be followed by a second
        // release: there is no record to give back.
        EXPECT_EQ(order(), (std::vector<GuestVa>{gva::FreeCameraRecord, gva::TakeCameraRecord})) << std::hex << h;
        EXPECT_EQ(load32(kShotPlayingWord), 0xFFFFFFFFu);
        EXPECT_EQ(load32(kShotView), 9u);
        EXPECT_EQ(load32(kShotCountdown), 0xFFFFFFFFu);
    }
}

TEST_F(CameraShotTest, FindCameraViewStateComparesTheStatesOwnIdsWithinTheCount) {
    BuiltRoutine built(gva::FindCameraViewState);
    // States 0 and 2 now share id 9, and the search has to return the earlier one.
    store32(state(0) + kStateId, 9);
    store32(state(2) + kStateId, 9);
    store32(state(4) + kStateId, 30);
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {9}), state(0));
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {30}), state(4));
    // State 4 was renumbered to 30, so looking for 4 finds nothing. The id stored in the state
    // decides, not its position in the table.
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {4}), 0u);
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {0xFFFFFFFF}), 0u);
    // A state past the table's count is not searched.
    store32(kViewDefCount, 4);
    // A count of 4 covers states 0 to 3, so state 4 with id 30 drops out while state 3, the last
    // one inside, is still found.
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {30}), 0u);
    EXPECT_EQ(call_guest(gva::FindCameraViewState, {3}), state(3));
}

TEST_F(CameraShotTest, AViewWithoutAStateGivesBackTheRecordItTook) {
    // No state carries id 40, so the lookup fails after a record has already been taken.
    store32(kView, 40);
    take_answer = 6;
    store32(kShotView, 9);
    find_real = true;
    for (GuestVa h : {gva::CameraShotKickOff, gva::CameraShotCurrentViewLinked}) {
        calls.clear();
        run(h);
        const std::vector<ShotCall> freed = calls_of(gva::FreeCameraRecord);
        // The first release is for the shot that was playing, the second for the record just
        // taken. Without the second, each failed lookup would leave one record of the pool
        // occupied.
        ASSERT_EQ(freed.size(), 2u) << std::hex << h;
        EXPECT_EQ(freed[0].w[0], kShotPlayingWord);
        EXPECT_EQ(freed[1].w[0], calls_of(gva::TakeCameraRecord)[0].w[0]) << "the step's record word";
        EXPECT_TRUE(calls_of(gva::SetCameraRecordPath4).empty());
        EXPECT_TRUE(calls_of(gva::QueueCameraShotStep).empty());
        EXPECT_TRUE(calls_of(gva::SetCameraRecordFollow).empty());
        // The recorded view still holds the marker, so a shot that failed at the lookup does not
        // count as shown.
        EXPECT_EQ(load32(kShotView), 9u);
    }
}

// The ball's end and quarters.

TEST_F(CameraShotTest, TheHalfwayShotFramesThePositiveHalfFromZeroUp) {
    situation_changed(true);
    // Zero belongs to the positive half. A ball at -0.5 mirrors the eye to (-360, 375, 0) and the
    // target to (-1800, 100, 0), while heights stay as they are.
    for (const float bx : {0.0f, 5.0f, -0.5f}) {
        // The ball's z of -10 must not show up in the points: the expected eye and target both
        // keep z at 0.
        ball(bx, -10.0f);
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotHalfwayToGoal, 1, 3720);
        const float sign = bx < 0 ? -1.0f : 1.0f;
        EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{360.0f * sign, 375.0f, 0.0f})) << bx;
        EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{1800.0f * sign, 100.0f, 0.0f})) << bx;
        EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
    }
}

TEST_F(CameraShotTest, TheQuarterShotsMirrorTheirPointsByTheBallsHalfInXAndInZ) {
    situation_changed(true);
    const struct {
        GuestVa handler;
        int32_t length;
        Vec3f eye, target;
    } quarters[] = {
        {gva::CameraShotQuarterFixedA, 300, {2282.01f, 182.26f, -96.931f}, {2137.926f, 181.795f, 41.669f}},
        {gva::CameraShotCornerKick, 150, {975.731f, 213.813f, -391.003f}, {1095.736f, 147.769f, -284.304f}},
        {gva::CameraShotQuarterFixedC, 800, {434.645f, 295.616f, -313.187f}, {591.262f, 281.074f, -189.658f}},
    };
    // The mirroring factor is read from guest memory, so the expected products are formed from the
    // same value the handler uses.
    const float km = shot_float(0x231228);
    for (const auto& q : quarters)
        for (const bool x_below : {false, true})
            for (const bool z_below : {false, true}) {
                // Each half is chosen on its own axis, with 0 counted as not below. All four
                // combinations run, so an x test that also flipped z would be caught.
                ball(x_below ? -1.0f : 0.0f, z_below ? -1.0f : 0.0f);
                calls.clear();
                const std::vector<uint32_t> s = expect_shot(q.handler, 2, q.length);
                Vec3f eye = q.eye, target = q.target;
                if (x_below) eye.x *= km, target.x *= km;
                if (z_below) eye.z *= km, target.z *= km;
                EXPECT_EQ(queued_vec(s, kStepEye), eye) << std::hex << q.handler << x_below << z_below;
                EXPECT_EQ(queued_vec(s, kStepLookAt), target);
                // Exactly one call per shot shows that these handlers are marked ones; the count
                // works because the log is cleared for every combination.
                EXPECT_EQ(calls_of(gva::SetCameraWord924).size(), 1u);
            }
}

TEST_F(CameraShotTest, TheGoalKickClosesOnTheBallFromItsQuarter) {
    situation_changed(true);
    // The ball lies at negative x and positive z, so the x offset is subtracted and the z offset
    // added. The two axes use different constants, which would expose a mix-up.
    ball(-100.0f, 50.0f);
    const std::vector<uint32_t> s = expect_shot(gva::CameraShotGoalKick, 2, 120);
    EXPECT_EQ(queued_vec(s, kStepEye),
              (Vec3f{-100.0f + -1.0f * shot_float(0x2320F0), 170.0f, 50.0f + shot_float(0x231F98)}));
    // The target keeps the ball's x and z and lies at height 70, a hundred units below the eye.
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{-100.0f, 70.0f, 50.0f}));
    EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
}

TEST_F(CameraShotTest, TheThrowInFilmsTheBallFromATouchLineOnlyWithAnOwner) {
    situation_changed(false);  // no guard
    owner = 3;
    // The touch line is chosen by the sign of z: -1 gives the eye at z 20, and 0 already gives the
    // other set with the eye at z 1355. In both, x follows the ball at 250.
    ball(250.0f, -1.0f);
    std::vector<uint32_t> s = expect_shot(gva::CameraShotThrowIn, 2, 1);
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{250.0f, 300.0f, 20.0f}));
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{250.0f, -350.0f, -1380.0f}));
    EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
    EXPECT_EQ(calls_of(gva::SetCameraWord924).size(), 1u);
    ball(250.0f, 0.0f);
    calls.clear();
    s = expect_shot(gva::CameraShotThrowIn, 2, 1);
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{250.0f, 175.0f, 1355.0f}));
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{250.0f, -20.0f, 805.0f}));
    // Without an owner the shot is still queued with view 2 and length 1, but its vectors stay
    // zero instead of holding points from the ball.
    owner = -1;
    calls.clear();
    s = expect_shot(gva::CameraShotThrowIn, 2, 1);
    for (uint32_t k = kStepEye; k < kStepLength; k += 4) EXPECT_EQ(s[k / 4], 0u) << "+" << k;
}

TEST_F(CameraShotTest, TheViewByBallZoneKeepsTheWideViewsAndOtherwiseTestsTheBall) {
    const struct {
        int32_t current;
        float x, z;
        int32_t view;
    } cases[] = {
        {9, 1500.0f, 0.0f, 9},    {11, 1500.0f, 0.0f, 11}, {8, 0.0f, 900.0f, 8},    {7, 1500.0f, 300.0f, 19},
        {12, -1200.0f, 0.0f, 19}, {7, 1500.0f, 301.0f, 7}, {7, 0.0f, 700.0f, 17},  {7, 0.0f, 600.0f, 7},
        {5, 1199.0f, 0.0f, 5},    {7, 1500.0f, 700.0f, 17},
    };
    for (const auto& c : cases) {
        store32(kView, static_cast<uint32_t>(c.current));
        ball(c.x, c.z);
        calls.clear();
        expect_shot(gva::CameraShotViewByBallZone, c.view, 300);
    }
}

TEST_F(CameraShotTest, CutToViewTakesTheViewAndTheLengthFromItsArguments) {
    // The two arguments are the view and the length: 12 selects the state and is recorded as the
    // view, and 45 goes into both the step and the path.
    run(gva::CameraShotCutToView, {12, 45});
    const std::vector<uint32_t> s = queued();
    EXPECT_EQ(s[kStepView / 4], 12u);
    EXPECT_EQ(s[kStepLength / 4], 45u);
    EXPECT_EQ(s[kStepViewState / 4], state(12));
    EXPECT_EQ(path()[19], 45u);
    EXPECT_EQ(load32(kShotView), 12u);
}

// A view a handler read from the current view word is the view, whatever its value: one that
// equals a description's "the requested view" or "the handler's argument" is not looked up again.
TEST_F(CameraShotTest, AViewReadFromTheViewWordIsTakenAsItIs) {
    // Markers for a wrong substitution: a handler that treated -2 or -3 as a token would show 5
    // from this word, or 12 or 45 from its arguments.
    store32(kRequestedView, 5);
    const std::pair<GuestVa, int32_t> handlers[] = {
        {gva::CameraShotViewWordBall, 200}, {gva::CameraShotViewWordVec6, 300}, {gva::CameraShotViewByBallZone, 300}};
    for (const auto& [handler, length] : handlers) {
        for (const int32_t view : {-2, -3}) {
            SCOPED_TRACE(testing::Message() << std::hex << handler << std::dec << " view " << view);
            store32(kView, static_cast<uint32_t>(view));
            // One state gets the negative number as its id, so the search has something to find
            // and the shot can go on to be queued.
            store32(state(3) + kStateId, static_cast<uint32_t>(view));
            calls.clear();
            run(handler, {12, 45});
            EXPECT_EQ(calls_of(gva::FindCameraViewState).at(0).w[0], static_cast<uint32_t>(view));
            EXPECT_EQ(queued()[kStepView / 4], static_cast<uint32_t>(view));
            EXPECT_EQ(path()[19], static_cast<uint32_t>(length));
        }
    }
}

// Placed shots at restarts and goal areas.

TEST_F(CameraShotTest, BehindGoalAndGoalLineMirrorOnlyBelowZero) {
    // The same mirroring factor as for the quarter shots, again read from guest memory.
    const float km = shot_float(0x231228);
    for (const float bx : {0.0f, -2.0f}) {
        ball(bx, 40.0f);
        calls.clear();
        std::vector<uint32_t> s = expect_shot(gva::CameraShotBehindGoal, 2, 70);
        const float m = bx < 0 ? km : 1.0f;
        // Only x is mirrored. The z of 40 comes straight from the ball, for the eye and the target
        // alike.
        EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{2135.0f * m, 325.0f, 40.0f}));
        EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{1080.0f * m, -75.0f, 40.0f}));
        EXPECT_EQ(calls_of(gva::SetCameraWord924).size(), 1u);
    }
    for (const float bx : {0.0f, -2.0f})
        for (const float bz : {0.0f, -3.0f}) {
            ball(bx, bz);
            calls.clear();
            std::vector<uint32_t> s = expect_shot(gva::CameraShotGoalLineFixed, 2, 19700);
            const float wx = bx < 0 ? 1500.0f * km : 1500.0f;
            // The eye's x is the mirrored 1500 plus an offset, and the offset is a different
            // constant for each end rather than one constant with its sign turned.
            const float eye_x = wx + shot_float(bx < 0 ? 0x232104 : 0x232108);
            EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{eye_x, 300.0f, 0.0f * shot_float(0x232090)}));
            // The ball's z affects only the target here: its z becomes 378 or 378 times the
            // factor, while the eye has the same z in both cases.
            EXPECT_EQ(queued_vec(s, kStepLookAt),
                      (Vec3f{bx < 0 ? 1800.0f * km : 1800.0f, 70.0f, bz < 0 ? 378.0f * km : 378.0f}));
            // The marked-player word is cleared after the points are formed.
            EXPECT_EQ(order()[3], gva::SetCameraWord924);
        }
}

TEST_F(CameraShotTest, TheRestartSituationShotKeepsTheSpotsOffsetAndLooksAtTheFlowPosition) {
    situation_changed(true);
    spot = 0;
    counted = 1;
    // Player 0 is the spot and player 1 the counted one, so the offset between them is (31, 2,
    // 43), about 53.05 long.
    const Vec3f pb{100.0f, 0.0f, 200.0f}, pa{131.0f, 2.0f, 243.0f};
    place_player(0, pb);
    place_player(1, pa);
    store_vec(kFlowPos, {-50.0f, 9.0f, 75.0f});
    const std::vector<uint32_t> s = expect_shot(gva::CameraShotRestartSituation, 2, 180);
    const Vec3f d{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
    const float l = exact_length(d);
    const Vec3f n = exact_normalise(d);
    // Normalising and then multiplying by the length looks redundant, but each step rounds in
    // single precision. Using the plain difference could miss the expected value in its last bits.
    const Vec3f dl{n.x * l, n.y * l, n.z * l};
    const float k = shot_float(0x232100);
    // Both offsets enter both coordinates: x is about 100 + k + 43 + 31 and z about 43 + 200 + k +
    // 31. The parentheses give the order of the additions, which affects the rounding, so keep
    // them when editing.
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{((pb.x + k) + dl.z) + dl.x, 220.0f, ((dl.z + pb.z) + k) + dl.x}));
    // The target takes x and z from the flow position, but its height is a fixed 20 and not the
    // stored 9.
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{-50.0f, 20.0f, 75.0f}));
    EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
    EXPECT_TRUE(calls_of(gva::SetCameraWord924).empty());

    // Without either restart player there is no shot, not even the release.
    for (const auto& [s_index, c_index] : {std::pair{30u, 1u}, std::pair{0u, 22u}}) {
        spot = s_index;
        counted = c_index;
        calls.clear();
        run(gva::CameraShotRestartSituation);
        EXPECT_FALSE(acted());
    }
}

TEST_F(CameraShotTest, TheRestartPlayerAndDecisionShotsLookAlongTheVectorAt348) {
    situation_changed(true);
    counted = 4;
    // The 99 in the middle component is bait: the eye's height has to be 25 whatever the vector's
    // y holds.
    place_player(4, {10.0f, 0.0f, 20.0f}, {4.0f, 99.0f, -2.0f});
    const float r = shot_float(0x23210C);
    std::vector<uint32_t> s = expect_shot(gva::CameraShotRestartPlayer, 2, 120);
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{10.0f + 4.0f * r, 25.0f, 20.0f + -2.0f * r}));
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{10.0f, 45.0f, 20.0f}));
    // A counted player that is no player, or no situation change: nothing at all.
    counted = 40;
    calls.clear();
    run(gva::CameraShotRestartPlayer);
    EXPECT_FALSE(acted());
    counted = 4;
    situation_changed(false);
    calls.clear();
    run(gva::CameraShotRestartPlayer);
    EXPECT_FALSE(acted());

    // The situation word still reads unchanged from the step above, so the decision shot also
    // proves that it has no such guard. It takes its player from the extra record, asked for with
    // argument 0, and has its own factor and eye height.
    store_vec(kExtraRecord + kPlayerPosition, {5.0f, 0.0f, 6.0f});
    store_vec(kExtraRecord + kPlayerVec348, {2.0f, 0.0f, 4.0f});
    const float e = shot_float(0x231FBC);
    calls.clear();
    s = expect_shot(gva::CameraShotRestartDecision, 2, 120);
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{5.0f + 2.0f * e, 35.0f, 6.0f + 4.0f * e}));
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{5.0f, 45.0f, 6.0f}));
    EXPECT_EQ(calls_of(gva::GetExtraPlayer)[0].w[0], 0u);
}

TEST_F(CameraShotTest, TheGoalAreaShotTakesTheNegativeEndUpToZero) {
    spot = 2;
    // Here 0 falls to the negative end, unlike the halfway and behind-goal shots, where 0 counts
    // as positive. The two comparisons must not be merged.
    for (const float x : {0.0f, 1.0f, -1.0f}) {
        place_player(2, {x, 0.0f, 0.0f});
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotGoalAreaFixed, 2, 1);
        const float sign = x > 0 ? 1.0f : -1.0f;
        EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{1208.77f * sign, 38.335f, -74.272f})) << x;
        EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{1458.824f * sign, 15.921f, -16.161f})) << x;
    }
    // The first index past the last player: the handler must do nothing, not even release the
    // playing shot.
    spot = 22;
    calls.clear();
    run(gva::CameraShotGoalAreaFixed);
    EXPECT_FALSE(acted());
}

TEST_F(CameraShotTest, TheSpotToGoalShotFlipsItsGoalWhenTheEndsSwap) {
    spot = 0;  // side 0
    place_player(0, {100.0f, 0.0f, 0.0f});
    // The math family's normalisation, exact (its own constants are not the fixture's).
    ScopedFake normalise(gva::Vec3Normalize, [] {
        // Works as the guest routine is called: the vector's address is the first stack argument,
        // just above the return address, and the result overwrites the vector in place.
        store_vec(load32(cpu.esp + 4), exact_normalise(load_vec(load32(cpu.esp + 4))));
        ret();
    });
    // The swap is given as 2 and not 1, so the handler has to accept a value other than 1 as
    // swapped.
    for (const uint32_t swap : {0u, 2u}) {
        swaps = swap;
        calls.clear();
        const std::vector<uint32_t> s = expect_shot(gva::CameraShotSpotToGoal, 2, 1);
        // Side 0 attacks +1800 without the swap: the eye stands behind the player, away from it.
        const float away = swap == 0 ? -1.0f : 1.0f;
        const Vec3f eye = queued_vec(s, kStepEye), target = queued_vec(s, kStepLookAt);
        // Without the swap the direction is +x, so the eye stands at 100 - 240 = -140 and the
        // target at 340; with it the two change places. The small tolerance covers the rounding of
        // the scaled direction, while the fixed heights are compared exactly.
        EXPECT_NEAR(eye.x, 100.0f + 240.0f * away, 0.01f) << swap;
        EXPECT_EQ(eye.y, 95.0f);
        EXPECT_NEAR(target.x, 100.0f - 240.0f * away, 0.01f) << swap;
        EXPECT_EQ(target.y, 45.0f);
        EXPECT_EQ(queued_vec(s, kStepUp), kUpVec);
    }
    spot = 30;
    calls.clear();
    run(gva::CameraShotSpotToGoal);
    EXPECT_FALSE(acted());
}

TEST_F(CameraShotTest, TheOverBallShotStandsBesideVectorSix) {
    store_vec(kShotBallVec6, {30.0f, 4.0f, -60.0f});
    const std::vector<uint32_t> s = expect_shot(gva::CameraShotOverBallVec6, 2, 180);
    const float k = shot_float(0x232100);
    // The same offset is added to x and to z without regard to sign, so -60 becomes -60 + k. The
    // height is fixed at 200, while the target is the vector itself, its y included.
    EXPECT_EQ(queued_vec(s, kStepEye), (Vec3f{30.0f + k, 200.0f, -60.0f + k}));
    EXPECT_EQ(queued_vec(s, kStepLookAt), (Vec3f{30.0f, 4.0f, -60.0f}));
}

// Views chosen by the ball and the sides.

TEST_F(CameraShotTest, TheFreeKickKeepsTheWideViewsAndTakes19FromView7FarAlong) {
    const struct {
        int32_t current;
        float x, z;
        int32_t view;
    } cases[] = {
        {8, 0, 0, 8},         {9, 1500, 0, 9},      {10, 0, 0, 10},        {11, 1500, 0, 8},
        {7, 1199, 0, 8},      {7, -1200, 300, 19},  {7, 1500, 301, 8},     {12, 1500, 0, 8},
    };
    for (const auto& c : cases) {
        store32(kView, static_cast<uint32_t>(c.current));
        // The free kick reads vector six and not the ball's position, so that is the one the cases
        // move.
        store_vec(kShotBallVec6, {c.x, 0.0f, c.z});
        calls.clear();
        expect_shot(gva::CameraShotFreeKick, c.view, 150);
    }
    // The view-word shots keep view 7 where the free kick gives 8.
    store32(kView, 7);
    for (const auto& [handler, length, vec6] :
         {std::tuple{gva::CameraShotViewWordBall, 200, false}, std::tuple{gva::CameraShotViewWordVec6, 300, true}}) {
        const GuestVa p = vec6 ? kShotBallVec6 : kBall;
        // Both sources are put at the origin first and then only the one this handler should read
        // is moved. Reading the other one would leave view 7 where 19 is expected.
        store_vec(kShotBallVec6, {0, 0, 0});
        ball(0, 0);
        store_vec(p, {1500.0f, 0.0f, 301.0f});
        calls.clear();
        expect_shot(handler, 7, length);
        store_vec(p, {-1300.0f, 0.0f, 300.0f});
        calls.clear();
        expect_shot(handler, 19, length);
        // At the same far position view 12 stays 12, so the change to 19 is tied to view 7.
        store32(kView, 12);
        calls.clear();
        expect_shot(handler, 12, length);
        // The next handler in the list starts from view 7 again.
        store32(kView, 7);
    }
}

TEST_F(CameraShotTest, TheSideShotsTake15ForTheSideThePeriodGives) {
    // The ball owner, slot 7, the last owner, then side 0.
    const struct {
        int32_t owner, slot7, last;
        uint32_t swaps;
        int32_t view;
    } cases[] = {
        {3, 14, 14, 0, 15}, {3, -1, -1, 1, 16}, {14, 3, 3, 0, 16}, {-1, 12, 3, 0, 16},
        {-1, -1, 2, 0, 15}, {-1, -1, 13, 1, 15}, {-1, -1, -1, 0, 15}, {-1, -1, -1, 1, 16},
    };
    for (const auto& c : cases) {
        owner = c.owner;
        slot7 = c.slot7;
        last_owner = c.last;
        swaps = c.swaps;
        calls.clear();
        expect_shot(gva::CameraShotBySideOwner, c.view, 100);
    }
}

TEST_F(CameraShotTest, TheFlaggedSideShotTakesTheLowestFlaggedPlayerBetweenReleaseAndTake) {
    // Only bit 0x40 counts. Player 4 has it together with another bit, and player 2 has every bit
    // below it but not the bit itself, so 2 must be passed over.
    store32(player(15) + kPlayerFlags, 0x40);
    store32(player(4) + kPlayerFlags, 0x41);
    store32(player(2) + kPlayerFlags, 0x3F);
    expect_shot(gva::CameraShotBySideFlagged, 15, 400);
    const std::vector<GuestVa> o = order();
    EXPECT_EQ(o[0], gva::FreeCameraRecord);
    // Entries 1 to 5 are the tests of players 0 to 4. The take follows at once, so the search
    // stops at the first match and never reaches player 15.
    EXPECT_EQ(o[5], gva::ObjTestFlags);  // players 0 to 4
    EXPECT_EQ(o[6], gva::TakeCameraRecord);
    // With player 4 cleared the search goes on to player 15, who is on the other side, and the
    // view becomes 16.
    store32(player(4) + kPlayerFlags, 0);
    calls.clear();
    expect_shot(gva::CameraShotBySideFlagged, 16, 400);
    // Nobody flagged: side 0.
    store32(player(15) + kPlayerFlags, 0);
    calls.clear();
    expect_shot(gva::CameraShotBySideFlagged, 15, 400);
    swaps = 1;
    calls.clear();
    expect_shot(gva::CameraShotBySideFlagged, 16, 400);
}

// On the ground the length is the ball's count truncated toward zero to a 64-bit integer, of
// which the low word counts (a C cast to a 64-bit integer): every value, -3 among them, is its
// own length, even one that a description's "the handler's argument" would otherwise name.
TEST_F(CameraShotTest, TheTimedShotLastsOneFrameForABallInTheAirElseTheBallsCount) {
    store32(kView, 10);
    ball(0.0f, 1.0f);
    // A count that would give 37 on the ground, so a length of 1 shows that it is ignored while
    // the ball's z is above 0.
    storef32(kShotBallFC8, 37.9f);
    expect_shot(gva::CameraShotViewWordTimed, 10, 1);
    EXPECT_EQ(path()[19], 1u);
    const float counts[] = {37.9f, 0.5f,   -0.5f, -2.5f,  -2.9f,  -3.0f, -3.5f,  -3.6f,   -4.0f,
                            -1.0f, -2.0f,  -100.0f, 2147483520.0f, -2147483648.0f, 3.0e9f, -3.0e9f, 1.0e10f};
    for (const float fc8 : counts) {
        SCOPED_TRACE(fc8);
        // Going through 64 bits keeps the cast defined for large counts: 3.0e9 becomes -1294967296
        // and 1.0e10 becomes 1410065408, the low words. Truncation is toward zero, so -3.6 gives
        // -3 and -0.5 gives 0.
        const auto length = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(fc8)));
        // Zero and below both count as on the ground.
        for (const float z : {0.0f, -5.0f}) {
            ball(0.0f, z);
            storef32(kShotBallFC8, fc8);
            calls.clear();
            expect_shot(gva::CameraShotViewWordTimed, 10, length);
            EXPECT_EQ(path()[19], static_cast<uint32_t>(length));
        }
    }
}
}  // namespace
