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
inline Quadrant reduce(Routine& rt, SlotCompares& compare, FrameLocal& s) {
    const Quadrant q = find_quadrant(rt, compare);
    compare.finish(rt);
    if (q == kN2 || q == kP2) {
        rt.fld_f32(kH);
        if (q == kN2)
            rt.fadd(loadf32(slot()));
        else
            rt.fsub(loadf32(slot()));
        s.fst_f32(rt);
    } else {
        s.read_as(compare.slot_bits());
    }
    return q;
}

// Step 4: t = a a from the slot, or x times its stored copy after a fold.
inline void square(Routine& rt, Quadrant q, FrameLocal& t, const FrameLocal& s) {
    if (q == kN2 || q == kP2) {
        rt.fmul(s.loadf32());
    } else {
        s.fld_f32(rt);
        rt.fmul(s.loadf32());
    }
    t.fstp_f32(rt);
}

// The words of every member's frame: the angle's slot and the local of the square.
struct TrigWords {
    FrameLocal slot{guest::trig::slot()};
    FrameLocal t{cpu.ebp - 4};
};

// What every member does first, once its frame is entered (with the local of the square): the
// entry tests and the reduction.
inline Quadrant enter_and_reduce(Routine& rt, GuestVa nan_return, TrigWords& w) {
    SlotCompares compare;
    entry_tests(rt, nan_return, compare);
    return reduce(rt, compare, w.slot);
}

inline void cosine(Routine& rt, unsigned order, GuestVa nan_return) {
    frame_enter(4);
    TrigWords w;
    const Quadrant q = enter_and_reduce(rt, nan_return, w);
    square(rt, q, w.t, w.slot);
    cos_poly(rt, order, w.t);
    if (q == kN2 || q == kP2) rt.fchs();
    frame_leave();
    ret();
}

inline void sine(Routine& rt, unsigned order, GuestVa nan_return) {
    frame_enter(4);
    TrigWords w;
    Quadrant q = enter_and_reduce(rt, nan_return, w);
    if (q == kN1) {  // the negation first, squared as after a fold
        w.slot.fld_f32(rt);
        rt.fchs();
        w.slot.fst_f32(rt);
        q = kN2;
        square(rt, q, w.t, w.slot);
        sin_poly(rt, order, w.t, w.slot);
        rt.fchs();
    } else {
        square(rt, q, w.t, w.slot);
        sin_poly(rt, order, w.t, w.slot);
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
