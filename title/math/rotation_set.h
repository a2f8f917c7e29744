#pragma once
// The shape the title's rotation method sets share: for an axis order from two or three angles,
// a builder that writes R (the first angle's rotation rightmost) and a rotator that multiplies a
// matrix by it from the left, out = R x in.
//
// Every worker calls CosSinFast for each angle into its frame (c1, s1, c2, s2, c3, s3); the
// three-angle ones then form the four products u1 = c1 c3, u2 = c1 s3, u3 = s1 c3, u4 = s1 s3
// as floats (each set names them its own way). An order is its table of coefficients: a lone
// cosine or sine (copied), a negated one (sign-flipped on the x87), or a product expression
// rounded to float. The builders write the sixteen words of out in address order. The rotators
// form each row's coefficients into frame floats just before the row and compute
// out[i][j] = ((in[0][j] k0 + in[1][j] k1) + in[2][j] k2) over all four columns, in the row
// forms an order gives where a term drops out or a difference stands for a negated
// coefficient; a two-angle rotator may instead form temporaries of its own at fixed points and
// name them in its rows. With out == in they first save rows 0 and 1 (or row 0 alone) and read
// them from the copy; else they copy row 3 at the end.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(CosSinFast, 0x067C68)

namespace guest::rotation_set {

inline constexpr uint32_t kOneWord = 0x3F800000u;

// The frame floats, ebp - 4 down: the cosines and sines, the shared products, the row's
// coefficients, a two-angle rotator's temporaries; below them the save area of rows 0 and 1.
enum Local : uint8_t { kC1, kS1, kC2, kS2, kC3, kS3, kU1, kU2, kU3, kU4, kK0, kK1, kK2, kT1, kT2, kT3, kT4, kLocalCount };
inline constexpr uint32_t kFrameBytes = 4 * kLocalCount + 32;
inline GuestVa local(unsigned v) { return cpu.ebp - 4 - 4 * v; }
inline GuestVa save_area() { return cpu.ebp - kFrameBytes; }

// A coefficient of R.
enum class Kind : uint8_t { kZero, kOne, kCopy, kNeg, kMul, kLeadMul, kMulLead };
struct Coef {
    Kind kind;
    Local x = kC1, y = kC1, lead = kC1;
    bool negate = false;    // kMul, kMulLead: y sign-flipped; kLeadMul: the lead sign-flipped
    bool subtract = false;  // kLeadMul: lead - x y, else lead + x y
};
constexpr Coef zero() { return {Kind::kZero}; }
constexpr Coef one() { return {Kind::kOne}; }  // a builder's word 1.0
constexpr Coef copy(Local x) { return {Kind::kCopy, x}; }
constexpr Coef neg(Local x) { return {Kind::kNeg, x}; }
constexpr Coef mul(Local x, Local y) { return {Kind::kMul, x, y}; }
constexpr Coef mul_neg(Local x, Local y) { return {Kind::kMul, x, y, kC1, true}; }  // x (-y)
constexpr Coef neg_mul(Local x, Local y) { return mul_neg(y, x); }                  // (-x) y, the same product
constexpr Coef plus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead}; }  // lead + x y
constexpr Coef minus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead, false, true}; }
constexpr Coef neg_minus(Local lead, Local x, Local y) { return {Kind::kLeadMul, x, y, lead, true, true}; }
constexpr Coef mul_minus(Local x, Local y, Local lead) { return {Kind::kMulLead, x, y, lead}; }  // x y - lead
constexpr Coef mul_neg_minus(Local x, Local y, Local lead) { return {Kind::kMulLead, x, y, lead, true}; }

// A term of a rotator row: in's row times a coefficient (a lone frame float is used in place,
// sign-flipped first when `negate`), added or (a difference in place of a negated coefficient)
// subtracted.
struct Term {
    uint8_t row;
    Coef k;
    bool subtract = false;
    bool negate = false;
};
struct RowForm {
    uint8_t count = 0;  // 0: the general form, the three coefficients of R's row added
    Term terms[3] = {};
};
constexpr Term add(uint8_t row, Local x) { return {row, copy(x)}; }
constexpr Term sub(uint8_t row, Local x) { return {row, copy(x), true}; }
constexpr Term add_neg(uint8_t row, Local x) { return {row, copy(x), false, true}; }

// A temporary of a two-angle rotator, formed at `at`: before the alias test (kBeforeAlias) or
// just before output row at - 1.
inline constexpr uint8_t kBeforeAlias = 0;
struct Temp {
    Local dst;
    Coef value;
    uint8_t at;
};

// What a rotator leaves in eax with separate matrices (in place it is out): the last word of
// row 3 copied, or one of the pointers.
enum class Eax : uint8_t { kLastWord, kOut, kIn };

struct Order {
    unsigned angles;
    Coef r[3][3];
    RowForm rows[3];
    Eax eax = Eax::kLastWord;
    uint8_t saved_rows = 2;
    uint8_t temp_count = 0;
    Temp temps[4] = {};
};

// CosSinFast(angle, &cos, &sin) for each angle from argument slot `first`, the sine's address
// pushed first; then, for three angles, u1 to u4.
inline void cos_sin(Routine& rt, unsigned angles, unsigned first, const GuestVa (&returns)[3]) {
    for (unsigned n = 0; n < angles; ++n) {
        push32(local(2 * n + 1));
        push32(local(2 * n));
        push32(arg32(first + n));
        rt.call(gva::CosSinFast, returns[n]);
        pop_args(12);
    }
    if (angles < 3) return;
    const Local products[4][3] = {{kC3, kC1, kU1}, {kS3, kC1, kU2}, {kC3, kS1, kU3}, {kS3, kS1, kU4}};
    for (const auto& p : products) {
        rt.fld_f32(local(p[0]));
        rt.fmul(loadf32(local(p[1])));
        rt.fstp_f32(local(p[2]));
    }
}
// The coefficient's value left in rt.st(0).
inline void form(Routine& rt, const Coef& k) {
    switch (k.kind) {
        case Kind::kZero: rt.fldz(); break;
        case Kind::kOne: rt.fld1(); break;
        case Kind::kCopy: rt.fld_f32(local(k.x)); break;
        case Kind::kNeg:
            rt.fld_f32(local(k.x));
            rt.fchs();
            break;
        case Kind::kMul:
            rt.fld_f32(local(k.x));
            rt.fld_f32(local(k.y));
            if (k.negate) rt.fchs();
            rt.fmulp(1);
            break;
        case Kind::kLeadMul:
            rt.fld_f32(local(k.lead));
            if (k.negate) rt.fchs();
            rt.fld_f32(local(k.x));
            rt.fmul(loadf32(local(k.y)));
            if (k.subtract)
                rt.fsubp(1);
            else
                rt.faddp(1);
            break;
        case Kind::kMulLead:
            rt.fld_f32(local(k.x));
            rt.fld_f32(local(k.y));
            if (k.negate) rt.fchs();
            rt.fmulp(1);
            rt.fsub(loadf32(local(k.lead)));
            break;
    }
}

// (out, angles...): the sixteen words of R in address order; eax, ecx and edx end as out.
inline void build(Routine& rt, const Order& o, const GuestVa (&returns)[3]) {
    frame_enter(kFrameBytes);
    cos_sin(rt, o.angles, 1, returns);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = i / 4, c = i % 4;
        const GuestVa e = arg32(0) + 4 * i;
        if (r == 3 || c == 3) {
            store32(e, r == c ? kOneWord : 0);
            continue;
        }
        const Coef& k = o.r[r][c];
        if (k.kind == Kind::kZero || k.kind == Kind::kOne) {
            store32(e, k.kind == Kind::kOne ? kOneWord : 0);
        } else if (k.kind == Kind::kCopy) {
            cpu.eax = load32(local(k.x));
            store32(e, cpu.eax);
        } else {
            form(rt, k);
            rt.fstp_f32(e);
        }
    }
    cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    frame_leave();
    ret();
}

// (out, in, angles...): out = R x in, rows 0-2 over all four columns.
inline void rotate(Routine& rt, const Order& o, const GuestVa (&returns)[3]) {
    frame_enter(kFrameBytes);
    cos_sin(rt, o.angles, 2, returns);
    Term general[3][3];
    for (unsigned i = 0; i < 3; ++i)
        for (uint8_t c = 0; c < 3; ++c) general[i][c] = {c, o.r[i][c]};
    auto terms = [&](unsigned i) { return o.rows[i].count ? o.rows[i].terms : general[i]; };
    auto count = [&](unsigned i) { return o.rows[i].count ? o.rows[i].count : 3u; };
    auto temporaries = [&](uint8_t at) {
        for (unsigned t = 0; t < o.temp_count; ++t) {
            if (o.temps[t].at != at) continue;
            form(rt, o.temps[t].value);
            rt.fstp_f32(local(o.temps[t].dst));
        }
    };
    // A row's coefficients that are not a lone frame float, into the frame.
    auto coefficients = [&](unsigned i) {
        temporaries(static_cast<uint8_t>(i + 1));
        for (unsigned t = 0; t < count(i); ++t) {
            if (terms(i)[t].k.kind == Kind::kCopy) continue;
            form(rt, terms(i)[t].k);
            rt.fstp_f32(local(kK0 + t));
        }
    };
    if (o.temp_count)
        temporaries(kBeforeAlias);
    else
        coefficients(0);
    const bool same = arg32(0) == arg32(1);
    if (same) {
        for (unsigned w = 0; w < 4u * o.saved_rows; ++w) {
            cpu.eax = load32(arg32(1) + 4 * w);
            store32(save_area() + 4 * w, cpu.eax);
        }
    }
    for (unsigned i = 0; i < 3; ++i) {
        if (i > 0 || o.temp_count) coefficients(i);
        for (unsigned j = 0; j < 4; ++j) {
            for (unsigned t = 0; t < count(i); ++t) {
                const Term& term = terms(i)[t];
                const GuestVa row =
                    same && term.row < o.saved_rows ? save_area() + 16 * term.row : arg32(1) + 16 * term.row;
                rt.fld_f32(row + 4 * j);
                const GuestVa k = term.k.kind == Kind::kCopy ? local(term.k.x) : local(kK0 + t);
                if (term.negate) {
                    rt.fld_f32(k);
                    rt.fchs();
                    rt.fmulp(1);
                } else {
                    rt.fmul(loadf32(k));
                }
                if (t == 0) continue;
                if (term.subtract)
                    rt.fsubp(1);
                else
                    rt.faddp(1);
            }
            rt.fstp_f32(arg32(0) + 16 * i + 4 * j);
        }
    }
    if (same) {
        cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    } else {
        for (unsigned j = 0; j < 4; ++j) {
            cpu.eax = load32(arg32(1) + 48 + 4 * j);
            store32(arg32(0) + 48 + 4 * j, cpu.eax);
        }
        cpu.ecx = arg32(0);
        cpu.edx = arg32(1);
        if (o.eax == Eax::kOut) cpu.eax = arg32(0);
        if (o.eax == Eax::kIn) cpu.eax = arg32(1);
    }
    frame_leave();
    ret();
}

// A rotation about one axis applied from the left, (out, in, angle), with c and s of the angle:
// either first = in[first] c - in[second] s and second = in[second] c + in[first] s, or (sum
// first) first = in[first] c + in[second] s and second = in[second] c - in[first] s, each
// element the two products then their sum or difference, all four columns. With out == in the
// row written first is saved and read from the copy, the kept rows are not written; apart the
// kept rows are copied as words where `kept_at` puts them: 0 before the first row, 1 between
// the two, 2 after. eax ends as out in place, else as in[3][3]'s bits with ecx = out, edx = in.
struct AxisRotation {
    uint8_t first, second;
    bool sum_first;
    uint8_t kept[2];
    uint8_t kept_at[2];
};
inline void rotate_axis(Routine& rt, const AxisRotation& a, GuestVa return_va) {
    frame_enter(kFrameBytes);
    cos_sin(rt, 1, 2, {return_va});
    const bool same = arg32(0) == arg32(1);
    auto copy_kept = [&](uint8_t at) {
        for (unsigned k = 0; k < 2; ++k) {
            if (same || a.kept_at[k] != at) continue;
            for (unsigned j = 0; j < 4; ++j) {
                cpu.eax = load32(arg32(1) + 16 * a.kept[k] + 4 * j);
                store32(arg32(0) + 16 * a.kept[k] + 4 * j, cpu.eax);
            }
        }
    };
    if (same) {
        for (unsigned j = 0; j < 4; ++j) {
            cpu.eax = load32(arg32(1) + 16 * a.first + 4 * j);
            store32(save_area() + 4 * j, cpu.eax);
        }
    }
    const GuestVa first = same ? save_area() : arg32(1) + 16 * a.first;
    auto row = [&](GuestVa lead, GuestVa other, bool sum, unsigned out_row) {
        for (unsigned j = 0; j < 4; ++j) {
            rt.fld_f32(lead + 4 * j);
            rt.fmul(loadf32(local(kC1)));
            rt.fld_f32(other + 4 * j);
            rt.fmul(loadf32(local(kS1)));
            if (sum)
                rt.faddp(1);
            else
                rt.fsubp(1);
            rt.fstp_f32(arg32(0) + 16 * out_row + 4 * j);
        }
    };
    copy_kept(0);
    row(first, arg32(1) + 16 * a.second, a.sum_first, a.first);
    copy_kept(1);
    row(arg32(1) + 16 * a.second, first, !a.sum_first, a.second);
    copy_kept(2);
    if (same) {
        cpu.eax = cpu.ecx = cpu.edx = arg32(0);
    } else {
        cpu.ecx = arg32(0);
        cpu.edx = arg32(1);
    }
    frame_leave();
    ret();
}

}  // namespace guest::rotation_set
