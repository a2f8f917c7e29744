/*
 * Exercises the guest's 3-vector routines for angles, lengths, comparisons, axis tests, bases and
 * interpolation by calling them at fixed guest addresses. The tests load scratch records with
 * put_vec, pass record addresses or raw float bits from fw, and check the returned value or the
 * record read back. set_k and set_kd overwrite constants that the routines read from guest memory,
 * so a threshold can be placed exactly on a value. Where the calls themselves matter, a ScopedFake
 * takes the place of a callee and counts or answers them.
 */
#include <array>
#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(IsNearOne, 0x068AEA)
GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3AngleXY, 0x06E8FB)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3AngleYZ, 0x06E96C)
GUEST_EXTERN(Vec3InvLength, 0x06EA51)
GUEST_EXTERN(Vec3InvLengthXYZ, 0x06EA78)
GUEST_EXTERN(Vec3IsAxisX, 0x06EBCB)
GUEST_EXTERN(Vec3IsAxisY, 0x06EC89)
GUEST_EXTERN(Vec3IsAxisZ, 0x06ED47)
GUEST_EXTERN(Vec3IsUnit, 0x06EB70)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3LengthXYZ, 0x06EEEA)
GUEST_EXTERN(Vec3LerpIfApart, 0x06F082)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)
GUEST_EXTERN(Vec3NegateNormalizeCopy, 0x06E5AA)
GUEST_EXTERN(Vec3OrthoBasis, 0x06EF6E)
GUEST_EXTERN(Vec3OrthoBasisNormalize, 0x06EF9B)
GUEST_EXTERN(Vec3TripleCross, 0x06EFEC)
GUEST_EXTERN(Vec3TripleProduct, 0x06F01E)

namespace {
class Vec3AnglesTest : public MathTest {};

// Ordered comparisons with NaN are false, so NaN inputs show which way a routine falls when its
// test fails.
const float kNan = std::nanf("");

// XZ takes its cosine from z and its sign from x; the three plane angles are one body over
// different components.
TEST_F(Vec3AnglesTest, PlaneAnglesShareOneBodyOverTheirComponents) {
    for (auto v : {std::array<float, 3>{0.3f, 7, 0.8f}, {-0.6f, -2, 0.1f}, {0.2f, 0.5f, -0.9f}}) {
        put_vec(kRecA, {v[0], v[1], v[2]});
        put_vec(kRecB, {v[2], v[0], 0});  // (z, x) as (x, y)
        put_vec(kRecC, {v[1], v[2], 0});  // (y, z) as (x, y)
        double xz = call_guest_f(gva::Vec3AngleXZ, {kRecA});
        // Equality is exact because the same steps on the same components must give the same bits;
        // only the comparison with atan2 below needs a tolerance.
        EXPECT_EQ(xz, call_guest_f(gva::Vec3AngleXY, {kRecB}));
        EXPECT_EQ(call_guest_f(gva::Vec3AngleYZ, {kRecA}), call_guest_f(gva::Vec3AngleXY, {kRecC}));
        // A double that survives a round trip through float already held a single-precision value.
        EXPECT_EQ(xz, double(float(xz)));  // loaded from the single result local
        EXPECT_NEAR(xz, std::atan2(v[0], v[2]), 0.03) << v[0];  // the fixture's chords are coarse
    }
}

TEST_F(Vec3AnglesTest, PlaneAngleSignTestAtTheZeroConstant) {
    const struct {
        float x;
        bool negated;
    } cases[] = {{1.0f, false}, {-1.0f, true}, {0.0f, false}, {-0.0f, false}};
    for (const auto& c : cases) {
        put_vec(kRecA, {c.x, 0, 0.5f});
        double a = call_guest_f(gva::Vec3AngleXZ, {kRecA});
        put_vec(kRecA, {std::fabs(c.x), 0, 0.5f});
        double plain = call_guest_f(gva::Vec3AngleXZ, {kRecA});
        // Comparing with the angle for |x| cancels the approximation error and leaves only the
        // choice of sign: x = -1 must give exactly minus the result for x = 1.
        EXPECT_EQ(a, c.negated ? -plain : plain) << c.x;
    }
}

TEST_F(Vec3AnglesTest, AngleBetweenAndItsDegenerateCase) {
    put_vec(kRecA, {2, 0, 0});
    put_vec(kRecB, {0, 3, 0});
    // The inputs have lengths 2 and 3, so a right angle here also shows that the lengths are
    // divided out.
    EXPECT_NEAR(call_guest_f(gva::Vec3AngleBetween, {kRecA, kRecB}), M_PI / 2, 1e-6);
    put_vec(kRecB, {-1, 0, 0});
    // Arc cosine is steep near -1, so a small error in the cosine grows in the angle; hence 1e-3
    // here against 1e-6 above.
    EXPECT_NEAR(call_guest_f(gva::Vec3AngleBetween, {kRecA, kRecB}), M_PI, 1e-3);

    // The test against the double at 0x2313A8 is strictly greater.
    set_k(0x2311D8, -123.0f);  // also the degenerate result
    put_vec(kRecB, {0, 2, 0});
    // Both vectors have length 2, so the root is taken of 4 x 4 = 16. The guest's own SqrtFast
    // supplies the value, since a literal 4 could miss its approximate result and the equality
    // case with it.
    double len = call_guest_f(gva::SqrtFast, {fw(16.0f)});
    set_kd(0x2313A8, double(float(len)) == len ? len : len);
    EXPECT_EQ(call_guest_f(gva::Vec3AngleBetween, {kRecA, kRecB}), -123.0);
    // One double step below len makes the same length strictly greater, so the angle is computed
    // again.
    set_kd(0x2313A8, std::nextafter(len, 0.0));
    EXPECT_NE(call_guest_f(gva::Vec3AngleBetween, {kRecA, kRecB}), -123.0);
    // A NaN length is not greater than the threshold and so takes the degenerate result.
    put_vec(kRecB, {0, kNan, 0});
    EXPECT_EQ(call_guest_f(gva::Vec3AngleBetween, {kRecA, kRecB}), -123.0);
}

TEST_F(Vec3AnglesTest, LengthsPassTheSingleSumToTheRoots) {
    put_vec(kRecA, {1, 2, 2});
    // The sum for (1, 2, 2) is 1 + 4 + 4 = 9, so each length routine must match its root routine
    // called directly with 9.
    double s9 = call_guest_f(gva::SqrtFast, {fw(9)});
    double i9 = call_guest_f(gva::InvSqrtFast, {fw(9)});
    EXPECT_EQ(call_guest_f(gva::Vec3Length, {kRecA}), s9);
    EXPECT_EQ(call_guest_f(gva::Vec3InvLength, {kRecA}), i9);
    EXPECT_EQ(call_guest_f(gva::Vec3LengthXYZ, {fw(1), fw(2), fw(2)}), s9);
    EXPECT_EQ(call_guest_f(gva::Vec3InvLengthXYZ, {fw(1), fw(2), fw(2)}), i9);
    EXPECT_EQ(last_arg(0), fw(9));  // the sum went into the x argument slot
}

TEST_F(Vec3AnglesTest, NearlyEqualExactAndToleranceModes) {
    put_vec(kRecA, {1, 2, 3});
    put_vec(kRecB, {1, 2, std::nextafter(3.0f, 4.0f)});
    EXPECT_EQ(call_guest(gva::Vec3NearlyEqual, {kRecA, kRecB, fw(0)}), 0u);  // exact: last bit counts
    EXPECT_EQ(call_guest(gva::Vec3NearlyEqual, {kRecA, kRecA, fw(0)}), 1u);
    EXPECT_EQ(call_guest(gva::Vec3NearlyEqual, {kRecA, kRecB, fw(1e-3f)}), 1u);
    // Even a record compared with itself fails when it holds a NaN, so exact mode compares floats
    // and not bit patterns.
    put_vec(kRecC, {1, kNan, 3});
    EXPECT_EQ(call_guest(gva::Vec3NearlyEqual, {kRecC, kRecC, fw(0)}), 0u);

    // Tolerance mode (a NaN tol included) calls NearlyEqual and stops at the first failure.
    ScopedFake nearly_equal(gva::NearlyEqual, [] {
        // The return address is at esp, so the first argument is at esp + 4. Only y, with the
        // value 2, is refused: x passes, y fails, and z is not tried, which makes two calls.
        answer_eax(load32(cpu.esp + 4) == f32_bits(2.0f) ? 0 : 1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::Vec3NearlyEqual, {kRecA, kRecB, fw(kNan)}), 0u);
    EXPECT_EQ(nearly_equal.calls(), 2u);
}

TEST_F(Vec3AnglesTest, AxisAndZeroTests) {
    // A tolerance of 0 selects the exact comparison: -0.0 still counts as zero, while 1e-30 does
    // not. With 1e-3, 0.9999 is close enough to one, but 0.1 off the axis is too far.
    const struct {
        GuestVa fn;
        std::array<float, 3> v;
        float tol;
        uint32_t expect;
    } cases[] = {
        {gva::Vec3IsZero, {0, -0.0f, 0}, 0, 1},          {gva::Vec3IsZero, {0, 1e-30f, 0}, 0, 0},
        {gva::Vec3IsZero, {1e-4f, -1e-4f, 0}, 1e-3f, 1}, {gva::Vec3IsZero, {0, 0, kNan}, 0, 0},
        {gva::Vec3IsAxisX, {1, 0, 0}, 0, 1},             {gva::Vec3IsAxisX, {0, 1, 0}, 0, 0},
        {gva::Vec3IsAxisY, {0, 1, 0}, 0, 1},             {gva::Vec3IsAxisY, {1e-4f, 0.9999f, 0}, 1e-3f, 1},
        {gva::Vec3IsAxisZ, {0, 0, 1}, 0, 1},             {gva::Vec3IsAxisZ, {0, 0.1f, 1}, 1e-3f, 0},
        {gva::Vec3IsUnit, {0, 0, 1}, 0, 1},              {gva::Vec3IsUnit, {0, 0, 0.9999f}, 0, 0},
        {gva::Vec3IsUnit, {0, 0, 0.9999f}, 1e-3f, 1},
    };
    for (const auto& c : cases) {
        put_vec(kRecA, {c.v[0], c.v[1], c.v[2]});
        EXPECT_EQ(call_guest(c.fn, {kRecA, fw(c.tol)}), c.expect) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    }
    set_k(0x2311C8, 2.0f);  // the expected unit component is a title constant
    put_vec(kRecA, {2, 0, 0});
    EXPECT_EQ(call_guest(gva::Vec3IsAxisX, {kRecA, fw(0)}), 1u);
}

TEST_F(Vec3AnglesTest, IsUnitPassesIsNearOnesResultThrough) {
    ScopedFake is_near_one(gva::IsNearOne, [] {
        // 7 is neither 0 nor 1, so a routine that reduced the answer to a flag would be noticed.
        answer_eax(7);
        ret();
    });
    put_vec(kRecA, {0, 0, 3});
    EXPECT_EQ(call_guest(gva::Vec3IsUnit, {kRecA, fw(0.5f)}), 7u);
}

TEST_F(Vec3AnglesTest, NegateNormalize) {
    put_vec(kRecA, {3, 0, 4});
    call_guest_v(gva::Vec3NegateNormalizeCopy, {kRecOut, kRecA});
    EXPECT_NEAR(f(kRecOut), -0.6f, 1e-5);
    EXPECT_NEAR(f(kRecOut + 8), -0.8f, 1e-5);
    EXPECT_EQ(f(kRecA), 3.0f);
    set_k(0x2311D8, 0.5f);  // no zero test: a zero vector is scaled by -InvSqrtFast(0) = -floor
    put_vec(kRecA, {0, 0, 0});
    call_guest_v(gva::Vec3NegateNormalize, {kRecA});
    // 0 x -0.5 is -0, which compares equal to 0 as a float, so the bits are checked.
    EXPECT_EQ(bits(kRecA), 0x80000000u);
}

TEST_F(Vec3AnglesTest, BasesAndTripleProducts) {
    put_vec(kRecA, {2, 0, 0});
    put_vec(kRecB, {1, 3, 0});
    // w.z is 1 x 0 - 3 x 2 = -6, and v.y is then 0 x 0 - 2 x -6 = 12. w needs the old v, so it has
    // to be computed before v is replaced.
    call_guest_v(gva::Vec3OrthoBasis, {kRecA, kRecB, kRecC});
    EXPECT_EQ(f(kRecC + 8), -6.0f);  // w = v x u
    EXPECT_EQ(f(kRecB), 0.0f);       // v = u x w
    EXPECT_EQ(f(kRecB + 4), 12.0f);
    // Runs on the vectors left by the call above, so the order of the two calls matters.
    call_guest_v(gva::Vec3OrthoBasisNormalize, {kRecA, kRecB, kRecC});
    EXPECT_NEAR(f(kRecA), 1.0f, 1e-5);
    EXPECT_NEAR(f(kRecC + 8), -1.0f, 1e-5);

    put_vec(kRecA, {1, 2, 3});
    put_vec(kRecB, {-1, 0.5f, 2});
    put_vec(kRecC, {4, -2, 1});
    // This is 4.5 + 18 + 0 = 22.5. The inputs and partial results are exact in binary, which
    // allows an exact comparison.
    double det = 1 * (0.5 * 1 - 2 * -2) - 2 * (-1 * 1 - 2 * 4) + 3 * (-1 * -2 - 0.5 * 4);
    EXPECT_EQ(call_guest_f(gva::Vec3TripleProduct, {kRecA, kRecB, kRecC}), det);
    call_guest_v(gva::Vec3TripleCross, {kRecOut, kRecA, kRecB, kRecC});
    // Saved on the host before the next call, which writes its output over the first input.
    float sep[3] = {f(kRecOut), f(kRecOut + 4), f(kRecOut + 8)};
    call_guest_v(gva::Vec3TripleCross, {kRecA, kRecA, kRecB, kRecC});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f(kRecA + 4 * i), sep[i]);
}

TEST_F(Vec3AnglesTest, LerpIfApartLeavesOutAloneForNearlyEqualInputs) {
    put_vec(kRecA, {1, 2, 3});
    put_vec(kRecB, {1, 2, 3.0001f});
    put_vec(kRecOut, {9, 9, 9});
    call_guest_v(gva::Vec3LerpIfApart, {kRecOut, kRecA, kRecB, fw(0.5f), fw(1e-3f)});
    EXPECT_EQ(f(kRecOut), 9.0f);
    // Tolerance 0 makes the 0.0001 gap in z count, so out is written. In the call above the gap
    // was within 1e-3, so a caller must have a usable value in out beforehand.
    call_guest_v(gva::Vec3LerpIfApart, {kRecOut, kRecA, kRecB, fw(0.5f), fw(0)});
    EXPECT_EQ(f(kRecOut), 1.0f);
    EXPECT_EQ(f(kRecOut + 8), float((double(3.0001f) - 3) * 0.5 + 3));
}
}  // namespace
