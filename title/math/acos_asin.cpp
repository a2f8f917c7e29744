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
X87Outcome compare_x(GuestVa constant) {
    fld_f32(arg_addr(0));
    X87Outcome o = fcomp(K(constant));
    fnstsw_ax();
    return o;
}

void piece(const Piece& p) {
    fld_f32(arg_addr(0));
    fsub(K(p.lo));
    fdiv(K(p.width));
    fst_f32(cpu.ebp - 8);  // stored but not read again
    fmul(K(p.mult));
    fadd(K(p.base));
}

void polynomial() {
    const GuestVa s = cpu.ebp - 4;
    fld_f32(arg_addr(0));
    fmul(argf32(0));
    fstp_f32(s);
    fld_f32(kPoly[0]);
    for (int i = 1; i < 7; ++i) {
        fmul(loadf32(s));
        fadd(K(kPoly[i]));
    }
    fmul(argf32(0));
    fadd(K(kQuarter));
}

// Walks the decision tree; returns true when st(0) holds an end value (not to be subtracted).
bool evaluate(GuestVa low_end, GuestVa high_end) {
    if (compare_x(kLowSplit) & kBelow) {
        if (compare_x(kL4.lo) & (kAbove | kEqual)) return piece(kL4), false;
        if (compare_x(kL3.lo) & (kAbove | kEqual)) return piece(kL3), false;
        if (compare_x(kL2.lo) & (kAbove | kEqual)) return piece(kL2), false;
        if (compare_x(kLowest) & kAbove) return piece(kL1), false;
        fld_f32(low_end);
        return true;
    }
    if (!(compare_x(kCentreTop) & kAbove)) return polynomial(), false;
    if (compare_x(kH2.lo) & (kBelow | kEqual)) return piece(kH1), false;
    if (compare_x(kH3.lo) & (kBelow | kEqual)) return piece(kH2), false;
    if (compare_x(kH4.lo) & (kBelow | kEqual)) return piece(kH3), false;
    if (compare_x(kHighest) & kBelow) return piece(kH4), false;
    fld_f32(high_end);
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ACosFast, 0x066F8C) {
    frame_enter(8);
    evaluate(kAcosLowEnd, kAcosHighEnd);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ASinFast, 0x0671B4) {
    frame_enter(8);
    if (!evaluate(kAsinLowEnd, kAsinHighEnd)) fsubr(K(kQuarter));
    frame_leave();
    ret();
}
