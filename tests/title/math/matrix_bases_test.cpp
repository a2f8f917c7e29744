/*
 * Checks guest matrix routines that build or apply a basis: setters from three vectors, look
 * directions, reflections, a rotation about x, and a roll about a direction. Each test writes its
 * operands into guest records, calls the routine by its address and compares the result words, and
 * at times the end registers, with values worked out on the host. Composite routines are tested
 * twice: a call trace pins the order, arguments and return addresses of their inner calls, and a
 * run with the real helpers pins the numbers. Many results are compared as raw words, because a
 * float comparison would miss a changed zero sign and could not match a NaN. Records are refilled
 * between calls, since several calls use an input as their output.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/math/call_trace.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/math_fixture.h"
#include "tests/title/math/matrix_product_fixture.h"

GUEST_EXTERN(Mat3SetColumns, 0x051AD4)
GUEST_EXTERN(Mat4SetColumns, 0x051B41)
GUEST_EXTERN(Mat3SetRows, 0x051BF4)
GUEST_EXTERN(Mat4SetRows, 0x051C61)
GUEST_EXTERN(Mat4LookDirColumns, 0x052767)
GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(Mat4ReflectXYZ, 0x0565C9)
GUEST_EXTERN(Mat4ReflectionXYZ, 0x0566A4)
GUEST_EXTERN(Mat4ReflectZ, 0x056748)
GUEST_EXTERN(Mat4ReflectionZ, 0x056813)
GUEST_EXTERN(Mat4ReflectY, 0x0568B7)
GUEST_EXTERN(Mat4ReflectionY, 0x056982)
GUEST_EXTERN(Mat4ReflectX, 0x056A26)
GUEST_EXTERN(Mat4ReflectionX, 0x056AF1)
GUEST_EXTERN(Mat4LookDirRoll, 0x056BCB)
GUEST_EXTERN(Mat4MulLookDirRoll, 0x056B95)
GUEST_EXTERN(Mat4RotateX, 0x056DC5)
GUEST_EXTERN(Mat4RotationX, 0x056FFE)
GUEST_EXTERN(Vec3NormalizeCopy, 0x06E63F)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Mat4MulLinearB, 0x04B582)

namespace {
using Call = TracedCall;
constexpr auto kReturn = CallTrace::Then::kReturn;
// kMarker fills words that a routine should leave alone or not read, so a stray read or write
// shows up in the comparison.
constexpr uint32_t kOneBits = 0x3F800000u, kNegOne = 0xBF800000u, kNegZero = 0x80000000u, kMarker = 0xA5A5A5A5u;
const std::vector<uint32_t> kIdentity = {kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits, 0, 0, 0, 0, kOneBits};

class MatrixBases : public MathTest {
protected:
    // A vector slot of four words at va.
    static void put_slot(GuestVa va, float x, float y, float z, uint32_t w = kMarker) {
        // w is stored as a raw word while x, y and z are converted from floats; by default the
        // fourth word is therefore the marker.
        put_words(va, {fw(x), fw(y), fw(z), w});
    }
};

// ---------------------------------------------------------------------------------------
// Setters: word moves in address order, the vector slots' fourth float never read.
TEST_F(MatrixBases, SettersMoveWordsIntoRowsOrColumns) {
    // columns says whether each vector becomes a column or a row of m, and whole says whether the
    // fourth row and column are written too.
    struct Case {
        const char* name;
        GuestVa va;
        bool columns, whole;
        uint32_t ecx_end, edx_end;  // 0: m
    };
    const GuestVa a = kRecA, b = kRecB, c = kRecC;
    // The 4x4 setters end with m in eax, ecx and edx. The 3x3 ones leave the third vector's
    // address in ecx and its last word, 0x7F812345, in edx.
    const Case cases[] = {{"Mat4SetRows", gva::Mat4SetRows, false, true, 0, 0},
                          {"Mat4SetColumns", gva::Mat4SetColumns, true, true, 0, 0},
                          {"Mat3SetRows", gva::Mat3SetRows, false, false, c, 0x7F812345u},
                          {"Mat3SetColumns", gva::Mat3SetColumns, true, false, c, 0x7F812345u}};
    // 0x7FA00001 and 0x7F812345 are signalling NaNs. An x87 load and store as float would set
    // their quiet bit, so finding them unchanged in m shows that the setters move words.
    const uint32_t vec[3][4] = {{fw(1), 0x7FA00001u, kNegZero, kMarker},
                                {fw(-2), fw(3), 0xFFC00002u, kMarker},
                                {fw(4), fw(5), 0x7F812345u, kMarker}};
    for (const Case& k : cases) {
        // The slots are written at steps of 0x100 from kRecA but passed as kRecA, kRecB and kRecC,
        // so the three records have to lie 0x100 bytes apart.
        for (unsigned v = 0; v < 3; ++v) put_words(kRecA + 0x100 * v, {vec[v][0], vec[v][1], vec[v][2], vec[v][3]});
        // The fill differs from kMarker, so a word that was left alone can be told from one copied
        // out of a vector's fourth float.
        put_words(kRecOut, std::vector<uint32_t>(16, 0x5A5A5A5Au));
        call_guest_v(k.va, {kRecOut, a, b, c});
        std::vector<uint32_t> expected(16, 0x5A5A5A5Au);
        // For element (0, 1) the column form expects vec[1][0], which is -2, and the row form
        // vec[0][1], the NaN 0x7FA00001. Outside the 3x3 part a whole setter gives zeros and a
        // final 1.0, while a 3x3 setter leaves the fill.
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                if (i < 3 && j < 3)
                    expected[4 * i + j] = k.columns ? vec[j][i] : vec[i][j];
                else if (k.whole)
                    expected[4 * i + j] = i == 3 && j == 3 ? kOneBits : 0;
        EXPECT_EQ(words(kRecOut), expected) << k.name;
        EXPECT_EQ(cpu.eax, kRecOut) << k.name;
        EXPECT_EQ(cpu.ecx, k.ecx_end ? k.ecx_end : kRecOut) << k.name;
        EXPECT_EQ(cpu.edx, k.edx_end ? k.edx_end : kRecOut) << k.name;
    }
    // Set as columns and transposed: the rows.
    call_guest_v(gva::Mat4SetColumns, {kRecOut, a, b, c});
    // Both setters write to kRecOut, so the column result has to be copied out before the second
    // call replaces it.
    const std::vector<uint32_t> cols = words(kRecOut);
    call_guest_v(gva::Mat4SetRows, {kRecOut, a, b, c});
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(cols[4 * j + i], bits(kRecOut + 16 * i + 4 * j)) << i << j;
}

// b pointing at row 0 of m: each element is read just before its own store, so row 1 is the new
// row 0.
TEST_F(MatrixBases, SetRowsReadsAVectorInsideMAfterItsRowIsWritten) {
    // Row 0 starts as nines and row 1 as eights. Had the routine loaded all three vectors before
    // storing, row 1 would come out as 9, 9, 9, 0 instead of 1, 2, 3, 0.
    put_words(kRecOut, {fw(9), fw(9), fw(9), fw(9), fw(8), fw(8), fw(8), fw(8)});
    put_slot(kRecA, 1, 2, 3);
    put_slot(kRecC, 7, 7, 7);
    call_guest_v(gva::Mat4SetRows, {kRecOut, kRecA, kRecOut, kRecC});
    EXPECT_EQ(words(kRecOut, 8), std::vector<uint32_t>({fw(1), fw(2), fw(3), 0, fw(1), fw(2), fw(3), 0}));
}

// ---------------------------------------------------------------------------------------
// Look direction: the four calls in order with their frame temporaries and return addresses.
TEST_F(MatrixBases, LookDirectionMakesItsFourCalls) {
    // The return addresses identify the call sites, so two calls to the same helper can still be
    // told apart.
    struct Case {
        GuestVa va, setter;
        GuestVa returns[4];
    };
    const Case cases[] = {{gva::Mat4LookDirRows, gva::Mat4SetRows, {0x052E32, 0x052E46, 0x052E5A, 0x052E72}},
                          {gva::Mat4LookDirColumns, gva::Mat4SetColumns, {0x05277A, 0x05278E, 0x0527A2, 0x0527BA}}};
    // The trace is built anew for each case, so the call count and the indices below start from
    // zero for both routines.
    for (const Case& k : cases) {
        CallTrace trace;
        trace.watch(gva::Vec3NormalizeCopy, 2, kReturn);
        trace.watch(gva::Vec3CrossNormalize, 3, kReturn);
        trace.watch(k.setter, 4, kReturn);
        call_guest_v(k.va, {kRecOut, kRecA, kRecB});
        const std::vector<Call>& calls = trace.calls();
        ASSERT_EQ(calls.size(), 4u);
        // The temporaries' addresses are read from the calls' own output arguments. The checks
        // then require later calls to take these same addresses as inputs: z from dir, x from up
        // and z, y from z and x.
        const GuestVa z = calls[0].args[0], x = calls[1].args[0], y = calls[2].args[0];
        EXPECT_EQ(calls[0], (Call{gva::Vec3NormalizeCopy, k.returns[0], {z, kRecA}}));
        EXPECT_EQ(calls[1], (Call{gva::Vec3CrossNormalize, k.returns[1], {x, kRecB, z}}));
        EXPECT_EQ(calls[2], (Call{gva::Vec3CrossNormalize, k.returns[2], {y, z, x}}));
        EXPECT_EQ(calls[3], (Call{k.setter, k.returns[3], {kRecOut, x, y, z}}));
        // The three temporaries are adjacent 16-byte slots, in the order y, z, x by rising
        // address.
        EXPECT_EQ(x - z, 0x10u);
        EXPECT_EQ(z - y, 0x10u);
    }
}

// Runs the look directions with the real normalise and cross helpers and compares values within
// 1e-5. One table of rows serves both forms, since the column form is its transpose.
TEST_F(MatrixBases, LookDirectionWithTheLandedHelpers) {
    struct Case {
        float dir[3], up[3];
        float rows[3][3];
    };
    // In the first case z = (1, 0, 0). Then x = up cross z = (0, 1, 0) cross (1, 0, 0) = (0, 0,
    // -1), and y = z cross x = (0, 1, 0), which gives the rows x, y, z.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
        {{0, 0, 0}, {0, 1, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},  // zero dir: raw zero vectors
        {{0, 2, 0}, {0, 1, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}},  // parallel: x and y zero
    };
    for (const Case& k : cases) {
        for (const bool columns : {false, true}) {
            // m separate, m = dir, m = up: the same matrix.
            for (const GuestVa m : {kRecOut, kRecA, kRecB}) {
                // The inputs are written again on each pass because m = kRecA or m = kRecB
                // overwrites one of them with the result. Aliasing works because the setter runs
                // last and reads the frame temporaries, not dir or up.
                put_slot(kRecA, k.dir[0], k.dir[1], k.dir[2]);
                put_slot(kRecB, k.up[0], k.up[1], k.up[2]);
                call_guest_v(columns ? gva::Mat4LookDirColumns : gva::Mat4LookDirRows, {m, kRecA, kRecB});
                for (unsigned i = 0; i < 3; ++i)
                    for (unsigned j = 0; j < 3; ++j)
                        EXPECT_NEAR(f(m + 16 * i + 4 * j), columns ? k.rows[j][i] : k.rows[i][j], 1e-5) << i << j;
                // Byte offset 48 is the start of row 3, and it is compared exactly because no
                // arithmetic goes into it.
                EXPECT_EQ(words(m + 48, 4), std::vector<uint32_t>({0, 0, 0, kOneBits}));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Reflections.
struct Reflection {
    const char* name;
    // The builder writes the reflection matrix itself; the applier takes an output and an input
    // matrix and gives the input with the chosen rows negated.
    GuestVa builder, applier;
    // Bit i stands for row i, so 0b0100 negates row 2 and 0b0111 negates rows 0 to 2.
    unsigned negated;  // rows
    // Tells which of the applier's two pointers is left in eax.
    bool eax_out;      // else in
};
const Reflection kReflections[] = {{"X", gva::Mat4ReflectionX, gva::Mat4ReflectX, 0b0001, false},
                                   {"Y", gva::Mat4ReflectionY, gva::Mat4ReflectY, 0b0010, false},
                                   {"Z", gva::Mat4ReflectionZ, gva::Mat4ReflectZ, 0b0100, false},
                                   {"XYZ", gva::Mat4ReflectionXYZ, gva::Mat4ReflectXYZ, 0b0111, true}};

TEST_F(MatrixBases, ReflectionBuildersWriteTheirDiagonal) {
    for (const Reflection& r : kReflections) {
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        call_guest_v(r.builder, {kRecOut});
        std::vector<uint32_t> expected = kIdentity;
        for (unsigned i = 0; i < 3; ++i)
            if (r.negated >> i & 1) expected[5 * i] = kNegOne;
        EXPECT_EQ(words(kRecOut), expected) << r.name;
        EXPECT_EQ(cpu.eax, kRecOut) << r.name;
    }
}

// The negated rows through the x87 sign change (0.0 to -0.0, a signalling NaN quiet with its
// sign flipped), the other rows word for word; in place as apart; twice restores the values.
TEST_F(MatrixBases, ReflectionAppliersNegateTheirRows) {
    // The rows mix zeros of both signs, infinity, a denormal, and quiet and signalling NaNs, so a
    // copied row and a negated row differ in more than the sign of ordinary numbers.
    const std::vector<uint32_t> in = {0,         fw(1.5f), 0x7FA00001u, 0xFF800000u,  // row 0
                                      kNegZero,  fw(-2),   0x7F800001u, 0,            // row 1
                                      fw(3),     0xFFC12345u, fw(4),    0x00000001u,  // row 2
                                      0x7FA00002u, fw(5),  kNegZero,    fw(6)};       // row 3
    // Models a float load, sign change and store: 0x7FA00001 becomes 0xFFA00001 by the sign flip
    // and then 0xFFE00001 by the quiet bit. Infinity has an empty mantissa and takes the plain
    // path, 0xFF800000 to 0x7F800000.
    auto negated = [](uint32_t w) {
        if ((w & 0x7F800000u) == 0x7F800000u && (w & 0x7FFFFFu)) return (w ^ 0x80000000u) | 0x400000u;
        return w ^ 0x80000000u;
    };
    for (const Reflection& r : kReflections) {
        std::vector<uint32_t> expected = in;
        for (unsigned w = 0; w < 16; ++w)
            if (r.negated >> (w / 4) & 1) expected[w] = negated(in[w]);
        put_words(kRecA, in);
        put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
        call_guest_v(r.applier, {kRecOut, kRecA});
        EXPECT_EQ(words(kRecOut), expected) << r.name;
        EXPECT_EQ(words(kRecA), in) << r.name;
        EXPECT_EQ(cpu.eax, r.eax_out ? kRecOut : kRecA) << r.name;
        // The in-place call needs kRecA to hold the original input still, which the check two
        // lines above has just established.
        call_guest_v(r.applier, {kRecA, kRecA});
        EXPECT_EQ(words(kRecA), expected) << r.name << " in place";
        call_guest_v(r.applier, {kRecA, kRecA});
        for (unsigned w = 0; w < 16; ++w) {
            const bool nan = (in[w] & 0x7F800000u) == 0x7F800000u && (in[w] & 0x7FFFFFu);
            // NaNs in negated rows are left out because a signalling one does not come back:
            // 0x7FA00001 turns into 0xFFE00001 and then 0x7FE00001. In the rows that are not
            // negated, NaNs must match exactly.
            if (!nan || !(r.negated >> (w / 4) & 1)) {
                EXPECT_EQ(bits(kRecA + 4 * w), in[w]) << r.name << " twice " << w;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Rotation about x (its tables run with the rotation sets' tests): c and s copied as words, -s
// through the x87; c = 1, s = 0 keeps the values, not always the signs of zeros.
TEST_F(MatrixBases, RotationAboutXCopiesItsCosineAndSine) {
    CosSinScript s;
    // Signalling NaNs stand in for the cosine and sine. Both reach the matrix unchanged where they
    // are copied, while the negated sine 0x7FA00022 appears as 0xFFE00022, with its sign flipped
    // and quiet bit set.
    s.answer_words(0x7FA00011u, 0x7FA00022u);
    call_guest_v(gva::Mat4RotationX, {kRecOut, fw(0.5f)});
    EXPECT_EQ(words(kRecOut), std::vector<uint32_t>({kOneBits, 0, 0, 0, 0, 0x7FA00011u, 0xFFE00022u, 0, 0, 0x7FA00022u,
                                                     0x7FA00011u, 0, 0, 0, 0, kOneBits}));
    EXPECT_EQ(cpu.eax, kRecOut);

    CosSinScript zero;
    put_words(kRecA, {0, 0, 0, 0, fw(5), 0, kNegZero, 0, kNegZero, fw(2), 0, 0, 0, 0, 0, kOneBits});
    call_guest_v(gva::Mat4RotateX, {kRecOut, kRecA, 0});
    // Comparing floats lets 0.0 equal -0.0, so this checks the values; the sign of the zero in
    // word 8 is checked by its bits below.
    for (unsigned w = 0; w < 16; ++w) EXPECT_EQ(f(kRecOut + 4 * w), f(kRecA + 4 * w)) << w;
    EXPECT_EQ(bits(kRecOut + 32), 0u) << "-0.0 c + 5 s is +0.0";
}

// ---------------------------------------------------------------------------------------
// The roll about a direction.
struct RollInputs {
    float dir[3], up[3], angle;
};

// The roll's steps on the values the landed helpers give (the basis and the cosine and sine
// computed here by calling them), every x87 product and sum rounded under single control.
std::vector<uint32_t> reference_roll(const RollInputs& in, bool single) {
    // Guest scratch slots of 16 bytes each, so that the helpers can be called on them; kCs
    // receives the cosine and, four bytes on, the sine.
    constexpr GuestVa kF = 0x00410000, kR = kF + 16, kU = kF + 32, kDir = kF + 48, kUp = kF + 64, kCs = kF + 80;
    for (unsigned k = 0; k < 3; ++k) {
        store32(kDir + 4 * k, f32_bits(in.dir[k]));
        store32(kUp + 4 * k, f32_bits(in.up[k]));
    }
    // f is dir normalised, r is up cross f and u is f cross r. The helpers run under whatever x87
    // control the caller has set, so the caller must set it before calling this function.
    call_guest_v(gva::Vec3NormalizeCopy, {kF, kDir});
    call_guest_v(gva::Vec3CrossNormalize, {kR, kUp, kF});
    call_guest_v(gva::Vec3CrossNormalize, {kU, kF, kR});
    call_guest_v(gva::CosSinFast, {f32_bits(in.angle), kCs, kCs + 4});
    // op rounds after each arithmetic step when single control is modelled and otherwise leaves
    // the double result. fl models a store to a float variable, which narrows under either
    // control.
    auto op = [single](double x) { return single ? round_to_single(x) : x; };
    auto fl = [](double x) { return static_cast<double>(static_cast<float>(x)); };
    auto g = [](GuestVa va, unsigned k) { return static_cast<double>(guest_load<float>(va + 4 * k)); };
    const double c = g(kCs, 0), s = g(kCs, 1);
    double a[3], b[3];
    // a and b are r and u turned by the angle in their own plane. With c = 1 and s = 0 they are
    // just r and u.
    for (unsigned k = 0; k < 3; ++k) a[k] = fl(op(op(g(kR, k) * c) - op(g(kU, k) * s)));
    for (unsigned k = 0; k < 3; ++k) b[k] = fl(op(op(g(kU, k) * c) + op(g(kR, k) * s)));
    std::vector<uint32_t> out(16, 0);
    out[15] = f32_bits(1.0f);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            // A diagonal product stays at working precision, while an off-diagonal one is narrowed
            // to float before use. Taking the larger and smaller index makes (i, j) and (j, i)
            // share one product. Under double control, dropping the narrowing could change the
            // last bit.
            const double p = i == j ? op(g(kF, i) * g(kF, i)) : fl(op(g(kF, std::max(i, j)) * g(kF, std::min(i, j))));
            // The u and r terms are added to each other before p joins them, and the order matters
            // because each sum rounds. For dir along x and up along y, element (1, 2) is b[2] *
            // u[1] = -s, as in a rotation about x.
            const double sum = op(op(b[j] * g(kU, i)) + op(a[j] * g(kR, i)));
            out[4 * i + j] = f32_bits(static_cast<float>(op(p + sum)));
        }
    }
    return out;
}

// Compares the roll bit for bit with reference_roll on 200 random inputs for each control word.
// dir and up are random in length and direction, so normalisation takes part as well.
TEST_F(MatrixBases, RollMatchesItsStepsUnderBothControls) {
    // The fixed seed repeats the engine's sequence, and the braced initialiser draws its values
    // from left to right, so the n in a failure message points to the same input on a rerun.
    std::mt19937 rng(32113);
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f), turn(-6.0f, 6.0f);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        for (int n = 0; n < 200; ++n) {
            const RollInputs in = {{unit(rng), unit(rng), unit(rng)}, {unit(rng), unit(rng), unit(rng)}, turn(rng)};
            // Set before the reference runs, because the reference calls guest helpers whose
            // rounding depends on it too.
            cpu.x87_control = control;
            const std::vector<uint32_t> expected = reference_roll(in, control == kPcSingle);
            put_words(kRecA, {fw(in.dir[0]), fw(in.dir[1]), fw(in.dir[2]), kMarker});
            put_words(kRecB, {fw(in.up[0]), fw(in.up[1]), fw(in.up[2]), kMarker});
            put_words(kRecOut, std::vector<uint32_t>(16, kMarker));
            call_guest_v(gva::Mat4LookDirRoll, {kRecOut, kRecA, kRecB, fw(in.angle)});
            ASSERT_EQ(words(kRecOut), expected) << n << " control " << std::hex << control;
            ASSERT_EQ(cpu.eax, kRecOut);
        }
    }
}

TEST_F(MatrixBases, RollCases) {
    // Rewrites dir and up before each call, which the aliased calls at the end need because they
    // overwrite one of the two.
    auto roll = [&](const RollInputs& in, GuestVa m = kRecOut) {
        put_slot(kRecA, in.dir[0], in.dir[1], in.dir[2]);
        put_slot(kRecB, in.up[0], in.up[1], in.up[2]);
        call_guest_v(gva::Mat4LookDirRoll, {m, kRecA, kRecB, fw(in.angle)});
        return words(m);
    };
    // About x: Mat4RotationX of the same angle, within the fast normalisation's rounding.
    for (const float angle : {0.7f, -2.0f}) {
        const std::vector<uint32_t> m = roll({{1, 0, 0}, {0, 1, 0}, angle});
        call_guest_v(gva::Mat4RotationX, {kRecC, fw(angle)});
        for (unsigned w = 0; w < 16; ++w) EXPECT_NEAR(f32_from_bits(m[w]), f(kRecC + 4 * w), 2e-5) << angle << " " << w;
    }
    // up zero or parallel to dir: f_i f_j for every angle (f as the landed normalisation gives
    // it); dir zero: the 3x3 part zero.
    for (const float angle : {0.0f, 1.0f, 2.5f}) {
        // With up zero or parallel to dir, the cross product r is zero and so is u. The angle then
        // multiplies nothing but zeros, and f_i f_j is what remains.
        for (const RollInputs& in : {RollInputs{{0, 0.6f, 0.8f}, {0, 0, 0}, angle}, RollInputs{{0, 0, 2}, {0, 0, 3}, angle}}) {
            const std::vector<uint32_t> m = roll(in);
            // kRecA still holds the dir that roll stored there, as this result went to kRecOut.
            call_guest_v(gva::Vec3NormalizeCopy, {kRecD, kRecA});
            for (unsigned i = 0; i < 3; ++i)
                for (unsigned j = 0; j < 3; ++j)
                    EXPECT_EQ(f32_from_bits(m[4 * i + j]), f(kRecD + 4 * i) * f(kRecD + 4 * j)) << angle << i << j;
        }
        std::vector<uint32_t> zero(16, 0);
        zero[15] = kOneBits;
        std::vector<uint32_t> m = roll({{0, 0, 0}, {0, 1, 0}, angle});
        // Clears the sign bits, since the zero products may come out as -0.0; the last word, 1.0,
        // is not affected.
        for (uint32_t& w : m) w &= 0x7FFFFFFFu;
        EXPECT_EQ(m, zero) << angle;
    }
    // Angle 0: the identity within rounding; m may be dir or up.
    const RollInputs tilted = {{0.3f, -1.2f, 0.5f}, {1, 1, 0}, 0.0f};
    const std::vector<uint32_t> m = roll(tilted);
    // At angle 0 the sum is f f + u u + r r over an orthonormal basis, which is the identity,
    // though rounding keeps it from being exact.
    for (unsigned w = 0; w < 16; ++w) EXPECT_NEAR(f32_from_bits(m[w]), f32_from_bits(kIdentity[w]), 2e-5) << w;
    const RollInputs turned = {{0.3f, -1.2f, 0.5f}, {1, 1, 0}, 1.1f};
    const std::vector<uint32_t> apart = roll(turned);
    EXPECT_EQ(roll(turned, kRecA), apart) << "m = dir";
    EXPECT_EQ(roll(turned, kRecB), apart) << "m = up";
}

// The product: the roll into the 64-byte local, then Mat4MulLinearB(out, in, local).
TEST_F(MatrixBases, MulLookDirRollBuildsTheRollThenMultiplies) {
    put_slot(kRecA, 0.3f, -1.2f, 0.5f);
    put_slot(kRecB, 1, 1, 0);
    // A full random matrix makes each element of the roll count in the product.
    RandomOperands rnd(32);
    rnd.fill(kRecC, Form::kFull);
    const std::vector<uint32_t> in = words(kRecC);
    {
        // The inner scope ends the trace before the calls further down, which need the real roll
        // and product.
        CallTrace trace;
        trace.watch(gva::Mat4LookDirRoll, 4, kReturn);
        trace.watch(gva::Mat4MulLinearB, 3, kReturn);
        const uint32_t esp0 = cpu.esp;
        call_guest_v(gva::Mat4MulLookDirRoll, {kRecOut, kRecC, kRecA, kRecB, fw(1.25f)});
        const std::vector<Call>& calls = trace.calls();
        ASSERT_EQ(calls.size(), 2u);
        const GuestVa t = calls[0].args[0];
        // Counting up from the local: 64 bytes to ebp, 4 for the saved ebp, 4 for the return
        // address and 20 for the five arguments, which reaches esp as it was before the call.
        EXPECT_EQ(t + 64 + 4 + 4 + 20, esp0) << "the local at ebp - 64";
        EXPECT_EQ(calls[0], (Call{gva::Mat4LookDirRoll, 0x056BB0, {t, kRecA, kRecB, fw(1.25f)}}));
        EXPECT_EQ(calls[1], (Call{gva::Mat4MulLinearB, 0x056BC4, {kRecOut, kRecC, t}}));
    }
    // The expected product is made by calling the two steps separately through kRecD, so the
    // combined routine is held to the exact words of its parts.
    call_guest_v(gva::Mat4LookDirRoll, {kRecD, kRecA, kRecB, fw(1.25f)});
    call_guest_v(gva::Mat4MulLinearB, {kRecOut2, kRecC, kRecD});
    const std::vector<uint32_t> expected = words(kRecOut2);
    call_guest_v(gva::Mat4MulLookDirRoll, {kRecOut, kRecC, kRecA, kRecB, fw(1.25f)});
    EXPECT_EQ(words(kRecOut), expected);
    call_guest_v(gva::Mat4MulLookDirRoll, {kRecC, kRecC, kRecA, kRecB, fw(1.25f)});
    EXPECT_EQ(words(kRecC), expected) << "out == in";
    // out = dir: the roll is complete before out is written.
    put_words(kRecC, in);
    // kRecA is both out and dir here, so an early write to out would spoil the direction the roll
    // still has to read.
    call_guest_v(gva::Mat4MulLookDirRoll, {kRecA, kRecC, kRecA, kRecB, fw(1.25f)});
    EXPECT_EQ(words(kRecA), expected) << "out = dir";
}
}  // namespace
