#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(ATan2Fast, 0x06760C)
GUEST_EXTERN(ATanFast, 0x067412)

namespace {
class ATanTest : public MathTest {
protected:
    double atan1(float x) { return call_guest_f(gva::ATanFast, {fw(x)}); }
    double atan2f_(float y, float x) { return call_guest_f(gva::ATan2Fast, {fw(y), fw(x)}); }
};

TEST_F(ATanTest, ApproximatesTheArcTangentOnBothSeries) {
    for (float x : {0.3f, -0.5f, 2.0f, -3.0f, 10.0f, 1e6f}) {
        double a = atan1(x);
        EXPECT_NEAR(a, std::atan(x), 1e-5) << x;
        EXPECT_EQ(a, double(float(a))) << "single-rounded result";
    }
    for (auto [y, x] : {std::pair{1.0f, 2.0f}, {1.0f, -2.0f}, {-1.0f, -2.0f}, {-3.0f, 0.5f}, {0.2f, -5.0f}})
        EXPECT_NEAR(atan2f_(y, x), std::atan2(y, x), 1e-5) << y << " " << x;
}

// Exactly at the bounds the direct series runs; just beyond, the reciprocal one. Both are
// truncated and converge slowly there: the direct one falls short of the arc tangent, the
// reciprocal one overshoots it.
TEST_F(ATanTest, BoundsBelongToTheDirectSeries) {
    for (float b : {1.0f, -1.0f}) {
        EXPECT_LT(std::fabs(atan1(b)), std::fabs(std::atan(b)) - 0.01) << b;
        EXPECT_GT(std::fabs(atan1(std::nextafter(b, 2 * b))), std::fabs(std::atan(b)) + 0.01) << b;
    }
}

TEST_F(ATanTest, SpecialArguments) {
    set_k(0x2311F0, 10.0f);  // the quarter turn is a title constant
    EXPECT_EQ(atan1(INFINITY), 10.0);
    EXPECT_EQ(atan1(-INFINITY), -10.0);
    EXPECT_TRUE(std::isnan(atan1(std::nanf(""))));
    double z = atan1(-0.0f);  // equal to the zero constant: that constant, unrounded
    EXPECT_EQ(z, 0.0);
    EXPECT_FALSE(std::signbit(z));
}

TEST_F(ATanTest, TwoArgumentFixedAnswersAndNaNs) {
    const float nan = std::nanf("");
    set_k(0x2311F0, 10.0f);
    set_k(0x231218, -10.0f);
    set_k(0x23121C, 20.0f);
    const struct {
        float y, x;
        double expect;
    } cases[] = {
        {-1, 0, -10}, {nan, 0, -10}, {0, 0, 10}, {1, 0, 10},   // x on the zero constant
        {0, -1, 20},  {0, nan, 20},  {0, 1, 0},  {-0.0f, 3, 0},  // y on the zero constant
    };
    for (const auto& c : cases) EXPECT_EQ(atan2f_(c.y, c.x), c.expect) << c.y << " " << c.x;
    EXPECT_TRUE(std::isnan(atan2f_(nan, 1)));
    EXPECT_TRUE(std::isnan(atan2f_(1, nan)));
    EXPECT_TRUE(std::isnan(atan2f_(nan, -1)));
}
}  // namespace
