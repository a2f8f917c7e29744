// The title's tangent: the entry test and polynomials of the sine and cosine family, a
// reduction by half turns into the quarter turns around zero, bound constants near the poles,
// and float(sine) / float(cosine).
#include <cstdint>

#include "title/math/trig_common.h"

namespace guest {
using namespace trig;

namespace {
constexpr GuestVa kTNn = 0x231388;  // lowest angle on the negative side still computed
constexpr GuestVa kTNp = 0x23138C;  // first angle on the positive side no longer computed

// From the reduction on, on the frame that ebp points at: [ebp+8] the angle, [ebp-4] t,
// [ebp-8] the sine, [ebp-12] the cosine. Ends with the routine's exit.
void tangent_from_reduction(Routine& rt, unsigned order, SlotCompares& compare) {
    const GuestVa t = cpu.ebp - 4, sine = cpu.ebp - 8, cosine = cpu.ebp - 12;
    WrapGuard guard;
    bool negative;
    for (;;) {
        if (compare(kZ) & (kBelow | kUnordered)) {
            if (!(compare(kTNn) & kBelow)) {
                negative = true;
                break;
            }
            if (compare(kQn) & (kBelow | kUnordered)) {
                if (wrap_up(rt, kQn, kH, kQp, guard, compare)) continue;
                negative = true;  // a wrap that cannot proceed: compute where the angle is
                break;
            }
            compare.finish(rt);
            rt.fld_f32(kLo);
            frame_leave();
            ret();
            return;
        }
        if (compare(kTNp) & kBelow) {
            negative = false;
            break;
        }
        if (compare(kQp) & (kAbove | kUnordered)) {
            if (wrap_down(rt, kQp, kH, kQn, guard, compare)) continue;
            negative = false;
            break;
        }
        compare.finish(rt);
        rt.fld_f32(kHi);
        frame_leave();
        ret();
        return;
    }
    compare.finish(rt);
    rt.fld_f32(slot());
    rt.fmul(loadf32(slot()));
    rt.fstp_f32(t);
    cos_poly(rt, order, t);
    rt.fstp_f32(cosine);
    if (negative) {
        rt.fld_f32(slot());
        rt.fchs();
        rt.fstp_f32(slot());
    }
    sin_poly(rt, order, t);
    if (negative) rt.fchs();
    rt.fstp_f32(sine);
    rt.fld_f32(sine);
    rt.fdiv(loadf32(cosine));
    frame_leave();
    ret();
}

void tangent(Routine& rt, unsigned order, GuestVa nan_return) {
    frame_enter(12);
    SlotCompares compare;
    entry_tests(rt, nan_return, compare);
    tangent_from_reduction(rt, order, compare);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(TanFast, 0x068633) { tangent(*this, 3, 0x068633 + 0x14); }
GUEST_FUNCTION(TanAccurate, 0x0687EE) { tangent(*this, 6, 0x0687EE + 0x14); }

// TanAccurate's reduction as an entry of its own: no prologue and no entry tests; it works
// on the TanAccurate frame that ebp points at and returns through that frame.
GUEST_FUNCTION(TanAccurateLoopEntry, 0x068837) {
    SlotCompares compare;
    tangent_from_reduction(*this, 6, compare);
}
GUEST_FUNCTION(TanAccurateLoopJump, 0x068A0E) { jump(gva::TanAccurateLoopEntry); }
