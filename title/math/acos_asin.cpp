// Arc cosine and arc sine: one piecewise approximation, a central odd polynomial, four linear
// pieces on either side and a constant at each end. ASinFast repeats ACosFast's decision tree
// and subtracts each piece from the quarter-turn constant, except at the two ends.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
namespace {
constexpr GuestVa kLowSplit = 0x231324;     // below: the low-side pieces
constexpr GuestVa kCentreTop = 0x2312E8;    // the polynomial up to here
constexpr GuestVa kLowest = 0x231228;       // L1 starts above it; also the polynomial's last term
constexpr GuestVa kHighest = 0x2311C8;      // H4 ends below it
constexpr GuestVa kQuarter = 0x2311F0;      // added after the polynomial; ASinFast's base
constexpr GuestVa kAcosLowEnd = 0x23121C, kAcosHighEnd = 0x2311D8;
constexpr GuestVa kAsinLowEnd = 0x231218, kAsinHighEnd = 0x2311F0;

// base + mult ((x - lo) / width)
struct Piece {
    GuestVa lo, width, mult, base;
};
constexpr Piece kL1{0x231228, 0x2312F0, 0x2312EC, 0x23121C};
constexpr Piece kL2{0x231300, 0x2312FC, 0x2312F8, 0x2312F4};
constexpr Piece kL3{0x231310, 0x23130C, 0x231308, 0x231304};
constexpr Piece kL4{0x231320, 0x23131C, 0x231318, 0x231314};
constexpr Piece kH1{0x2312E8, 0x2312E0, 0x2312DC, 0x2312D8};
constexpr Piece kH2{0x2312E4, 0x2312D0, 0x2312CC, 0x2312C8};
constexpr Piece kH3{0x2312D4, 0x2312C0, 0x2312BC, 0x2312B8};
constexpr Piece kH4{0x2312C4, 0x2312B4, 0x2312B0, 0x2312AC};

// Polynomial coefficients, highest first, then the constant term.
constexpr GuestVa kPoly[7] = {0x2312A8, 0x2312A4, 0x2312A0, 0x23129C, 0x231298, 0x231294, 0x231228};

// fld x / fcomp K / fnstsw ax
X87Outcome compare_x(Routine& rt, GuestVa constant) {
    rt.fld_f32(arg_addr(0));
    X87Outcome o = rt.fcomp(K(constant));
    rt.fnstsw_ax();
    return o;
}

void piece(Routine& rt, const Piece& p) {
    rt.fld_f32(arg_addr(0));
    rt.fsub(K(p.lo));
    rt.fdiv(K(p.width));
    rt.fst_f32(cpu.ebp - 8);  // stored but not read again
    rt.fmul(K(p.mult));
    rt.fadd(K(p.base));
}

void polynomial(Routine& rt) {
    const GuestVa s = cpu.ebp - 4;
    rt.fld_f32(arg_addr(0));
    rt.fmul(argf32(0));
    rt.fstp_f32(s);
    rt.fld_f32(kPoly[0]);
    for (int i = 1; i < 7; ++i) {
        rt.fmul(loadf32(s));
        rt.fadd(K(kPoly[i]));
    }
    rt.fmul(argf32(0));
    rt.fadd(K(kQuarter));
}

// Walks the decision tree; returns true when st(0) holds an end value (not to be subtracted).
bool evaluate(Routine& rt, GuestVa low_end, GuestVa high_end) {
    if (compare_x(rt, kLowSplit) & kBelow) {
        if (compare_x(rt, kL4.lo) & (kAbove | kEqual)) return piece(rt, kL4), false;
        if (compare_x(rt, kL3.lo) & (kAbove | kEqual)) return piece(rt, kL3), false;
        if (compare_x(rt, kL2.lo) & (kAbove | kEqual)) return piece(rt, kL2), false;
        if (compare_x(rt, kLowest) & kAbove) return piece(rt, kL1), false;
        rt.fld_f32(low_end);
        return true;
    }
    if (!(compare_x(rt, kCentreTop) & kAbove)) return polynomial(rt), false;
    if (compare_x(rt, kH2.lo) & (kBelow | kEqual)) return piece(rt, kH1), false;
    if (compare_x(rt, kH3.lo) & (kBelow | kEqual)) return piece(rt, kH2), false;
    if (compare_x(rt, kH4.lo) & (kBelow | kEqual)) return piece(rt, kH3), false;
    if (compare_x(rt, kHighest) & kBelow) return piece(rt, kH4), false;
    rt.fld_f32(high_end);
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ACosFast, 0x066F8C) {
    frame_enter(8);
    evaluate(*this, kAcosLowEnd, kAcosHighEnd);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ASinFast, 0x0671B4) {
    frame_enter(8);
    if (!evaluate(*this, kAsinLowEnd, kAsinHighEnd)) fsubr(K(kQuarter));
    frame_leave();
    ret();
}
