// The movement-vector animation events: slot D (+284) from a speed times the frame step along a
// partner's, the player's or the heading's direction or the ball's travel.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>

#include "tests/title/match/match_fixture.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

// Runs single animation events on a player record and checks the movement vector they leave there.
// The fixture fixes the frame step and swaps the guest's sine and cosine for the standard ones, so
// most expected values can be compared exactly. A test sets the direction or heading its event
// goes by, passes the event's parameter as float bits and reads the vector back. The vector starts
// as 7, 8, 9, 5, which shows the components an event leaves alone.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

namespace {
constexpr float kFrameStep = 0.5f, kSpeedFactor = 3.0f;

class MovementEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        // Differs from the frame step, so a result tells which of the two was applied: a speed of
        // 2 becomes 6 with this factor and 1 with the step.
        guest_store<float>(0x231F84, kSpeedFactor);
        calls.fake_f(gva::GetFrameStep, 0, kFrameStep);
        // The sine is taken in float and only then widened, so it matches the std::sin of a float
        // in the expectations bit for bit.
        calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return static_cast<double>(std::sin(f32_from(c.word(0)))); });
        calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return static_cast<double>(std::cos(f32_from(c.word(0)))); });
        put_vec(owner() + kStep, 7, 8, 9, 5);
    }
    // Copies the bits; a numeric cast would turn the word into a large number instead of the float
    // it encodes.
    static float f32_from(uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    static std::array<float, 4> slot_d() {
        return {f(owner() + kStepX), f(owner() + kStepY), f(owner() + kStepZ), f(owner() + kStep + 12)};
    }
};
}  // namespace

TEST_F(MovementEventTest, ThePartnersVectorHNeedsTwoPlayers) {
    const GuestVa partner = player(5);
    put_vec(partner + kDirH, 0.5f, 0.25f, -1.0f);
    struct Case {
        GuestVa record;
        uint32_t partner;
        bool moves;
    };
    // Only a player's own record with a valid partner index moves. No partner, index 22 and the
    // extra record each leave the old vector, even though the extra record names partner 5.
    for (const Case c : {Case{owner(), 5, true}, Case{owner(), kNoPlayer, false}, Case{owner(), 22, false},
                         Case{kExtra, 5, false}}) {
        own(c.record);
        put_vec(c.record + kStep, 7, 8, 9, 5);
        store32(c.record + kPartner, c.partner);
        EXPECT_EQ(run_event(gva::OnAnimEvent162, {fw(4.0f)}), 0u);
        // 4 x 0.5 = 2, so the partner's vector (0.5, 0.25, -1) becomes (1, 0.5, -2).
        const float s = 4.0f * kFrameStep;
        if (c.moves)
            EXPECT_EQ((std::array<float, 3>{f(c.record + kStepX), f(c.record + kStepY), f(c.record + kStepZ)}),
                      (std::array<float, 3>{0.5f * s, 0.25f * s, -1.0f * s}));
        else EXPECT_EQ(f(c.record + kStepX), 7.0f) << c.partner;
    }
}

TEST_F(MovementEventTest, Event166BelowZeroRunsAlongTheHeadingAtTheOwnSpeed) {
    const GuestVa p = owner();
    put_vec(p + kDirH, 0.0f, 1.0f, 0.0f);
    guest_store<float>(p + kHeading, 0.5f);
    guest_store<float>(p + kSpeed, 2.0f);
    const float k = 2.0f * kSpeedFactor;
    // The size of a negative parameter has no effect: -1 and -1000 both give the length 2 x 3 = 6.
    // Vector H points straight up here, so using it by mistake would show in y.
    for (float p0 : {-1.0f, -1000.0f}) {
        run_event(gva::OnAnimEvent166, {fw(p0)});
        EXPECT_EQ(f(p + kStepX), std::sin(0.5f) * k) << p0;
        EXPECT_EQ(f(p + kStepY), 0.0f);
        EXPECT_EQ(f(p + kStepZ), std::cos(0.5f) * k);
    }
    // Equal to the zero constant, and above it: vector H times the speed.
    for (float p0 : {0.0f, 6.0f}) {
        run_event(gva::OnAnimEvent166, {fw(p0)});
        // A parameter of 6 gives 6 x 0.5 = 3 along H, and the fourth word keeps its 5.
        EXPECT_EQ(slot_d(), (std::array<float, 4>{0.0f, p0 * kFrameStep, 0.0f, 5.0f})) << p0;
    }
}

TEST_F(MovementEventTest, Event170WritesOnlyTheVerticalAndItsCopy) {
    run_event(gva::OnAnimEvent170, {fw(3.0f)});
    EXPECT_EQ(slot_d(), (std::array<float, 4>{7.0f, 1.5f, 9.0f, 5.0f}));
    EXPECT_EQ(f(owner() + 476), 1.5f);
}

TEST_F(MovementEventTest, Event174StopsThePlayer) {
    EXPECT_EQ(run_event(gva::OnAnimEvent174, {fw(3.0f)}), 0u);
    // The parameter 3 plays no part, and the fourth word changes from 5 to 1, so the whole vector
    // is overwritten.
    EXPECT_EQ(slot_d(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(MovementEventTest, Event176FollowsTheBallsTravel) {
    // The two ball vectors differ only in x, 5 against 1, so the direction is plain +x. The length
    // is 2 x 0.5 = 1 and not the gap of 4.
    put_vec(kBallState, 5.0f, 2.0f, 0.0f);
    put_vec(ball_vector(5), 1.0f, 2.0f, 0.0f);
    run_event(gva::OnAnimEvent176, {fw(2.0f)});
    EXPECT_NEAR(f(owner() + kStepX), 1.0f, 1e-3f);
    EXPECT_EQ(f(owner() + kStepY), 0.0f);
    EXPECT_EQ(f(owner() + kStepZ), 0.0f);
    EXPECT_EQ(f(kBallState), 5.0f);  // the ball's vectors were copied, not normalised in place
}

TEST_F(MovementEventTest, Event207WithHeadingZeroMovesAlongZ) {
    guest_store<float>(owner() + kHeading, 0.0f);
    run_event(gva::OnAnimEvent207, {fw(6.0f)});
    EXPECT_EQ(slot_d(), (std::array<float, 4>{0.0f, 0.0f, 3.0f, 5.0f}));
    // The second heading shows that the vector is set anew and not added to: x is about 2.85 and z
    // about 0.95, with nothing left of the earlier 3.
    guest_store<float>(owner() + kHeading, 1.25f);
    run_event(gva::OnAnimEvent207, {fw(6.0f)});
    EXPECT_EQ(f(owner() + kStepX), std::sin(1.25f) * 3.0f);
    EXPECT_EQ(f(owner() + kStepZ), std::cos(1.25f) * 3.0f);
}
