#pragma once
// Shared pieces of the title's sine, cosine and tangent routines: the title constants they
// read, the entry test (NaN and admissible range), the wrap loops and the polynomials.
#include <bit>
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/math/frame_local.h"

namespace guest::trig {

// Title constants (read from guest memory at every use).
inline constexpr GuestVa kC0 = 0x2311C8;  // constant term of every polynomial
inline constexpr GuestVa kZ = 0x2311D8;   // sign test of the angle
inline constexpr GuestVa kQp = 0x2311F0;  // the quarter turn
inline constexpr GuestVa kQn = 0x231218;  // minus the quarter turn
inline constexpr GuestVa kH = 0x23121C;   // the half turn
inline constexpr GuestVa kT = 0x231220;   // the full turn
inline constexpr GuestVa kHn = 0x231224;  // minus the half turn
inline constexpr GuestVa kLo = 0x231250;  // lowest admissible angle
inline constexpr GuestVa kHi = 0x231254;  // highest admissible angle
inline constexpr GuestVa kCosCoef[6] = {0x23135C, 0x231360, 0x231364, 0x231368, 0x23136C, 0x231370};
inline constexpr GuestVa kSinCoef[6] = {0x231294, 0x231374, 0x231378, 0x23137C, 0x231380, 0x231384};

// The angle's argument slot, overwritten with the reduced angle as the routines work.
inline GuestVa slot() { return arg_addr(0); }

// The compares of the entry tests, the reduction and its wrap loops: each is "fld slot /
// fcomp K / fnstsw ax" with its branch right after. What one compare leaves behind (the float
// in the register below TOP, the condition bits, ax) the next one overwrites, and nothing in
// between reads it (a wrap step only loads, adds and stores the slot, and a compare always
// follows it); so each compare here only finds its outcome, and finish() steps the last one in
// full before anything else uses the x87 state, which leaves exactly what the guest's last
// compare left. The guest loads (slot, then K) are made at each compare, as the guest makes
// them.
class SlotCompares {
public:
    X87Outcome operator()(GuestVa constant) {
        const GuestF32 v = loadf32(slot());
        value_ = v;
        bits_ = std::bit_cast<uint32_t>(v.f);
        bound_ = K(constant);
        pending_ = true;
        return x87_order(value_, bound_);
    }
    // The slot's word as the last compare read it (the slot holds it until the next store).
    uint32_t slot_bits() const { return bits_; }
    // Before any other x87 step, call or return.
    void finish(Routine& rt) {
        if (!pending_) return;
        pending_ = false;
        rt.fld(value_);
        rt.fcomp(bound_);
        rt.fnstsw_ax();
    }

private:
    double value_ = 0, bound_ = 0;
    uint32_t bits_ = 0;
    bool pending_ = false;
};

inline void set_slot_zero() { store32(slot(), 0u); }

// Steps 1 and 2 of every member: a NaN angle and one outside [LO, HI] become 0.0.
// nan_test_return is the address after the call to the run-time's NaN test.
inline void entry_tests(Routine& rt, GuestVa nan_test_return, SlotCompares& compare) {
    rt.fld_f32(slot());
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call_inline<CrtIsNan, 0, crt_is_nan_steps>(gva::CrtIsNan, nan_test_return);
    pop_args(8);
    if (cpu.eax != 0) set_slot_zero();
    if (compare(kHi) & kAbove) {
        set_slot_zero();
        return;
    }
    if (compare(kLo) & kBelow) set_slot_zero();
}

// The wrap loops move the angle by whole turns (half turns for the tangent), one float store
// per step. A step that no longer changes the float would repeat forever (an angle so large
// that the step is below half its spacing, or an infinite one once LO/HI let it through); so
// would loops that hand the angle back and forth under inconsistent constants. Such angles
// are reduced by the exact remainder instead; every loop that ends on its own is left to run
// and gives exactly the title's result.
struct WrapGuard {
    uint32_t steps = 0;
    uint32_t passes = 0;       // wrap loops started
    bool reduced_far = false;  // the exact remainder has been used once already
};

// A loop that ends on its own takes fewer steps than this (about 2^25 at most: the float
// spacing must stay below twice the step).
inline constexpr uint32_t kWrapStepCap = 1u << 26;
// With consistent constants one wrap loop brings the angle into range; loops that keep
// handing it back and forth are stopped after this many.
inline constexpr uint32_t kWrapPassCap = 64;

inline bool wrap_allowed(WrapGuard& guard) {
    if (!guard.reduced_far && ++guard.passes > kWrapPassCap) guard.reduced_far = true;
    return !guard.reduced_far;
}

// Puts the exact remainder of the slot by the step, moved into [low, high], into the slot; an
// infinite angle or an unusable step gives 0.0 as an inadmissible angle does. Inline with the
// loops that reach it: it touches guest memory only (and the remainder errno at most), so the
// compiler keeps the guest registers and the control word in host registers across the loops,
// where a call compiled apart would make it read them all again after them.
inline void reduce_far(GuestVa step, GuestVa low, GuestVa high) {
    const double a = loadf32(slot()), t = std::fabs(K(step));
    if (!std::isfinite(a) || !std::isfinite(t) || t == 0) {
        set_slot_zero();
        return;
    }
    double r = std::fmod(a, t);  // exact
    if (r > K(high)) r -= t;
    if (r < K(low)) r += t;
    storef32(slot(), r);
}

// Downward wrap: while the slot is above `limit` (ordered), slot = slot - step. Returns false
// when the reduction must not be started again: the remainder was already used, or the loop
// made no step (a NaN constant makes the guest start its reduction again forever).
inline bool wrap_down(Routine& rt, GuestVa limit, GuestVa step, GuestVa low, WrapGuard& guard, SlotCompares& compare) {
    if (!wrap_allowed(guard)) return false;
    bool moved = false;
    while (compare(limit) & kAbove) {
        moved = true;
        const uint32_t before = load32(slot());
        rt.fld_f32(slot());
        rt.fsub(K(step));
        rt.fstp_f32(slot());
        if (load32(slot()) == before || ++guard.steps > kWrapStepCap) {
            reduce_far(step, low, limit);
            guard.reduced_far = true;
            return true;
        }
    }
    return moved;
}

// Upward wrap: while the slot is below `limit` (ordered), slot = slot + step; returns as
// wrap_down.
inline bool wrap_up(Routine& rt, GuestVa limit, GuestVa step, GuestVa high, WrapGuard& guard, SlotCompares& compare) {
    if (!wrap_allowed(guard)) return false;
    bool moved = false;
    while (compare(limit) & kBelow) {
        moved = true;
        const uint32_t before = load32(slot());
        rt.fld_f32(slot());
        rt.fadd(K(step));
        rt.fstp_f32(slot());
        if (load32(slot()) == before || ++guard.steps > kWrapStepCap) {
            reduce_far(step, limit, high);
            guard.reduced_far = true;
            return true;
        }
    }
    return moved;
}

// Horner on the x87 stack with the float t in the local t: P (cosine) and Q (sine, ending with
// the multiplication by the float in the slot); order 3 for the fast members, 6 for the accurate.
// Unrolled whole, as the steps of x87_steps.h are. t and the slot are read through FrameLocal,
// which gives the words the steps just stored there.
inline void cos_poly(Routine& rt, unsigned order, const FrameLocal& t) {
    rt.fld_f32(kCosCoef[order - 1]);
#pragma GCC unroll 8
    for (unsigned i = order - 1; i-- > 0;) {
        rt.fmul(t.loadf32());
        rt.fadd(K(kCosCoef[i]));
    }
    rt.fmul(t.loadf32());
    rt.fadd(K(kC0));
}
inline void sin_poly(Routine& rt, unsigned order, const FrameLocal& t, const FrameLocal& s) {
    rt.fld_f32(kSinCoef[order - 1]);
#pragma GCC unroll 8
    for (unsigned i = order - 1; i-- > 0;) {
        rt.fmul(t.loadf32());
        rt.fadd(K(kSinCoef[i]));
    }
    rt.fmul(t.loadf32());
    rt.fadd(K(kC0));
    rt.fmul(s.loadf32());
}
// The same with every read from guest memory, t at t_va.
inline void cos_poly(Routine& rt, unsigned order, GuestVa t_va) { cos_poly(rt, order, FrameLocal(t_va)); }
inline void sin_poly(Routine& rt, unsigned order, GuestVa t_va) {
    sin_poly(rt, order, FrameLocal(t_va), FrameLocal(slot()));
}

}  // namespace guest::trig
