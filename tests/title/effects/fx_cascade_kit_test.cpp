// The cascade kit: its spawn table as the lives of its kinds with every chance true; kind 3's
// burst at age 10 below and above the floor; kind 4's velocity set once, kind 5's alpha, the floor
// mark's stop, size and shrinking and the two starts' store orders; the floor tests at -12.0 and
// NaN; and the kit run through the group tick.
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathFillEmitC, 0x11EEC7)
GUEST_EXTERN(FxChanceTwoStart, 0x11F0A2)
GUEST_EXTERN(FxChanceTwoStep, 0x11F0FB)
GUEST_EXTERN(FxLookDampStart, 0x11F179)
GUEST_EXTERN(FxFloorOrEndStep, 0x11F1DA)
GUEST_EXTERN(FxFullTiltLiftSpawnStart, 0x11F237)
GUEST_EXTERN(FxGrowDampLiftSpawnStep, 0x11F304)
GUEST_EXTERN(FxBiasTiltChanceThreeStart, 0x11F40F)
GUEST_EXTERN(FxGrowDampBurstStep, 0x11F4F3)
GUEST_EXTERN(FxLookTiltDampStart, 0x11F621)
GUEST_EXTERN(FxGrowColourFloorStep, 0x11F69D)
GUEST_EXTERN(FxBiasTiltLookDampStartC, 0x11F71C)
GUEST_EXTERN(FxGrowAlphaAgeDampStep, 0x11F7A3)
GUEST_EXTERN(FxGrowAlphaAgeDampFloorStep, 0x11D997)
GUEST_EXTERN(FxFloorMarkStart_11DA51, 0x11DA51)
GUEST_EXTERN(FxFloorMarkStart_11F824, 0x11F824)
GUEST_EXTERN(FxFloorMarkStep, 0x11DA6F)
GUEST_EXTERN(FxFloorMarkStepCascade, 0x11F842)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::LifeCall;

namespace {
constexpr uint32_t kGroundBits = 0xC1400000;

class FxCascadeKitTest : public FxCallbackTest {
protected:
    void services(fx_test::Real real = fx_test::kScripted) {
        kit_services(real);
        put_floats({0x23EEAC, 0x23ED88, 0x23EE30, 0x23ED08, 0x2320E8, 0x23ED04, 0x2320D0, 0x23EE2C, 0x2313B8});
        for (const GuestVa t : {0x237A64u, 0x237AA0u, 0x237C1Cu, 0x237C58u}) put_words(t, 91);
        put_bytes(0x237C98, 76);
    }
};

std::vector<LifeCall> every_age(int to, std::vector<float> chances, std::vector<uint32_t> kinds) {
    std::vector<LifeCall> out;
    for (int a = 0; a <= to; ++a) out.push_back({static_cast<int16_t>(a), chances, kinds});
    return out;
}

// The spawn table with every chance true, above the floor (kind 1 also below it): kind 0 copies
// kinds 3 and 5 on even ages and ends at 6; kind 1 ends in its first step; kind 2 copies kinds 1
// and 4 on every call until 90; kind 3 copies kinds 4, 1 and 5 on every call, and at 10 takes five
// kind-2 copies before its kind-5 chance and ends; kinds 4, 5 and 6 end at 10, 75 and 20.
TEST_F(FxCascadeKitTest, TheSpawnTableOfTheKit) {
    services(fx_test::kRealRandom);
    script_chance({1});
    const struct {
        uint8_t kind;
        GuestVa start, step;
        float y;
        int16_t removed_at;
        std::vector<LifeCall> spawning;
        size_t start_draws;
    } kinds[] = {
        {0,
         gva::FxChanceTwoStart,
         gva::FxChanceTwoStep,
         0,
         6,
         {{0, {10, 20}, {3, 5}}, {2, {10, 20}, {3, 5}}, {4, {10, 20}, {3, 5}}, {6, {10, 20}, {3, 5}}},
         0},
        {1, gva::FxLookDampStart, gva::FxFloorOrEndStep, 0, 1, {}, 0},
        {1, gva::FxLookDampStart, gva::FxFloorOrEndStep, -13, 1, {{1, {}, {6}}}, 0},
        {2, gva::FxFullTiltLiftSpawnStart, gva::FxGrowDampLiftSpawnStep, 0, 90, every_age(90, {25, 25}, {1, 4}), 4},
        {3, gva::FxBiasTiltChanceThreeStart, gva::FxGrowDampBurstStep, 0, 10, {}, 4},
        {4, gva::FxLookTiltDampStart, gva::FxGrowColourFloorStep, 0, 10, {}, 4},
        {5, gva::FxBiasTiltLookDampStartC, gva::FxGrowAlphaAgeDampStep, 0, 75, {}, 4},
        {6, gva::FxFloorMarkStart_11F824, gva::FxFloorMarkStepCascade, -12, 20, {}, 0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(::testing::Message() << "kind " << int{k.kind} << " y " << k.y);
        std::vector<LifeCall> expected = k.spawning;
        if (k.kind == 3) {
            expected = every_age(9, {50, 30, 20}, {4, 1, 5});
            expected.push_back({10, {50, 30, 20}, {4, 1, 2, 2, 2, 2, 2, 5}});
        }
        const fx_test::Life l = life(k.kind, k.start, k.step, k.y);
        EXPECT_EQ(l.removed_at, k.removed_at);
        EXPECT_EQ(l.spawning, expected);
        EXPECT_EQ(l.start_draws, k.start_draws);
        EXPECT_EQ(l.step_draws, 0u);
    }
}

// Kind 3 at age 10 below the floor: the five kind-2 copies, then its floor mark at -12.0, without
// drawing the 20 percent chance; exactly -12.0 and NaN are not below for kinds 1 to 4 and the path
// burst kit's kind 5.
TEST_F(FxCascadeKitTest, TheBurstBelowTheFloorAndTheFloorTests) {
    services();
    script_chance({0});
    GuestVa o = faller(new_group(kFlagOwnPos), 3, 10, -13);
    size_t from = calls().size();
    run(gva::FxGrowDampBurstStep, o);
    std::vector<float> chances;
    for (const FxCall& c : calls_of(gva::ChancePercent, from)) chances.push_back(c.argf(0));
    EXPECT_EQ(chances, (std::vector<float>{50, 30}));
    EXPECT_EQ(calls_of(gva::TakePoolObjects, from).at(0).args, (std::vector<uint32_t>{o, 2, 5}));
    EXPECT_EQ(calls_of(gva::TakePoolObjectEx, from).at(0).args, (std::vector<uint32_t>{o, 6, kGroundBits}));
    EXPECT_TRUE(marked(o));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        uint8_t kind;
        GuestVa step;
        int16_t age;
    } floors[] = {{1, gva::FxFloorOrEndStep, 1},
                  {2, gva::FxGrowDampLiftSpawnStep, 5},
                  {3, gva::FxGrowDampBurstStep, 5},
                  {4, gva::FxGrowColourFloorStep, 5},
                  {5, gva::FxGrowAlphaAgeDampFloorStep, 5}};
    for (const auto& k : floors) {
        for (const float y : {-12.0f, nan, -12.001f}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int{k.kind} << " y " << y);
            o = faller(new_group(kFlagOwnPos), k.kind, k.age, y);
            from = calls().size();
            run(k.step, o);
            const bool below = y < -12.0f;
            EXPECT_EQ(calls_of(gva::TakePoolObjectEx, from).size(), below ? 1u : 0u);
            EXPECT_EQ(marked(o), below || k.kind == 1);
        }
    }
}

// Kind 4's velocity is set once, by its start; kind 5 writes only the alpha byte of its colour;
// the floor mark stops, takes size 3.0, keeps its record and colour, loses F[0x23EE2C] a step
// without a lower bound; the path burst kit's start stores the size before it stops the mark, the
// cascade kit's after.
TEST_F(FxCascadeKitTest, KindsFourToSixAndTheFloorMark) {
    services();
    script_spread({0.1});
    GuestVa o = faller(new_group(kFlagOwnPos), 4, 0, 0);
    run(gva::FxLookTiltDampStart, o);
    const Vec3 v = get_vec(o + kChildVel);
    EXPECT_EQ(v, times(kFallVel, 0x2320E8));
    EXPECT_EQ(f(o + kChildSize), 2.5f);
    for (int16_t age = 1; age < 10; ++age) {
        store16(o + kChildAge, static_cast<uint16_t>(age));
        run(gva::FxGrowColourFloorStep, o);
        EXPECT_EQ(get_vec(o + kChildVel), v);
        EXPECT_EQ(load32(o + kChildColour), table_word(0x237C58, age));
    }

    o = faller(new_group(kFlagOwnPos), 5, 7, 0);
    run(gva::FxGrowAlphaAgeDampStep, o);
    EXPECT_EQ(load32(o + kChildColour), (fx_test::kFallColour & 0x00FFFFFF) | uint32_t{table_byte(0x237C98, 7)} << 24);

    guest_store<float>(0x23EE2C, 0.5f);
    for (const GuestVa start : {gva::FxFloorMarkStart_11DA51, gva::FxFloorMarkStart_11F824}) {
        SCOPED_TRACE(start);
        o = faller(new_group(kFlagOwnPos), 6, 0, -12);
        store32(o + kChildFrame, 0x237C0C);
        float size_at_stop = 0;
        record(gva::Vec4Zero, 1, [&size_at_stop](const FxCall& c) {
            size_at_stop = guest_load<float>(c.args[0] - kChildVel + kChildSize);
            for (uint32_t w = 0; w < 16; w += 4) store32(c.args[0] + w, 0);
            cpu.eax = c.args[0];
        });
        run(start, o);
        EXPECT_EQ(size_at_stop, start == gva::FxFloorMarkStart_11DA51 ? 3.0f : fx_test::kFallSize);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, 0, 0}));
        EXPECT_EQ(f(o + kChildSize), 3.0f);
        EXPECT_EQ(load32(o + kChildFrame), 0x237C0Cu);
        EXPECT_EQ(load32(o + kChildColour), fx_test::kFallColour);
        for (int16_t age = 1; age <= 20; ++age) {
            store16(o + kChildAge, static_cast<uint16_t>(age));
            run(gva::FxFloorMarkStep, o);
            EXPECT_EQ(f(o + kChildSize), 3.0f - 0.5f * age);
            EXPECT_EQ(marked(o), age == 20);
        }
    }
}

// The kit through the group tick, fed by its emitter, with kind 0's 10 percent chance true: kind
// 3 bursts into kind-2 copies at age 10, which fall (a negative lift) and leave floor marks at
// -12.0; after the emitter's 60 calls everything ends.
TEST_F(FxCascadeKitTest, TheKitRunsThroughTheGroupTick) {
    services(fx_test::kRealRandom);
    record(gva::ChancePercent, 1, [](const FxCall& c) { cpu.eax = c.argf(0) == 10.0f ? 1 : 0; });
    guest_store<float>(0x23EDF4, -1.0f);
    const GuestVa g = kit(gva::FxPathFillEmitC,
                          {{gva::FxChanceTwoStart, gva::FxChanceTwoStep},
                           {gva::FxLookDampStart, gva::FxFloorOrEndStep},
                           {gva::FxFullTiltLiftSpawnStart, gva::FxGrowDampLiftSpawnStep},
                           {gva::FxBiasTiltChanceThreeStart, gva::FxGrowDampBurstStep},
                           {gva::FxLookTiltDampStart, gva::FxGrowColourFloorStep},
                           {gva::FxBiasTiltLookDampStartC, gva::FxGrowAlphaAgeDampStep},
                           {gva::FxFloorMarkStart_11F824, gva::FxFloorMarkStepCascade}},
                          {0, -5, 0});
    size_t marks = 0;
    for (int i = 0; i < 40; ++i) {
        put_vec(g + kGroupPos, {static_cast<float>(i), -5, 0});
        frames(g, 1);
        for (const GuestVa o : of_kind(g, 6)) EXPECT_EQ(f(o + kChildPos + 4), -12.0f);
        marks += of_kind(g, 6).size();
    }
    EXPECT_GT(marks, 0u);
    EXPECT_FALSE(calls_of(gva::TakePoolObjects).empty());
    frames(g, 120);
    EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
    EXPECT_TRUE(chain(g).empty());
}
}  // namespace
