#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(IsNearOne, 0x068AEA)
GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(ScaleByConstA, 0x068A46)
GUEST_EXTERN(ScaleByConstB, 0x068B66)
GUEST_EXTERN(SolveQuadratic, 0x068B95)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec2Add, 0x068A20)
GUEST_EXTERN(Vec2Scale, 0x068B74)

namespace {
class ScalarTest : public MathTest {};

const float kNan = std::nanf("");

TEST_F(ScalarTest, ToleranceTestsAtTheirThresholds) {
    const struct {
        float x, tol;
        uint32_t near_zero, not_near_zero;
    } cases[] = {
        {0.5f, 1, 1, 0},   {1, 1, 1, 0},      {-1, 1, 1, 0},      {1.0001f, 1, 0, 1}, {-1.0001f, 1, 0, 1},
        {kNan, 1, 0, 0},   {0, kNan, 0, 0},   {0, -1, 0, 1},      {-0.0f, 0, 1, 0},   {5, -1, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_guest(gva::IsNearZero, {fw(c.x), fw(c.tol)}), c.near_zero) << c.x << " " << c.tol;
        EXPECT_EQ(call_guest(gva::IsNotNearZero, {fw(c.x), fw(c.tol)}), c.not_near_zero) << c.x << " " << c.tol;
        // the same difference through NearlyEqual and IsNearOne
        EXPECT_EQ(call_guest(gva::NearlyEqual, {fw(c.x + 3), fw(3), fw(c.tol)}), c.near_zero) << c.x;
        EXPECT_EQ(call_guest(gva::IsNearOne, {fw(c.x + 1), fw(c.tol)}), c.near_zero) << c.x;
    }
}

// The difference is stored as a single before both comparisons: a difference just outside tol
// before rounding passes, under both precision settings.
TEST_F(ScalarTest, DifferenceIsRoundedToSingleBeforeTheComparisons) {
    const float tiny = std::ldexp(1.0f, -26);
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        EXPECT_EQ(call_guest(gva::NearlyEqual, {fw(1.0f), fw(-tiny), fw(1.0f)}), 1u);
        EXPECT_EQ(call_guest(gva::IsNearOne, {fw(-tiny), fw(1.0f)}), 1u);
    }
    set_k(0x2311C8, 2.0f);
    EXPECT_EQ(call_guest(gva::IsNearOne, {fw(2.0f), fw(0)}), 1u);
    EXPECT_EQ(call_guest(gva::IsNearOne, {fw(1.0f), fw(0.5f)}), 0u);
}

TEST_F(ScalarTest, AbsAndConstantScalings) {
    EXPECT_EQ(f32_bits(float(call_guest_f(gva::AbsF, {0x80000000u}))), 0u);
    EXPECT_EQ(cpu.eax, 0x80000000u);
    EXPECT_EQ(cpu.ecx, 0u);
    double n = call_guest_f(gva::AbsF, {0xFFC00001u});
    EXPECT_TRUE(std::isnan(n));
    EXPECT_FALSE(std::signbit(n));
    EXPECT_EQ(call_guest_f(gva::AbsF, {fw(-2.5f)}), 2.5);
    EXPECT_EQ(call_guest_f(gva::ScaleByConstA, {fw(2)}), 6.0);
    EXPECT_EQ(call_guest_f(gva::ScaleByConstB, {fw(2)}), 10.0);
    set_k(0x231394, -1.0f);
    EXPECT_EQ(call_guest_f(gva::ScaleByConstB, {fw(2)}), -2.0);
}

TEST_F(ScalarTest, TwoFloatHelpers) {
    put_vec(kRecA, {1, 2, 9});
    put_vec(kRecB, {10, 20});
    call_guest_v(gva::Vec2Add, {kRecA, kRecA, kRecB});
    EXPECT_EQ(f(kRecA), 11.0f);
    EXPECT_EQ(f(kRecA + 4), 22.0f);
    EXPECT_EQ(f(kRecA + 8), 9.0f);
    EXPECT_EQ(cpu.eax, kRecA);
    EXPECT_EQ(cpu.ecx, kRecB);
    EXPECT_EQ(cpu.edx, kRecA);
    call_guest_v(gva::Vec2Scale, {kRecOut, kRecB, fw(0.5f)});
    EXPECT_EQ(f(kRecOut), 5.0f);
    EXPECT_EQ(f(kRecOut + 4), 10.0f);
    EXPECT_EQ(cpu.edx, kRecB);
}

TEST_F(ScalarTest, QuadraticRoots) {
    // x^2 - 3x + 2: roots 2 and 1; the caller's b slot then holds -b.
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(-3), fw(2)}), 1u);
    EXPECT_NEAR(f(kRecOut), 2.0f, 1e-5);
    EXPECT_NEAR(f(kRecOut2), 1.0f, 1e-5);
    EXPECT_EQ(last_arg(3), fw(3));

    // Discriminant below the bound: 0 and nothing written.
    put_vec(kRecOut, {7});
    put_vec(kRecOut2, {7});
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(0), fw(1)}), 0u);
    EXPECT_EQ(f(kRecOut), 7.0f);
    set_k(0x231270, -10.0f);  // the bound is read from memory
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(0), fw(1)}), 1u);
    set_k(0x231270, 0.0f);

    // Discriminant equal to the bound continues.
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(2), fw(1)}), 1u);

    // a within 1.0e-5 of zero: the linear root only.
    put_vec(kRecOut2, {7});
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(9e-6f), fw(2), fw(-4)}), 1u);
    EXPECT_EQ(f(kRecOut), 2.0f);
    EXPECT_EQ(f(kRecOut2), 7.0f);

    // A NaN discriminant is not below the bound: NaN roots and 1.
    EXPECT_EQ(call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(kNan), fw(1)}), 1u);
    EXPECT_TRUE(std::isnan(f(kRecOut)));
    EXPECT_TRUE(std::isnan(f(kRecOut2)));
}

// SqrtFast receives the discriminant as the single stored in the frame.
TEST_F(ScalarTest, QuadraticPassesTheSingleDiscriminant) {
    uint32_t seen = 0;
    ScopedFake sqrt_fast(gva::SqrtFast, [&] {
        seen = load32(cpu.esp + 4);
        EXPECT_EQ(load32(cpu.esp), 0x068C09u);
        fld(1.0);
        ret();
    });
    const float b = 1.0f + std::ldexp(1.0f, -20);
    cpu.x87_control = kPcDouble;
    call_guest(gva::SolveQuadratic, {kRecOut, kRecOut2, fw(1), fw(b), fw(0)});
    EXPECT_EQ(seen, fw(float(double(b) * b)));
}
}  // namespace
