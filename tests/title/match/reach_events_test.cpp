// The pose probe and the reach animation events: slot D from the part's place in a trial pose to
// the ball or slot C, with the flight term under the title's gravity.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

// Runs the handlers of animation events 184, 186 and 189 on a scripted match and checks the vector
// they leave in the owner's step slot. The fixture scripts gravity, frame step, frame rate and
// ball prediction, then fills the slot with 7, 8, 9, 5 so that a handler that leaves it alone
// shows. Each test picks the ball, slot C, plan words and model flag, runs a handler, and rebuilds
// the expected vector from the same trial pose: target less part, over the frame count, with a
// flight term on y. Most comparisons are exact, so the helpers must round as the handlers do.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace {
constexpr float kG = 3.0f, kH = 0.5f, kQ = 2.0f, kS = 0.25f;

class ReachEventTest : public PoseProbeTest {
protected:
    void SetUp() override {
        PoseProbeTest::SetUp();
        guest_store<float>(0x231F94, kG);
        calls.fake_f(gva::GetFrameStep, 0, kS);
        // The lambda reads rate at each call, so a test can change it after SetUp and the next
        // event sees the new value.
        calls.fake_f(gva::GetFrameRateScale, 0, [this](const GuestCall&) { return static_cast<double>(rate); });
        // The fake writes a place far from every other target in these tests, so a result built
        // from the prediction cannot be mistaken for the ball, vector 6 or slot C.
        calls.fake(gva::PredictBallPosition, 2, [](const GuestCall& c) {
            put_vec(c.word(0), 1000.0f, 2000.0f, 3000.0f);
            return 0u;
        });
        store32(kMatchPhase, 3);
        store32(owner() + kActive, 1);
        put_vec(owner() + kStep, 7, 8, 9, 5);
        put_vec(owner() + kTarget, 40.0f, 30.0f, -20.0f);
    }
    // The displacement the reach stores for D and T, rounded as the x87 does at double precision.
    static std::array<float, 3> reach(const std::array<float, 3>& d, float t) {
        // The quotient is rounded to float first; the flight term is then taken off in double and
        // rounded once more. With the constants above the term is 0.75 x 0.25 x 0.5 x t, or
        // 0.09375 t, so t = 4 takes 0.375 off y. Another order of rounding could miss the exact
        // comparisons by a last bit.
        const float a = kG * kS;
        const float dy = d[1] / t;
        return {d[0] / t, static_cast<float>(static_cast<double>(dy) - static_cast<double>(a) * kS * kH * t), d[2] / t};
    }
    static std::array<float, 3> minus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }
    static std::array<float, 3> slot_d() { return {f(owner() + kStepX), f(owner() + kStepY), f(owner() + kStepZ)}; }
    static std::array<float, 3> target() { return {40.0f, 30.0f, -20.0f}; }
    void mirror(bool on) { store32(kEventChannel + 16, on ? 0x11 : 0x01); }
    float rate = 1.0f;
};
}  // namespace

TEST_F(ReachEventTest, TheProbePosesAtFrameLessOneMirroredAsTheChannelAndPutsTheMatricesBack) {
    // The probe poses the shared matrices to read a bone, so they are compared word by word with
    // this copy after each event. In the call below clip 6 is posed as 46 and frame 9 as time 8.
    const auto before = words(kProbeMatrices, 16 * kProbeBoneCount);
    for (bool on : {false, true}) {
        poses.clear();
        mirror(on);
        run_event(gva::OnAnimEvent189, {6, 9, 4, 3});
        EXPECT_EQ(poses, (std::vector<Pose>{{46, 8.0f, on ? 1u : 0u}}));
        EXPECT_EQ(words(kProbeMatrices, 16 * kProbeBoneCount), before);
    }
    // Event 184 with model flag 2: two poses between one fetch and one store.
    calls.clear();
    poses.clear();
    mirror(false);
    store32(kEventModel + 28, 2);
    run_event(gva::OnAnimEvent184, {1, 4, 7, 3});
    std::vector<GuestVa> probe;
    for (GuestVa va : calls.order())
        if (va == gva::ModelFetchMatrices || va == gva::ModelApplyAnim || va == gva::ModelStoreMatrices) probe.push_back(va);
    EXPECT_EQ(probe, (std::vector<GuestVa>{gva::ModelFetchMatrices, gva::ModelApplyAnim, gva::ModelApplyAnim,
                                           gva::ModelStoreMatrices}));
    EXPECT_EQ(poses, (std::vector<Pose>{{41, 0.0f, 0}, {41, 6.0f, 0}}));
    EXPECT_EQ(words(kProbeMatrices, 16 * kProbeBoneCount), before);
}

// The slot still holds its seed and no pose was logged, so in phase 4 the handler stops before it
// probes.
TEST_F(ReachEventTest, Event186InPhase4DoesNothing) {
    store32(kMatchPhase, 4);
    EXPECT_EQ(run_event(gva::OnAnimEvent186, {1, 5, 3, 4, 0}), 0u);
    EXPECT_EQ(slot_d(), (std::array<float, 3>{7, 8, 9}));
    EXPECT_TRUE(poses.empty());
}

TEST_F(ReachEventTest, Event186ChoosesItsTarget) {
    const GuestVa ball_c4 = kBallState + 0xC4, ball_c8 = kBallState + 0xC8, ball_d0 = kBallState + 0xD0;
    guest_store<float>(ball_c4, 2.5f);
    guest_store<float>(ball_c8, 12.0f);
    put_vec(kBallState, 1.0f, 2.0f, 3.0f);
    put_vec(ball_vector(6), 4.0f, 5.0f, 6.0f);
    struct Case {
        uint32_t active;
        float d0;
        int32_t w716;
        bool vec9_zero;
        std::array<float, 3> v;
        int32_t predicted;  // the frames asked for, -1 none
    };
    const std::array<float, 3> predicted{1000, 2000, 3000}, ball{1, 2, 3}, vec6{4, 5, 6};
    // A positive plan word asks for the prediction. Otherwise an inactive owner with d0 = 9 takes
    // slot C, and the remaining rows take the ball when vector 9 is zero, else vector 6. The
    // frames asked for are a whole number less the plan word: 9 - 2.5 = 6.5 gives 6 for an
    // inactive owner with d0 = 9, and 12 - 2.5 = 9.5 gives 9 in the other two rows.
    const Case cases[] = {
        {0, 9.0f, 2, false, predicted, 6 - 2},  {0, 9.0f, 0, false, target(), -1},
        {0, -1.0f, 0, true, ball, -1},          {0, -1.0f, 3, false, predicted, 9 - 3},
        {1, 9.0f, 0, false, vec6, -1},          {1, 9.0f, -1, true, ball, -1},
        {1, 9.0f, 4, false, predicted, 9 - 4},
    };
    rate = 1.5f;  // 3 x 1.5 = 4.5: 4 whole frames
    for (const Case& c : cases) {
        calls.clear();
        store32(owner() + kActive, c.active);
        guest_store<float>(ball_d0, c.d0);
        store32(owner() + kPlan716, static_cast<uint32_t>(c.w716));
        put_vec(ball_vector(9), c.vec9_zero ? 0.0f : 0.5f, 0, 0);
        put_vec(owner() + kStep, 7, 8, 9, 5);
        run_event(gva::OnAnimEvent186, {1, 5, 3, 3, 0});
        const auto part = pose_point(41, 2.0f, 0, probe_bone(5));
        EXPECT_EQ(slot_d(), reach(minus(c.v, part), 4.0f)) << c.active << " " << c.d0 << " " << c.w716;
        const auto asked = calls.of(gva::PredictBallPosition);
        ASSERT_EQ(asked.size(), c.predicted < 0 ? 0u : 1u);
        if (c.predicted >= 0) {
            EXPECT_EQ(asked[0].word(1), fw(static_cast<float>(c.predicted)));
        }
    }
}

TEST_F(ReachEventTest, Event186PartVerticalAndPart0) {
    put_vec(kBallState, 1.0f, 2.0f, 3.0f);  // vector 9 is zero: the ball itself
    const std::array<float, 3> ball{1, 2, 3};
    store32(owner() + kPlanDetail, 9);
    mirror(true);
    run_event(gva::OnAnimEvent186, {2, 0xFFFFFFFF, 5, 2, 0xFFFFFFFF});
    const auto d = reach(minus(ball, pose_point(42, 4.0f, 1, probe_bone(9))), 2.0f);
    EXPECT_EQ(slot_d(), (std::array<float, 3>{d[0], 0.0f, d[2]}));
    // A float comparison takes -0 for 0, so the raw word is read as well to pin a positive zero.
    EXPECT_EQ(load32(owner() + kStepY), 0u);
    // Model flag 2: part 0's current place less its bone's place in the pose plus the part's.
    store32(kEventModel + 28, 2);
    run_event(gva::OnAnimEvent186, {2, 7, 5, 2, 0});
    const auto p0 = live_point(probe_bone(0));
    const auto r = pose_point(42, 4.0f, 1, probe_bone(0)), m = pose_point(42, 4.0f, 1, probe_bone(7));
    const std::array<float, 3> p{p0[0] - r[0] + m[0], p0[1] - r[1] + m[1], p0[2] - r[2] + m[2]};
    EXPECT_EQ(slot_d(), reach(minus(ball, p), 2.0f));
}

TEST_F(ReachEventTest, CoincidingTargetAndPartLeaveOnlyTheFlightTerm) {
    const float t = 3.0f;
    // With no distance to cover this is the whole result: -(0.75 x 0.25 x 0.5 x 3) = -0.28125,
    // which a float holds exactly.
    const float dy = static_cast<float>(-static_cast<double>(kG * kS) * kS * kH * t);
    // Event 184 toward slot C put where part 3 will be.
    const auto at = pose_point(40, 1.0f, 0, probe_bone(3));
    put_vec(owner() + kTarget, at[0], at[1], at[2]);
    run_event(gva::OnAnimEvent184, {0, 3, 2, 3});
    EXPECT_EQ(slot_d(), (std::array<float, 3>{0.0f, dy, 0.0f}));
    // Event 186 toward the ball there, p4 = 0 keeps the vertical.
    put_vec(kBallState, at[0], at[1], at[2]);
    put_vec(owner() + kStep, 7, 8, 9, 5);
    run_event(gva::OnAnimEvent186, {0, 3, 2, 3, 0});
    EXPECT_EQ(slot_d(), (std::array<float, 3>{0.0f, dy, 0.0f}));
    EXPECT_EQ(f(owner() + kStep + 12), 1.0f);
}

TEST_F(ReachEventTest, Event184TakesTheMirrorPartnerAndThePart0Shift) {
    // Unmirrored: part 3 itself; mirrored: its partner 22.
    for (bool on : {false, true}) {
        mirror(on);
        run_event(gva::OnAnimEvent184, {1, 2, 4, 3});
        const auto part = pose_point(41, 3.0f, on, probe_bone(on ? 22 : 3));
        EXPECT_EQ(slot_d(), reach(minus(target(), part), 2.0f)) << on;
    }
    // Flag 2: only the vertical shift of part 0 between time 0 and the contact frame.
    mirror(false);
    store32(kEventModel + 28, 2);
    run_event(gva::OnAnimEvent184, {1, 2, 4, 3});
    const auto r0 = pose_point(41, 0.0f, 0, probe_bone(0)), r = pose_point(41, 3.0f, 0, probe_bone(0));
    const auto m = pose_point(41, 3.0f, 0, probe_bone(3));
    EXPECT_EQ(slot_d(), reach(minus(target(), {m[0], m[1] + (r0[1] - r[1]), m[2]}), 2.0f));
}

TEST_F(ReachEventTest, Event184WithMinusOneFramesTakesTheLengthFromItsRecord) {
    // A frame count of -1 makes the handler use this time over kQ: 9 / 2 = 4.5, kept with its half
    // frame.
    guest_store<float>(owner() + kTime464, 9.0f);
    run_event(gva::OnAnimEvent184, {1, 0xFFFFFFFF, 4, 3});
    EXPECT_EQ(slot_d(), reach(minus(target(), pose_point(41, 3.0f, 0, probe_bone(3))), 9.0f / kQ));
}

TEST_F(ReachEventTest, Event189StaysOnTheGround) {
    rate = 1.5f;  // 3 x 1.5 = 4.5 frames, not whole
    guest_store<float>(owner() + kPosY, 0.75f);
    store32(owner() + kPlanDetail, 11);
    run_event(gva::OnAnimEvent189, {2, 6, 3, 0xFFFFFFFF});
    const auto m = pose_point(42, 5.0f, 0, probe_bone(11));
    // The 4.5 frames are used uncut, where event 186 cuts the same product to 4. Only x and z of
    // this result are compared, since the event stores a zero height.
    const auto d = reach(minus(target(), {m[0], 0.75f + m[1], m[2]}), 4.5f);
    EXPECT_EQ(slot_d(), (std::array<float, 3>{d[0], 0.0f, d[2]}));
}

// The frame count is the divisor, so a count of zero must end the handler before any store. The
// fourth word staying 5 shows that the whole slot was left, as a store would make it 1.
TEST_F(ReachEventTest, AnApproachOfNoFramesLeavesSlotD) {
    for (GuestVa h : {gva::OnAnimEvent184, gva::OnAnimEvent186, gva::OnAnimEvent189}) {
        EXPECT_EQ(run_event(h, {1, 0, 0, 0, 0}), 0u);
        EXPECT_EQ(slot_d(), (std::array<float, 3>{7, 8, 9})) << std::hex << h;
        EXPECT_EQ(f(owner() + kStep + 12), 5.0f);
    }
}
