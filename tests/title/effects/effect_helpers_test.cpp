#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"

GUEST_EXTERN(InitTaskScheduler, 0x0714D6)

namespace guest {
void EngVec3Normalize();
}

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
constexpr GuestVa kFloats = kScratch + 0x100;  // a, b and out as floats 0..2, 4..6 and 8..10
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

GuestVa at(unsigned i) { return kFloats + 4 * i; }

using EffectHelpersTest = FxCallbackTest;

// The fixture's bound is 100; CrtRandomBelow(100) answers the scripted draw.
TEST_F(EffectHelpersTest, ChancePercentDrawsOnlyBelowTheBoundAndComparesTheDrawUnsigned) {
    const struct {
        float p;
        uint32_t draw, expected;
        bool draws;
    } cases[] = {{100, 0, 1, false},        {250, 0, 1, false},     {30, 29, 1, true},  {30, 30, 0, true},
                 {30.5f, 30, 1, true},      {0, 0, 0, true},        {kNaN, 0, 0, true}, {50, 0x80000000u, 0, true},
                 {-1, 0, 0, true},          {99.99f, 99, 1, true}};
    uint32_t draw = 0;
    record(gva::CrtRandomBelow, 1, [&draw](const FxCall&) { cpu.eax = draw; });
    store32(kSeed, 0x1234567);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        draw = c.draw;
        const size_t before = calls().size();
        EXPECT_EQ(call_guest(gva::ChancePercent, {fw(c.p)}), c.expected);
        ASSERT_EQ(calls().size() - before, c.draws ? 1u : 0u);
        if (c.draws) {
            EXPECT_EQ(calls().back().args, std::vector<uint32_t>{100});
        }
    }
    EXPECT_EQ(load32(kSeed), 0x1234567u);
}

// out = a - b as the normaliser finds it, then only the normaliser's answer: its out words and
// its length dropped (the x87 stack balanced).
TEST_F(EffectHelpersTest, Vec3SubNormalizeEngNormalisesTheDifferenceInPlace) {
    record(
        gva::EngVec3Normalize, 2,
        [](const FxCall& c) {
            put_vec(c.args[0], {7, 8, 9});
            fld(5.0);
        },
        {0});
    const Vec3 a{3.3f, -1e-3f, 7}, b{0.3f, 2, -1};
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    for (const GuestVa out : {at(8), at(0), at(4)}) {
        SCOPED_TRACE(out);
        put_vec(at(0), a);
        put_vec(at(4), b);
        call_guest_v(gva::Vec3SubNormalizeEng, {out, at(0), at(4)});
        const FxCall c = calls().back();
        EXPECT_EQ(c.args, (std::vector<uint32_t>{out, out}));
        EXPECT_EQ(c.vecs.at(0), d);
        EXPECT_EQ(get_vec(out), (Vec3{7, 8, 9}));
    }
}

// a = b through the engine's own normaliser, which answers the zero vector and records its error.
TEST_F(EffectHelpersTest, Vec3SubNormalizeEngOfEqualPointsIsTheEnginesZero) {
    ScopedFake engine(gva::EngVec3Normalize, [] { pass_on(guest::EngVec3Normalize); });
    script(gva::EngErrorCode, 1, {0x80000019u});
    record(gva::EngErrorSet, 1);
    put_vec(at(0), {1.5f, -2, 4});
    put_vec(at(8), {kNaN, kNaN, kNaN});
    call_guest_v(gva::Vec3SubNormalizeEng, {at(8), at(0), at(0)});
    EXPECT_EQ(get_vec(at(8)), (Vec3{0, 0, 0}));
    ASSERT_EQ(calls_of(gva::EngErrorCode).size(), 1u);
    EXPECT_EQ(calls_of(gva::EngErrorCode)[0].args[0], 0x19u);
    EXPECT_EQ(calls_of(gva::EngErrorSet).size(), 1u);
}

// A host model of the guest's order over the float slots: the three differences stored, then
// each slot of out scaled. out apart, out = a, out = b, and out one float past a or b (where
// that order and scaling each difference as it is stored give different results).
TEST_F(EffectHelpersTest, Vec3SubScaleStoresTheDifferencesBeforeScalingThem) {
    const std::array<float, 11> start{1.1f, -3.7e-5f, 12345.678f, 0.1f, 0.3f, 2.2e-5f, -0.001f, 0.7f, 0, 0, 0};
    const float s = 0.7f;
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        for (const unsigned out : {8u, 0u, 4u, 1u, 5u}) {
            SCOPED_TRACE(testing::Message() << "pc " << pc << " out " << out);
            std::array<float, 11> model = start;
            for (unsigned i = 0; i < 3; ++i) model[out + i] = model[0 + i] - model[4 + i];
            for (unsigned i = 0; i < 3; ++i) model[out + i] = model[out + i] * s;
            for (unsigned i = 0; i < start.size(); ++i) guest_store<float>(at(i), start[i]);
            cpu.x87_control = pc;
            call_guest_v(gva::Vec3SubScale, {at(out), at(0), at(4), fw(s)});
            for (unsigned i = 0; i < start.size(); ++i) EXPECT_EQ(load32(at(i)), fw(model[i])) << i;
        }
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(EffectHelpersTest, InitTasksStartsTheSchedulerFiberOnce) {
    record(gva::InitTaskScheduler, 0);
    call_guest_v(gva::InitTasks, {});
    EXPECT_EQ(order(), std::vector<GuestVa>{gva::InitTaskScheduler});
}
}  // namespace
