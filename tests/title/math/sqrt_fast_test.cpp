/*
 * Checks the guest's approximate square root and inverse square root, passing arguments as raw
 * single bits and reading results as doubles. Ordinary inputs are held to a tolerance, while
 * floor, infinity and rounding cases compare exact values or registers. Several tests overwrite
 * constants or a table entry in guest memory, so a baseline result has to be taken before the
 * overwrite.
 */
#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(SqrtFast, 0x066EB0)

namespace {
class SqrtFastTest : public MathTest {};

TEST_F(SqrtFastTest, ApproximatesTheSquareRootAcrossExponents) {
    for (float x : {1e-30f, 0.01f, 0.5f, 1.0f, 2.0f, 3.0f, 1234.5f, 7.7e20f}) {
        double s = call_guest_f(gva::SqrtFast, {fw(x)});
        // The tolerance is relative: for 1e-30 the root is 1e-15, and a flat 1e-5 would accept
        // zero.
        EXPECT_NEAR(s, std::sqrt(double(x)), 1e-5 * std::sqrt(double(x))) << x;
        double r = call_guest_f(gva::InvSqrtFast, {fw(x)});
        EXPECT_NEAR(r, 1 / std::sqrt(double(x)), 1e-5 / std::sqrt(double(x))) << x;
    }
}

TEST_F(SqrtFastTest, ArgumentsAtOrBelowTheFloorReturnTheFloor) {
    set_k(0x2311D8, 4.0f);  // a routine that hard-codes the floor fails here
    for (GuestVa fn : {gva::SqrtFast, gva::InvSqrtFast}) {
        EXPECT_EQ(call_guest_f(fn, {fw(4.0f)}), 4.0);  // equal takes the bound path
        EXPECT_EQ(call_guest_f(fn, {fw(3.0f)}), 4.0);
        EXPECT_EQ(call_guest_f(fn, {fw(-1.0f / 0.0f)}), 4.0);
        // Just above the floor the results are near 2.236 and 0.447, so a routine that returned
        // the floor for everything fails.
        EXPECT_NE(call_guest_f(fn, {fw(5.0f)}), 4.0);
    }
}

TEST_F(SqrtFastTest, NanTakesTheSeedPathAndGivesNan) {
    // An unordered compare must not count as at or below the floor, or the floor would come back.
    EXPECT_TRUE(std::isnan(call_guest_f(gva::SqrtFast, {0x7FC00000u})));
    EXPECT_TRUE(std::isnan(call_guest_f(gva::InvSqrtFast, {0x7FC00000u})));
}

TEST_F(SqrtFastTest, SqrtOfInfinityIsTheFiniteSeedTimesTheConstants) {
    // bits(inf) >> 11 & 0x1FFF = 0x1000; exponent part ((0x7F800000 + 0x3F800000) >> 1) & 0x7F800000.
    store16(0x244E80 + 2 * 0x1000, 0x1234);
    // The exponent part is 0x5F800000, so the seed is 0x5F923400, a finite number.
    uint32_t seed = (0x1234u << 8) | (((0x7F800000u + 0x3F800000u) >> 1) & 0x7F800000u);
    double expect = double(f32_from_bits(seed)) * 3.0 * 0.5;
    EXPECT_EQ(call_guest_f(gva::SqrtFast, {0x7F800000u}), expect);
    EXPECT_EQ(cpu.eax, seed);
    EXPECT_EQ(cpu.ecx, 0x1234u << 8);
}

TEST_F(SqrtFastTest, InvSqrtOfInfinityIsInfinite) {
    double r = call_guest_f(gva::InvSqrtFast, {0x7F800000u});
    // The seed 0x1F775A00 is finite, so u is infinite, v and the last factor are both minus
    // infinity, and their product is infinite.
    EXPECT_TRUE(std::isinf(r));
    EXPECT_EQ(cpu.eax, 0x7F800000u);
    EXPECT_EQ(cpu.ecx, 0x7F800000u >> 1);
    EXPECT_EQ(cpu.edx, 0x5F375A00u - (0x7F800000u >> 1));
}

TEST_F(SqrtFastTest, ConstantsAreReadFromGuestMemory) {
    double s = call_guest_f(gva::SqrtFast, {fw(2.0f)});
    set_k(0x23120C, 1.0f);
    // Doubling a power-of-two factor is exact in binary, so equality holds without a tolerance.
    EXPECT_EQ(call_guest_f(gva::SqrtFast, {fw(2.0f)}), 2 * s);
    double r = call_guest_f(gva::InvSqrtFast, {fw(2.0f)});
    set_k(0x231290, 0.125f);
    EXPECT_EQ(call_guest_f(gva::InvSqrtFast, {fw(2.0f)}), 2 * r);
}

// InvSqrtFast stores u and v as singles whatever the precision control.
TEST_F(SqrtFastTest, InvSqrtRoundsUAndVAtTheirStores) {
    auto model = [](float x, bool round_uv) {
        // For x = 1 the seed is 0x3F775A00, about 0.966, and the return expression brings it to
        // about 0.999996.
        float y = f32_from_bits(0x5F375A00u - (f32_bits(x) >> 1));
        double u = double(x) * y * y;
        if (round_uv) u = float(u);
        double v = 3.0 - u;
        if (round_uv) v = float(v);
        // Two Newton steps folded into one product: y * v / 2, then the same step again, giving
        // the factor 1/16.
        return 0.0625 * y * v * (12.0 - u * v * v);
    };
    cpu.x87_control = kPcDouble;
    int differing = 0;
    for (float x : {0.3f, 1.7f, 5.1f, 12345.678f, 0.0071f}) {
        double r = call_guest_f(gva::InvSqrtFast, {fw(x)});
        EXPECT_EQ(r, model(x, true)) << x;
        differing += r != model(x, false);
    }
    // Without at least one differing input, the exact matches above could not tell rounded stores
    // from unrounded ones.
    EXPECT_GT(differing, 0);
    // Under single precision every product is rounded as well.
    cpu.x87_control = kPcSingle;
    double r = call_guest_f(gva::InvSqrtFast, {fw(1.7f)});
    EXPECT_EQ(r, double(float(r)));
}
}  // namespace
