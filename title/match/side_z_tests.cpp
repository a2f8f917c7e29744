// Where things lie across the pitch as one side sees them: when the side's direction flips, its
// left and right flip with it. The band test and the clamp that moves a vector's z, the lateral
// distance tests and the side signs. The tests are strict and false for a NaN; the signs are
// built as the floats +1.0 and -1.0, and give -1.0 for a NaN in both of their forms, which part
// at equality with the threshold. Each call inside a routine pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace match_side;

// The threshold between the two signs, the factor of two of the signs, and the factor and the
// divisor of IsZNear's target.
constexpr GuestVa kThreshold = 0x2311D8, kSignFactor = 0x231228, kNearFactor = 0x231F60, kNearDivisor = 0x2311DC;
constexpr uint32_t kPlusOne = 0x3F800000, kMinusOne = 0xBF800000;

GuestF32 farg(unsigned n) { return loadf32(arg_addr(n)); }

// With the value in st(0): the sign as a float into the word at `sign`, popping the value.
// Form A (unless_below): -1.0 below the threshold or unordered, else +1.0 (equality gives +1.0).
// Form B: +1.0 above the threshold, else -1.0 (equality and unordered give -1.0).
void store_sign(Routine& rt, GuestVa sign, bool unless_below) {
    const X87Outcome o = rt.fcomp(K(kThreshold));
    const bool plus = unless_below ? !(o == kBelow || o == kUnordered) : o == kAbove;
    store32(sign, plus ? kPlusOne : kMinusOne);
}

// A sign routine's body: the value its steps push, its sign as a float local, that pushed.
template <class Value>
void sign_routine(Routine& rt, bool unless_below, Value push_value) {
    frame_enter(4);
    const GuestVa sign = cpu.ebp - 4;
    push_value();
    store_sign(rt, sign, unless_below);
    rt.fld_f32(sign);
    frame_leave();
    ret();
}

// (v, low, high, dir): 1 when v.z dir is above high (IsZScaledAbove with 1.0), else 2 when it is
// below -low (with -1.0, asked only then), else 0.
uint32_t z_band(Routine& rt, GuestVa self) {
    if (call_cdecl(rt, gva::IsZScaledAbove, self, {arg32(0), arg32(2), kPlusOne, arg32(3)}) != 0) return 1;
    if (call_cdecl(rt, gva::IsZScaledAbove, self, {arg32(0), arg32(1), kMinusOne, arg32(3)}) != 0) return 2;
    return 0;
}

// With a difference in st(0): eax = 1 when its absolute value (AbsF of it as a float argument)
// is strictly below the limit argument, else 0.
void abs_below(Routine& rt, unsigned limit_arg, GuestVa self) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(gva::AbsF, self);
    pop_args(4);
    cpu.eax = rt.fcomp(farg(limit_arg)) == kBelow ? 1 : 0;
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (v, limit, a, b): 1 when v.z s > limit, s = -1.0 when a b is below the threshold (or
// unordered), else +1.0.
GUEST_FUNCTION(IsZScaledAbove, 0x08A295) {
    frame_enter(4);
    const GuestVa s = cpu.ebp - 4;
    fld_f32(arg_addr(2));
    fmul(farg(3));
    store_sign(*this, s, true);
    fld_f32(arg32(0) + 8);
    fmul(loadf32(s));
    cpu.eax = fcomp(farg(1)) == kAbove ? 1 : 0;
    frame_leave();
    ret();
}

// (u, v, s): st(0) = +1.0 when (u.z - v.z) s is above the threshold, else -1.0.
GUEST_FUNCTION(SignOfZOffset, 0x08A2EE) {
    sign_routine(*this, false, [this] {
        fld_f32(arg32(0) + 8);
        fsub(loadf32(arg32(1) + 8));
        fmul(farg(2));
    });
}

// (a, v, s): st(0) = +1.0 when (a - v.z) s is above the threshold, else -1.0.
GUEST_FUNCTION(SignOfZOffsetB, 0x08A325) {
    sign_routine(*this, false, [this] {
        fld_f32(arg_addr(0));
        fsub(loadf32(arg32(1) + 8));
        fmul(farg(2));
    });
}

// (v, s): st(0) = the sign factor times SignOfZOffsetB(0.0, v, s), the product left unrounded.
GUEST_FUNCTION(ScaledSignOfZOffset, 0x08A359) {
    frame_enter();
    call_cdecl(*this, gva::SignOfZOffsetB, gva::ScaledSignOfZOffset, {0, arg32(0), arg32(1)});
    fmul(K(kSignFactor));
    frame_leave();
    ret();
}

// (entry): st(0) = -1.0 when the entry's lateral value times the sign factor is below the
// threshold (or unordered), else +1.0.
GUEST_FUNCTION(SignOfWord12, 0x08A376) {
    sign_routine(*this, true, [this] {
        fld_f32(arg32(0) + kEntryLateral);
        fmul(K(kSignFactor));
    });
}

// (entry, s): st(0) = +1.0 when the z of the entry's run direction (+1184) times s is above the
// threshold, else -1.0.
GUEST_FUNCTION(SignOfField1184, 0x08A3AA) {
    sign_routine(*this, false, [this] {
        fld_f32(arg32(0) + kEntryRunDirectionZ);
        fmul(farg(1));
    });
}

// (v, a, b, limit): 1 when |a b x factor / divisor - v.z| < limit, formed left to right.
GUEST_FUNCTION(IsZNear, 0x08A3DE) {
    frame_enter();
    fld_f32(arg_addr(1));
    fmul(farg(2));
    fmul(K(kNearFactor));
    fdiv(K(kNearDivisor));
    fsub(loadf32(arg32(0) + 8));
    abs_below(*this, 3, gva::IsZNear);
    frame_leave();
    ret();
}

// (v, w, limit): 1 when |v.z - w.z| < limit.
GUEST_FUNCTION(IsZDistanceBelow, 0x08A427) {
    frame_enter();
    fld_f32(arg32(0) + 8);
    fsub(loadf32(arg32(1) + 8));
    abs_below(*this, 2, gva::IsZDistanceBelow);
    frame_leave();
    ret();
}

// (v, z, limit): 1 when |v.z - z| < limit. Nothing in the match code calls it.
GUEST_FUNCTION(IsZNearValue, 0x08A464) {
    frame_enter();
    fld_f32(arg32(0) + 8);
    fsub(farg(1));
    abs_below(*this, 2, gva::IsZNearValue);
    frame_leave();
    ret();
}

// (v, low, high, dir): 1 when v.z dir > high or, asked only when that fails, v.z dir < -low.
GUEST_FUNCTION(IsZOutside, 0x08A53E) {
    frame_enter();
    cpu.eax = z_band(*this, gva::IsZOutside) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (v, low, high, dir): v.z = high dir beyond high, else (-low) dir beyond -low; eax = 1 when it
// moved v.z, else 0. The value written is the bound times dir, not times the test's sign.
GUEST_FUNCTION(ClampZScaled, 0x08A593) {
    frame_enter();
    const uint32_t band = z_band(*this, gva::ClampZScaled);
    if (band == 1) {
        fld_f32(arg_addr(2));
        fmul(farg(3));
        fstp_f32(arg32(0) + 8);
    } else if (band == 2) {
        fld_f32(arg_addr(1));
        fchs();
        fmul(farg(3));
        fstp_f32(arg32(0) + 8);
    }
    cpu.eax = band != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (a, b): 1 when a.z b.z is above the threshold. Nothing in the match code calls it.
GUEST_FUNCTION(IsZSameSign, 0x08A630) {
    frame_enter();
    fld_f32(arg32(0) + 8);
    fmul(loadf32(arg32(1) + 8));
    cpu.eax = fcomp(K(kThreshold)) == kAbove ? 1 : 0;
    frame_leave();
    ret();
}
