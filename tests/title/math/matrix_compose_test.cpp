/*
 * Checks the guest routines that translate, orthonormalise, compose and decompose 4x4 matrices.
 * Decomposition turns a matrix into a record of 19 words holding scale, shear, rotation,
 * translation and perspective, and composition turns such a record back into a matrix. Trace tests
 * fix the order, arguments and return addresses of the inner calls; value tests compare results
 * with host arithmetic or with the guest's own fast trigonometry. Translation lies in row 3 for
 * the translate routines but in column 3 for compose and decompose, which is why a round trip
 * gives the basis transposed.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/math/call_trace.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat4Compose, 0x051D14)
GUEST_EXTERN(Mat4Decompose, 0x05201E)
GUEST_EXTERN(Mat4Orthonormalize, 0x0562AB)
GUEST_EXTERN(Mat3Orthonormalize, 0x056271)
GUEST_EXTERN(Mat4TranslationXYZW, 0x056529)
GUEST_EXTERN(Mat4Translation, 0x0564FD)
GUEST_EXTERN(Mat4TranslateXYZW, 0x0563AB)
GUEST_EXTERN(Mat4Translate, 0x05637B)
GUEST_EXTERN(Mat4Copy, 0x051F5B)
GUEST_EXTERN(Mat4Identity, 0x052D7B)
GUEST_EXTERN(Mat4FromMat3, 0x051DC8)
GUEST_EXTERN(MatMulCopy, 0x051E7D)
GUEST_EXTERN(Mat4Determinant, 0x0525AE)
GUEST_EXTERN(Mat4Inverse, 0x052ED8)
GUEST_EXTERN(Vec3Set, 0x06E2CF)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3TripleProduct, 0x06F01E)
GUEST_EXTERN(ASinFast, 0x0671B4)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(ATan2Fast, 0x06760C)
GUEST_EXTERN(Mat4MulScalar, 0x05DEED)
GUEST_EXTERN(Mat4Transpose, 0x05F413)
GUEST_EXTERN(Mat4DiagonalSubConst, 0x05EDEE)
GUEST_EXTERN(MatMulVecW, 0x04FEF7)
GUEST_EXTERN(Mat4MulTransA, 0x047E38)
GUEST_EXTERN(Mat4Mul, 0x04A23A)
GUEST_EXTERN(Mat4ScalingVB, 0x05E42D)
GUEST_EXTERN(Mat4ShearY, 0x05E7EF)
GUEST_EXTERN(Mat4ShearZ, 0x05E9DC)
GUEST_EXTERN(Mat4SetTranslationColumnV, 0x05E4F3)
GUEST_EXTERN(Mat4AddScaled, 0x05E17D)
GUEST_EXTERN(Mat4RotateXYZVec, 0x057BEF)

namespace {
constexpr uint32_t kOneBits = 0x3F800000u, kNegZero = 0x80000000u, kMarker = 0xA5A5A5A5u;
const std::vector<uint32_t> kIdentity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};

using Call = TracedCall;
using Trace = CallTrace;

class MatrixCompose : public MathTest {
protected:
    static void put_floats(GuestVa va, std::initializer_list<float> v) {
        unsigned i = 0;
        for (float x : v) store32(va + 4 * i++, f32_bits(x));
    }
    // The landed routine's float result for one argument word (or two).
    static float value_of(GuestVa va, std::initializer_list<uint32_t> args) {
        // Expected angles are taken from the guest's own routines, not the host's library, so that
        // approximate results can still be compared for equality.
        return static_cast<float>(call_guest_f(va, args));
    }
};

// ---------------------------------------------------------------------------------------
// Translations.
TEST_F(MatrixCompose, TranslationMatrices) {
    // The negative zero and the NaN with payload bits must reach row 3 unchanged, so the vector
    // has to be copied and not computed with.
    put_words(kRecA, {fw(2), kNegZero, 0x7FC12345u, kOneBits});
    put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
    call_guest_v(gva::Mat4Translation, {kRecOut, kRecA});
    std::vector<uint32_t> expected = kIdentity;
    for (unsigned k = 0; k < 4; ++k) expected[12 + k] = bits(kRecA + 4 * k);
    EXPECT_EQ(words(kRecOut), expected);
    // The vector's fourth word goes to word 15, at byte 60, and is not replaced by 1.0: setting it
    // to zero gives a zero there.
    store32(kRecA + 12, 0);
    call_guest_v(gva::Mat4Translation, {kRecOut, kRecA});
    EXPECT_EQ(bits(kRecOut + 60), 0u) << "w passes through";

    // The wrappers push the vector's words for their worker, bit for bit.
    for (const bool apply : {false, true}) {
        Trace t;
        // The workers take the four vector words by value after the matrix pointers, which makes 6
        // arguments when applying (out, m, x, y, z, w) and 5 when building.
        t.watch(apply ? gva::Mat4TranslateXYZW : gva::Mat4TranslationXYZW, apply ? 6 : 5, Trace::Then::kReturn);
        // 0x7F800001 is a signalling NaN, which would arrive with its quiet bit set if the wrapper
        // passed it through an x87 float load and store.
        put_words(kRecA, {fw(1), 0x7F800001u, kNegZero, fw(4)});
        if (apply)
            call_guest_v(gva::Mat4Translate, {kRecOut, kRecB, kRecA});
        else
            call_guest_v(gva::Mat4Translation, {kRecOut, kRecA});
        std::vector<uint32_t> args = {kRecOut};
        if (apply) args.push_back(kRecB);
        for (unsigned k = 0; k < 4; ++k) args.push_back(bits(kRecA + 4 * k));
        ASSERT_EQ(t.calls().size(), 1u);
        EXPECT_EQ(t.calls()[0], (Call{apply ? gva::Mat4TranslateXYZW : gva::Mat4TranslationXYZW,
                                      apply ? 0x0563A6u : 0x056524u, args}));
    }
}

// Row 3 = ((x m0j + y m1j) + z m2j) + w m3j, bit-exact under both control words; rows 0-2 words.
TEST_F(MatrixCompose, TranslateCarriesTheVectorThroughM) {
    RandomOperands rnd(32107);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        // Rounds each product and sum to single when single control is modelled; the product of
        // two floats is exact in double, so one rounding is enough.
        auto op = [control](double v) { return control == kPcSingle ? round_to_single(v) : v; };
        for (int n = 0; n < 100; ++n) {
            rnd.fill(kRecB, Form::kFull);
            for (unsigned k = 0; k < 4; ++k) store32(kRecA + 4 * k, rnd.value());
            std::vector<uint32_t> expected = words(kRecB);
            for (unsigned j = 0; j < 4; ++j) {
                double sum = 0;
                for (unsigned k = 0; k < 4; ++k) {
                    const double p = op(double(f(kRecA + 4 * k)) * f(kRecB + 16 * k + 4 * j));
                    // The first product starts the sum as it is. Adding it to 0 would turn a
                    // product of -0.0 into +0.0 and lose the sign.
                    sum = k == 0 ? p : op(sum + p);
                }
                expected[12 + j] = f32_bits(static_cast<float>(sum));
            }
            call_guest_v(gva::Mat4Translate, {kRecOut, kRecB, kRecA});
            ASSERT_EQ(words(kRecOut), expected) << n;
            // Writing over m is possible because element j of row 3 depends on column j alone, so
            // no element still needed has been replaced.
            call_guest_v(gva::Mat4Translate, {kRecB, kRecB, kRecA});
            ASSERT_EQ(words(kRecB), expected) << "out == m";
        }
    }
    // The loop leaves its last control word set; this states the one that the fixed cases below
    // rely on.
    cpu.x87_control = kPcDouble;
    // (0, 0, 0, 1) keeps m up to the signs of zeros in row 3; on the identity, the translation.
    put_floats(kRecB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -13, -0.0f, 15, 16});
    put_floats(kRecA, {0, 0, 0, 1});
    call_guest_v(gva::Mat4Translate, {kRecOut, kRecB, kRecA});
    // Compared as floats because word 13 starts as -0.0 and becomes +0.0: the zero products added
    // before it make the sum 0.0 + -0.0.
    for (unsigned w = 0; w < 16; ++w) EXPECT_EQ(f(kRecOut + 4 * w), f(kRecB + 4 * w)) << w;
    put_words(kRecB, kIdentity);
    put_floats(kRecA, {3, -4, 5, 1});
    call_guest_v(gva::Mat4Translate, {kRecOut, kRecB, kRecA});
    std::vector<uint32_t> expected = kIdentity;
    for (unsigned k = 0; k < 3; ++k) expected[12 + k] = bits(kRecA + 4 * k);
    EXPECT_EQ(words(kRecOut), expected);
    // An infinite element of rows 0-2 times a zero component: NaN in row 3.
    put_words(kRecB, kIdentity);
    // Word 5, row 1 and column 1, becomes infinite. The vector's y is 0, so column 1 of row 3
    // contains 0 times infinity, and the NaN appears at byte 52, word 13.
    store32(kRecB + 16 + 4, 0x7F800000u);
    put_floats(kRecA, {3, 0, 5, 1});
    call_guest_v(gva::Mat4Translate, {kRecOut, kRecB, kRecA});
    EXPECT_TRUE(std::isnan(f(kRecOut + 52)));
}

// ---------------------------------------------------------------------------------------
// Orthonormalisation.
TEST_F(MatrixCompose, OrthonormalizeCallsItsSeries) {
    Trace t;
    for (const GuestVa va : {gva::Mat4MulTransA, gva::Mat4Mul}) t.watch(va, 3, Trace::Then::kReturn);
    t.watch(gva::Mat4DiagonalSubConst, 2, Trace::Then::kReturn);
    t.watch(gva::Mat4Identity, 1, Trace::Then::kReturn);
    t.watch(gva::Mat4AddScaled, 3, Trace::Then::kReturn);
    const uint32_t esp0 = cpu.esp;
    call_guest_v(gva::Mat4Orthonormalize, {kRecOut, kRecA});
    // Below the caller's esp lie 8 bytes of arguments, 4 of return address and 4 of saved ebp;
    // four 64-byte matrix locals follow below ebp.
    const GuestVa ebp = esp0 - 8 - 4 - 4;
    const GuestVa a = ebp - 64, b = ebp - 128, c = ebp - 192, d = ebp - 256;
    // With E as the transpose product of the input minus the identity, c gathers I - 0.5 E + 0.375
    // E^2 - 0.3125 E^3. These are the first terms of the series for (I + E) to the power -1/2, and
    // the last call multiplies the input by c.
    const std::vector<Call> expected = {
        {gva::Mat4MulTransA, 0x0562C5, {a, kRecA, kRecA}}, {gva::Mat4DiagonalSubConst, 0x0562D5, {a, a}},
        {gva::Mat4Identity, 0x0562E4, {c}},                {gva::Mat4AddScaled, 0x0562FC, {c, a, 0xBF000000u}},
        {gva::Mat4Mul, 0x056313, {d, a, a}},               {gva::Mat4AddScaled, 0x05632E, {c, d, 0x3EC00000u}},
        {gva::Mat4Mul, 0x056345, {b, d, a}},               {gva::Mat4AddScaled, 0x05635D, {c, b, 0xBEA00000u}},
        {gva::Mat4Mul, 0x056374, {kRecOut, kRecA, c}}};
    EXPECT_EQ(t.calls(), expected);

    Trace t3;
    t3.watch(gva::Mat4FromMat3, 2, Trace::Then::kReturn);
    t3.watch(gva::Mat4Orthonormalize, 2, Trace::Then::kReturn);
    t3.watch(gva::MatMulCopy, 2, Trace::Then::kReturn);
    call_guest_v(gva::Mat3Orthonormalize, {kRecOut, kRecA});
    // The 3x3 form has one 64-byte local: it widens the input into it, orthonormalises it in place
    // and copies the 3x3 part out.
    const GuestVa t_local = esp0 - 8 - 4 - 4 - 64;
    EXPECT_EQ(t3.calls(), (std::vector<Call>{{gva::Mat4FromMat3, 0x056284, {t_local, kRecA}},
                                             {gva::Mat4Orthonormalize, 0x056294, {t_local, t_local}},
                                             {gva::MatMulCopy, 0x0562A4, {kRecOut, t_local}}}));
}

TEST_F(MatrixCompose, OrthonormalizeResults) {
    // The input stays in kRecA after the call, so the checks below can compare the result with it.
    auto ortho = [&](std::initializer_list<float> m) {
        put_floats(kRecA, m);
        call_guest_v(gva::Mat4Orthonormalize, {kRecOut, kRecA});
        return words(kRecOut);
    };
    EXPECT_EQ(ortho({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), kIdentity);
    const std::vector<uint32_t> turned = ortho({0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1});
    // The input is already orthonormal, so E is zero and the values are kept. They are compared as
    // floats because the sums may change the signs of zeros.
    for (unsigned w = 0; w < 16; ++w) EXPECT_EQ(f32_from_bits(turned[w]), f(kRecA + 4 * w)) << w;
    const std::vector<uint32_t> stretched = ortho({1.1f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // One pass is approximate: for 1.1, E = 0.21 and c is about 0.9086, which gives about 0.9995.
    EXPECT_NEAR(f32_from_bits(stretched[0]), 1.0f, 0.001f);
    for (const unsigned w : {5u, 10u, 15u}) EXPECT_EQ(stretched[w], kOneBits) << w;
    std::vector<uint32_t> far = ortho({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2});
    // Turns -0.0 into 0 and leaves other words alone, so that the whole matrix can be compared at
    // once.
    for (uint32_t& w : far) w &= w == kNegZero ? 0 : ~0u;
    std::vector<uint32_t> expected(16, 0);
    // Far from orthonormal the series does not converge. For 2, E = 3 and c = 1 - 1.5 + 3.375 -
    // 8.4375 = -5.5625, and doubling that gives -11.125.
    for (const unsigned w : {0u, 5u, 10u, 15u}) expected[w] = fw(-11.125f);
    EXPECT_EQ(far, expected);
    // out == in gives the same matrix.
    put_floats(kRecA, {0.9f, 0.1f, 0, 0, -0.1f, 1.05f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The separate result is made first, because the in-place call then overwrites the input.
    call_guest_v(gva::Mat4Orthonormalize, {kRecOut, kRecA});
    call_guest_v(gva::Mat4Orthonormalize, {kRecA, kRecA});
    EXPECT_EQ(words(kRecA), words(kRecOut));
    // The 3x3 form writes the nine words of the 3x3 part only, apart and in place.
    put_floats(kRecA, {0.9f, 0.1f, 0, 7, -0.1f, 1.05f, 0, 8, 0, 0, 1, 9, 10, 11, 12, 13});
    put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
    call_guest_v(gva::Mat3Orthonormalize, {kRecOut, kRecA});
    const std::vector<uint32_t> part = words(kRecOut);
    for (const unsigned w : {3u, 7u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(part[w], kMarker) << w;
    const std::vector<uint32_t> in = words(kRecA);
    call_guest_v(gva::Mat3Orthonormalize, {kRecA, kRecA});
    // Words in column 3 or row 3 must keep their input values, and the other nine must equal the
    // separate result.
    for (unsigned w = 0; w < 16; ++w) EXPECT_EQ(bits(kRecA + 4 * w), w % 4 == 3 || w >= 12 ? in[w] : part[w]) << w;
}

// ---------------------------------------------------------------------------------------
// Composition.
TEST_F(MatrixCompose, ComposeMakesItsSevenCalls) {
    Trace t;
    t.watch(gva::Mat4ScalingVB, 2, Trace::Then::kReturn);
    t.watch(gva::Mat4ShearY, 4, Trace::Then::kReturn);
    t.watch(gva::Mat4ShearZ, 4, Trace::Then::kReturn);
    t.watch(gva::Mat4RotateXYZVec, 3, Trace::Then::kReturn);
    t.watch(gva::Mat4SetTranslationColumnV, 3, Trace::Then::kReturn);
    t.watch(gva::Vec3Set, 4, Trace::Then::kReturn);
    t.watch(gva::Mat4Translate, 3, Trace::Then::kReturn);
    // Each of the 19 record words gets its own signalling NaN pattern, so a field taken from the
    // wrong offset or converted on the way shows up in the arguments.
    for (unsigned w = 0; w < 19; ++w) store32(kRecA + 4 * w, 0x7F800001u + w);
    const uint32_t esp0 = cpu.esp;
    call_guest_v(gva::Mat4Compose, {kRecOut, kRecA});
    // tm is a 64-byte matrix local directly below the 16-byte vector v.
    const GuestVa ebp = esp0 - 8 - 4 - 4, tm = ebp - 0x50, v = ebp - 0x10;
    auto word = [](unsigned offset) { return load32(kRecA + offset); };
    // The steps pass the matrix back and forth between tm and the output, so the output serves as
    // working storage and the last step ends in it. By byte offset the record holds scale at 0,
    // shear at 16, angles at 28, translation at 44 and perspective at 60.
    EXPECT_EQ(t.calls(), (std::vector<Call>{
                             {gva::Mat4ScalingVB, 0x051D27, {tm, kRecA}},
                             {gva::Mat4ShearY, 0x051D40, {kRecOut, tm, word(16), 0}},
                             {gva::Mat4ShearZ, 0x051D5E, {tm, kRecOut, word(20), word(24)}},
                             {gva::Mat4RotateXYZVec, 0x051D75, {kRecOut, tm, kRecA + 28}},
                             {gva::Mat4SetTranslationColumnV, 0x051D8C, {tm, kRecOut, kRecA + 44}},
                             {gva::Vec3Set, 0x051DAD, {v, word(60), word(64), word(68)}},
                             {gva::Mat4Translate, 0x051DC1, {kRecOut, tm, v}},
                         }));
}

// The mend: V.w is 1.0 for the last step, whatever the stack held, so a record without
// perspective composes to row 3 (0, 0, 0, 1); translations land in column 3.
TEST_F(MatrixCompose, ComposeWritesRowThreeFromTheRecordAlone) {
    // The last word of the record, at byte 72, is 5, yet row 3 still ends in 1.0: composition does
    // not read the fourth perspective value.
    put_floats(kRecA, {2, 3, 4, 0, 0.5f, 0.25f, -0.5f, 0.3f, -0.2f, 0.1f, 0, 7, 8, 9, 0, 0, 0, 0, 5});
    for (const uint32_t garbage : {0xFFC00000u, 0x41200000u, 0u}) {
        // Fills the 64 words below esp, where the call will place its frame, so that an
        // uninitialised local would start as a NaN, 10.0 or 0. The result must not depend on
        // which.
        for (unsigned k = 1; k <= 64; ++k) store32(cpu.esp - 4 * k, garbage);
        call_guest_v(gva::Mat4Compose, {kRecOut, kRecA});
        EXPECT_EQ(words(kRecOut + 48, 4), std::vector<uint32_t>({0, 0, 0, kOneBits})) << std::hex << garbage;
        // Bytes 12, 28 and 44 are the last elements of rows 0 to 2, which make up column 3.
        EXPECT_EQ(words(kRecOut + 12, 1)[0], fw(7));
        EXPECT_EQ(bits(kRecOut + 28), fw(8));
        EXPECT_EQ(bits(kRecOut + 44), fw(9));
    }
    // A zero scale: a singular matrix, no error.
    store32(kRecA + 4, 0);
    call_guest_v(gva::Mat4Compose, {kRecOut, kRecA});
    // The y scale was set to zero, and the zero has to come through shear and rotation exactly for
    // the determinant to be 0.0.
    EXPECT_EQ(call_guest_f(gva::Mat4Determinant, {kRecOut}), 0.0);
}

// ---------------------------------------------------------------------------------------
// Decomposition.
class MatrixDecompose : public MatrixCompose {
protected:
    // Returns the routine's answer, 1 for success and 0 for refusal. The output is refilled with
    // markers on each call, so a field that was not written can be recognised.
    uint32_t decompose(std::initializer_list<float> m) {
        put_floats(kRecA, m);
        put_words(kRecOut, std::vector<uint32_t>(19, kMarker));
        return call_guest(gva::Mat4Decompose, {kRecOut, kRecA});
    }
    // Takes a byte offset into the record, not an index: 28, 32 and 36 are the rotations about x,
    // y and z.
    float field(unsigned offset) { return f(kRecOut + offset); }
    void expect_unwritten_gaps() {
        // Words 3, 10 and 14 follow the scale, rotation and translation triples, and decomposition
        // leaves them as they were.
        for (const unsigned gap : {12u, 40u, 56u}) EXPECT_EQ(bits(kRecOut + gap), kMarker) << gap;
    }
};

TEST_F(MatrixDecompose, RefusalsLeaveOutUntouched) {
    const std::vector<uint32_t> untouched(19, kMarker);
    // Both zeros are tried because they differ in their bits but have to be refused alike.
    for (const float w : {0.0f, -0.0f}) {
        EXPECT_EQ(decompose({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, w}), 0u) << w;
        EXPECT_EQ(words(kRecOut, 19), untouched);
    }
    // The second row has no x, y or z part, so the 3x3 basis is singular, although the row still
    // carries a translation of 5.
    EXPECT_EQ(decompose({1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1}), 0u) << "a zero row";
    EXPECT_EQ(words(kRecOut, 19), untouched);
    // A determinant non-zero unrounded whose float reciprocal is infinite: the inversion refuses
    // (the perspective branch asks for it), and so does the decomposition, out untouched.
    {
        Trace t;
        // Limits the trace to calls coming from within the decomposition, so the same helper
        // called from elsewhere is not counted.
        t.only_from(gva::Mat4Decompose, gva::Mat4Decompose + 0x600);
        t.watch(gva::Mat4Inverse, 2);
        // The diagonal gives a determinant of about 1e-45, which a double can hold, but its
        // reciprocal of about 1e45 is beyond the float range. The 1 in row 3 is what selects the
        // perspective branch.
        EXPECT_EQ(decompose({1e-15f, 0, 0, 0, 0, 1e-15f, 0, 0, 0, 0, 1e-15f, 0, 1, 0, 0, 1}), 0u);
        EXPECT_EQ(t.calls().size(), 1u) << "refused by the inversion, not by the determinant test";
        EXPECT_EQ(words(kRecOut, 19), untouched);
    }
    // A NaN in(3,3) goes on and answers 1.
    EXPECT_EQ(decompose({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, NAN}), 1u);
}

TEST_F(MatrixDecompose, IdentityAndItsMultiple) {
    // For these matrices rotation y is the arcsine of row 0's z with its sign changed, here -0.0,
    // and the other two angles are the arctangent of 0 and 1.
    const float y = value_of(gva::ASinFast, {kNegZero});
    const float xz = value_of(gva::ATan2Fast, {0, kOneBits});
    for (const float k : {1.0f, 2.0f}) {
        // The matrix is first divided by its last element, so twice the identity gives the same
        // record as the identity.
        ASSERT_EQ(decompose({k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, k}), 1u) << k;
        const std::vector<float> expected = {1, 1, 1, 0, 0, 0, xz, y, xz};
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(field(4 * i), 1.0f) << k;
        // These are the shear, translation and perspective fields; without a perspective part even
        // the fourth perspective value, at 72, is 0.
        for (const unsigned o : {16u, 20u, 24u, 44u, 48u, 52u, 60u, 64u, 68u, 72u}) EXPECT_EQ(field(o), 0.0f) << o;
        EXPECT_EQ(field(28), xz);
        EXPECT_EQ(field(32), y);
        EXPECT_EQ(field(36), xz);
        expect_unwritten_gaps();
    }
}

TEST_F(MatrixDecompose, ScaledRotationWithTranslation) {
    // The rows are a rotation by 0.3 about z scaled by 2, 3 and 4, so the row lengths give the
    // scales and row 0 gives the angle. The translation 1, 2, 3 stands in column 3.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    ASSERT_EQ(decompose({2 * c, 2 * s, 0, 1, -3 * s, 3 * c, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}), 1u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(field(4 * i), 2.0f + i, 1e-3) << i;
    for (const unsigned o : {16u, 20u, 24u}) EXPECT_NEAR(field(o), 0.0f, 1e-3) << o;
    EXPECT_NEAR(field(36), 0.3f, 1e-3);
    EXPECT_NEAR(field(28), 0.0f, 1e-3);
    EXPECT_NEAR(field(32), 0.0f, 1e-3);
    EXPECT_EQ(std::vector<float>({field(44), field(48), field(52)}), std::vector<float>({1, 2, 3}));
    // Without perspective these fields are compared by their bits, so -0.0 would not pass.
    for (const unsigned o : {60u, 64u, 68u, 72u}) EXPECT_EQ(bits(kRecOut + o), 0u) << o;
    expect_unwritten_gaps();
}

// A row-vector matrix with a translation row takes the perspective branch: InvT (x, y, z, 1).
TEST_F(MatrixDecompose, ATranslationRowIsTakenAsPerspective) {
    ASSERT_EQ(decompose({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}), 1u);
    // Getting (4, 5, 6, 1) back means that the matrix inverted no longer holds that row; with the
    // row left in place, the inverse transpose would take the same vector to (0, 0, 0, 1).
    EXPECT_EQ(std::vector<float>({field(60), field(64), field(68), field(72)}), std::vector<float>({4, 5, 6, 1}));
    EXPECT_EQ(std::vector<float>({field(44), field(48), field(52)}), std::vector<float>({0, 0, 0}));
}

// diag(-1, 1, 1, 1): the triple product is negative; every scale and every unit row change sign
// once, so the unit rows are (1, 0, 0), (0, -1, 0), (0, 0, -1) for the angles.
TEST_F(MatrixDecompose, AReflectionGivesThreeNegativeScales) {
    ASSERT_EQ(decompose({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(field(4 * i), -1.0f) << i;
    EXPECT_EQ(field(32), value_of(gva::ASinFast, {kNegZero}));
    // The second argument is -1 because the z of unit row 2 has changed sign, so rotation x is not
    // the angle of the identity.
    EXPECT_EQ(field(28), value_of(gva::ATan2Fast, {0, fw(-1)}));
    EXPECT_EQ(field(36), value_of(gva::ATan2Fast, {0, kOneBits}));
}

// CosFast of rotation y exactly 0.0: rotation z is 0.0 and rotation x comes from row 1.
TEST_F(MatrixDecompose, AZeroCosineTakesRotationXFromRowOne) {
    Trace t;
    t.only_from(gva::Mat4Decompose, gva::Mat4Decompose + 0x600);
    t.watch(gva::ATan2Fast, 2);
    // The fake answers 0.0 in place of the real cosine, which reaches the zero branch exactly,
    // without needing a matrix whose angle happens to give it.
    ScopedFake cos(gva::CosFast, [] {
        fldz();
        ret();
    });
    ASSERT_EQ(decompose({1, 0, 0, 0, 0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1u);
    // Rotation z is set in this branch without an arctangent, so a single ATan2Fast call remains,
    // at its own call site.
    EXPECT_EQ(bits(kRecOut + 36), 0u);
    ASSERT_EQ(t.calls().size(), 1u);
    EXPECT_EQ(t.calls()[0].return_va, 0x05252Au);
    // row1 after the share of row 0 is removed and normalised: (0, 1, 0).
    EXPECT_EQ(t.calls()[0].args, std::vector<uint32_t>({0, kOneBits}));
    EXPECT_EQ(field(28), value_of(gva::ATan2Fast, {0, kOneBits}));
}

// The calls of each branch in order, by their return addresses.
TEST_F(MatrixDecompose, CallsOfEachBranch) {
    // These four calls are made for each input traced below; the singular matrix stops right after
    // them, so the determinant test follows the last.
    const std::vector<GuestVa> head = {0x05204E, 0x05206E, 0x052081, 0x0520B8};
    // From here on both successful branches make the same calls: measuring, scaling and shearing
    // the rows, then the angles.
    const std::vector<GuestVa> tail = {0x05224E, 0x052272, 0x052282, 0x0522C1, 0x0522E7, 0x05230C, 0x052364,
                                       0x0523B8, 0x0523E4, 0x05241F, 0x0524C7, 0x0524DC, 0x0524FC, 0x052512};
    auto trace = [&](std::initializer_list<float> m) {
        Trace t;
        t.only_from(gva::Mat4Decompose, gva::Mat4Decompose + 0x600);
        const std::pair<GuestVa, unsigned> callees[] = {
            {gva::Mat4Copy, 2},        {gva::Mat4MulScalar, 3},      {gva::Mat4Determinant, 1}, {gva::Mat4Inverse, 2},
            {gva::Mat4Transpose, 2},   {gva::MatMulVecW, 3},         {gva::Vec3Length, 1},      {gva::Vec3Scale, 3},
            {gva::Vec3Dot, 2},         {gva::Vec3TripleProduct, 3},  {gva::ASinFast, 1},        {gva::CosFast, 1},
            {gva::ATan2Fast, 2}};
        // The second number is how many stack arguments to record for that callee.
        for (const auto& [va, n] : callees) t.watch(va, n);
        decompose(m);
        return t.calls();
    };
    auto returns = [](const std::vector<Call>& calls) {
        std::vector<GuestVa> r;
        for (const Call& c : calls) r.push_back(c.return_va);
        return r;
    };
    std::vector<GuestVa> plain = head;
    plain.insert(plain.end(), tail.begin(), tail.end());
    EXPECT_EQ(returns(trace({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2})), plain);
    std::vector<GuestVa> perspective = head;
    perspective.insert(perspective.end(), {0x05214A, 0x05216B, 0x0521A9});
    perspective.insert(perspective.end(), tail.begin(), tail.end());
    // The 3 in row 3 selects the perspective branch, which adds three calls between head and tail;
    // the last element, 2, makes the first scaling visible.
    const std::vector<Call> calls = trace({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 2});
    EXPECT_EQ(returns(calls), perspective);
    // Stops the test here if the trace is too short, because the next check indexes the seventh
    // call.
    ASSERT_GT(calls.size(), 6u);
    EXPECT_EQ(calls[6].args[0], kRecOut + 60) << "the perspective fields";
    // The divisor is the last element, 2, so the factor handed to the scaling is 0.5.
    EXPECT_EQ(calls[1].args[2], fw(0.5f)) << "1 / in(3,3) as a float";
    EXPECT_EQ(returns(trace({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), head) << "singular";
}

// Compose(Decompose(M)) gives the 3x3 part transposed with the translation in column 3: the
// decomposition reads the basis from the rows, the composition writes it into the columns.
TEST_F(MatrixDecompose, RoundTripTransposesTheBasis) {
    // All nine elements are non-zero and the rows are not perpendicular, so scale, shear and all
    // three rotations have to be right for the trip to succeed.
    const float a[3][3] = {{1.8f, 0.6f, -0.2f}, {-0.7f, 2.6f, 0.4f}, {0.3f, -0.5f, 3.9f}};
    ASSERT_EQ(decompose({a[0][0], a[0][1], a[0][2], 1.5f, a[1][0], a[1][1], a[1][2], -2.5f, a[2][0], a[2][1], a[2][2],
                         3.5f, 0, 0, 0, 1}),
              1u);
    // The record is read where decomposition left it, in kRecOut, and the matrix goes to kRecOut2
    // so that the two do not overlap.
    call_guest_v(gva::Mat4Compose, {kRecOut2, kRecOut});
    // The indices are swapped in the expected value, so element (0, 1) of the result is a[1][0] =
    // -0.7. The tolerance covers the rounding of the fast trigonometry on both sides.
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(f(kRecOut2 + 16 * i + 4 * j), a[j][i], 2e-3) << i << j;
    // The translation is not transposed: it is read from column 3 and written back to column 3,
    // exactly.
    EXPECT_EQ(std::vector<float>({f(kRecOut2 + 12), f(kRecOut2 + 28), f(kRecOut2 + 44)}),
              std::vector<float>({1.5f, -2.5f, 3.5f}));
    EXPECT_EQ(words(kRecOut2 + 48, 4), std::vector<uint32_t>({0, 0, 0, kOneBits}));
}
}  // namespace
