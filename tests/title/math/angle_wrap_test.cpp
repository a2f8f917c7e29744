#include <cmath>
#include <limits>

#include "tests/title/math/math_fixture.h"

namespace {
constexpr uint16_t kPrecisions[] = {kPcSingle, kPcDouble};

class WrapAngleTest : public MathTest {
protected:
    // The float loop the routine stands for, on the fixture's single pi, 2 pi and -pi.
    static float wrapped(float a) {
        const float pi = f(0x23121C), two_pi = f(0x231220), minus_pi = f(0x231224);
        while (a > pi) a = a - two_pi;
        while (a < minus_pi) a = two_pi + a;
        return a;
    }
    // Runs WrapAngle; the result must also be what the argument slot holds.
    static float wrap(float a) {
        const double r = call_guest_f(gva::WrapAngle, {fw(a)});
        EXPECT_EQ(last_arg(0), f32_bits(static_cast<float>(r))) << a;
        return static_cast<float>(r);
    }
};

TEST_F(WrapAngleTest, WholeTurnsAsTheFloatLoop) {
    const float pi = f(0x23121C), minus_pi = f(0x231224);
    for (uint16_t pc : kPrecisions) {
        cpu.x87_control = pc;
        for (const float a : {0.0f, 1.0f, pi, minus_pi, 4.0f, -4.0f, 10.0f, -10.0f, 100.0f, -1234.5f, 3e6f})
            EXPECT_EQ(f32_bits(wrap(a)), f32_bits(wrapped(a))) << a;
        EXPECT_EQ(wrap(pi), pi);
        EXPECT_EQ(wrap(minus_pi), minus_pi);
        EXPECT_NEAR(wrap(4.0f), -2.2832f, 1e-4);
        EXPECT_NEAR(wrap(-4.0f), 2.2832f, 1e-4);
        EXPECT_NEAR(wrap(10.0f), -2.5664f, 1e-4);
        EXPECT_TRUE(std::isnan(wrap(std::numeric_limits<float>::quiet_NaN())));
    }
}

// Mend: where a turn no longer moves the float (an infinity, or 2^27 and beyond) the guest's
// loop would never end; the angle takes the remainder of the turn once, an infinity gives NaN.
TEST_F(WrapAngleTest, AnglesATurnCannotMoveStillEnd) {
    const float pi = f(0x23121C), minus_pi = f(0x231224);
    for (const float a : {1e9f, -1e9f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        const float r = wrap(a);
        EXPECT_TRUE(r >= minus_pi && r <= pi) << a << " -> " << r;
    }
    for (const float a : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        EXPECT_TRUE(std::isnan(wrap(a))) << a;
}
}  // namespace
