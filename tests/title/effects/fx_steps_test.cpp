#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/effects/fx_steps.h"

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr GuestVa kCaller = 0x150F00;  // the return address the steps push
constexpr GuestVa kObj = kScratch + 0x100, kLocal = kScratch + 0x200;

using FxStepsTest = FxCallbackTest;

// The run-time's truncation of the product, its low 16 bits: a product past 16 bits wraps, one
// past the integer range (or a NaN) gives the indefinite value's low bits.
TEST_F(FxStepsTest, TheSpinKeepsTheLowBitsOfTheTruncatedProduct) {
    const struct {
        double product;
        uint16_t spin;
    } cases[] = {{40000.7, 0x9C40}, {-3.7, 0xFFFD}, {70000.0, 0x1170}, {std::nan(""), 0}, {-0.9, 0}, {1e20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        store16(kObj + kChildAngleStep, 0x5555);
        const uint32_t top = cpu.x87_top;
        {
            guest::HostRoutine rt;
            rt.fld(c.product);
            guest::fx::store_spin(rt, kObj, kCaller);
        }
        EXPECT_EQ(load16(kObj + kChildAngleStep), c.spin);
        EXPECT_EQ(cpu.x87_top, top);  // the conversion popped the product
        EXPECT_EQ(load16(kObj + kChildAngle), 0u);
    }
}

// ((vx vx + vy vy) + vz) + vz: (1, 1, -1) measures 0 and (1, 1, 1) measures 4, so of two particles
// as fast, one falls below the threshold 2 and one reaches it. Equal passes, a NaN fails.
TEST_F(FxStepsTest, TheSpeedMeasureAddsZTwiceAndTheTestPassesFromTheThresholdUp) {
    constexpr GuestVa kThreshold = 0x23EDC4;
    guest_store<float>(kThreshold, 2.0f);
    const struct {
        Vec3 v;
        double measure;
        bool passes;
    } cases[] = {{{1, 1, -1}, 0, false},          {{1, 1, 1}, 4, true},       {{1, 0.5f, -0.125f}, 1.0, false},
                 {{1, 0.5f, 0.375f}, 2.0, true},  {{0, 0, 1}, 2, true},       {{kNaN, 0, 0}, std::nan(""), false},
                 {{3, 0, -10}, -11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
        put_vec(kObj + kChildVel, c.v);
        double m = 0;
        bool passes = false;
        {
            guest::HostRoutine rt;
            guest::fx::speed_measure(rt, kObj);
            m = rt.st(0);
            rt.fpop();
            passes = guest::fx::speed_reaches(rt, kObj, kThreshold);
        }
        if (std::isnan(c.measure))
            EXPECT_TRUE(std::isnan(m));
        else
            EXPECT_EQ(m, c.measure);
        EXPECT_EQ(passes, c.passes);
    }
}

// y below the ground the caller keeps: ordered and strict.
TEST_F(FxStepsTest, TheGroundTestIsStrictAndANaNIsNotBelow) {
    guest_store<float>(kLocal, guest::fx::kGround);
    const struct {
        float y;
        bool below;
    } cases[] = {{-12.0f, false}, {-12.0001f, true}, {kNaN, false}, {-11.9f, false}, {-1e30f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        put_vec(kObj, {5, c.y, 7});
        guest::HostRoutine rt;
        EXPECT_EQ(guest::fx::below_ground(rt, kObj, kLocal), c.below);
    }
}

// Each component loaded, multiplied by the title float and stored, x first: the float product
// under either precision control.
TEST_F(FxStepsTest, DampingMultipliesEachComponentInTurnUnderBothPrecisionControls) {
    constexpr GuestVa kFactor = 0x23EDC8;
    const float k = 0.987654f;
    const Vec3 v{1.1f, -3.3e-3f, 12345.67f};
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(pc);
        cpu.x87_control = pc;
        guest_store<float>(kFactor, k);
        put_vec(kObj + kChildVel, v);
        put_vec(kObj + kChildPos, {7, 8, 9});
        {
            guest::HostRoutine rt;
            guest::fx::damp(rt, kObj, kFactor);
        }
        EXPECT_EQ(get_vec(kObj + kChildVel), (Vec3{v[0] * k, v[1] * k, v[2] * k}));
        EXPECT_EQ(get_vec(kObj + kChildPos), (Vec3{7, 8, 9}));
    }
}

// SinCosScaled(age x F[rate], out): the angle rounded to a float at its push, the sine left.
TEST_F(FxStepsTest, TheSwayPassesItsAngleAsAFloatAndLeavesTheSine) {
    fake_services();
    script_sin_cos({{0.25, -0.5}});
    constexpr GuestVa kRate = 0x23ED2C;
    guest_store<float>(kRate, 0.1f);
    const double exact = 7.0 * static_cast<double>(f(kRate));
    ASSERT_NE(static_cast<double>(static_cast<float>(exact)), exact);
    double s = 0;
    {
        guest::HostRoutine rt;
        guest::fx::sway_sin_cos(rt, 7, kRate, kLocal, kCaller);
        s = rt.st(0);
        rt.fpop();
    }
    EXPECT_EQ(s, 0.25);
    EXPECT_EQ(f(kLocal), -0.5f);
    ASSERT_EQ(calls_of(gva::SinCosScaled).size(), 1u);
    const FxCall c = calls_of(gva::SinCosScaled)[0];
    EXPECT_EQ(c.args[0], fw(static_cast<float>(exact)));
    EXPECT_EQ(c.args[1], kLocal);
    EXPECT_EQ(c.return_va, kCaller);
}
}  // namespace
