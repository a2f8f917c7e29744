/*
 * Checks the guest's routines for rebuilding an orthonormal basis, for turning a matrix into axis,
 * angle and fixed point, and for creating and freeing matrices. Tests place rows, flags and
 * padding in scratch memory, call a routine and read the result back. Values that pass through the
 * reciprocal square-root estimate get a tolerance based on kEstimate, while copied rows, flags and
 * padding must match exactly. Fakes for the half-turn routine and the allocator's take show which
 * path was followed.
 */
#include <cmath>
#include <limits>

#include "tests/title/engine/matrix_fixture.h"

using namespace engine_test;
using namespace matrix_test;

GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixToAxisAngle, 0x1A5B64)
GUEST_EXTERN(EngMatrixHalfTurnAxis, 0x1A5EDE)
GUEST_EXTERN(EngMatrixCreate, 0x1A60A9)
GUEST_EXTERN(EngMatrixDestroy, 0x1A6085)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)

namespace {
// The product of two floats is exact in double, so rounding here stays far below the tolerances
// used.
double dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// Checks three unit lengths and the row pairs 0-1, 1-2 and 2-0. The position row and the
// handedness are not looked at. A length off by e puts its square off by about 2e, hence a wider
// bound than for single elements.
void expect_orthonormal(const Rows& r, const char* what) {
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(dot(r[i], r[i]), 1.0, 4 * kEstimate) << what << " row " << i;
        EXPECT_NEAR(dot(r[i], r[(i + 1) % 3]), 0.0, 4 * kEstimate) << what << " rows " << i;
    }
}

TEST_F(MatrixTest, OrthoNormalizeScaledAxesInPlaceAndApart) {
    const Rows scaled{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {7, 8, 9}}};
    put_matrix(kM, scaled, 0x20100, 0x33330000);
    put_matrix(kOut, kIdentity, 0x20100, 0x44440000);
    // This call has to come first, because the in-place one overwrites the scaled input in kM.
    EXPECT_EQ(call_guest(gva::EngMatrixOrthoNormalize, {kOut, kM}), kOut);
    EXPECT_EQ(call_guest(gva::EngMatrixOrthoNormalize, {kM, kM}), kM);
    EXPECT_EQ(get_rows(kM), get_rows(kOut)) << "out = in gives the same result";
    const Rows got = get_rows(kOut);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], i == j ? 1.0 : 0.0, 2 * kEstimate);
    EXPECT_EQ(got[3], scaled[3]);
    // From 0x20100 the result gains the low bits 3, keeps 0x100 and loses 0x20000, the bit that a
    // created identity carries.
    EXPECT_EQ(flags(kOut), 0x103u);
    // The padding words of rows 1 to 3 keep what the output held before; the input's 0x3333
    // pattern must not leak in.
    for (unsigned r = 1; r < 4; ++r) EXPECT_EQ(load32(kOut + 16 * r + 12), 0x44440000u + r);
}

TEST_F(MatrixTest, OrthoNormalizeChoosesTheRowToRebuild) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Rows in;
        unsigned kept;  // the row whose direction survives
    } cases[] = {
        // a = 0, b = 0, c = 1: row 1 is rebuilt from r2 × r0, row 0 from r1 × r2, row 2 kept.
        {"tie", {{{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}}, 2},
        {"zero row 1", {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}}}, 2},
        {"zero row 0", {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, 1},
        {"infinite row 2", {{{1, 0, 0}, {0, 1, 0}, {inf, 0, 0}, {0, 0, 0}}}, 0},
        {"skewed row 2", {{{1, 0, 0}, {0, 1, 0}, {0.3f, 0, 1}, {0, 0, 0}}}, 0},
    };
    for (const auto& c : cases) {
        put_matrix(kM, c.in, 0);
        call_guest(gva::EngMatrixOrthoNormalize, {kOut, kM});
        const Rows got = get_rows(kOut);
        expect_orthonormal(got, c.name);
        EXPECT_EQ(flags(kOut), 3u) << c.name;
        const auto& kept = c.in[c.kept];
        // The kept row may have any finite length, so its dot product with the result is divided
        // by that length. A quotient near 1 means the same direction, sign included.
        const double len = std::sqrt(dot(kept, kept));
        EXPECT_NEAR(dot(got[c.kept], kept) / len, 1.0, 2 * kEstimate) << c.name;
    }
    // The tie runs again because the orthonormal check accepts either sign. With r2 = (0, 0, 1)
    // and r0 = (1, 0, 0), r2 × r0 is (0, 1, 0), while the reverse order would give -1.
    put_matrix(kM, cases[0].in, 0);
    call_guest(gva::EngMatrixOrthoNormalize, {kOut, kM});
    const Rows tie = get_rows(kOut);
    EXPECT_NEAR(tie[1][1], 1.0, 2 * kEstimate) << "row 1 = r2 × r0";
    EXPECT_NEAR(tie[0][0], 1.0, 2 * kEstimate) << "row 0 = r1 × r2";
}

TEST_F(MatrixTest, AxisAngleOfARotationAndOfTheIdentity) {
    // A factor other than 1 shows that the angle is multiplied by it: 30 degrees is π/6, so π/3 is
    // expected.
    guest_store<float>(kAngleFactor, 2.0f);
    ScopedFake half_turn_spy(gva::EngMatrixHalfTurnAxis, [] { ret(); });
    put_matrix(kM, rotation_z(30), 0);
    EXPECT_EQ(call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX}), kM);
    const auto axis = get_vec(kV);
    EXPECT_NEAR(axis[0], 0, 1e-6);
    EXPECT_NEAR(axis[1], 0, 1e-6);
    EXPECT_NEAR(axis[2], 1, 1e-6);
    EXPECT_NEAR(guest_load<float>(kW), 2 * M_PI / 6, 1e-6);

    put_matrix(kM, kIdentity, 0);
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    EXPECT_EQ(get_vec(kV), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(guest_load<float>(kW), 0.0f);
    EXPECT_EQ(half_turn_spy.calls(), 0u) << "c = 2 is above the zero constant";
}

TEST_F(MatrixTest, AxisAngleOfAHalfTurnUsesThePivot) {
    // 2·u·uᵀ − I for u = (1, 2, 2)/3.
    const Rows half{{{-7 / 9.f, 4 / 9.f, 4 / 9.f}, {4 / 9.f, -1 / 9.f, 8 / 9.f}, {4 / 9.f, 8 / 9.f, -1 / 9.f}, {0, 0, 0}}};
    put_matrix(kM, half, 0);
    // A half turn is symmetric, so the length taken from its off-diagonal differences is 0, and c
    // = trace - 1 = -2. That selects the half-turn axis, and the angle is π.
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    const auto axis = get_vec(kV);
    EXPECT_NEAR(axis[0], 1 / 3.0, 2 * kEstimate);
    EXPECT_NEAR(axis[1], 2 / 3.0, 2 * kEstimate);
    EXPECT_NEAR(axis[2], 2 / 3.0, 2 * kEstimate);
    EXPECT_NEAR(guest_load<float>(kW), M_PI, 1e-6);

    // Diagonal ties go to the later index: the pivot's own component is 2·(m[k][k] + 1).
    const struct {
        float d0, d1, d2;
        unsigned pivot;
    } ties[] = {{0.5f, 0.5f, 0.1f, 1}, {0.5f, 0.1f, 0.5f, 2}, {0.2f, 0.2f, 0.2f, 2}, {0.6f, 0.1f, 0.2f, 0}};
    for (const auto& t : ties) {
        // With zeros off the diagonal the axis has a part along the pivot alone, so comparing with
        // 0.5 reveals the index chosen.
        put_matrix(kM, {{{t.d0, 0, 0}, {0, t.d1, 0}, {0, 0, t.d2}, {0, 0, 0}}}, 0);
        call_guest(gva::EngMatrixHalfTurnAxis, {kM, kV});
        const auto a = get_vec(kV);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(a[i] > 0.5f, i == t.pivot) << t.d0 << t.d1 << t.d2 << " " << i;
    }
}

TEST_F(MatrixTest, AxisAngleThresholdsAtExactEquality) {
    ScopedFake half_turn_spy(gva::EngMatrixHalfTurnAxis, [] { ret(); });
    // A diagonal with trace exactly 1: len = 0 and c = 0, both equal to the zero constant.
    put_matrix(kM, {{{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.25f}, {0, 0, 0}}}, 0);
    // The nines show that the zero axis is really stored. The half-turn routine is faked and
    // writes nothing, so the zeros must come from the caller itself.
    put_vec(kV, 9, 9, 9);
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    EXPECT_EQ(get_vec(kV), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(half_turn_spy.calls(), 1u) << "len = 0 ≤ limit and c = 0 ≤ 0";

    // len exactly at the half-turn limit, c below zero: still the half-turn axis.
    guest_store<float>(kHalfTurnLimit, 0.5f);
    // The off-diagonal difference is 0.25 - (-0.25) = 0.5, exact in binary and so equal to the
    // limit, and c = -1 - 2 + ... is avoided by the trace: -1 - 1 + 1 - 1 = -2.
    put_matrix(kM, {{{-1, 0.25f, 0}, {-0.25f, -1, 0}, {0, 0, 1}, {0, 0, 0}}}, 0);
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    EXPECT_EQ(half_turn_spy.calls(), 2u);
    // Now 0.5 lies just above the limit, so the half-turn routine must not be called again.
    guest_store<float>(kHalfTurnLimit, 0.499f);
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    EXPECT_EQ(half_turn_spy.calls(), 2u);
}

TEST_F(MatrixTest, AxisAngleFixedPointOfAUniformScale) {
    put_matrix(kM, {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, -2, 3}}}, 0);
    call_guest(gva::EngMatrixToAxisAngle, {kM, kV, kW, kX});
    EXPECT_EQ(get_vec(kV), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(guest_load<float>(kW), 0.0f);
    // The fixed point solves x = 2x + t, so x = -t, and for t = (1, -2, 3) that is (-1, 2, -3).
    EXPECT_EQ(get_vec(kX), (std::array<float, 3>{-1, 2, -3}));
}

TEST_F(MatrixTest, CreatedMatricesAreTheIdentityAndReused) {
    const GuestVa m = call_guest(gva::EngMatrixCreate, {});
    ASSERT_NE(m, 0u);
    EXPECT_EQ(m % 16, 0u);
    EXPECT_EQ(get_rows(m), kIdentity);
    EXPECT_EQ(flags(m), 0x20003u);
    // Spoils the rows and flags before freeing, so the identity found after reuse must come from
    // the creation and not from old contents.
    put_matrix(m, rotation_z(10, {1, 2, 3}), 0);
    EXPECT_EQ(call_guest(gva::EngMatrixDestroy, {m}), 1u);
    EXPECT_EQ(call_guest(gva::EngMatrixCreate, {}), m);
    EXPECT_EQ(get_rows(m), kIdentity);
    EXPECT_EQ(flags(m), 0x20003u);

    // A created matrix is copied through by the product.
    put_matrix(kB, rotation_z(20), 3, 0x55550000);
    call_guest(gva::EngMatrixMultiply, {kOut, m, kB});
    // Compares all 16 words, so kB's flags and its padding 0x55550001 to 0x55550003 have to arrive
    // as well as the rows.
    EXPECT_EQ(words(kOut), words(kB));
}

TEST_F(MatrixTest, CreateWithAFailingTakeWritesNothing) {
    constexpr GuestVa kTake = 0x1C7200;
    uint32_t list = 0;
    ScopedFake take(kTake, [&] {
        list = stack_arg32(0);
        answer_eax(0);
        ret();
    });
    // Creation calls its take routine through this pointer in the globals, so storing the fake's
    // address here makes the take fail.
    store32(kGlobals + 0x140, kTake);
    const uint32_t before = live_blocks();
    EXPECT_EQ(call_guest(gva::EngMatrixCreate, {}), 0u);
    EXPECT_EQ(take.calls(), 1u);
    // The take must receive the freelist kept in the matrix module's part.
    EXPECT_EQ(list, load32(kMatrixPartVa));
    EXPECT_EQ(live_blocks(), before);
    EXPECT_EQ(pending_error(), kNoError);
}
}  // namespace
