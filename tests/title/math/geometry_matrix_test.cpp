/*
 * Checks geometry and matrix routines that run as guest code, by their results in guest memory and
 * registers. Each test writes its operands into records, passes their addresses to a routine, then
 * reads back the returned value or the words at the output address. Later steps often reuse what
 * earlier calls left in a record, so the order of calls within a test matters. Matrices are
 * sixteen floats with rows 16 bytes apart, so element (r, c) lies at +16r + 4c, also for the 3x3
 * routines.
 */
#include <cmath>

#include "tests/title/math/math_fixture.h"

GUEST_EXTERN(LineLineDistance, 0x068CA5)
GUEST_EXTERN(Mat3Determinant, 0x052546)
GUEST_EXTERN(Mat3Identity, 0x052D1D)
GUEST_EXTERN(Mat4Adjugate, 0x050B55)
GUEST_EXTERN(Mat4AffineDeterminant, 0x0526FF)
GUEST_EXTERN(Mat4Copy, 0x051F5B)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Mat4FromMat3, 0x051DC8)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4Inverse, 0x052ED8)
GUEST_EXTERN(Mat4RotateX180, 0x0527C1)
GUEST_EXTERN(Mat4RotateZ180, 0x052AAF)
GUEST_EXTERN(Mat4RotationInverse, 0x052F96)
GUEST_EXTERN(Mat4RotationY180, 0x052A0B)
GUEST_EXTERN(Mat4MulScalar, 0x05DEED)
GUEST_EXTERN(QuadArea, 0x068F98)
GUEST_EXTERN(QuadSignedAreaXY, 0x068ED0)
GUEST_EXTERN(SphereFromTwoPoints, 0x068C34)
GUEST_EXTERN(TriangleArea, 0x069052)
GUEST_EXTERN(TriangleSignedAreaXY, 0x068F41)
GUEST_EXTERN(Vec3Distance, 0x068C68)

namespace {
class GeometryTest : public MathTest {
protected:
    void put_mat(GuestVa va, std::initializer_list<float> rows) { put_vec(va, rows); }
};

TEST_F(GeometryTest, DistanceAndSphereFromTwoPoints) {
    put_vec(kRecA, {1, 2, 3});
    put_vec(kRecB, {4, 6, 3});
    // The difference is (3, 4, 0), so the distance is 5. The sphere takes the midpoint (2.5, 4, 3)
    // as centre and half the distance as radius, stored at +16 after a four-word centre slot.
    EXPECT_NEAR(call_guest_f(gva::Vec3Distance, {kRecA, kRecB}), 5.0, 1e-5);
    call_guest_v(gva::SphereFromTwoPoints, {kRecA, kRecB, kRecOut});
    EXPECT_EQ(f(kRecOut), 2.5f);
    EXPECT_EQ(f(kRecOut + 4), 4.0f);
    EXPECT_NEAR(f(kRecOut + 16), 2.5f, 1e-5);
    // a = b: centre a, radius SqrtFast(0), the floor constant
    set_k(0x2311D8, 0.125f);
    call_guest_v(gva::SphereFromTwoPoints, {kRecA, kRecA, kRecOut});
    EXPECT_EQ(f(kRecOut + 8), 3.0f);
    EXPECT_EQ(f(kRecOut + 16), 0.125f);
}

TEST_F(GeometryTest, LineLineDistance) {
    // Segment records: start at +0, end at +16.
    put_vec(kRecA, {0, 0, 0, 0, 1, 0, 0, 0});       // the x axis
    put_vec(kRecB, {0, 0, 2, 0, 0, 1, 2, 0});       // parallel to y at z = 2
    EXPECT_NEAR(call_guest_f(gva::LineLineDistance, {kRecA, kRecB}), 2.0, 1e-4);
    // The nearest point on the x axis is x = 3, beyond the record's end at x = 1. An answer of 5
    // rather than about 5.39 shows that the records define infinite lines, not bounded segments.
    put_vec(kRecB, {3, 5, 0, 0, 3, 5, 1, 0});       // crossing: parallel to z through (3, 5, 0)
    EXPECT_NEAR(call_guest_f(gva::LineLineDistance, {kRecA, kRecB}), 5.0, 1e-4);
    put_vec(kRecB, {0, 4, 0, 0, 2, 4, 0, 0});       // parallel lines: the cross product is zero
    EXPECT_NEAR(call_guest_f(gva::LineLineDistance, {kRecA, kRecB}), 4.0, 1e-4);
}

TEST_F(GeometryTest, PolygonAreas) {
    put_vec(kRecA, {0, 0});
    put_vec(kRecB, {4, 0});
    put_vec(kRecC, {4, 3});
    put_vec(kRecD, {0, 3});
    // Counter-clockwise order is positive: the cross product 4 * 3 is 12, and half of it is 6.
    // Swapping two corners flips the sign.
    EXPECT_EQ(call_guest_f(gva::TriangleSignedAreaXY, {kRecA, kRecB, kRecC}), 6.0);
    EXPECT_EQ(call_guest_f(gva::TriangleSignedAreaXY, {kRecA, kRecC, kRecB}), -6.0);
    EXPECT_EQ(call_guest_f(gva::QuadSignedAreaXY, {kRecA, kRecB, kRecC, kRecD}), 12.0);
    EXPECT_EQ(call_guest_f(gva::QuadSignedAreaXY, {kRecA, kRecC, kRecB, kRecD}), 0.0);  // self-crossing
    // The halving factor is read from guest memory, so 1.0 here yields the undivided 12. It is put
    // back to 0.5 before the area calls below.
    set_k(0x23120C, 1.0f);
    EXPECT_EQ(call_guest_f(gva::TriangleSignedAreaXY, {kRecA, kRecB, kRecC}), 12.0);
    set_k(0x23120C, 0.5f);

    put_vec(kRecOut, {0, 0, 1, 0, 4, 0, 1, 0, 4, 3, 1, 0, 0, 3, 1, 0});  // points in 16-byte slots
    EXPECT_NEAR(call_guest_f(gva::QuadArea, {kRecOut}), 12.0, 1e-4);
    EXPECT_NEAR(call_guest_f(gva::TriangleArea, {kRecOut}), 6.0, 1e-4);
}

TEST_F(GeometryTest, IdentitiesCopiesAndHalfTurns) {
    for (int i = 0; i < 16; ++i) guest_store<float>(kRecA + 4 * i, float(i + 1));
    // A zero in row 0 reveals a sign change that comparing floats would miss, since -0.0 equals
    // 0.0.
    store32(kRecA + 4, 0);
    call_guest_v(gva::Mat4Identity, {kRecOut});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(kRecOut + 4 * i), i % 5 == 0 ? 0x3F800000u : 0u);
    call_guest_v(gva::Mat4RotationY180, {kRecOut});
    EXPECT_EQ(f(kRecOut), -1.0f);
    EXPECT_EQ(f(kRecOut + 20), 1.0f);
    EXPECT_EQ(f(kRecOut + 40), -1.0f);

    call_guest_v(gva::Mat4RotateX180, {kRecB, kRecA});
    EXPECT_EQ(f(kRecB + 16), -5.0f);   // rows 1 and 2 negated
    EXPECT_EQ(f(kRecB + 0), 1.0f);
    EXPECT_EQ(bits(kRecB + 4), 0u);
    // The routine leaves the source's last word in eax, and the test holds it to that.
    EXPECT_EQ(cpu.eax, load32(kRecA + 60));
    call_guest_v(gva::Mat4RotateZ180, {kRecA, kRecA});  // in place: negated exactly once
    // A second negation would turn this word back into +0.0.
    EXPECT_EQ(bits(kRecA + 4), 0x80000000u);
    EXPECT_EQ(f(kRecA + 32), 9.0f);

    // Sevens mark the words that the 3x3 routines must leave alone, such as +12 and +28.
    put_vec(kRecOut, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    call_guest_v(0x066B31, {kRecOut, kRecB});  // MatMulCopy: the 3x3 part only
    EXPECT_EQ(f(kRecOut + 16), -5.0f);
    EXPECT_EQ(f(kRecOut + 12), 7.0f);
    EXPECT_EQ(f(kRecOut + 60), 7.0f);
    call_guest_v(gva::Mat3Identity, {kRecOut});
    EXPECT_EQ(f(kRecOut + 20), 1.0f);
    EXPECT_EQ(f(kRecOut + 28), 7.0f);
    // Converting in place replaces the leftover sevens with the border of a 4x4 identity.
    call_guest_v(gva::Mat4FromMat3, {kRecOut, kRecOut});
    EXPECT_EQ(bits(kRecOut + 28), 0u);
    EXPECT_EQ(bits(kRecOut + 60), 0x3F800000u);
    store32(kRecB + 8, 0x7FC01234u);
    call_guest_v(gva::Mat4Copy, {kRecOut, kRecB});
    // Compared as bits because a NaN never equals itself as a float.
    EXPECT_EQ(bits(kRecOut + 8), 0x7FC01234u);
    EXPECT_EQ(cpu.edx, load32(kRecB + 60));
}

TEST_F(GeometryTest, DeterminantsAndInverses) {
    put_vec(kRecA, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1});
    EXPECT_EQ(call_guest_f(gva::Mat4Determinant, {kRecA}), 24.0);
    EXPECT_EQ(cpu.eax, kRecA);
    EXPECT_EQ(call_guest_f(gva::Mat3Determinant, {kRecA}), 24.0);
    EXPECT_EQ(call_guest_f(gva::Mat4AffineDeterminant, {kRecA}), 24.0);
    put_vec(kRecB, {1, 2, 3, 4, 0, 1, 5, 6, -1, 2, 0, 7, 2, 0, 1, 1});
    const double det4 = -94.0;  // Laplace expansion
    EXPECT_NEAR(call_guest_f(gva::Mat4Determinant, {kRecB}), det4, 1e-9);

    // Inversions: singular input answers 0 and leaves out alone; others call the adjugate
    // and the scaling (fakes here) with the single reciprocal.
    {
        uint32_t scale_word = 0;
        ScopedFake adjugate(gva::Mat4Adjugate, [] { ret(); });
        // At entry esp points at the return address, so +12 is the third argument, the scale
        // factor.
        ScopedFake scale(gva::Mat4MulScalar, [&] { scale_word = load32(cpu.esp + 12), ret(); });
        put_vec(kRecOut, {9});
        // The all-zero second row makes the determinant 0.
        put_vec(kRecC, {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1});
        EXPECT_EQ(call_guest(gva::Mat4Inverse, {kRecOut, kRecC}), 0u);
        EXPECT_EQ(adjugate.calls(), 0u);
        EXPECT_EQ(f(kRecOut), 9.0f);
        EXPECT_EQ(call_guest(gva::Mat4Inverse, {kRecOut, kRecA}), 1u);
        EXPECT_EQ(adjugate.calls(), 1u);
        EXPECT_EQ(scale_word, fw(1.0f / 24));
    }

    for (int i = 0; i < 16; ++i) guest_store<float>(kRecC + 4 * i, float(i));
    call_guest(gva::Mat4RotationInverse, {kRecOut, kRecC});
    // Source word 4 lands in word 1: the 3x3 part is transposed.
    EXPECT_EQ(f(kRecOut + 4), 4.0f);
    EXPECT_EQ(f(kRecOut + 12), 0.0f);
    EXPECT_EQ(f(kRecOut + 60), 1.0f);
    EXPECT_EQ(call_guest(gva::Mat4RotationInverse, {kRecC, kRecC}), 1u);
    EXPECT_EQ(f(kRecC + 36), 6.0f);
    // In place, the fourth column keeps its old value, here 3, whereas a separate output holds 0
    // there.
    EXPECT_EQ(f(kRecC + 12), 3.0f);
}
}  // namespace
