#pragma once
// The Euler-angle rotations of the title's matrix library, both kinds: rows 0-2 over all four
// columns (matrix_euler_rows.cpp) and the 3x3 part (matrix_euler_3x3.cpp). Each of the 21 axis
// orders is one table of its coefficient matrix R = E(last) ... E(first), written out; the two
// kinds read the same tables.
//
// A routine calls CosSinFast for each angle into its frame (the angle read from the array
// just before its call), forms the three-angle corner products cc = c0 c2, sc = s0 c2,
// cs = c0 s2, ss = s0 s2 as floats, then works row by row: a row's coefficients that are not
// a lone cosine or sine are formed and stored as floats, then each column is the sum of the
// row's terms R[i][k] in[k][j] in increasing k, from the left, stored at once. A row of one
// term the identity gives is copied as words; an entry of R that is 0 forms no term. Row 3 is
// (0, 0, 0, 1); the 3x3 kind also writes 0 in column 3 of each row.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::mathsteps {

// The frame floats, ebp - 4 down: the cosines and sines, the corner products, the stored
// coefficients of the current row. One- and two-axis routines keep their row's coefficients
// just after the four values of their angles (their frame holds 8 floats).
enum EulerLocal : uint8_t { kEc0, kEs0, kEc1, kEs1, kEc2, kEs2, kEcc, kEsc, kEcs, kEss, kEk0 };

// A coefficient of R: a lone value of the frame, its negation, a product x y (y negated when
// asked), lead + x y, lead - x y, -lead - x y, or x y - lead (y negated when asked).
enum class EulerKind : uint8_t { kLone, kNeg, kMul, kLeadPlus, kLeadMinus, kMulMinus };
struct EulerCoef {
    EulerKind kind;
    EulerLocal x, y = kEc0, lead = kEc0;
    bool neg_y = false, neg_lead = false;
};
// A term of a row: in's row times its coefficient, a negated lead or a later term subtracted
// where the title writes a difference in place of a negated coefficient.
struct EulerTerm {
    uint8_t row;
    EulerCoef k;
    bool negate = false, subtract = false;
};
struct EulerRow {
    uint8_t count;  // 0: the row of in copied
    EulerTerm terms[3];
};
struct EulerOrder {
    unsigned angles;
    EulerRow rows[3];
};

namespace euler {
constexpr EulerCoef lone(EulerLocal x) { return {EulerKind::kLone, x}; }
constexpr EulerCoef neg(EulerLocal x) { return {EulerKind::kNeg, x}; }
constexpr EulerCoef mul(EulerLocal x, EulerLocal y) { return {EulerKind::kMul, x, y}; }
constexpr EulerCoef mul_neg(EulerLocal x, EulerLocal y) { return {EulerKind::kMul, x, y, kEc0, true}; }
constexpr EulerCoef plus(EulerLocal lead, EulerLocal x, EulerLocal y) { return {EulerKind::kLeadPlus, x, y, lead}; }
constexpr EulerCoef minus(EulerLocal lead, EulerLocal x, EulerLocal y) { return {EulerKind::kLeadMinus, x, y, lead}; }
constexpr EulerCoef neg_minus(EulerLocal lead, EulerLocal x, EulerLocal y) {
    return {EulerKind::kLeadMinus, x, y, lead, false, true};
}
constexpr EulerCoef mul_minus(EulerLocal x, EulerLocal y, EulerLocal lead) { return {EulerKind::kMulMinus, x, y, lead}; }
constexpr EulerCoef mul_neg_minus(EulerLocal x, EulerLocal y, EulerLocal lead) {
    return {EulerKind::kMulMinus, x, y, lead, true};
}

// Rows of the one- and two-axis orders, their terms in the order the title forms them.
constexpr EulerTerm t(uint8_t row, EulerCoef k) { return {row, k}; }
constexpr EulerTerm t_neg(uint8_t row, EulerCoef k) { return {row, k, true}; }
constexpr EulerTerm t_sub(uint8_t row, EulerCoef k) { return {row, k, false, true}; }
constexpr EulerRow copied() { return {0, {}}; }
constexpr EulerRow two(EulerTerm a, EulerTerm b) { return {2, {a, b, {}}}; }
constexpr EulerRow three(EulerTerm a, EulerTerm b, EulerTerm c) { return {3, {a, b, c}}; }
// A row of a three-axis order: its three coefficients, added in row order.
constexpr EulerRow r(EulerCoef k0, EulerCoef k1, EulerCoef k2) { return three(t(0, k0), t(1, k1), t(2, k2)); }

// clang-format off
inline constexpr EulerOrder kX = {1, {
    copied(),
    two(t(1, lone(kEc0)), t_sub(2, lone(kEs0))),
    two(t(1, lone(kEs0)), t(2, lone(kEc0)))}};
inline constexpr EulerOrder kXY = {2, {
    three(t(0, lone(kEc1)), t(1, mul(kEs1, kEs0)), t(2, mul(kEs1, kEc0))),
    two(t(1, lone(kEc0)), t_sub(2, lone(kEs0))),
    three(t_neg(0, lone(kEs1)), t(1, mul(kEc1, kEs0)), t(2, mul(kEc1, kEc0)))}};
inline constexpr EulerOrder kXZ = {2, {
    three(t(0, lone(kEc1)), t_sub(1, mul(kEs1, kEc0)), t(2, mul(kEs1, kEs0))),
    three(t(0, lone(kEs1)), t(1, mul(kEc1, kEc0)), t_sub(2, mul(kEc1, kEs0))),
    two(t(1, lone(kEs0)), t(2, lone(kEc0)))}};
inline constexpr EulerOrder kY = {1, {
    two(t(0, lone(kEc0)), t(2, lone(kEs0))),
    copied(),
    two(t_neg(0, lone(kEs0)), t(2, lone(kEc0)))}};
inline constexpr EulerOrder kYX = {2, {
    two(t(0, lone(kEc0)), t(2, lone(kEs0))),
    three(t(0, mul(kEs1, kEs0)), t(1, lone(kEc1)), t_sub(2, mul(kEs1, kEc0))),
    three(t_neg(0, mul(kEc1, kEs0)), t(1, lone(kEs1)), t(2, mul(kEc1, kEc0)))}};
inline constexpr EulerOrder kYZ = {2, {
    three(t(0, mul(kEc1, kEc0)), t_sub(1, lone(kEs1)), t(2, mul(kEc1, kEs0))),
    three(t(0, mul(kEs1, kEc0)), t(1, lone(kEc1)), t(2, mul(kEs1, kEs0))),
    two(t_neg(0, lone(kEs0)), t(2, lone(kEc0)))}};
inline constexpr EulerOrder kZ = {1, {
    two(t(0, lone(kEc0)), t_sub(1, lone(kEs0))),
    two(t(0, lone(kEs0)), t(1, lone(kEc0))),
    copied()}};
inline constexpr EulerOrder kZX = {2, {
    two(t(0, lone(kEc0)), t_sub(1, lone(kEs0))),
    three(t(0, mul(kEc1, kEs0)), t(1, mul(kEc1, kEc0)), t_sub(2, lone(kEs1))),
    three(t(0, mul(kEs1, kEs0)), t(1, mul(kEs1, kEc0)), t(2, lone(kEc1)))}};
inline constexpr EulerOrder kZY = {2, {
    three(t(0, mul(kEc1, kEc0)), t_sub(1, mul(kEc1, kEs0)), t(2, lone(kEs1))),
    two(t(0, lone(kEs0)), t(1, lone(kEc0))),
    three(t_neg(0, mul(kEs1, kEc0)), t(1, mul(kEs1, kEs0)), t(2, lone(kEc1)))}};

inline constexpr EulerOrder kXYX = {3, {
    r(lone(kEc1), mul(kEs1, kEs0), mul(kEs1, kEc0)),
    r(mul(kEs1, kEs2), minus(kEcc, kEc1, kEss), neg_minus(kEsc, kEc1, kEcs)),
    r(mul_neg(kEs1, kEc2), plus(kEcs, kEc1, kEsc), mul_minus(kEc1, kEcc, kEss))}};
inline constexpr EulerOrder kXYZ = {3, {
    r(mul(kEc2, kEc1), mul_minus(kEs1, kEsc, kEcs), plus(kEss, kEs1, kEcc)),
    r(mul(kEs2, kEc1), plus(kEcc, kEs1, kEss), mul_minus(kEs1, kEcs, kEsc)),
    r(neg(kEs1), mul(kEc1, kEs0), mul(kEc1, kEc0))}};
inline constexpr EulerOrder kXZX = {3, {
    r(lone(kEc1), mul_neg(kEs1, kEc0), mul(kEs1, kEs0)),
    r(mul(kEs1, kEc2), mul_minus(kEc1, kEcc, kEss), mul_neg_minus(kEc1, kEsc, kEcs)),
    r(mul(kEs1, kEs2), plus(kEsc, kEc1, kEcs), minus(kEcc, kEc1, kEss))}};
inline constexpr EulerOrder kXZY = {3, {
    r(mul(kEc1, kEc2), minus(kEss, kEs1, kEcc), plus(kEcs, kEs1, kEsc)),
    r(lone(kEs1), mul(kEc1, kEc0), mul_neg(kEc1, kEs0)),
    r(mul_neg(kEc1, kEs2), plus(kEsc, kEs1, kEcs), minus(kEcc, kEs1, kEss))}};
inline constexpr EulerOrder kYXY = {3, {
    r(minus(kEcc, kEss, kEc1), mul(kEs2, kEs1), plus(kEsc, kEcs, kEc1)),
    r(mul(kEs0, kEs1), lone(kEc1), mul_neg(kEc0, kEs1)),
    r(neg_minus(kEcs, kEsc, kEc1), mul(kEc2, kEs1), mul_minus(kEcc, kEc1, kEss))}};
inline constexpr EulerOrder kYXZ = {3, {
    r(minus(kEcc, kEss, kEs1), mul_neg(kEs2, kEc1), plus(kEsc, kEcs, kEs1)),
    r(plus(kEcs, kEsc, kEs1), mul(kEc2, kEc1), minus(kEss, kEcc, kEs1)),
    r(mul_neg(kEs0, kEc1), lone(kEs1), mul(kEc0, kEc1))}};
inline constexpr EulerOrder kYZX = {3, {
    r(mul(kEc1, kEc0), neg(kEs1), mul(kEc1, kEs0)),
    r(plus(kEss, kEs1, kEcc), mul(kEc1, kEc2), mul_minus(kEs1, kEsc, kEcs)),
    r(mul_minus(kEs1, kEcs, kEsc), mul(kEc1, kEs2), plus(kEcc, kEs1, kEss))}};
inline constexpr EulerOrder kYZY = {3, {
    r(mul_minus(kEc1, kEcc, kEss), mul_neg(kEs1, kEc2), plus(kEcs, kEc1, kEsc)),
    r(mul(kEs1, kEc0), lone(kEc1), mul(kEs1, kEs0)),
    r(mul_neg_minus(kEc1, kEcs, kEsc), mul(kEs1, kEs2), minus(kEcc, kEc1, kEss))}};
inline constexpr EulerOrder kZXY = {3, {
    r(plus(kEcc, kEss, kEs1), mul_minus(kEcs, kEs1, kEsc), mul(kEs2, kEc1)),
    r(mul(kEs0, kEc1), mul(kEc0, kEc1), neg(kEs1)),
    r(mul_minus(kEsc, kEs1, kEcs), plus(kEss, kEcc, kEs1), mul(kEc2, kEc1))}};
inline constexpr EulerOrder kZXZ = {3, {
    r(minus(kEcc, kEss, kEc1), neg_minus(kEsc, kEcs, kEc1), mul(kEs2, kEs1)),
    r(plus(kEcs, kEsc, kEc1), mul_minus(kEcc, kEc1, kEss), mul_neg(kEc2, kEs1)),
    r(mul(kEs0, kEs1), mul(kEc0, kEs1), lone(kEc1))}};
inline constexpr EulerOrder kZYX = {3, {
    r(mul(kEc0, kEc1), mul_neg(kEs0, kEc1), lone(kEs1)),
    r(plus(kEsc, kEs1, kEcs), minus(kEcc, kEs1, kEss), mul_neg(kEc1, kEs2)),
    r(minus(kEss, kEs1, kEcc), plus(kEcs, kEs1, kEsc), mul(kEc1, kEc2))}};
inline constexpr EulerOrder kZYZ = {3, {
    r(mul_minus(kEcc, kEc1, kEss), mul_neg_minus(kEsc, kEc1, kEcs), mul(kEc2, kEs1)),
    r(plus(kEsc, kEcs, kEc1), minus(kEcc, kEss, kEc1), mul(kEs2, kEs1)),
    r(mul_neg(kEc0, kEs1), mul(kEs0, kEs1), lone(kEc1))}};
// clang-format on
}  // namespace euler

inline GuestVa euler_local(unsigned v) { return cpu.ebp - 4 - 4 * v; }
// Where term t of a row keeps its coefficient.
inline GuestVa euler_stored(const EulerOrder& o, unsigned t) { return euler_local((o.angles < 3 ? kEc2 : kEk0) + t); }
inline uint32_t euler_frame_bytes(const EulerOrder& o) { return o.angles == 1 ? 8 : o.angles == 2 ? 32 : 52; }

// The coefficient's value left in rt.st(0).
inline void euler_form(Routine& rt, const EulerCoef& k) {
    rt.fld_f32(euler_local(k.kind == EulerKind::kLeadPlus || k.kind == EulerKind::kLeadMinus ? k.lead : k.x));
    switch (k.kind) {
        case EulerKind::kLone: break;
        case EulerKind::kNeg: rt.fchs(); break;
        case EulerKind::kMul:
        case EulerKind::kMulMinus:
            rt.fld_f32(euler_local(k.y));
            if (k.neg_y) rt.fchs();
            rt.fmulp(1);
            if (k.kind == EulerKind::kMulMinus) rt.fsub(loadf32(euler_local(k.lead)));
            break;
        case EulerKind::kLeadPlus:
        case EulerKind::kLeadMinus:
            if (k.neg_lead) rt.fchs();
            rt.fld_f32(euler_local(k.x));
            rt.fmul(loadf32(euler_local(k.y)));
            if (k.kind == EulerKind::kLeadMinus)
                rt.fsubp(1);
            else
                rt.faddp(1);
            break;
    }
}

// (out, in, angles) on `columns` columns (4: rows 0-2 whole, 3: the 3x3 part with column 3
// written 0); `returns` are the return addresses of the CosSinFast calls.
inline void euler_rotate(Routine& rt, const EulerOrder& o, unsigned columns, GuestVa cos_sin_fast,
                         const GuestVa (&returns)[3]) {
    frame_enter(euler_frame_bytes(o));
    for (unsigned n = 0; n < o.angles; ++n) {
        push32(euler_local(kEs0 + 2 * n));
        push32(euler_local(kEc0 + 2 * n));
        push32(load32(arg32(2) + 4 * n));
        rt.call(cos_sin_fast, returns[n]);
        pop_args(12);
    }
    if (o.angles == 3) {
        const EulerLocal corners[4][3] = {{kEc0, kEc2, kEcc}, {kEs0, kEc2, kEsc}, {kEc0, kEs2, kEcs}, {kEs0, kEs2, kEss}};
        for (const auto& c : corners) {
            rt.fld_f32(euler_local(c[0]));
            rt.fmul(loadf32(euler_local(c[1])));
            rt.fstp_f32(euler_local(c[2]));
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        const EulerRow& row = o.rows[i];
        const GuestVa out_row = arg32(0) + 16 * i;
        if (row.count == 0) {
            for (unsigned j = 0; j < columns; ++j) {
                cpu.ecx = load32(arg32(1) + 16 * i + 4 * j);
                store32(out_row + 4 * j, cpu.ecx);
            }
        } else {
            for (unsigned t = 0; t < row.count; ++t) {
                if (row.terms[t].k.kind == EulerKind::kLone) continue;
                euler_form(rt, row.terms[t].k);
                rt.fstp_f32(euler_stored(o, t));
            }
            for (unsigned j = 0; j < columns; ++j) {
                for (unsigned t = 0; t < row.count; ++t) {
                    const EulerTerm& term = row.terms[t];
                    rt.fld_f32(term.k.kind == EulerKind::kLone ? euler_local(term.k.x) : euler_stored(o, t));
                    if (term.negate) rt.fchs();
                    rt.fmul(loadf32(arg32(1) + 16 * term.row + 4 * j));
                    if (t == 0) continue;
                    if (term.subtract)
                        rt.fsubp(1);
                    else
                        rt.faddp(1);
                }
                rt.fstp_f32(out_row + 4 * j);
            }
        }
        if (columns == 3) store32(out_row + 12, 0);
    }
    for (unsigned j = 0; j < 3; ++j) store32(arg32(0) + 48 + 4 * j, 0);
    store32(arg32(0) + 60, 0x3F800000u);
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

}  // namespace guest::mathsteps
