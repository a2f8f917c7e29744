// The path burst kit: the emitter's hundred children a start strung back along the movement, with
// their draws, the transform and the position recorded also when the pool is empty; kind 0's
// chance copy before its damping, its even-age step with its floor mark and its colour entry 4;
// kind 1's start; kinds 2 to 4 with their chances, floor tests and lives; and the kit run through
// the group tick with its real kinds.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathBurstEmit, 0x11D123)
GUEST_EXTERN(FxChanceSpawnDampStart, 0x11D2D0)
GUEST_EXTERN(FxChanceSpawnFloorStep, 0x11D358)
GUEST_EXTERN(FxSpriteColourSizeStart, 0x11D441)
GUEST_EXTERN(FxAgeLimitStep_11D466, 0x11D466)
GUEST_EXTERN(FxBiasTiltDampStartB, 0x11D48A)
GUEST_EXTERN(FxDampGrowColourAgeStep, 0x11D511)
GUEST_EXTERN(FxBiasTiltChanceJitterStart, 0x11D593)
GUEST_EXTERN(FxGrowChanceDampFloorStep, 0x11D703)
GUEST_EXTERN(FxLookTiltLiftStart, 0x11D82D)
GUEST_EXTERN(FxGrowColourLiftFloorStep, 0x11D87F)
GUEST_EXTERN(FxBiasTiltLookDampStartA, 0x11D910)
GUEST_EXTERN(FxGrowAlphaAgeDampFloorStep, 0x11D997)
GUEST_EXTERN(FxFloorMarkStart_11DA51, 0x11DA51)
GUEST_EXTERN(FxFloorMarkStep, 0x11DA6F)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::LifeCall;
using fx_test::mul_f32;

namespace {
constexpr GuestVa kBase = 0x231288, kFactors = 0x23740C, kDropDamping = 0x2312D4, kLift = 0x23EE9C;
constexpr GuestVa kSparkBase = 0x23120C, kSparkDamping = 0x23ED08, kSparkBias = 0x23EE30;
constexpr uint32_t kGroundBits = 0xC1400000;
constexpr Vec3 kAt{100, 4, -60};

class FxPathBurstTest : public FxCallbackTest {
protected:
    void services(fx_test::Real real = fx_test::kScripted) {
        kit_services(real);
        put_burst_matrix();
        put_floats({kBase, kFactors, kFactors + 4, kFactors + 8, kDropDamping, kLift, kSparkBase, kSparkDamping,
                    kSparkBias, 0x231F8C, 0x2320E8, 0x231F48, 0x2313B8, 0x2320D0, 0x23EE2C});
        for (const GuestVa t : {0x237460u, 0x2374C4u, 0x237500u}) put_words(t, 21);
        put_bytes(0x237540, 121);
    }
    static GuestVa moved_group(GuestVa matrix, const Vec3& moved) {
        const GuestVa g = emitter_group(kAt, matrix);
        const Vec3 w = matrix != 0 ? fx_test::burst_point(kAt) : kAt;
        put_vec(g + kGroupCurrent, {w[0] - moved[0], w[1] - moved[1], w[2] - moved[2]});
        return g;
    }
};

// Off before the first take; per child three factors (RandomSpread(0.75) + F[0x231288]) x
// F[0x23740C + 4i], then the turn RandomSpread(6.28319) before the turn's own draws; the position
// L, the transform, then k hundredths of the movement back (Vec3SubScale with 0.01); size 6.0.
TEST_F(FxPathBurstTest, TheEmitterThrowsAHundredStrungBackAlongTheMovement) {
    services();
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = moved_group(matrix, {50, -25, 12.5f});
        const Vec3 recorded = get_vec(g + kGroupCurrent);
        const Vec3 w = matrix != 0 ? fx_test::burst_point(kAt) : kAt;
        script_spread({0.1, 0.2, 0.3, 0.4});
        const size_t from = calls().size();
        run(gva::FxPathBurstEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        EXPECT_EQ(get_vec(g + kGroupCurrent), w);
        std::vector<GuestVa> expected{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec3SubScale, gva::Vec4Zero};
        for (int k = 0; k < 100; ++k) {
            for (const GuestVa va : {gva::TakePoolObjectOrSteal, gva::RandomSpread, gva::RandomSpread,
                                     gva::RandomSpread, gva::RandomSpread, gva::RandomDirectionVector})
                expected.push_back(va);
            if (matrix != 0) expected.push_back(gva::TransformEffectPos);
        }
        ASSERT_EQ(order_since(from), expected);
        EXPECT_EQ(calls_of(gva::Vec3SubScale, from)[0].argf(3), 0.01f);
        const std::vector<FxCall> spreads = calls_of(gva::RandomSpread, from);
        EXPECT_EQ(spreads[0].argf(0), 0.75f);
        EXPECT_EQ(spreads[3].argf(0), 6.28319f);
        EXPECT_EQ(calls_of(gva::RandomDirectionVector, from)[0].argf(1), 0.4f);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 100u);
        Vec3 step, back{};
        for (int c = 0; c < 3; ++c) step[c] = mul_f32(w[c] - recorded[c], 0.01f);
        const Vec3 local = matrix != 0 ? fx_test::burst_point(kAt) : kAt;
        for (int k = 1; k <= 100; ++k) {
            SCOPED_TRACE(k);
            const GuestVa o = kids[100 - k];
            Vec3 pos;
            for (int c = 0; c < 3; ++c) {
                back[c] = add_f32(back[c], step[c]);
                pos[c] = local[c] - back[c];
            }
            EXPECT_EQ(get_vec(o + kChildPos), pos);
            EXPECT_EQ(f(o + kChildSize), 6.0f);
            EXPECT_EQ(load8(o + kChildKind), 0u);
            if (matrix == 0 && k == 1) {
                // Sum and product kept in the x87 register, rounded at the store.
                EXPECT_EQ(get_vec(o + kChildVel), (Vec3{static_cast<float>((0.1 + f(kBase)) * f(kFactors)),
                                                        static_cast<float>((0.2 + f(kBase)) * f(kFactors + 4)),
                                                        static_cast<float>((0.3 + f(kBase)) * f(kFactors + 8))}));
            }
        }
    }
}

// One burst a start; a still group puts every child on one point (all move alike with the spreads
// scripted to 0); with the pool empty the world
// position is recorded all the same.
TEST_F(FxPathBurstTest, OneBurstAStartAStillGroupAndAnEmptyPool) {
    services();
    const GuestVa g = kit(gva::FxPathBurstEmit, {{callback("kind 0 start"), callback("kind 0 step")}}, {1, 2, 3});
    frames(g, 3);
    EXPECT_EQ(calls_of(gva::GetEffectWorldPos).size(), 1u);
    const std::vector<GuestVa> kids = chain(g);
    ASSERT_EQ(kids.size(), 100u);
    for (const GuestVa o : kids) EXPECT_EQ(get_vec(o + kChildPos), get_vec(kids[0] + kChildPos));
    call_guest_v(gva::SetEffectActive, {g, 1});
    frames(g, 1);
    EXPECT_EQ(calls_of(gva::GetEffectWorldPos).size(), 2u);

    const GuestVa e = moved_group(0, {5, 5, 5});
    keep_free(0);
    run(gva::FxPathBurstEmit, e);
    EXPECT_EQ(get_vec(e + kGroupCurrent), kAt);
    EXPECT_EQ(load16(e + kGroupFlags), kFlagOwnPos);
}

// Kind 0: the start's chance copy (kind 3) before its damping and lift; the step on even ages only
// (the floor test too): the colour of its age, the copy, the damping and lift, then below -12.0 a
// kind-6 mark at -12.0 and the mark (age 2 as well), otherwise the end at 4. Entry 4 of its colour
// table is the first word of kind 1's record. Kind 1 starts with its record, colour and size 10.0.
TEST_F(FxPathBurstTest, KindZeroCopiesBeforeItsDampingAndLeavesFloorMarksOnEvenAges) {
    services();
    put_words(0x23742C, 4);
    store32(0x23743C, 0xA1B2C3D4);
    store32(0x23744C, 0x55667788);
    script_chance({1});
    GuestVa o = faller(new_group(kFlagOwnPos), 0, 0, 0);
    size_t from = calls().size();
    run(gva::FxChanceSpawnDampStart, o);
    EXPECT_EQ(calls_of(gva::ChancePercent, from).at(0).argf(0), 25.0f);
    FxCall take = calls_of(gva::TakePoolObject, from).at(0);
    EXPECT_EQ(take.args[1], 3u);
    EXPECT_EQ(take.snapshot[kChildVel / 4 + 1], fw(kFallVel[1]));
    EXPECT_EQ(take.snapshot[kChildFrame / 4], 0x23741Cu);
    Vec3 v = times(kFallVel, kDropDamping);
    v[1] = add_f32(v[1], f(kLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int16_t age : {1, 2, 3, 4}) {
        for (const float y : {0.0f, -12.0f, -12.5f, nan}) {
            SCOPED_TRACE(::testing::Message() << age << " " << y);
            script_chance({0});
            o = faller(new_group(kFlagOwnPos), 0, age, y);
            const std::vector<uint32_t> before = record_words(o);
            from = calls().size();
            run(gva::FxChanceSpawnFloorStep, o);
            if (age % 2 == 1) {
                EXPECT_EQ(record_words(o), before);
                EXPECT_TRUE(order_since(from).empty());
                continue;
            }
            EXPECT_EQ(load32(o + kChildColour), age == 4 ? 0xA1B2C3D4u : table_word(0x23742C, age));
            const bool below = y < -12.0f;
            const std::vector<FxCall> floor = calls_of(gva::TakePoolObjectEx, from);
            ASSERT_EQ(floor.size(), below ? 1u : 0u);
            if (below) {
                EXPECT_EQ(floor[0].args, (std::vector<uint32_t>{o, 6, kGroundBits}));
            }
            EXPECT_EQ(marked(o), below || age == 4);
        }
    }
    o = faller(new_group(kFlagOwnPos), 1, 0, 0);
    run(gva::FxSpriteColourSizeStart, o);
    EXPECT_EQ(load32(o + kChildFrame), 0x23743Cu);
    EXPECT_EQ(load32(o + kChildColour), 0x55667788u);
    EXPECT_EQ(f(o + kChildSize), 10.0f);
}

// Kinds 2 to 5 and the floor mark through their lives: kind 2 ends at 20, kind 3 draws 25, 50
// and 15 on every call whatever the earlier ones gave, kinds 3 and 4 end at 10, kind 5 at 120, the
// mark at 20; the starts' title draws.
TEST_F(FxPathBurstTest, TheLivesOfKindsTwoToSix) {
    services(fx_test::kRealRandom);
    script_chance({1});
    const fx_test::Life trail = life(2, gva::FxBiasTiltDampStartB, gva::FxDampGrowColourAgeStep);
    EXPECT_EQ(trail.removed_at, 20);
    EXPECT_EQ(trail.start_draws, 4u);
    const fx_test::Life spark = life(3, gva::FxBiasTiltChanceJitterStart, gva::FxGrowChanceDampFloorStep, 100);
    EXPECT_EQ(spark.removed_at, 10);
    EXPECT_EQ(spark.start_draws, 7u);
    std::vector<LifeCall> expected;
    for (int16_t a = 0; a <= 10; ++a) expected.push_back({a, {25, 50, 15}, {4, 1, 5}});
    EXPECT_EQ(spark.spawning, expected);
    script_chance({0});
    const fx_test::Life glint = life(4, gva::FxLookTiltLiftStart, gva::FxGrowColourLiftFloorStep, 100);
    EXPECT_EQ(glint.removed_at, 10);
    EXPECT_EQ(glint.start_draws, 4u);
    EXPECT_TRUE(glint.spawning.empty());
    EXPECT_EQ(life(5, gva::FxBiasTiltLookDampStartA, gva::FxGrowAlphaAgeDampFloorStep, 100).removed_at, 120);
    EXPECT_EQ(life(6, gva::FxFloorMarkStart_11DA51, gva::FxFloorMarkStep, -12).removed_at, 20);
}

// Kind 3's start: its copies carry the turned velocity before the speed factors, the damping and
// the lift. Its step below the floor has copied and damped but gets no lift; exactly -12.0 and
// NaN are not below. Kind 4 starts at size 1.25 with the turn RandomSpread(0.0349066) and the lift.
TEST_F(FxPathBurstTest, KindsThreeAndFourCopyDampAndLiftInTheirOrder) {
    services();
    put_words(0x2374B4, 1);
    script_chance({0, 1, 0});
    script_spread({0.05, 0.1, -0.1, 0.2});
    GuestVa o = faller(new_group(kFlagOwnPos), 3, 0, 0);
    size_t from = calls().size();
    run(gva::FxBiasTiltChanceJitterStart, o);
    EXPECT_EQ(calls()[from].argf(0), 0.174533f);
    EXPECT_EQ(calls()[from + 1].argf(1), static_cast<float>(0.05 + f(kSparkBias)));
    const FxCall take = calls_of(gva::TakePoolObject, from).at(0);
    EXPECT_EQ(take.args[1], 1u);
    EXPECT_EQ(take.snapshot[kChildVel / 4], fw(kFallVel[0]));
    EXPECT_EQ(take.snapshot[kChildSize / 4], fw(2.5f));
    EXPECT_EQ(calls_of(gva::RandomSpread, from).at(1).argf(0), 0.25f);
    Vec3 v;
    const float spreads[] = {0.1f, -0.1f, 0.2f};
    for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(kFallVel[c] * static_cast<float>(spreads[c] + f(kSparkBase)));
    v = times(v, kSparkDamping);
    v[1] = add_f32(v[1], f(kLift));
    EXPECT_EQ(get_vec(o + kChildVel), v);
    EXPECT_EQ(load32(o + kChildFrame), 0x2374B4u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float y : {-12.5f, -12.0f, nan}) {
        SCOPED_TRACE(y);
        script_chance({0});
        o = faller(new_group(kFlagOwnPos), 3, 4, y);
        from = calls().size();
        run(gva::FxGrowChanceDampFloorStep, o);
        EXPECT_EQ(calls_of(gva::ChancePercent, from).size(), 3u);
        Vec3 d = times(kFallVel, kSparkDamping);
        const bool below = y < -12.0f;
        if (!below) d[1] = add_f32(d[1], f(kLift));
        EXPECT_EQ(get_vec(o + kChildVel), d);
        EXPECT_EQ(calls_of(gva::TakePoolObjectEx, from).size(), below ? 1u : 0u);
        EXPECT_EQ(marked(o), below);
    }
    script_spread({0.02});
    o = faller(new_group(kFlagOwnPos), 4, 0, 0);
    from = calls().size();
    run(gva::FxLookTiltLiftStart, o);
    EXPECT_EQ(calls()[from].argf(0), 0.0349066f);
    EXPECT_EQ(f(o + kChildSize), 1.25f);
    EXPECT_EQ(load32(o + kChildFrame), 0x2374F0u);
    EXPECT_EQ(f(o + kChildVel + 4), add_f32(kFallVel[1], f(kLift)));
}

// The kit through the group tick with its own kinds, chances false: the hundred children dive
// below the floor, leave stopped kind-6 marks at -12.0, and everything ends.
TEST_F(FxPathBurstTest, TheKitRunsThroughTheGroupTick) {
    services(fx_test::kRealRandom);
    guest_store<float>(kFactors + 4, -20.0f);
    guest_store<float>(kDropDamping, 1.0f);
    const GuestVa g = kit(gva::FxPathBurstEmit,
                          {{gva::FxChanceSpawnDampStart, gva::FxChanceSpawnFloorStep},
                           {gva::FxSpriteColourSizeStart, gva::FxAgeLimitStep_11D466},
                           {gva::FxBiasTiltDampStartB, gva::FxDampGrowColourAgeStep},
                           {gva::FxBiasTiltChanceJitterStart, gva::FxGrowChanceDampFloorStep},
                           {gva::FxLookTiltLiftStart, gva::FxGrowColourLiftFloorStep},
                           {gva::FxBiasTiltLookDampStartA, gva::FxGrowAlphaAgeDampFloorStep},
                           {gva::FxFloorMarkStart_11DA51, gva::FxFloorMarkStep}},
                          {0, 0, 0});
    frames(g, 1);
    EXPECT_EQ(chain(g).size(), 100u);
    frames(g, 4);
    const std::vector<GuestVa> marks = of_kind(g, 6);
    EXPECT_FALSE(marks.empty());
    for (const GuestVa o : marks) {
        EXPECT_EQ(f(o + kChildPos + 4), -12.0f);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, 0, 0}));
    }
    frames(g, 30);
    EXPECT_TRUE(chain(g).empty());
}
}  // namespace
