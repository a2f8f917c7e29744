// The title's sine and cosine family: the angle is tested for NaN and admissibility, wrapped
// by whole turns, folded by the half turn into the quarter turns around zero, and evaluated
// by polynomials in its square (order 3 for the fast members, 6 for the accurate ones).
#include <cstdint>

#include "title/common/held_calls.h"
#include "title/math/sin_fast_steps.h"
#include "title/math/trig_common.h"

namespace guest {
using namespace trig;

namespace {
// Output pointer `slot` loaded into the scratch register the guest's quadrant path uses for it:
// ecx, edx, eax by turn (the cosine's turn is 0 in N1, 1 in P2, 2 otherwise; the sine's is one
// further). Each register is written by name, so the other guest registers stay where the
// compiler keeps them.
GuestVa load_output(unsigned slot, unsigned turn) {
    const GuestVa out = arg32(slot);
    switch (turn % 3) {
        case 0: cpu.ecx = out; break;
        case 1: cpu.edx = out; break;
        default: cpu.eax = out; break;
    }
    return out;
}

// cosOut is written before sinOut.
void cosine_sine(Routine& rt, unsigned order, GuestVa nan_return) {
    enum { kAngle, kCosOut, kSinOut };
    frame_enter(4);
    TrigWords w;
    const Quadrant q = enter_and_reduce(rt, nan_return, w);
    square(rt, q, w.t, w.slot);
    cos_poly(rt, order, w.t);
    if (q == kN2 || q == kP2) rt.fchs();
    const unsigned turn = q == kN1 ? 0 : q == kP2 ? 1 : 2;
    const GuestVa cos_out = load_output(kCosOut, turn);
    rt.fstp_f32(cos_out);
    w.slot.forget();  // the output may lie anywhere: both words are read from the stack again
    w.t.forget();
    if (q == kN1) {
        w.slot.fld_f32(rt);
        rt.fchs();
        w.slot.fstp_f32(rt);
    }
    sin_poly(rt, order, w.t, w.slot);
    if (q == kN1 || q == kN2) rt.fchs();
    rt.fstp_f32(load_output(kSinOut, turn + 1));
    frame_leave();
    ret();
}

// The NaN test runs its steps in place; CosSinFast runs alone while the table holds it
// (held_calls.h).
constexpr HeldCallee kNanTest[] = {{guest::CrtIsNan, gva::CrtIsNan}};
}  // namespace
}  // namespace guest

// The NaN test's return address is the entry plus the length of the code before it
// (prologue, fld, sub esp, fstp qword, call).
GUEST_FUNCTION(CosFast, 0x067897) { cos_fast_steps(*this); }
GUEST_FUNCTION(CosAccurate, 0x067A48) { cosine(*this, 6, 0x067A48 + 0x12); }
GUEST_FUNCTION(SinFast, 0x068240) { sin_fast_steps(*this); }
GUEST_FUNCTION(SinAccurate, 0x068402) { sine(*this, 6, 0x068402 + 0x12); }
GUEST_FUNCTION(CosSinFast, 0x067C68) {
    run_held_steps(kNanTest, [&](auto) { cosine_sine(*this, 3, 0x067C68 + 0x12); });
}
GUEST_FUNCTION(CosSinAccurate, 0x067EE0) { cosine_sine(*this, 6, 0x067EE0 + 0x12); }
