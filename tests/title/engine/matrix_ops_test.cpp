/*
 * Runs the guest's inverse, rotate, translate, scale and transform routines on small matrices and
 * compares cells and flags with values worked out by hand or by a host product. Points are row
 * vectors, so in a × b the matrix a acts first and row 3 is the translation. The four combining
 * operations share one mode argument: 0 replaces the matrix, 1 puts the new operation before it
 * and 2 puts it after. Results that pass through an estimate or a division are compared within a
 * tolerance, small whole numbers exactly.
 */
#include <algorithm>
#include <cmath>

#include "tests/title/engine/matrix_fixture.h"

using namespace engine_test;
using namespace matrix_test;

GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
GUEST_EXTERN(EngMatrixInvertGeneral, 0x1A531F)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(EngMatrixTranslate, 0x1A5842)
GUEST_EXTERN(EngMatrixScale, 0x1A5587)
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)
GUEST_EXTERN(EngMatrixSetIdentityShortcut, 0x1A3F5C)

namespace {
// The error recorded for a mode other than 0, 1 or 2.
constexpr EngError kBadMode{0, 0x80000003};

// The tolerance is relative to the element's size (at least one): the estimate's error scales
// a translation of 5 as much as it scales a unit axis.
void expect_near(const Rows& got, const Rows& want, double tol, const char* what) {
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], tol * std::max(1.0, std::fabs(double(want[r][c]))))
                << what << " [" << r << "][" << c << "]";
}

// (a × b) in double precision.
Rows product(const Rows& a, const Rows& b) {
    // The missing fourth column counts as 0, 0, 0, 1, so b's translation enters in row 3 only.
    // Sums stay in double and are rounded once, at the store.
    Rows o{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j)
            o[i][j] = static_cast<float>(double(a[i][0]) * b[0][j] + double(a[i][1]) * b[1][j] +
                                         double(a[i][2]) * b[2][j] + (i == 3 ? b[3][j] : 0.0));
    return o;
}

// Flags of 3 send the inverse down the transposing path, whose 3 × 3 part must equal the transpose
// exactly. The general routine, called directly on the same input, has to agree within the
// tolerance.
TEST_F(MatrixTest, OrthonormalInverseIsTheTransposeAndAgreesWithTheGeneral) {
    const Rows m = rotation_z(30, {1, 2, 3});
    put_matrix(kM, m, 3);
    // With all flag bits set beforehand, the result shows which ones the routine clears: 0x20000
    // and no other.
    put_matrix(kOut, kIdentity, 0xFFFFFFFF, 0x11110000);
    EXPECT_EQ(call_guest(gva::EngMatrixInvert, {kOut, kM}), kOut);
    const Rows t = get_rows(kOut);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(t[i][j], m[j][i]);
    EXPECT_EQ(flags(kOut), 0xFFFDFFFFu) << "(old & ~0x20000) | 3";
    for (unsigned r = 1; r < 4; ++r) EXPECT_EQ(load32(kOut + 16 * r + 12), 0x11110000u + r);
    expect_near(product(m, t), kIdentity, 1e-6, "M × M⁻¹");

    // Out begins with a full identity claim, so the 0x100 expected below proves that the general
    // inverse removes it.
    put_matrix(kB, kIdentity, 0x20103, 0x22220000);
    EXPECT_EQ(call_guest(gva::EngMatrixInvertGeneral, {kB, kM}), kB);
    expect_near(get_rows(kB), t, 1e-6, "general");
    EXPECT_EQ(flags(kB), 0x100u) << "the general inverse claims no kind";
    for (unsigned r = 1; r < 4; ++r) EXPECT_EQ(load32(kB + 16 * r + 12), 0x22220000u + r);
}

TEST_F(MatrixTest, GeneralInverseOfAMirrorAndOfASingularMatrix) {
    // The determinant is 8, and with flags of 0 the dispatcher takes the general path.
    const Rows mirror{{{0, 2, 0}, {1, 0, 0}, {0, 0, -4}, {3, 5, 7}}};
    put_matrix(kM, mirror, 0);
    call_guest(gva::EngMatrixInvert, {kOut, kM});
    expect_near(product(mirror, get_rows(kOut)), kIdentity, 1e-6, "mirror");

    // Two equal rows: the determinant is exactly zero and the adjugate stays unscaled.
    put_matrix(kM, {{{1, 2, 3}, {1, 2, 3}, {0, 1, 4}, {1, 1, 1}}}, 0);
    call_guest(gva::EngMatrixInvertGeneral, {kOut, kM});
    // No division takes place. Cell [0][0] is 2 × 4 - 3 × 1 = 5, and row 3 is the negated
    // translation times the adjugate: -(5 - 4 + 1) = -2 in the first column.
    const Rows adj{{{5, -5, 0}, {-4, 4, 0}, {1, -1, 0}, {-2, 2, 0}}};
    EXPECT_EQ(get_rows(kOut), adj);
}

// Out is flagged orthonormal before it receives the inverse, whose diagonal is 0.5, 0.25, 0.125.
// Were the 3 left standing, the second inverse would merely transpose it and give 0.5 where 2 is
// wanted.
TEST_F(MatrixTest, ReplacingAStaleOrthonormalClaimKeepsLaterInversesRight) {
    const Rows scale{{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}, {2, 4, 8}}};
    put_matrix(kM, scale, 0);
    put_matrix(kOut, kIdentity, 3);
    call_guest(gva::EngMatrixInvertGeneral, {kOut, kM});
    call_guest(gva::EngMatrixInvert, {kA, kOut});
    expect_near(get_rows(kA), scale, 1e-6, "the inverse of the inverse");
}

// The axis is brought to unit length by the routine, so lengths 5 and 0.01 turn by the same 90
// degrees. The identity bit goes, and bits 0 and 1 stay because a rotation keeps rows orthonormal.
TEST_F(MatrixTest, RotateTurnsXIntoYForAnyAxisLength) {
    for (float len : {1.0f, 5.0f, 0.01f}) {
        put_matrix(kM, kIdentity, 0x20003);
        put_vec(kV, 0, 0, len);
        EXPECT_EQ(call_guest(gva::EngMatrixRotate, {kM, kV, f32_bits(90.0f), 0}), kM);
        expect_near(get_rows(kM), {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}}, 2 * kEstimate, "90 about z");
        EXPECT_EQ(flags(kM), 3u);
    }
}

TEST_F(MatrixTest, RotateCombinesByMode) {
    const Rows r90{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}};
    const Rows moved{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 5}}};
    // Rotation drops 0x20000 and leaves other flags alone. It claims nothing new: replacing a
    // matrix flagged 0 leaves 0, although the result is a rotation.
    const struct {
        const char* name;
        Rows m;
        uint32_t before;
        int32_t mode;
        // In the post case the translation (1, 0, 5) is turned as well: its x goes to y, giving
        // (0, 1, 5).
        Rows want;
        uint32_t after;
    } cases[] = {
        {"replace a general matrix", moved, 0, 0, r90, 0},
        {"replace the identity", kIdentity, 0x20003, 0, r90, 3},
        {"pre on the identity", kIdentity, 0x20003, 1, r90, 3},
        {"pre keeps the translation", moved, 0, 1, {{r90[0], r90[1], r90[2], {1, 0, 5}}}, 0},
        {"post turns the translation", moved, 0x100, 2, {{r90[0], r90[1], r90[2], {0, 1, 5}}}, 0x100},
    };
    for (const auto& c : cases) {
        put_matrix(kM, c.m, c.before);
        put_vec(kV, 0, 0, 1);
        call_guest(gva::EngMatrixRotate, {kM, kV, f32_bits(90.0f), static_cast<uint32_t>(c.mode)});
        expect_near(get_rows(kM), c.want, 4 * kEstimate, c.name);
        EXPECT_EQ(flags(kM), c.after) << c.name;
    }
    // Angle 0: the exact identity part; replace still drops the translation.
    put_matrix(kM, moved, 0);
    // The axis is not of unit length, but at angle 0 it must leave no trace, so the comparison is
    // exact.
    put_vec(kV, 0.3f, 0.4f, 0.5f);
    call_guest(gva::EngMatrixRotate, {kM, kV, f32_bits(0.0f), 0});
    EXPECT_EQ(get_rows(kM), kIdentity);
}

// Rotate returns the matrix even for a bad mode. Two failing calls leave one error to take, and
// the second take finds none.
TEST_F(MatrixTest, RotateWithABadModeReportsOnceAndKeepsTheMatrix) {
    put_matrix(kM, rotation_z(20), 3);
    const auto before = words(kM);
    put_vec(kV, 0, 0, 1);
    EXPECT_EQ(call_guest(gva::EngMatrixRotate, {kM, kV, f32_bits(45.0f), 3}), kM);
    EXPECT_EQ(call_guest(gva::EngMatrixRotate, {kM, kV, f32_bits(45.0f), 0xFFFFFFFF}), kM);
    EXPECT_EQ(words(kM), before);
    EXPECT_EQ(take_error(), kBadMode);
    EXPECT_EQ(take_error(), kNoError) << "recorded once";
}

TEST_F(MatrixTest, TranslateByMode) {
    const Rows r90 = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 20, 30}}};
    put_vec(kV, 1, 2, 3);
    // In mode 1 the vector passes through the old rotation first: (1, 2, 3) becomes (-2, 1, 3),
    // and adding (10, 20, 30) gives (8, 21, 33). Mode 2 adds it as it is. Mode 0 also sets bits 0
    // and 1, since the result is known to be a pure translation.
    const struct {
        int32_t mode;
        uint32_t before, after;
        Rows want;
    } cases[] = {
        {0, 0x20100, 0x103, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}}},
        {1, 0x20003, 3, {{r90[0], r90[1], r90[2], {8, 21, 33}}}},
        {2, 0x20001, 1, {{r90[0], r90[1], r90[2], {11, 22, 33}}}},
    };
    for (const auto& c : cases) {
        put_matrix(kM, r90, c.before);
        EXPECT_EQ(call_guest(gva::EngMatrixTranslate, {kM, kV, static_cast<uint32_t>(c.mode)}), kM);
        EXPECT_EQ(get_rows(kM), c.want) << c.mode;
        EXPECT_EQ(flags(kM), c.after) << c.mode;
    }
}

TEST_F(MatrixTest, ScaleByModeClearsTheKind) {
    const Rows m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    // Mode 1 multiplies rows and leaves the translation; mode 2 multiplies columns, so the
    // translation scales too: (10, 11, 12) becomes (20, 33, 48). A scale of 1, 1, 1 changes no
    // cell but still clears the kind bits.
    const struct {
        int32_t mode;
        float x, y, z;
        Rows want;
    } cases[] = {
        {0, 2, 3, 4, {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, 0}}}},
        {1, 2, 3, 4, {{{2, 4, 6}, {12, 15, 18}, {28, 32, 36}, {10, 11, 12}}}},
        {2, 2, 3, 4, {{{2, 6, 12}, {8, 15, 24}, {14, 24, 36}, {20, 33, 48}}}},
        {1, 1, 1, 1, m},
    };
    for (const auto& c : cases) {
        put_matrix(kM, m, 0x20103);
        put_vec(kV, c.x, c.y, c.z);
        EXPECT_EQ(call_guest(gva::EngMatrixScale, {kM, kV, static_cast<uint32_t>(c.mode)}), kM);
        EXPECT_EQ(get_rows(kM), c.want) << c.mode;
        EXPECT_EQ(flags(kM), 0x100u) << c.mode;
    }
}

TEST_F(MatrixTest, TransformByModeGoesThroughTheTemporary) {
    const Rows m{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}, {1, 2, 3}}};
    const Rows o{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {4, 0, 0}}};
    put_matrix(kM, m, 0x103);
    put_matrix(kA, o, 0x20003, 0x77770000);
    EXPECT_EQ(call_guest(gva::EngMatrixTransform, {kM, kA, 0}), kM);
    EXPECT_EQ(words(kM), words(kA)) << "all 64 bytes, flags included";

    // The matrix is its own operand here. Written in place, later cells would read earlier
    // results, so agreement with m × m shows that the product is formed elsewhere first.
    for (int32_t mode : {1, 2}) {
        put_matrix(kM, m, 0x103);
        call_guest(gva::EngMatrixTransform, {kM, kM, static_cast<uint32_t>(mode)});
        EXPECT_EQ(get_rows(kM), product(m, m)) << mode;
        EXPECT_EQ(flags(kM), 0x100u) << mode;
    }
    put_matrix(kM, m, 0);
    put_matrix(kA, o, 0);
    call_guest(gva::EngMatrixTransform, {kM, kA, 1});
    // The order shows in row 3: o × m has the translation (1, 6, 3), m × o has (5, -3, 2).
    EXPECT_EQ(get_rows(kM), product(o, m)) << "pre: other first";
    put_matrix(kM, m, 0);
    call_guest(gva::EngMatrixTransform, {kM, kA, 2});
    EXPECT_EQ(get_rows(kM), product(m, o)) << "post: other last";
}

// These three return 0 for a bad mode, unlike rotate. The error is taken after each call, so each
// call must record its own.
TEST_F(MatrixTest, BadModesReturnZeroAndKeepTheMatrix) {
    put_vec(kV, 1, 2, 3);
    put_matrix(kA, kIdentity, 0);
    for (GuestVa op : {gva::EngMatrixTranslate, gva::EngMatrixScale, gva::EngMatrixTransform})
        for (uint32_t mode : {3u, 0xFFFFFFFFu}) {
            put_matrix(kM, rotation_z(10, {4, 5, 6}), 0x20003);
            const auto before = words(kM);
            EXPECT_EQ(call_guest(op, {kM, op == gva::EngMatrixTransform ? kA : kV, mode}), 0u);
            EXPECT_EQ(words(kM), before);
            EXPECT_EQ(take_error(), kBadMode);
        }
}
}  // namespace
