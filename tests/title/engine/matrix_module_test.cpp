/*
 * Calls guest matrix routines by address on matrices laid out in guest memory and checks cells,
 * flags and return values. A matrix takes 16 words: four rows of three cells, with the flags word
 * closing row 0 and a pad word closing rows 1 to 3. Multiply and invert choose their path by the
 * flags, so the tests set these apart from the cells. Tolerances, product routine and identity
 * short cut are module state that lasts from one call to the next. Product cells are held against
 * two references, one in host doubles and one on the host's x87.
 */
#include <cmath>
#include <limits>
#include <random>

#include "tests/title/engine/matrix_fixture.h"
#include "tests/title/engine/modest_bound_values.h"

using namespace engine_test;
using namespace matrix_test;

GUEST_EXTERN(EngMatrixModuleClose, 0x1A4285)
GUEST_EXTERN(EngMatrixSetMultiplyFunction, 0x1A3D00)
GUEST_EXTERN(EngMatrixSetIdentityShortcut, 0x1A3F5C)
GUEST_EXTERN(EngMatrixGetTolerances, 0x1A435C)
GUEST_EXTERN(EngMatrixSetTolerances, 0x1A4393)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngMatrixUpdateType, 0x1A43CA)
GUEST_EXTERN(EngMatrixNormalityError, 0x1A40C6)
GUEST_EXTERN(EngMatrixDeterminant, 0x1A3F74)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)
GUEST_EXTERN(EngMatrixProductDefault, 0x1A3D25)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
GUEST_EXTERN(EngMatrixInvertOrthonormal, 0x1A5209)
GUEST_EXTERN(EngMatrixInvertGeneral, 0x1A531F)
GUEST_EXTERN(EngFreeListCreate, 0x1B978C)

namespace {
// Guest addresses of two module words: the offset of the module's part within the globals, and the
// open count.
constexpr uint32_t kOffsetStatic = 0x3BD778, kOpenCount = 0x3BD77C;
constexpr GuestVa kProduct = 0x1C7100;  // a replacement product routine

// The fixture has already opened the module, hence the count of 1 before this test calls anything.
// The first close frees blocks and zeroes the list word. The second finds no list, still returns
// the globals and takes the count from 0 round to 0xFFFFFFFF.
TEST_F(MatrixTest, OpenSetsTheDefaultsAndCloseReleasesTheList) {
    EXPECT_EQ(load32(kOffsetStatic), kMatrixPart);
    EXPECT_EQ(load32(kOpenCount), 1u);
    EXPECT_NE(load32(kMatrixPartVa + 0), 0u);
    EXPECT_EQ(load32(kMatrixPartVa + 4), 0x20000u);
    EXPECT_EQ(load32(kMatrixPartVa + 8), gva::EngMatrixProductDefault);
    // 0x3C23D70A is the bit pattern of 0.01f, the starting value of the three tolerances.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(load32(kMatrixPartVa + 12 + 4 * i), 0x3C23D70Au);
    const uint32_t live = live_blocks();
    EXPECT_EQ(call_guest(gva::EngMatrixModuleClose, {kGlobals, kMatrixPart, 24}), kGlobals);
    EXPECT_EQ(load32(kMatrixPartVa + 0), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
    EXPECT_LT(live_blocks(), live);
    EXPECT_EQ(call_guest(gva::EngMatrixModuleClose, {kGlobals, kMatrixPart, 24}), kGlobals) << "no list";
    EXPECT_EQ(load32(kOpenCount), 0xFFFFFFFFu);
}

// List creation is faked to return 0, which makes the open return 0. The offset word holds 0x1180
// all the same, while the count keeps the 1 of the fixture's own open.
TEST_F(MatrixTest, FailedOpenWritesTheOffsetAndLeavesTheCount) {
    ScopedFake no_list(gva::EngFreeListCreate, [] { answer_eax(0); ret(); });
    EXPECT_EQ(call_guest(gva::EngMatrixModuleOpen, {kGlobals, 0x1180, 24}), 0u);
    EXPECT_EQ(load32(kOffsetStatic), 0x1180u);
    EXPECT_EQ(load32(kOpenCount), 1u);
}

TEST_F(MatrixTest, SettersAndGettersCopyBits) {
    put_vec(kV, std::numeric_limits<float>::quiet_NaN(), -0.0f, 3.5f);
    EXPECT_EQ(call_guest(gva::EngMatrixSetTolerances, {kV}), 1u);
    EXPECT_EQ(call_guest(gva::EngMatrixGetTolerances, {kW}), 1u);
    // Words are compared because a NaN differs from itself as a float, and -0 would pass for +0.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(load32(kW + 4 * i), load32(kV + 4 * i));
    EXPECT_EQ(call_guest(gva::EngMatrixSetMultiplyFunction, {kProduct}), 1u);
    EXPECT_EQ(load32(kMatrixPartVa + 8), kProduct);
    // Passing 0 puts the built-in product back; the word never holds a null routine here.
    call_guest(gva::EngMatrixSetMultiplyFunction, {0});
    EXPECT_EQ(load32(kMatrixPartVa + 8), gva::EngMatrixProductDefault);
    // 0x20103 goes in and 0x100 comes out: the kind bits 0x20003 are cleared and the unrelated bit
    // stays.
    put_matrix(kM, kIdentity, 0x20003 | 0x100);
    EXPECT_EQ(call_guest(gva::EngMatrixMarkChanged, {kM}), kM);
    EXPECT_EQ(flags(kM), 0x100u);
}

// The update rewrites bit 0 (rows of unit length), bit 1 (rows at right angles) and 0x20000
// (identity), and carries other bits over, as 0x100 and 0x80000000 show. Stale kind bits in the
// old flags must not survive.
TEST_F(MatrixTest, ClassificationFillsTheKindBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The squared offset, 0.05 × 0.05 = 0.0025, lies under the module's 0.01, so this still counts
    // as an identity.
    const Rows translated{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0.05f}}};
    // The rows are at right angles but have length 2, so bit 1 is set and bit 0 is not.
    const Rows scale2{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}}};
    const Rows with_nan{{{1, 0, 0}, {0, nan, 0}, {0, 0, 1}, {0, 0, 0}}};
    const struct {
        const char* name;
        Rows rows;
        uint32_t before, after;
    } cases[] = {
        {"identity", kIdentity, 0x100, 0x20103},
        {"rotation", rotation_z(30, {5, 6, 7}), 0x20000, 3},
        {"identity with a small translation", translated, 0, 0x20003},
        {"uniform scale by 2", scale2, 0x20001, 2},
        {"not a number", with_nan, 0x80020003, 0x80000000},
    };
    for (const auto& c : cases) {
        put_matrix(kM, c.rows, c.before);
        // No tolerance vector is passed, so the module's own tolerances apply.
        EXPECT_EQ(call_guest(gva::EngMatrixUpdateType, {kM, 0}), kM);
        EXPECT_EQ(flags(kM), c.after) << c.name;
    }
    put_matrix(kM, scale2, 0);
    // Each row has squared length 4, which is 3 too much; the squares of the three excesses add up
    // to 9 + 9 + 9 = 27.
    EXPECT_EQ(call_guest_f(gva::EngMatrixNormalityError, {kM}), 27.0);

    // Caller tolerances: the third is never read (a NaN there changes nothing), the second
    // bounds the identity measure as well.
    put_matrix(kM, translated, 0);
    put_vec(kV, 0.01f, 0.001f, nan);
    call_guest(gva::EngMatrixUpdateType, {kM, kV});
    EXPECT_EQ(flags(kM), 3u) << "0.0025 is beyond the orthogonality tolerance 0.001";
    put_vec(kV, 0.01f, 0.01f, nan);
    call_guest(gva::EngMatrixUpdateType, {kM, kV});
    EXPECT_EQ(flags(kM), 0x20003u);
}

TEST_F(MatrixTest, DeterminantOfAMirror) {
    // Exchanging the first two axes gives -1, times 3 gives -3. The nines in row 3 show that the
    // translation takes no part.
    put_matrix(kM, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 3}, {9, 9, 9}}}, 0);
    EXPECT_EQ(call_guest_f(gva::EngMatrixDeterminant, {kM}), -3.0);
}

// a × b as the default product forms it: products and sums rounded as the precision control
// asks, each cell rounded to single at its store.
Rows reference_product(const Rows& a, const Rows& b, bool single) {
    // Rounds an intermediate to float, or leaves it a double. Going through double first does no
    // harm in the normal float range: a product of two floats is exact in a double, and a double
    // is wide enough that a sum of two floats rounds the same way twice as once.
    auto r = [single](double v) { return single ? static_cast<double>(static_cast<float>(v)) : v; };
    Rows out{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j) {
            // The order matters: the first two products are added before the third, and another
            // grouping could round differently.
            double v = r(r(r(double(a[i][0]) * b[0][j]) + r(double(a[i][1]) * b[1][j])) + r(double(a[i][2]) * b[2][j]));
            // Only row 3 takes b's translation, as if a had a fourth column of 0, 0, 0, 1.
            if (i == 3) v = r(v + b[3][j]);
            out[i][j] = static_cast<float>(v);
        }
    return out;
}

TEST_F(MatrixTest, DefaultProductMatchesTheReferenceUnderBothPrecisions) {
    const Rows a{{{0.1f, 0.7f, -1.3f}, {2.9f, 0.33f, 0.01f}, {-0.6f, 1.1f, 4.7f}, {12.5f, -3.3f, 0.125f}}};
    const Rows b{{{1.7f, -0.2f, 0.3f}, {0.9f, 5.1f, -2.2f}, {0.4f, 0.6f, 1.9f}, {-7.1f, 2.2f, 100.3f}}};
    // The precision field of the x87 control word is double in 0x027F and single in 0x007F.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
        cpu.x87_control = control;
        put_matrix(kA, a, 3);
        put_matrix(kB, b, 1);
        // Out starts with odd flags and marked pads, so that a replaced flags word and untouched
        // pads can be told apart.
        put_matrix(kOut, kIdentity, 0xDEAD, 0x5A5A0000);
        EXPECT_EQ(call_guest(gva::EngMatrixMultiply, {kOut, kA, kB}), kOut);
        EXPECT_EQ(get_rows(kOut), reference_product(a, b, control == 0x007F)) << std::hex << control;
        EXPECT_EQ(flags(kOut), 1u) << "3 AND 1";
        for (unsigned r = 1; r < 4; ++r) EXPECT_EQ(load32(kOut + 16 * r + 12), 0x5A5A0000u + r) << "pads kept";
    }
    // Called directly: flags untouched, the result is b.
    cpu.x87_control = 0x027F;
    // Storing the AND of the flags is the work of the multiply around the product, so a direct
    // call must leave 0xDEAD in place.
    put_matrix(kOut, kIdentity, 0xDEAD);
    EXPECT_EQ(call_guest(gva::EngMatrixProductDefault, {kOut, kA, kB}), kB);
    EXPECT_EQ(flags(kOut), 0xDEADu);
    EXPECT_EQ(get_rows(kOut), reference_product(a, b, false));
}

// A cell as the x87 makes it under single precision, on the host's own unit: ((a0 b0 + a1 b1) +
// a2 b2), + b3 in row 3, stored as a float.
float x87_single_cell(const float* a, const float* b, unsigned i, unsigned j) {
    // Both pointers step over the fourth word of a row, so b's column j is c[0], c[4], c[8] and,
    // for the translation, c[12].
    const float *r = a + 4 * i, *c = b + j;
    float v;
    uint16_t old;
    const uint16_t single = 0x007F;
    // The host's control word is saved here and put back after the cell, or later x87 arithmetic
    // in the process would stay at single precision.
    asm volatile("fnstcw %0" : "=m"(old));
    asm volatile("fldcw %0" : : "m"(single));
    // Rows 0 to 2 add -0, which leaves every sum as it is (+0 would turn -0 into +0).
    const float position = i == 3 ? c[12] : -0.0f;
    // Precision control shortens the significand only; the registers keep their wide exponent. A
    // product of 1e-60 therefore survives until the final store to float, where a reference
    // rounding each step to float would already have lost it.
    asm volatile("flds %1\n\tfmuls %2\n\tflds %3\n\tfmuls %4\n\tfaddp\n\tflds %5\n\tfmuls %6\n\tfaddp\n\t"
                 "fadds %7\n\tfstps %0"
                 : "=m"(v)
                 : "m"(r[0]), "m"(c[0]), "m"(r[1]), "m"(c[4]), "m"(r[2]), "m"(c[8]), "m"(position));
    asm volatile("fldcw %0" : : "m"(old));
    return v;
}

// Under single precision the product's cells are the x87's bit for bit, also where products or
// sums leave the single range (tiny, huge, cancelling, zero, NaN, denormal operands), and where
// out is an operand, so that later cells read earlier ones.
TEST_F(MatrixTest, SinglePrecisionProductsAreTheX87sAtTheEdgesOfTheRange) {
    // Squared, tiny gives 1e-60 and huge 1e60, both outside the float range, while den is itself a
    // denormal float.
    const float nan = std::numeric_limits<float>::quiet_NaN(), tiny = 1e-30f, huge = 1e30f, den = 1e-40f;
    const Rows plain{{{0.1f, 0.7f, -1.3f}, {2.9f, 0.33f, 0.01f}, {-0.6f, 1.1f, 4.7f}, {12.5f, -3.3f, 0.125f}}};
    const Rows cases[] = {
        plain,
        kIdentity,
        {{{0, -0.0f, 0}, {1, 0, -1}, {-0.0f, 2, 0}, {0, 0, 0}}},
        {{{tiny, 1, tiny}, {1e-20f, 0, 1}, {-tiny, tiny, 0}, {tiny, -tiny, 1e-8f}}},
        {{{huge, -huge, 1}, {1e20f, 1e20f, 0}, {huge, 2, -huge}, {-huge, huge, 1e10f}}},
        {{{1, -1, 1}, {3, 3, -3}, {0.5f, -0.5f, 0.25f}, {1, 1, -1}}},
        {{{nan, 1, 0}, {1, 2, 3}, {0, nan, 1}, {4, 5, 6}}},
        {{{den, 1, 2}, {1, den, 0}, {3, 1, den}, {den, den, 1}}},
        // Products below the least float, and sums of products in the float denormal range.
        {{{2e-23f, 2e-23f, 0}, {2e-23f, 2e-23f, 1}, {0, 0, 1}, {0, 0, 0}}},
        {{{3e-23f, 3e-23f, 0}, {1.2345678e-20f, 7.654321e-21f, 0}, {1.1e-19f, -9.7e-22f, 3.3e-21f}, {0, 0, 0}}},
        {{{2e-23f, 9.1e-21f, 1.7e-22f}, {2e-23f, 3.3333333e-22f, -2.9e-21f}, {0, 4.4e-22f, 1}, {0, 0, 0}}},
    };
    cpu.x87_control = 0x007F;
    // Besides separate matrices, out is a, out is b, and one matrix serves as all three.
    struct Layout {
        GuestVa out, a, b;
    } const layouts[] = {{kOut, kA, kB}, {kA, kA, kB}, {kB, kA, kB}, {kA, kA, kA}};
    for (const Rows& x : cases)
        for (const Rows& y : cases)
            for (const Layout& l : layouts) {
                put_matrix(kA, x, 3);
                put_matrix(kB, y, 1);
                put_matrix(kOut, kIdentity, 0xDEAD);
                // The reference on a host copy of the three matrices, cell by cell in order.
                float mem[3][16];
                const GuestVa base[3] = {kA, kB, kOut};
                for (unsigned m = 0; m < 3; ++m)
                    for (unsigned w = 0; w < 16; ++w) mem[m][w] = loadf32(base[m] + 4 * w);
                // Guest addresses map to host arrays so that aliases stay aliases: with out equal
                // to a, cell [0][1] is computed from the [0][0] just written.
                auto host = [&](GuestVa va) { return va == kA ? mem[0] : va == kB ? mem[1] : mem[2]; };
                for (unsigned i = 0; i < 4; ++i)
                    for (unsigned j = 0; j < 3; ++j) host(l.out)[4 * i + j] = x87_single_cell(host(l.a), host(l.b), i, j);
                EXPECT_EQ(call_guest(gva::EngMatrixProductDefault, {l.out, l.a, l.b}), l.b);
                // All 16 words of the three matrices are compared, so a write to an operand, a
                // flags word or a pad shows up too. Comparing bits lets NaN results match.
                for (unsigned m = 0; m < 3; ++m)
                    for (unsigned w = 0; w < 16; ++w)
                        ASSERT_EQ(load32(base[m] + 4 * w), f32_bits(mem[m][w]))
                            << "matrix " << m << " word " << w << ", out " << std::hex << l.out << " a " << l.a << " b " << l.b
                            << " x " << x[0][0] << " y " << y[0][0];
            }
}

// Cells of magnitudes about the bounds within which the product skips its range tests (2^-40 to
// 2^40), zeros among them, and some far outside: the cells are still the x87's bit for bit.
TEST_F(MatrixTest, SinglePrecisionProductsAreTheX87sAboutTheBoundsOfTheUntestedForm) {
    // The fixed seed gives the same 3000 pairs on each run, so a reported case number can be
    // reproduced.
    std::mt19937 rng(4040);
    auto cell = [&] { return value_about_modest_bounds(rng); };
    cpu.x87_control = 0x007F;
    for (int n = 0; n < 3000; ++n) {
        Rows x, y;
        for (auto* r : {&x, &y})
            for (auto& row : *r)
                for (float& c : row) c = cell();
        put_matrix(kA, x, 3);
        put_matrix(kB, y, 1);
        float a[16], b[16];
        // Whole guest matrices are copied, pads included, because the reference steps four words
        // per row.
        for (unsigned w = 0; w < 16; ++w) a[w] = loadf32(kA + 4 * w), b[w] = loadf32(kB + 4 * w);
        EXPECT_EQ(call_guest(gva::EngMatrixProductDefault, {kOut, kA, kB}), kB);
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 3; ++j)
                ASSERT_EQ(load32(kOut + 16 * i + 4 * j), f32_bits(x87_single_cell(a, b, i, j)))
                    << "case " << n << " cell " << i << "," << j;
    }
}

// With the short cut on, an operand flagged 0x20000 makes the multiply copy the other operand
// whole, on either side. The 0x40 in b's flags proves it: the AND of the two flags would be 0.
TEST_F(MatrixTest, IdentityOperandsAreCopiedUnlessTheShortcutIsOff) {
    const Rows b{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    put_matrix(kA, kIdentity, 0x20003);
    put_matrix(kB, b, 0x40, 0x12340000);
    // The fake writes no cells, so out's contents come from the multiply alone.
    ScopedFake product(kProduct, [] { ret(); });
    call_guest(gva::EngMatrixSetMultiplyFunction, {kProduct});
    call_guest(gva::EngMatrixMultiply, {kOut, kA, kB});
    EXPECT_EQ(words(kOut), words(kB)) << "flags and pads too";
    call_guest(gva::EngMatrixMultiply, {kOut, kB, kA});
    EXPECT_EQ(words(kOut), words(kB));
    EXPECT_EQ(product.calls(), 0u);

    call_guest(gva::EngMatrixSetIdentityShortcut, {0});
    call_guest(gva::EngMatrixMultiply, {kOut, kA, kB});
    EXPECT_EQ(product.calls(), 1u);
    EXPECT_EQ(flags(kOut), 0u) << "0x20003 AND 0x40";
}

TEST_F(MatrixTest, AReplacedProductIsCalledWithTheSameArguments) {
    uint32_t seen[3] = {};
    // The fake answers 0, yet the multiply must still return out: the product's own result is
    // dropped.
    ScopedFake product(kProduct, [&] {
        for (unsigned i = 0; i < 3; ++i) seen[i] = stack_arg32(i);
        answer_eax(0);
        ret();
    });
    call_guest(gva::EngMatrixSetMultiplyFunction, {kProduct});
    put_matrix(kA, kIdentity, 3);
    put_matrix(kB, kIdentity, 7);
    EXPECT_EQ(call_guest(gva::EngMatrixMultiply, {kOut, kA, kB}), kOut);
    EXPECT_EQ(seen[0], kOut);
    EXPECT_EQ(seen[1], kA);
    EXPECT_EQ(seen[2], kB);
    EXPECT_EQ(flags(kOut), 3u);
}

// The flags alone choose among three paths: copy for 0x20000 while the short cut is on,
// transposition when bits 0 and 1 are both set, and the general inverse otherwise.
TEST_F(MatrixTest, InvertDispatchesByTheFlags) {
    ScopedFake ortho(gva::EngMatrixInvertOrthonormal, [] { ret(); });
    ScopedFake general(gva::EngMatrixInvertGeneral, [] { ret(); });
    // A rotation by 10 degrees is flagged as an identity on purpose; the copy that follows shows
    // that the cells are not looked at.
    put_matrix(kM, rotation_z(10), 0x20003);
    EXPECT_EQ(call_guest(gva::EngMatrixInvert, {kOut, kM}), kOut);
    EXPECT_EQ(words(kOut), words(kM)) << "identity flagged: copied";
    call_guest(gva::EngMatrixSetIdentityShortcut, {0});
    call_guest(gva::EngMatrixInvert, {kOut, kM});
    EXPECT_EQ(ortho.calls(), 1u) << "an identity flag without the short cut is a transposition";
    // This overwrites the flags word. Bit 0 without bit 1 is not enough for the transposition.
    store32(kM + 12, 1);
    call_guest(gva::EngMatrixInvert, {kOut, kM});
    EXPECT_EQ(general.calls(), 1u);
}
}  // namespace
