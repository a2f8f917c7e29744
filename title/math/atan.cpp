// Arc tangent of one float and the angle of a point (y, x): truncated odd power series, on
// the argument between two bounds and on its reciprocal otherwise. No fpatan.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8;      // upper bound of the direct range, numerator of w
constexpr GuestVa kLowBound = 0x231228; // lower bound of the direct range
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kQuarter = 0x2311F0;  // combined with the reciprocal series
constexpr GuestVa kMinusQuarter = 0x231218;
constexpr GuestVa kHalfTurn = 0x23121C; // ATan2Fast's correction for x below zero

// Series coefficients c3, c5, ..., c27.
constexpr GuestVa coefficient(unsigned power) { return 0x231358 - 2 * (power - 3); }

// Frame offsets (from ebp) of the stored powers: direct s2, s3, s5, ..., s27 and reciprocal
// sw, s2, s3, s5, ..., s15.
struct SeriesLocals {
    int32_t direct[14];
    int32_t reciprocal[10];
};
constexpr SeriesLocals kATanLocals{{-20, -8, -48, -44, -24, -60, -32, -56, -28, -52, -40, -16, -36, -12},
                                   {-72, -88, -84, -96, -76, -92, -68, -80, -64}};
constexpr SeriesLocals kATan2Locals{{-24, -12, -52, -48, -28, -64, -36, -60, -32, -56, -44, -20, -40, -16},
                                    {-76, -92, -88, -100, -80, -96, -72, -84, -68}};

GuestVa local(int32_t offset) { return cpu.ebp + static_cast<uint32_t>(offset); }

X87Outcome compare(Routine& rt, GuestVa value_va, GuestVa constant) {
    rt.fld_f32(value_va);
    X87Outcome o = rt.fcomp(K(constant));
    rt.fnstsw_ax();
    return o;
}

// S(v) = v - c3 v^3 + c5 v^5 - ... - c27 v^27 of the single at v_va, left in st(0). The powers
// are stored as singles; each next power grows from the unrounded running product.
void direct_series(Routine& rt, GuestVa v_va, const SeriesLocals& l) {
    const GuestVa s2 = local(l.direct[0]);
    rt.fld_f32(v_va);
    rt.fmul(loadf32(v_va));
    rt.fst_f32(s2);
    rt.fmul(loadf32(v_va));
    rt.fst_f32(local(l.direct[1]));
    for (unsigned k = 2; k < 14; ++k) {
        rt.fmul(loadf32(s2));
        if (k < 13)
            rt.fst_f32(local(l.direct[k]));
        else
            rt.fstp_f32(local(l.direct[k]));
    }
    rt.fld_f32(coefficient(3));
    rt.fmul(loadf32(local(l.direct[1])));
    rt.fsubr(loadf32(v_va));
    for (unsigned k = 2; k < 14; ++k) {
        const unsigned power = 2 * k + 1;
        rt.fld_f32(coefficient(power));
        rt.fmul(loadf32(local(l.direct[k])));
        if (k % 2 == 0)
            rt.faddp(1);
        else
            rt.fsubp(1);
    }
}

// R(w) = -w + c3 w^3 - c5 w^5 + ... + c15 w^15 with the unrounded w in st(0); left in st(0).
void reciprocal_series(Routine& rt, const SeriesLocals& l) {
    const GuestVa sw = local(l.reciprocal[0]), s2 = local(l.reciprocal[1]);
    rt.fst_f32(sw);
    rt.fmul(loadf32(sw));
    rt.fst_f32(s2);
    rt.fmul(loadf32(sw));
    rt.fst_f32(local(l.reciprocal[2]));
    for (unsigned k = 3; k < 9; ++k) {
        rt.fmul(loadf32(s2));
        if (k < 8)
            rt.fst_f32(local(l.reciprocal[k]));
        else
            rt.fstp_f32(local(l.reciprocal[k]));
    }
    rt.fld_f32(sw);
    rt.fchs();
    for (unsigned k = 2; k < 9; ++k) {
        const unsigned power = 2 * k - 1;
        rt.fld_f32(coefficient(power));
        rt.fmul(loadf32(local(l.reciprocal[k])));
        if (k % 2 == 0)
            rt.faddp(1);
        else
            rt.fsubp(1);
    }
}

// value = value -/+ quarter depending on the comparison of v with one.
void combine_with_quarter(Routine& rt, GuestVa v_va, GuestVa value_va) {
    X87Outcome o = compare(rt, v_va, kOne);
    rt.fld_f32(value_va);
    if (o & kAbove)
        rt.fadd(K(kQuarter));
    else
        rt.fsub(K(kQuarter));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ATanFast, 0x067412) {
    frame_enter(96);
    const GuestVa x = arg_addr(0), result = cpu.ebp - 4;
    bool direct = false;
    if (compare(*this, x, kOne) & (kBelow | kEqual)) {
        if (compare(*this, x, kLowBound) & (kAbove | kEqual)) {
            if (compare(*this, x, kZero) & kEqual) {
                fld_f32(kZero);
                frame_leave();
                ret();
                return;
            }
            direct = true;
        }
    }
    if (direct) {
        direct_series(*this, x, kATanLocals);
    } else {
        fld_f32(kOne);
        fdiv(loadf32(x));
        reciprocal_series(*this, kATanLocals);
        fstp_f32(result);
        combine_with_quarter(*this, x, result);
    }
    fstp_f32(result);
    fld_f32(result);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ATan2Fast, 0x06760C) {
    frame_enter(100);
    const GuestVa y = arg_addr(0), x = arg_addr(1), r = cpu.ebp - 4, a = cpu.ebp - 8;
    auto finish = [] {
        frame_leave();
        ret();
    };
    if (compare(*this, x, kZero) & kEqual) {
        fld_f32(compare(*this, y, kZero) & (kBelow | kUnordered) ? kMinusQuarter : kQuarter);
        return finish();
    }
    if (compare(*this, y, kZero) & kEqual) {
        fld_f32(compare(*this, x, kZero) & (kBelow | kUnordered) ? kHalfTurn : kZero);
        return finish();
    }
    fld_f32(y);
    fdiv(loadf32(x));
    fst_f32(r);
    X87Outcome o = fcomp(K(kOne));
    fnstsw_ax();
    if ((o & (kBelow | kEqual)) && (compare(*this, r, kLowBound) & (kAbove | kEqual))) {
        direct_series(*this, r, kATan2Locals);
        fstp_f32(a);
    } else {
        fld_f32(kOne);
        fdiv(loadf32(r));
        reciprocal_series(*this, kATan2Locals);
        fstp_f32(a);
        combine_with_quarter(*this, r, a);
        fstp_f32(a);
    }
    if (compare(*this, x, kZero) & kBelow) {
        X87Outcome oy = compare(*this, y, kZero);
        fld_f32(a);
        if (oy & (kBelow | kUnordered))
            fsub(K(kHalfTurn));
        else
            fadd(K(kHalfTurn));
        fstp_f32(a);
    }
    fld_f32(a);
    finish();
}
