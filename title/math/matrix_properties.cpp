// Yes-or-no questions about matrices: zero, identity, diagonal, uniform diagonal, symmetric,
// skew-symmetric, lower and upper triangular, equal, orthonormal (3x3 part and whole matrix), and
// the classification of a matrix by its row 3, column 3 and orthonormality.
//
// Every test is a list of checks run by one of two variants: exact x87 compares when tol equals
// the math core's zero constant (0.0 or -0.0), else calls of the tolerance predicates, each with
// tol passed on as the caller's 32 bits. The first failing check ends the variant, so no later
// element is read and no later predicate called; the result goes to the variant's local (ebp - 4
// exact, ebp - 8 tolerance) and from there to eax.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(NearlyEqual, 0x068A71)
GUEST_EXTERN(IsNotNearZero, 0x068AB3)
GUEST_EXTERN(IsNearOne, 0x068AEA)
GUEST_EXTERN(IsNearZero, 0x068B2F)

namespace guest {
namespace {

constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;

// A check: one value against the zero or one constant, a value that must not be zero, two values
// equal or opposite, or an element of the Gram matrix (columns x and y summed over the member's
// rows) against one or zero.
enum class Kind : uint8_t { kZero, kOne, kNonzero, kEqual, kOpposite, kGramOne, kGramZero };
struct Check {
    Kind kind;
    uint8_t x, y;  // byte offsets of the values (y in the second matrix for two-matrix members)
    GuestVa return_va;
};
struct Member {
    bool two_matrices;
    uint8_t gram_rows;
    uint8_t count;
    Check checks[16];
};

// Byte offset of m[r][c] in a Mat4.
constexpr uint8_t e(unsigned r, unsigned c) { return static_cast<uint8_t>(16 * r + 4 * c); }

// The 3x3 part (nine elements) or the whole Mat4 in row-major order, `diagonal` on the diagonal,
// zero elsewhere.
constexpr Member by_diagonal(unsigned size, Kind diagonal, const GuestVa* returns) {
    Member m{false, 0, 0, {}};
    for (unsigned r = 0; r < size; ++r)
        for (unsigned c = 0; c < size; ++c, ++m.count)
            m.checks[m.count] = {r == c ? diagonal : Kind::kZero, e(r, c), 0, returns[m.count]};
    return m;
}
// Zero checks of the listed (row, column) elements.
template <size_t N>
constexpr Member zeros(const uint8_t (&rc)[N][2], const GuestVa (&returns)[N]) {
    Member m{false, 0, 0, {}};
    for (; m.count < N; ++m.count) m.checks[m.count] = {Kind::kZero, e(rc[m.count][0], rc[m.count][1]), 0, returns[m.count]};
    return m;
}
// equal(a[k], b[k]) over `count` floats.
template <size_t N>
constexpr Member nearly_equal(const GuestVa (&returns)[N]) {
    Member m{true, 0, 0, {}};
    for (; m.count < N; ++m.count) m.checks[m.count] = {Kind::kEqual, uint8_t(4 * m.count), uint8_t(4 * m.count), returns[m.count]};
    return m;
}
// The Gram pairs (i, j) row-major, one on the diagonal, zero elsewhere.
template <size_t N>
constexpr Member orthonormal(unsigned size, const GuestVa (&returns)[N]) {
    Member m{false, uint8_t(size), 0, {}};
    for (unsigned i = 0; i < size; ++i)
        for (unsigned j = 0; j < size; ++j, ++m.count)
            m.checks[m.count] = {i == j ? Kind::kGramOne : Kind::kGramZero, uint8_t(i), uint8_t(j), returns[m.count]};
    return m;
}
constexpr Check z(uint8_t x, GuestVa r) { return {Kind::kZero, x, 0, r}; }
constexpr Check eq(uint8_t x, uint8_t y, GuestVa r) { return {Kind::kEqual, x, y, r}; }
constexpr Check opp(uint8_t x, uint8_t y, GuestVa r) { return {Kind::kOpposite, x, y, r}; }

constexpr GuestVa kMat3IsZeroReturns[] = {0x054759, 0x054774, 0x05478F, 0x0547AA, 0x0547C1,
                                          0x0547D8, 0x0547EF, 0x054806, 0x05481D};
constexpr GuestVa kMat4IsZeroReturns[] = {0x0549CF, 0x0549EA, 0x054A05, 0x054A20, 0x054A3B, 0x054A56,
                                          0x054A71, 0x054A8C, 0x054AA7, 0x054AC2, 0x054ADD, 0x054AF4,
                                          0x054B0B, 0x054B22, 0x054B39, 0x054B50};
constexpr GuestVa kMat3IsIdentityReturns[] = {0x05404C, 0x054067, 0x054082, 0x05409D, 0x0540B4,
                                              0x0540CB, 0x0540E2, 0x0540F9, 0x054110};
constexpr GuestVa kMat4IsIdentityReturns[] = {0x0542C2, 0x0542DD, 0x0542F8, 0x054313, 0x05432E, 0x054349,
                                              0x054364, 0x05437F, 0x05439A, 0x0543B5, 0x0543D0, 0x0543E7,
                                              0x0543FE, 0x054415, 0x05442C, 0x054443};
constexpr GuestVa kMat3IsDiagonalReturns[] = {0x053581, 0x05359C, 0x0535B7, 0x0535D2, 0x0535E9,
                                              0x053600, 0x053617, 0x05362E, 0x053645};
constexpr GuestVa kMat4IsDiagonalReturns[] = {0x0537F7, 0x053812, 0x05382D, 0x053848, 0x053863, 0x05387E,
                                              0x053899, 0x0538B4, 0x0538CF, 0x0538EA, 0x053905, 0x05391C,
                                              0x053933, 0x05394A, 0x053961, 0x053978};

constexpr Member kMat3IsZero = by_diagonal(3, Kind::kZero, kMat3IsZeroReturns);
constexpr Member kMat4IsZero = by_diagonal(4, Kind::kZero, kMat4IsZeroReturns);
constexpr Member kMat3IsIdentity = by_diagonal(3, Kind::kOne, kMat3IsIdentityReturns);
constexpr Member kMat4IsIdentity = by_diagonal(4, Kind::kOne, kMat4IsIdentityReturns);
constexpr Member kMat3IsDiagonal = by_diagonal(3, Kind::kNonzero, kMat3IsDiagonalReturns);
constexpr Member kMat4IsDiagonal = by_diagonal(4, Kind::kNonzero, kMat4IsDiagonalReturns);
constexpr Member kMat3PackedIsUniformDiagonal = {
    false, 0, 8,
    {eq(0, 16, 0x055A34), z(4, 0x055A4F), z(8, 0x055A6A), z(12, 0x055A85), eq(16, 32, 0x055AA3), z(20, 0x055ABA),
     z(24, 0x055AD1), z(28, 0x055AE8)}};
constexpr Member kMat4IsUniformDiagonal = {
    false, 0, 15,
    {eq(e(0, 0), e(1, 1), 0x055C8A), z(e(0, 1), 0x055CA5), z(e(0, 2), 0x055CC0), z(e(0, 3), 0x055CDB),
     z(e(1, 0), 0x055CF6), eq(e(1, 1), e(2, 2), 0x055D18), z(e(1, 2), 0x055D33), z(e(1, 3), 0x055D4E),
     z(e(2, 0), 0x055D69), z(e(2, 1), 0x055D84), eq(e(2, 2), e(3, 3), 0x055DA6), z(e(2, 3), 0x055DBD),
     z(e(3, 0), 0x055DD4), z(e(3, 1), 0x055DEB), z(e(3, 2), 0x055E02)}};
constexpr Member kMat3IsSymmetric = {
    false, 0, 3, {eq(e(0, 1), e(1, 0), 0x055E9B), eq(e(0, 2), e(2, 0), 0x055EB9), eq(e(1, 2), e(2, 1), 0x055ED7)}};
constexpr Member kMat4IsSymmetric = {
    false, 0, 6,
    {eq(e(0, 1), e(1, 0), 0x055FB0), eq(e(0, 2), e(2, 0), 0x055FD2), eq(e(0, 3), e(3, 0), 0x055FF4),
     eq(e(1, 2), e(2, 1), 0x056012), eq(e(1, 3), e(3, 1), 0x056030), eq(e(2, 3), e(3, 2), 0x05604E)}};
constexpr Member kMat3IsSkewSymmetric = {
    false, 0, 6,
    {z(e(0, 0), 0x053172), opp(e(0, 1), e(1, 0), 0x053199), opp(e(0, 2), e(2, 0), 0x0531BC), z(e(1, 1), 0x0531D3),
     opp(e(1, 2), e(2, 1), 0x0531F6), z(e(2, 2), 0x05320D)}};
constexpr Member kMat4IsSkewSymmetric = {
    false, 0, 10,
    {z(e(0, 0), 0x053345), opp(e(0, 1), e(1, 0), 0x05336C), opp(e(0, 2), e(2, 0), 0x053393),
     opp(e(0, 3), e(3, 0), 0x0533BA), z(e(1, 1), 0x0533D5), opp(e(1, 2), e(2, 1), 0x0533FC),
     opp(e(1, 3), e(3, 1), 0x05341F), z(e(2, 2), 0x053436), opp(e(2, 3), e(3, 2), 0x053459), z(e(3, 3), 0x053470)}};
constexpr uint8_t kAbove3[][2] = {{0, 1}, {0, 2}, {1, 2}};
constexpr uint8_t kAbove4[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
constexpr uint8_t kBelow3[][2] = {{1, 0}, {2, 0}, {2, 1}};
constexpr uint8_t kBelow4[][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}};
constexpr Member kMat3IsLowerTriangular = zeros(kAbove3, {0x0544D5, 0x0544EC, 0x054503});
constexpr Member kMat4IsLowerTriangular =
    zeros(kAbove4, {0x0545D5, 0x0545EC, 0x054603, 0x05461A, 0x054631, 0x054648});
constexpr Member kMat3IsUpperTriangular = zeros(kBelow3, {0x0560E0, 0x0560F7, 0x05610E});
constexpr Member kMat4IsUpperTriangular =
    zeros(kBelow4, {0x0561E0, 0x0561F7, 0x05620E, 0x056225, 0x05623C, 0x056253});
constexpr Member kMat3PackedNearlyEqual =
    nearly_equal({0x053A8E, 0x053AB0, 0x053AD2, 0x053AF4, 0x053B16, 0x053B38, 0x053B56, 0x053B74, 0x053B92});
constexpr Member kMat4NearlyEqual =
    nearly_equal({0x053D49, 0x053D6B, 0x053D8D, 0x053DAF, 0x053DD1, 0x053DF3, 0x053E15, 0x053E37, 0x053E59,
                  0x053E7B, 0x053E9D, 0x053EBF, 0x053EE1, 0x053EFF, 0x053F1D, 0x053F3B});
constexpr Member kMat3IsOrthonormal =
    orthonormal(3, {0x054DC2, 0x054E01, 0x054E40, 0x054E7F, 0x054EBF, 0x054EFF, 0x054F3E, 0x054F7E, 0x054FBA});
constexpr Member kMat4IsOrthonormal =
    orthonormal(4, {0x0554AB, 0x0554F8, 0x055545, 0x055592, 0x0555DF, 0x05562D, 0x05567B, 0x0556C9, 0x055716,
                    0x055764, 0x0557B2, 0x055800, 0x05584D, 0x05589B, 0x0558E9, 0x055933});

// P(i, j) = ((m[0][i] m[0][j] + m[1][i] m[1][j]) + m[2][i] m[2][j]) (+ m[3][i] m[3][j]), left in
// st(0), the pointer re-read for every element.
void gram(Routine& rt, unsigned rows, unsigned i, unsigned j) {
    for (unsigned k = 0; k < rows; ++k) {
        rt.fld_f32(arg32(0) + 16 * k + 4 * i);
        rt.fmul(loadf32(arg32(0) + 16 * k + 4 * j));
        if (k > 0) rt.faddp(1);
    }
}

// One member: (m, tol) or (a, b, tol).
void run(Routine& rt, const Member& m) {
    frame_enter(8);
    const unsigned tol = m.two_matrices ? 2 : 1;
    const GuestVa exact_result = cpu.ebp - 4, tolerance_result = cpu.ebp - 8;
    rt.fld_f32(arg_addr(tol));
    const bool exact = rt.fcomp(K(kZero)) == kEqual;
    rt.fnstsw_ax();
    if (exact) {
        uint32_t result = 1;
        for (unsigned n = 0; n < m.count && result; ++n) {
            const Check& c = m.checks[n];
            const GuestVa x = arg32(0) + c.x, y = arg32(m.two_matrices ? 1 : 0) + c.y;
            X87Outcome o = kUnordered;
            switch (c.kind) {
                case Kind::kZero:
                case Kind::kNonzero:
                    rt.fld_f32(x);
                    o = rt.fcomp(K(kZero));
                    break;
                case Kind::kOne:
                    rt.fld_f32(x);
                    o = rt.fcomp(K(kOne));
                    break;
                case Kind::kEqual:
                    rt.fld_f32(x);
                    o = rt.fcomp(loadf32(y));
                    break;
                case Kind::kOpposite:
                    rt.fld_f32(y);
                    rt.fchs();
                    o = rt.fcomp(loadf32(x));
                    break;
                case Kind::kGramOne:
                case Kind::kGramZero:
                    gram(rt, m.gram_rows, c.x, c.y);
                    o = rt.fcomp(K(c.kind == Kind::kGramOne ? kOne : kZero));
                    break;
            }
            rt.fnstsw_ax();
            // A nonzero check fails only on an ordered equal compare; the others pass only on one.
            if ((o == kEqual) == (c.kind == Kind::kNonzero)) result = 0;
        }
        store32(exact_result, result);
        cpu.eax = load32(exact_result);
    } else {
        uint32_t result = 1;
        for (unsigned n = 0; n < m.count && result; ++n) {
            const Check& c = m.checks[n];
            push32(arg32(tol));
            unsigned bytes = 8;
            GuestVa callee = gva::IsNearZero;
            switch (c.kind) {
                case Kind::kZero: push32(load32(arg32(0) + c.x)); break;
                case Kind::kOne:
                    push32(load32(arg32(0) + c.x));
                    callee = gva::IsNearOne;
                    break;
                case Kind::kNonzero:
                    push32(load32(arg32(0) + c.x));
                    callee = gva::IsNotNearZero;
                    break;
                case Kind::kEqual:
                case Kind::kOpposite: {
                    const GuestVa y = arg32(m.two_matrices ? 1 : 0) + c.y;
                    if (c.kind == Kind::kEqual) {
                        push32(load32(y));
                    } else {
                        rt.fld_f32(y);
                        rt.fchs();
                        cpu.esp -= 4;
                        rt.fstp_f32(cpu.esp);
                    }
                    push32(load32(arg32(0) + c.x));
                    callee = gva::NearlyEqual;
                    bytes = 12;
                    break;
                }
                case Kind::kGramOne:
                case Kind::kGramZero:
                    gram(rt, m.gram_rows, c.x, c.y);
                    cpu.esp -= 4;
                    rt.fstp_f32(cpu.esp);
                    if (c.kind == Kind::kGramOne) callee = gva::IsNearOne;
                    break;
            }
            rt.call(callee, c.return_va);
            pop_args(bytes);
            if (cpu.eax == 0) result = 0;
        }
        store32(tolerance_result, result);
        cpu.eax = load32(tolerance_result);
    }
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(Mat3IsSkewSymmetric, 0x0530BA) { run(*this, kMat3IsSkewSymmetric); }
GUEST_FUNCTION(Mat4IsSkewSymmetric, 0x05322B) { run(*this, kMat4IsSkewSymmetric); }
GUEST_FUNCTION(Mat3IsDiagonal, 0x05348E) { run(*this, kMat3IsDiagonal); }
GUEST_FUNCTION(Mat4IsDiagonal, 0x053663) { run(*this, kMat4IsDiagonal); }
GUEST_FUNCTION(Mat3PackedNearlyEqual, 0x053996) { run(*this, kMat3PackedNearlyEqual); }
GUEST_FUNCTION(Mat4NearlyEqual, 0x053BB0) { run(*this, kMat4NearlyEqual); }
GUEST_FUNCTION(Mat3IsIdentity, 0x053F59) { run(*this, kMat3IsIdentity); }
GUEST_FUNCTION(Mat4IsIdentity, 0x05412E) { run(*this, kMat4IsIdentity); }
GUEST_FUNCTION(Mat3IsLowerTriangular, 0x054461) { run(*this, kMat3IsLowerTriangular); }
GUEST_FUNCTION(Mat4IsLowerTriangular, 0x054521) { run(*this, kMat4IsLowerTriangular); }
GUEST_FUNCTION(Mat3IsZero, 0x054666) { run(*this, kMat3IsZero); }
GUEST_FUNCTION(Mat4IsZero, 0x05483B) { run(*this, kMat4IsZero); }
GUEST_FUNCTION(Mat3IsOrthonormal, 0x054B6E) { run(*this, kMat3IsOrthonormal); }
GUEST_FUNCTION(Mat4IsOrthonormal, 0x054FD8) { run(*this, kMat4IsOrthonormal); }
GUEST_FUNCTION(Mat3PackedIsUniformDiagonal, 0x055951) { run(*this, kMat3PackedIsUniformDiagonal); }
GUEST_FUNCTION(Mat4IsUniformDiagonal, 0x055B06) { run(*this, kMat4IsUniformDiagonal); }
GUEST_FUNCTION(Mat3IsSymmetric, 0x055E20) { run(*this, kMat3IsSymmetric); }
GUEST_FUNCTION(Mat4IsSymmetric, 0x055EF5) { run(*this, kMat4IsSymmetric); }
GUEST_FUNCTION(Mat3IsUpperTriangular, 0x05606C) { run(*this, kMat3IsUpperTriangular); }
GUEST_FUNCTION(Mat4IsUpperTriangular, 0x05612C) { run(*this, kMat4IsUpperTriangular); }

// (m, tol, column code pointer, orthonormality code pointer): row 3 exactly (0, 0, 0, 1), then
// column 3's first three elements exactly zero (code 0, else 1) and the orthonormality test
// (code 0 when it passes, else 1); with another row 3 both codes are 2 and nothing else is read.
GUEST_FUNCTION(Mat4Classify, 0x052C26) {
    frame_enter(4);
    auto exactly = [&](unsigned offset, GuestVa constant) {
        fld_f32(arg32(0) + offset);
        const bool equal = fcomp(K(constant)) == kEqual;
        fnstsw_ax();
        return equal;
    };
    const bool affine = exactly(56, kZero) && exactly(60, kOne) && exactly(48, kZero) && exactly(52, kZero);
    if (affine) {
        if (arg32(2) != 0) {
            const bool zero_column = exactly(12, kZero) && exactly(28, kZero) && exactly(44, kZero);
            store32(cpu.ebp - 4, zero_column ? 0 : 1);
            cpu.ecx = arg32(2);
            cpu.edx = load32(cpu.ebp - 4);
            store32(cpu.ecx, cpu.edx);
        }
        if (arg32(3) != 0) {
            push32(arg32(1));
            push32(arg32(0));
            call(gva::Mat4IsOrthonormal, 0x052CEC);
            pop_args(8);
            cpu.eax = cpu.eax == 0 ? 1 : 0;
            cpu.ecx = arg32(3);
            store32(cpu.ecx, cpu.eax);
        }
    } else {
        if (arg32(2) != 0) store32(arg32(2), 2);
        if (arg32(3) != 0) store32(arg32(3), 2);
    }
    frame_leave();
    ret();
}
