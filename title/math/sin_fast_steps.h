#pragma once
// The steps of the sine and cosine routines, which hot callers of other files run in place of
// their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at
// the address: the fast members' steps, and the pieces every member of the family shares. Each
// routine's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/trig_common.h"

namespace guest {
void CosFast();
void SinFast();

namespace trig {
enum Quadrant { kN1, kN2, kP1, kP2 };

// Step 3: the quadrant, after wrapping by whole turns.
inline Quadrant find_quadrant(Routine& rt, SlotCompares& compare) {
    WrapGuard guard;
    for (;;) {
        if (compare(kZ) & (kBelow | kUnordered)) {
            if (!(compare(kQn) & kBelow)) return kN1;
            if (!(compare(kHn) & (kBelow | kUnordered)) || !wrap_up(rt, kHn, kT, kH, guard, compare)) return kN2;
        } else {
            if (compare(kQp) & kBelow) return kP1;
            if (!(compare(kH) & (kAbove | kUnordered)) || !wrap_down(rt, kH, kT, kHn, guard, compare)) return kP2;
        }
    }
}

// Step 3 with the fold: after a fold (N2, P2) x = H + a or H - a is stored to the slot and
// left on the x87 stack.
inline Quadrant reduce(Routine& rt, SlotCompares& compare) {
    const Quadrant q = find_quadrant(rt, compare);
    compare.finish(rt);
    if (q == kN2 || q == kP2) {
        rt.fld_f32(kH);
        if (q == kN2)
            rt.fadd(loadf32(slot()));
        else
            rt.fsub(loadf32(slot()));
        rt.fst_f32(slot());
    }
    return q;
}

// Step 4: t = a a from the slot, or x times its stored copy after a fold.
inline void square(Routine& rt, Quadrant q, GuestVa t) {
    if (q == kN2 || q == kP2) {
        rt.fmul(loadf32(slot()));
    } else {
        rt.fld_f32(slot());
        rt.fmul(loadf32(slot()));
    }
    rt.fstp_f32(t);
}

// What every member does first: the frame with the local of the square (its address in t), the
// entry tests and the reduction.
inline Quadrant enter_and_reduce(Routine& rt, GuestVa nan_return, GuestVa& t) {
    frame_enter(4);
    t = cpu.ebp - 4;
    SlotCompares compare;
    entry_tests(rt, nan_return, compare);
    return reduce(rt, compare);
}

inline void cosine(Routine& rt, unsigned order, GuestVa nan_return) {
    GuestVa t;
    const Quadrant q = enter_and_reduce(rt, nan_return, t);
    square(rt, q, t);
    cos_poly(rt, order, t);
    if (q == kN2 || q == kP2) rt.fchs();
    frame_leave();
    ret();
}

inline void sine(Routine& rt, unsigned order, GuestVa nan_return) {
    GuestVa t;
    Quadrant q = enter_and_reduce(rt, nan_return, t);
    if (q == kN1) {  // the negation first, squared as after a fold
        rt.fld_f32(slot());
        rt.fchs();
        rt.fst_f32(slot());
        q = kN2;
        square(rt, q, t);
        sin_poly(rt, order, t);
        rt.fchs();
    } else {
        square(rt, q, t);
        sin_poly(rt, order, t);
        if (q == kN2) rt.fchs();
    }
    frame_leave();
    ret();
}

}  // namespace trig

// The NaN test's return address is the entry plus the length of the code before it
// (prologue, fld, sub esp, fstp qword, call).
namespace sincossteps {
inline constexpr GuestVa kCosFast = 0x067897, kSinFast = 0x068240, kNanTestCall = 0x12;
}  // namespace sincossteps

// CosFast(angle) and SinFast(angle): the order-3 polynomials, left in st(0).
inline void cos_fast_steps(Routine& rt) { trig::cosine(rt, 3, sincossteps::kCosFast + sincossteps::kNanTestCall); }
inline void sin_fast_steps(Routine& rt) { trig::sine(rt, 3, sincossteps::kSinFast + sincossteps::kNanTestCall); }
}  // namespace guest
