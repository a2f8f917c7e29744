// The flat path burst: one burst a start strung back along the group's movement (the fiftieth
// child on the recorded position), each child's draws and outward velocity, the recorded position
// rewritten also with the pool empty; the falling kind's start, and its step whose lift comes
// before the ground test and whose damping only for a child that stays.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathFlatBurstEmit, 0x11C363)
GUEST_EXTERN(FxDragTiltSpinStart, 0x11C52B)
GUEST_EXTERN(FxFallFadeStep, 0x11C5DF)
GUEST_EXTERN(FxAlphaTableLifeStep_11C6B9, 0x11C6B9)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;

namespace {
constexpr GuestVa kOutward = 0x231FC0, kLift = 0x23ED44, kScale = 0x23ED08, kTurn = 0x23EE30, kSpinBias = 0x231F74;

class FxFlatPathBurstTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        record_through(gva::GetEffectWorldPos, 3);
        record_through(gva::Vec4Zero, 1);
        put_burst_matrix();
        put_floats({kOutward, kLift, kScale, kTurn, kSpinBias});
        put_words(0x2368D4, 1);
        put_bytes(0x2368D8, 41);
        group = new_group(kFlagOwnPos);
    }
    // An active group at (100, 4, -60) whose recorded position lies `moved` behind it.
    GuestVa burst_group(GuestVa matrix, const Vec3& moved) {
        const GuestVa g = emitter_group({100, 4, -60}, matrix);
        const Vec3 world = matrix != 0 ? fx_test::burst_point({100, 4, -60}) : Vec3{100, 4, -60};
        put_vec(g + kGroupCurrent, {world[0] - moved[0], world[1] - moved[1], world[2] - moved[2]});
        return g;
    }
    GuestVa group = 0;
};

// Per child: NextRandom, SinCosInt(r, &vz) giving x the sine and z the cosine, three factors of
// F[0x231FC0] + RandomSpread(0.025) whose y result the rise of 0.5 replaces, the position, the
// transform, then k fiftieths of the movement back: the fiftieth child on the recorded position.
// Off before the first take; the world position recorded at the end.
TEST_F(FxFlatPathBurstTest, OneBurstOfFiftyIsStrungBackAlongTheMovement) {
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const Vec3 moved{50, 0, -100};  // a fiftieth of it is (1, 0, -2) as a float
        const GuestVa g = burst_group(matrix, moved);
        const Vec3 recorded = get_vec(g + kGroupCurrent);
        script_next_random({0x1234});
        script_sin_cos({{0.25, -0.5}});
        script_spread({0.001, 0.002, 0.003});
        const size_t from = calls().size();
        run(gva::FxPathFlatBurstEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        const Vec3 world = matrix != 0 ? fx_test::burst_point({100, 4, -60}) : Vec3{100, 4, -60};
        EXPECT_EQ(get_vec(g + kGroupCurrent), world);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 50u);
        // The world position's own GetEffectPos is logged after it.
        std::vector<GuestVa> expected{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec3SubScale, gva::Vec4Zero};
        for (int k = 0; k < 50; ++k) {
            for (const GuestVa va : {gva::TakePoolObjectOrSteal, gva::NextRandom, gva::SinCosInt, gva::RandomSpread,
                                     gva::RandomSpread, gva::RandomSpread})
                expected.push_back(va);
            if (matrix != 0) expected.push_back(gva::TransformEffectPos);
        }
        ASSERT_EQ(order_since(from), expected);
        EXPECT_EQ(calls_of(gva::Vec3SubScale, from)[0].argf(3), 0.02f);
        const FxCall sin_cos = calls_of(gva::SinCosInt, from)[0];
        EXPECT_EQ(sin_cos.args, (std::vector<uint32_t>{0x1234, kids.back() + kChildVel + 8}));
        EXPECT_EQ(calls_of(gva::RandomSpread, from)[0].argf(0), 0.025f);
        for (int k = 1; k <= 50; ++k) {
            SCOPED_TRACE(k);
            const GuestVa c = kids[50 - k];  // the first taken is the last of the chain
            const Vec3 pos{world[0] - static_cast<float>(k), world[1], world[2] + static_cast<float>(2 * k)};
            EXPECT_EQ(get_vec(c + kChildPos), pos);
            // The scripts repeat their last answer: the sine 0.25, the cosine -0.5, spreads 0.003.
            const double s_x = k == 1 ? 0.001 : 0.003, s_z = 0.003;
            Vec3 v{static_cast<float>((s_x + f(kOutward)) * 0.25), 0.5f,
                   static_cast<float>((s_z + f(kOutward)) * -0.5)};
            if (matrix == 0) {
                EXPECT_EQ(get_vec(c + kChildVel), v);
            } else {
                EXPECT_EQ(f(c + kChildVel + 4), 1.0f);  // the rise as a direction through the matrix
            }
            EXPECT_EQ(load8(c + kChildKind), 0u);
            EXPECT_EQ(f(c + kChildSize), 2.0f);
        }
        EXPECT_EQ(get_vec(kids[0] + kChildPos), recorded);
    }
}

// A second frame calls no emitter; a start makes one more burst. With the pool empty the world
// position is recorded all the same.
TEST_F(FxFlatPathBurstTest, TheBurstComesOnceAStartAndTheEmptyPoolStillRecords) {
    const GuestVa g = kit(gva::FxPathFlatBurstEmit, {{callback("kind 0 start"), callback("kind 0 step")}}, {1, 2, 3});
    frames(g, 2);
    EXPECT_EQ(calls_of(gva::GetEffectWorldPos).size(), 1u);
    call_guest_v(gva::SetEffectActive, {g, 1});
    frames(g, 1);
    EXPECT_EQ(calls_of(gva::GetEffectWorldPos).size(), 2u);
    EXPECT_EQ(chain(g).size(), 100u);

    const GuestVa e = burst_group(0, {5, 5, 5});
    keep_free(0);
    const size_t from = calls().size();
    run(gva::FxPathFlatBurstEmit, e);
    EXPECT_EQ(order_since(from), (std::vector<GuestVa>{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec3SubScale,
                                                       gva::Vec4Zero, gva::TakePoolObjectOrSteal}));
    EXPECT_EQ(get_vec(e + kGroupCurrent), (Vec3{100, 4, -60}));
    EXPECT_EQ(load16(e + kGroupFlags), kFlagOwnPos);
}

// Lifted, scaled, the colour, the turn about its base, the record and the spin.
TEST_F(FxFlatPathBurstTest, AFallingChildStartsLiftedScaledAndTurned) {
    script_spread({0.01, -3});
    const GuestVa o = faller(group, 0, 0, 5);
    const size_t from = calls().size();
    run(gva::FxDragTiltSpinStart, o);
    Vec3 v = kFallVel;
    v[1] = add_f32(v[1], f(kLift));
    EXPECT_EQ(get_vec(o + kChildVel), times(v, kScale));
    EXPECT_EQ(load32(o + kChildColour), table_word(0x2368D4, 0));
    EXPECT_EQ(load32(o + kChildFrame), 0x236904u);
    EXPECT_EQ(load16(o + kChildAngleStep),
              static_cast<uint16_t>(static_cast<int32_t>(std::trunc((-3 + f(kSpinBias)) * f(kAngleFactor2)))));
    ASSERT_EQ(order_since(from),
              (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::RandomSpread}));
    EXPECT_EQ(calls()[from].argf(0), 0.0349066f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.01 + f(kTurn)));
    EXPECT_EQ(calls()[from + 2].argf(0), 6.0f);
}

// The lift before the ground test (the resting copy carries it, undamped); above the ground the
// damping, the alpha of the age and the end at 40; exactly -12.0 is not below.
TEST_F(FxFlatPathBurstTest, TheFallingStepLiftsThenRestsBelowTheGroundOrDampsAndFades) {
    const struct {
        int16_t age;
        float y;
    } cases[] = {{1, 5}, {39, 5}, {40, 5}, {7, -12.0f}, {7, -12.5f}, {40, -13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y);
        const GuestVa o = faller(group, 0, c.age, c.y);
        const size_t from = calls().size();
        run(gva::FxFallFadeStep, o);
        const bool below = c.y < -12.0f;
        Vec3 lifted = kFallVel;
        lifted[1] = add_f32(lifted[1], f(kLift));
        EXPECT_EQ(get_vec(o + kChildVel), below ? lifted : times(lifted, kScale));
        EXPECT_EQ(load8(o + kChildColour + 3), below ? fx_test::kFallColour >> 24 : table_byte(0x2368D8, c.age));
        std::vector<GuestVa> expected;
        if (below) expected.push_back(gva::TakePoolObjectEx);
        if (below || c.age >= 40) expected.push_back(gva::SetPoolObjectFlag38);
        ASSERT_EQ(order_since(from), expected);
        if (below) {
            const FxCall& take = calls()[from];
            EXPECT_EQ(take.args, (std::vector<uint32_t>{o, 1, fw(-12.0f)}));
            EXPECT_EQ(take.snapshot[kChildVel / 4 + 1], fw(lifted[1]));
        }
    }
}
}  // namespace
