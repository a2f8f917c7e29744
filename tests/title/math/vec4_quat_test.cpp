/*
 * Checks the guest's 4-vector and quaternion routines, including products, logarithms, blending
 * and conversions to and from angles, axes and matrices. Quaternions are stored x, y, z, w with
 * the scalar part last, so (0, 0, 0, 1) is the identity. Expected values are worked out by hand,
 * by the host's maths library or by calling the guest's own root routines where exact equality is
 * wanted. Records and constants set by one step are often used by the next, so the order of steps
 * within a test matters.
 */
#include <array>
#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(ATan2Fast, 0x06760C)
GUEST_EXTERN(InvSqrtFast, 0x066F20)
GUEST_EXTERN(Mat4FromQuat, 0x06D8BE)
GUEST_EXTERN(QuatBisect, 0x06E0D9)
GUEST_EXTERN(QuatConjugate, 0x06D763)
GUEST_EXTERN(QuatConjugateNormalize, 0x06D79C)
GUEST_EXTERN(QuatDivide, 0x06CE5B)
GUEST_EXTERN(QuatDouble, 0x06E176)
GUEST_EXTERN(QuatExp, 0x06CFF7)
GUEST_EXTERN(QuatFromAxisAngle, 0x06DCC3)
GUEST_EXTERN(QuatFromEuler, 0x06CF23)
GUEST_EXTERN(QuatFromMat4, 0x06D47E)
GUEST_EXTERN(QuatFromTwoVectors, 0x06DAA9)
GUEST_EXTERN(QuatHalfAngleTerms, 0x06DEB2)
GUEST_EXTERN(QuatInverse, 0x06D14D)
GUEST_EXTERN(QuatLerp, 0x06D217)
GUEST_EXTERN(QuatLog, 0x06D3E6)
GUEST_EXTERN(QuatLogBetween, 0x06D30F)
GUEST_EXTERN(QuatMultiply, 0x06D66B)
GUEST_EXTERN(QuatScaleAngle, 0x06DA5E)
GUEST_EXTERN(QuatSlerp, 0x06DD2E)
GUEST_EXTERN(QuatSplineEval, 0x06CC30)
GUEST_EXTERN(QuatSquare, 0x06DFBD)
GUEST_EXTERN(QuatToAxisAngle, 0x06D09A)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec4Add, 0x06CB90)
GUEST_EXTERN(Vec4AddNormalize, 0x06CBDA)
GUEST_EXTERN(Vec4Copy, 0x06CDE9)
GUEST_EXTERN(Vec4CopyNormalize, 0x06CE1C)
GUEST_EXTERN(Vec4Dot, 0x06CEEA)
GUEST_EXTERN(Vec4Length, 0x06D1D2)
GUEST_EXTERN(Vec4Normalize, 0x06D7E1)
GUEST_EXTERN(Vec4Scale, 0x06DA1F)
GUEST_EXTERN(Vec4Sub, 0x06E039)
GUEST_EXTERN(Vec4SubNormalize, 0x06E083)

namespace {
class Vec4QuatTest : public MathTest {
protected:
    // Reads the four floats as one array for exact comparison, in which -0 equals 0 and a NaN
    // would never match.
    std::array<float, 4> q4(GuestVa va) { return {f(va), f(va + 4), f(va + 8), f(va + 12)}; }
    void expect_near4(GuestVa va, std::array<float, 4> e, double tol) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(f(va + 4 * i), e[i], tol) << i;
    }
};

TEST_F(Vec4QuatTest, ComponentWiseRoutinesAndAliasing) {
    // The chain undoes itself: the sum (1.5, 1, 5, 12) minus b gives a back, and that is then
    // scaled. Sub and Scale read from out, so it works the same when out is kRecA and the sum has
    // replaced a.
    for (GuestVa out : {kRecOut, kRecA}) {
        put_vec(kRecA, {1, 2, 3, 4});
        put_vec(kRecB, {0.5f, -1, 2, 8});
        call_guest_v(gva::Vec4Add, {out, kRecA, kRecB});
        EXPECT_EQ(q4(out), (std::array<float, 4>{1.5f, 1, 5, 12}));
        call_guest_v(gva::Vec4Sub, {out, out, kRecB});
        EXPECT_EQ(q4(out), (std::array<float, 4>{1, 2, 3, 4}));
        call_guest_v(gva::Vec4Scale, {out, out, fw(-2)});
        EXPECT_EQ(q4(out), (std::array<float, 4>{-2, -4, -6, -8}));
    }
    put_vec(kRecA, {1, 2, 3, 4});
    put_vec(kRecB, {5, 6, 7, 8});
    EXPECT_EQ(call_guest_f(gva::Vec4Dot, {kRecA, kRecB}), 70.0);
    EXPECT_NEAR(call_guest_f(gva::Vec4Length, {kRecA}), std::sqrt(30.0), 1e-5);
    // The argument slot still holds the record's address after the call, so the sum of squares was
    // not stored over it.
    EXPECT_EQ(last_arg(0), kRecA);
}

TEST_F(Vec4QuatTest, CopyKeepsSignallingNansButArithmeticQuietsThem) {
    put_vec(kRecA, {1, 2, 3, 4});
    store32(kRecA + 8, 0x7F800001u);
    call_guest_v(gva::Vec4Copy, {kRecOut, kRecA});
    EXPECT_EQ(bits(kRecOut + 8), 0x7F800001u);
    // x87 addition turns a signalling NaN into a quiet one, so the pattern changes whatever z of
    // kRecB holds.
    call_guest_v(gva::Vec4Add, {kRecOut2, kRecA, kRecB});
    EXPECT_NE(bits(kRecOut2 + 8), 0x7F800001u);
}

TEST_F(Vec4QuatTest, NormalizeAndItsSpecialCase) {
    put_vec(kRecA, {0, 3, 0, 4});
    call_guest_v(gva::Vec4CopyNormalize, {kRecOut, kRecA});
    expect_near4(kRecOut, {0, 0.6f, 0, 0.8f}, 1e-5);
    put_vec(kRecA, {1, 1, 1, 1});
    put_vec(kRecB, {1, 1, 1, 1});
    // The sum (2, 2, 2, 2) has length 4, which gives 0.5 in each component.
    call_guest_v(gva::Vec4AddNormalize, {kRecOut, kRecA, kRecB});
    expect_near4(kRecOut, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-5);
    call_guest_v(gva::Vec4SubNormalize, {kRecOut, kRecA, kRecB});  // zero: the special case
    expect_near4(kRecOut, {0, 0, 0, 0}, 0);

    // A sum of squares equal to the zero constant multiplies x, y, z by it and w by one.
    set_k(0x2311D8, 4.0f);
    set_k(0x2311C8, 3.0f);
    // The sum of squares is 4, equal to the constant just set, so y becomes 2 x 4 = 8 and is not
    // normalised to 1.
    put_vec(kRecA, {0, 2, 0, 0});
    call_guest_v(gva::Vec4Normalize, {kRecA});
    EXPECT_EQ(q4(kRecA), (std::array<float, 4>{0, 8, 0, 0}));
    put_vec(kRecA, {0, 1, 0, 5});
    call_guest_v(gva::Vec4Normalize, {kRecA});  // NaN-free and not equal: InvSqrtFast path
    EXPECT_NEAR(f(kRecA + 12), 5 / std::sqrt(26.0), 1e-5);
}

TEST_F(Vec4QuatTest, QuaternionAlgebra) {
    // i j = k
    put_vec(kRecA, {1, 0, 0, 0});
    put_vec(kRecB, {0, 1, 0, 0});
    // Argument order counts: i times j is k, while j times i would be -k.
    call_guest_v(gva::QuatMultiply, {kRecOut, kRecA, kRecB});
    expect_near4(kRecOut, {0, 0, 1, 0}, 1e-5);
    // identity times q is q normalised
    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 0, 3, 4});
    call_guest_v(gva::QuatMultiply, {kRecOut, kRecA, kRecB});
    expect_near4(kRecOut, {0, 0, 0.6f, 0.8f}, 1e-5);

    put_vec(kRecA, {1, 2, 3, 0});
    // A signalling NaN in w shows that conjugation moves w as a word and negates only x, y and z,
    // here in place.
    store32(kRecA + 12, 0x7F800001u);
    call_guest_v(gva::QuatConjugate, {kRecA, kRecA});
    EXPECT_EQ(q4(kRecA)[2], -3.0f);
    EXPECT_EQ(bits(kRecA + 12), 0x7F800001u);
    put_vec(kRecA, {0, 0, 3, 4});
    call_guest_v(gva::QuatConjugateNormalize, {kRecOut, kRecA});
    expect_near4(kRecOut, {0, 0, -0.6f, 0.8f}, 1e-5);

    put_vec(kRecA, {0, 0, 0.6f, 0.8f});
    // For a unit quaternion the inverse equals the conjugate, so only z changes sign.
    call_guest_v(gva::QuatInverse, {kRecOut, kRecA});
    expect_near4(kRecOut, {0, 0, -0.6f, 0.8f}, 1e-6);

    // The divisor's scale is w^2 - x^2 - y^2 - z^2 of the conjugate: 0.64 - 0.36.
    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 0, 0.6f, 0.8f});
    call_guest_v(gva::QuatDivide, {kRecOut, kRecA, kRecB});
    // The scale is 1 / 0.28, about 3.57, so the result is roughly (0, 0, -2.14, 2.86) and not of
    // unit length.
    const double scale = 1.0 / float(double(0.8f) * 0.8f - double(0.6f) * 0.6f);
    EXPECT_NEAR(f(kRecOut + 8), -0.6 * scale, 1e-4);
    EXPECT_NEAR(f(kRecOut + 12), 0.8 * scale, 1e-4);

    put_vec(kRecA, {1, 0, 0, 0});
    // i times i is -1, a quaternion with only a scalar part.
    call_guest_v(gva::QuatSquare, {kRecOut, kRecA});
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 0, -1}));
}

TEST_F(Vec4QuatTest, ExponentialAndLogarithm) {
    put_vec(kRecA, {0, 0, 0.5f});
    // The vector's length, 0.5, serves as the angle: z becomes sin 0.5, about 0.479, and w cos
    // 0.5, about 0.878.
    call_guest_v(gva::QuatExp, {kRecOut, kRecA});
    EXPECT_NEAR(f(kRecOut + 8), std::sin(0.5), 1e-3);
    EXPECT_NEAR(f(kRecOut + 12), std::cos(0.5), 1e-3);
    // Not above the small constant: v copied (times 1.0), w the cosine of that length.
    set_k(0x2311E4, 1.0f);
    // 0.5 is not above the constant 1, so z stays 0.5 where the usual branch would give about
    // 0.479.
    call_guest_v(gva::QuatExp, {kRecOut, kRecA});
    EXPECT_EQ(f(kRecOut + 8), 0.5f);
    // The small threshold goes back before QuatLog runs, because its vector part of length 0.479
    // would also fall under 1.
    set_k(0x2311E4, 1e-6f);

    put_vec(kRecA, {0, 0, float(std::sin(0.5)), float(std::cos(0.5))});
    call_guest_v(gva::QuatLog, {kRecOut, kRecA});
    EXPECT_NEAR(f(kRecOut + 8), 0.5, 1e-4);
    EXPECT_EQ(bits(kRecOut + 12), 0u);
    set_k(0x2311E4, 1.0f);  // the vector part is scaled by its own length; ATan2Fast is not called
    {
        // The fake only returns and counts; a call to it would make the check below fail.
        ScopedFake atan2(gva::ATan2Fast, [] { ret(); });
        call_guest_v(gva::QuatLog, {kRecOut, kRecA});
        EXPECT_EQ(atan2.calls(), 0u);
    }
    // The length must come from the guest's SqrtFast, fed with the square rounded to single, or
    // the exact comparison would fail. z ends up near 0.479 x 0.479 = 0.23 and not 0.5.
    const double len = call_guest_f(gva::SqrtFast, {fw(float(double(f(kRecA + 8)) * f(kRecA + 8)))});
    EXPECT_EQ(f(kRecOut + 8), float(double(float(len)) * f(kRecA + 8)));
    // Needed for QuatLogBetween below, whose vector part has length sin 0.25, about 0.247.
    set_k(0x2311E4, 1e-6f);

    // From the identity to a half-angle 0.25 turn about z: the rotation's log.
    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 0, float(std::sin(0.25)), float(std::cos(0.25))});
    call_guest_v(gva::QuatLogBetween, {kRecOut, kRecA, kRecB});
    EXPECT_NEAR(f(kRecOut + 8), 0.25, 1e-3);
    EXPECT_EQ(bits(kRecOut + 12), 0u);
}

TEST_F(Vec4QuatTest, LerpSlerpAndSpline) {
    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 0, -0.6f, -0.8f});  // a . b below zero: blends towards -b
    call_guest_v(gva::QuatLerp, {kRecOut, kRecA, kRecB, fw(1)});
    // q and -q describe the same rotation, so at t = 1 the blend ends on -b, which is (0, 0, 0.6,
    // 0.8).
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 0.6f, 0.8f}));
    put_vec(kRecB, {0, 0, 0.6f, 0.8f});
    call_guest_v(gva::QuatLerp, {kRecOut, kRecA, kRecB, fw(0)});
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 0, 1}));

    call_guest_v(gva::QuatSlerp, {kRecOut, kRecA, kRecB, fw(0.5f)});
    // acos 0.8 is about 0.6435, so halfway is 0.3218 with sine 0.316 and cosine 0.949.
    double half = std::acos(0.8) / 2;
    EXPECT_NEAR(f(kRecOut + 8), std::sin(half), 2e-3);
    EXPECT_NEAR(f(kRecOut + 12), std::cos(half), 2e-3);
    // Equal inputs take the linear weights and no trigonometry.
    {
        // A sine call would be counted here, which tells the linear branch from the trigonometric
        // one even though equal inputs give the same result.
        ScopedFake sin_fast(gva::SinFast, [] { ret(); });
        call_guest_v(gva::QuatSlerp, {kRecOut, kRecB, kRecB, fw(0.3f)});
        EXPECT_EQ(sin_fast.calls(), 0u);
    }
    expect_near4(kRecOut, {0, 0, 0.6f, 0.8f}, 1e-6);

    // Bisect of a and -a takes the perpendicular branch, also in place.
    put_vec(kRecA, {1, 2, 3, 4});
    put_vec(kRecB, {-1, -2, -3, -4});
    call_guest_v(gva::QuatBisect, {kRecOut, kRecA, kRecB});
    // (2, -1, 4, -3) is perpendicular to a: 2 - 2 + 12 - 12 = 0.
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{2, -1, 4, -3}));
    call_guest_v(gva::QuatBisect, {kRecB, kRecA, kRecB});
    // With out equal to b, y and w differ from the separate case. The values fit y and w being
    // taken from b's x and z after those became 2 and 4, so a caller who needs the perpendicular
    // must pass a separate out.
    EXPECT_EQ(q4(kRecB), (std::array<float, 4>{2, 2, 4, 4}));

    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 1, 0, 0});
    call_guest_v(gva::QuatDouble, {kRecOut, kRecA, kRecB});  // 2 (a . b) b - a = -a
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 0, -1}));

    // The spline at t = 0 gives q1 (times one at each of its three blend levels).
    set_k(0x2311C8, 1.0f);
    // All four inputs are unit rotations about z. The curve starts at the second one for t = 0 and
    // reaches the third at t = 1.
    put_vec(kRecA, {0, 0, 0, 1});
    put_vec(kRecB, {0, 0, 0.28f, 0.96f});
    put_vec(kRecC, {0, 0, 0.6f, 0.8f});
    put_vec(kRecD, {0, 0, 0.8f, 0.6f});
    call_guest_v(gva::QuatSplineEval, {kRecOut, kRecA, kRecB, kRecC, kRecD, fw(0)});
    EXPECT_EQ(q4(kRecOut), q4(kRecB));
    call_guest_v(gva::QuatSplineEval, {kRecOut, kRecA, kRecB, kRecC, kRecD, fw(1)});
    expect_near4(kRecOut, q4(kRecC), 1e-5);
}

TEST_F(Vec4QuatTest, Conversions) {
    // Euler: a rotation about z only.
    call_guest_v(gva::QuatFromEuler, {kRecOut, fw(0), fw(0), fw(1.0f)});
    // The angle 1.0 is halved, hence the sine and cosine of 0.5.
    expect_near4(kRecOut, {0, 0, float(std::sin(0.5)), float(std::cos(0.5))}, 1e-3);

    // Axis and angle: the identity, and (0, 0, 0.6, 0.8) over its squared length.
    put_vec(kRecA, {0, 0, 0, 1});
    // The routine takes a separate pointer for each output; four neighbouring addresses let q4
    // read axis and angle together.
    call_guest_v(gva::QuatToAxisAngle, {kRecA, kRecOut, kRecOut + 4, kRecOut + 8, kRecOut + 12});
    // The identity has no vector part to give an axis, so the result is the z axis with angle 0.
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 1, 0}));
    put_vec(kRecA, {0, 0, 0.6f, 0.8f});
    call_guest_v(gva::QuatToAxisAngle, {kRecA, kRecOut, kRecOut + 4, kRecOut + 8, kRecOut + 12});
    // The axis comes back with length 0.6 / 0.36, about 1.67, so a caller who needs a unit axis
    // must normalise it.
    EXPECT_NEAR(f(kRecOut + 8), 0.6 / 0.36, 1e-5);
    EXPECT_NEAR(f(kRecOut + 12), 2 * std::acos(0.8), 5e-3);

    call_guest_v(gva::QuatFromAxisAngle, {kRecOut, fw(0), fw(0), fw(2), fw(0.7f)});
    // z is 2 times about 0.5, the unit axis itself with no sine factor; the angle shows in w as
    // cos(0.7 / 2).
    EXPECT_EQ(f(kRecOut + 8), float(2.0 * float(call_guest_f(gva::InvSqrtFast, {fw(4)}))));
    EXPECT_NEAR(f(kRecOut + 12), std::cos(0.35), 1e-3);

    // Scaling the angle by one does not give q back: the vector part becomes the unit axis.
    call_guest_v(gva::QuatScaleAngle, {kRecA, fw(1)});
    EXPECT_NEAR(f(kRecA + 8), 1.0, 1e-4);

    // Mat4 round trip through the trace branch, and the identity's matrix.
    put_vec(kRecA, {0, 0, 0, 1});
    call_guest_v(gva::Mat4FromQuat, {kRecC, kRecA});
    // Index i is on the diagonal when it is a multiple of 5: 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f(kRecC + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
    // The trace of the rotation part is 4 x 0.64 - 1 = 1.56, which is positive.
    put_vec(kRecA, {0, 0.6f, 0, 0.8f});
    call_guest_v(gva::Mat4FromQuat, {kRecC, kRecA});
    call_guest_v(gva::QuatFromMat4, {kRecOut, kRecC});
    expect_near4(kRecOut, {0, 0.6f, 0, 0.8f}, 1e-4);

    // The diagonal branch with the axis tables: a half turn about y (trace -1).
    const uint32_t next[3] = {1, 2, 0}, diag[3] = {0, 5, 10};
    // next holds the axis that follows each one, x to y to z and back to x; diag holds the flat
    // index of each diagonal entry. They must be in guest memory before QuatFromMat4 takes this
    // branch.
    for (int i = 0; i < 3; ++i) {
        store32(0x249000 + 4 * i, next[i]);
        store32(0x24900C + 4 * i, diag[i]);
    }
    put_vec(kRecA, {0, 1, 0, 0});
    call_guest_v(gva::Mat4FromQuat, {kRecC, kRecA});
    // 0x5151 is only a marker. esi is a callee-saved register on x86, so the routine must give it
    // back unchanged.
    const uint32_t esi = cpu.esi = 0x5151;
    call_guest_v(gva::QuatFromMat4, {kRecOut, kRecC});
    expect_near4(kRecOut, {0, 1, 0, 0}, 1e-4);
    EXPECT_EQ(cpu.esi, esi);

    // Two directions: the same (identity), opposite (half turn), and general.
    call_guest_v(gva::QuatFromTwoVectors, {kRecOut, fw(1), fw(0), fw(0), fw(1), fw(0), fw(0)});
    EXPECT_EQ(q4(kRecOut), (std::array<float, 4>{0, 0, 0, 1}));
    // Opposite directions leave no unique rotation axis, so one has to be picked; a half turn has
    // w = cos 90 degrees = 0.
    call_guest_v(gva::QuatFromTwoVectors, {kRecOut, fw(0), fw(0), fw(1), fw(0), fw(0), fw(-1)});
    expect_near4(kRecOut, {-1, 0, 0, 0}, 1e-5);  // first candidate has length 0: (-az, 0, ax)
    call_guest_v(gva::QuatFromTwoVectors, {kRecOut, fw(0.6f), fw(0.8f), fw(0), fw(-0.6f), fw(-0.8f), fw(0)});
    expect_near4(kRecOut, {0, 0.6f, -0.8f, 0}, 1e-5);
    call_guest_v(gva::QuatFromTwoVectors, {kRecOut, fw(1), fw(0), fw(0), fw(0), fw(1), fw(0)});
    // Turning x onto y is a quarter turn about z, so z and w are the sine and cosine of 45
    // degrees.
    expect_near4(kRecOut, {0, 0, float(std::sqrt(0.5)), float(std::sqrt(0.5))}, 1e-4);

    put_vec(kRecA, {0.3f, 0.2f, 0.7f, 0.9f});
    call_guest_v(gva::QuatHalfAngleTerms, {kRecOut, kRecA});
    // z must be copied bit for bit, while x and w are only required to be finite.
    EXPECT_EQ(bits(kRecOut + 8), bits(kRecA + 8));
    EXPECT_TRUE(std::isfinite(f(kRecOut)) && std::isfinite(f(kRecOut + 12)));
}
}  // namespace
