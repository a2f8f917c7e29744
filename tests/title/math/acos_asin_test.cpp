#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(ACosFast, 0x066F8C)
GUEST_EXTERN(ASinFast, 0x0671B4)

namespace {
// Synthetic pieces: breakpoints -1, -0.9, -0.8, -0.7 | -0.6 .. 0.6 | 0.7, 0.8, 0.9, 1; each
// piece has mult 0 and a distinct base, so the result names the piece taken.
class ACosTest : public MathTest {
protected:
    void SetUp() override {
        MathTest::SetUp();
        set_k(0x231228, -1.0f);
        set_k(0x231300, -0.9f);
        set_k(0x231310, -0.8f);
        set_k(0x231320, -0.7f);
        set_k(0x231324, -0.6f);
        set_k(0x2312E8, 0.6f);
        set_k(0x2312E4, 0.7f);
        set_k(0x2312D4, 0.8f);
        set_k(0x2312C4, 0.9f);
        set_k(0x2311C8, 1.0f);
        const GuestVa mult[8] = {0x2312EC, 0x2312F8, 0x231308, 0x231318, 0x2312DC, 0x2312CC, 0x2312BC, 0x2312B0};
        const GuestVa width[8] = {0x2312F0, 0x2312FC, 0x23130C, 0x23131C, 0x2312E0, 0x2312D0, 0x2312C0, 0x2312B4};
        for (int i = 0; i < 8; ++i) {
            set_k(mult[i], 0.0f);
            set_k(width[i], 0.1f);
        }
        set_k(0x23121C, 101);  // L1 base and ACosFast's low end
        set_k(0x2312F4, 102);
        set_k(0x231304, 103);
        set_k(0x231314, 104);
        set_k(0x2312D8, 201);
        set_k(0x2312C8, 202);
        set_k(0x2312B8, 203);
        set_k(0x2312AC, 204);
        set_k(0x2311D8, 300);  // ACosFast's high end
        set_k(0x231218, 400);  // ASinFast's low end
        set_k(0x2311F0, 500);  // quarter: added after the polynomial, ASinFast's base and high end
        for (GuestVa c : {0x2312A8, 0x2312A4, 0x2312A0, 0x23129C, 0x231298, 0x231294}) set_k(c, 0.0f);
    }
};

TEST_F(ACosTest, DecisionTreeAtEveryBreakpoint) {
    const float inf = INFINITY;
    const struct {
        float x;
        double acos;  // a value of 500 + x P(s) comes from the polynomial
        bool end;
    } cases[] = {
        {-inf, 101, true}, {-1.0f, 101, true},  {-0.95f, 101, false}, {-0.9f, 102, false}, {-0.85f, 102, false},
        {-0.8f, 103, false}, {-0.7f, 104, false}, {-0.65f, 104, false}, {-0.6f, 500.6, false}, {0.6f, 499.4, false},
        {0.65f, 201, false}, {0.7f, 201, false},  {0.8f, 202, false},   {0.9f, 203, false},   {0.95f, 204, false},
        {1.0f, 300, true},   {inf, 300, true},
    };
    for (const auto& c : cases) {
        double a = call_guest_f(gva::ACosFast, {fw(c.x)});
        EXPECT_NEAR(a, c.acos, 1e-5) << c.x;
        double s = call_guest_f(gva::ASinFast, {fw(c.x)});
        double expect_s = c.end ? (c.acos == 101 ? 400 : 500) : 500 - c.acos;
        EXPECT_NEAR(s, expect_s, 1e-5) << c.x;
    }
    EXPECT_TRUE(std::isnan(call_guest_f(gva::ACosFast, {0x7FC00000u})));
    EXPECT_TRUE(std::isnan(call_guest_f(gva::ASinFast, {0x7FC00000u})));
}

TEST_F(ACosTest, LinearPieceUsesTheUnroundedQuotient) {
    set_k(0x2312F8, 3.0f);  // L2 mult
    set_k(0x2312FC, 0.3f);  // L2 width
    cpu.x87_control = kPcDouble;
    const float x = -0.85f;
    double q = (double(x) - double(-0.9f)) / double(0.3f);
    EXPECT_EQ(call_guest_f(gva::ACosFast, {fw(x)}), q * 3.0 + 102.0);
    EXPECT_EQ(guest_load<float>(cpu.esp - 20), float(q));  // the stored copy at [ebp-8]: arg, return, ebp, 8
}

// The square s is stored as a single whatever the precision control.
TEST_F(ACosTest, PolynomialMultipliesByTheStoredSquare) {
    const GuestVa coef[7] = {0x2312A8, 0x2312A4, 0x2312A0, 0x23129C, 0x231298, 0x231294, 0x231228};
    const double values[7] = {0.01, -0.02, 0.03, -0.05, 0.07, -0.17, -1.0};
    for (int i = 0; i < 7; ++i) set_k(coef[i], float(values[i]));
    const float x = 0.3337f;
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        auto r = [&](double v) { return pc == kPcSingle ? double(float(v)) : v; };
        double s = float(double(x) * x);
        double p = float(values[0]);
        for (int i = 1; i < 7; ++i) p = r(r(p * s) + float(values[i]));
        double expect = r(r(p * x) + 500.0);
        EXPECT_EQ(call_guest_f(gva::ACosFast, {fw(x)}), expect);
        EXPECT_EQ(call_guest_f(gva::ASinFast, {fw(x)}), r(500.0 - expect));
    }
}
}  // namespace
