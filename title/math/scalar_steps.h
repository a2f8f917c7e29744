#pragma once
// The steps of the math core's tolerance tests, which hot callers of other files run in place of
// their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits
// at the address. IsNearZero's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
void IsNearZero();

namespace scalarsteps {
// The shared test: with d the value at d_va and tol in argument slot tol_slot, is
// -tol <= d <= tol with both comparisons ordered?
//   fld tol / fchs / fcomp d / fnstsw / test ah, 0x41 ... fld d / fcomp tol / ...
inline bool within(Routine& rt, GuestVa d_va, unsigned tol_slot) {
    rt.fld(rt.known_frame.argf32(tol_slot));
    rt.fchs();
    X87Outcome o = rt.fcomp(loadf32(d_va));
    rt.fnstsw_ax();
    if (!(o & (kBelow | kEqual))) return false;  // -tol above d, or unordered
    rt.fld_f32(d_va);
    o = rt.fcomp(rt.known_frame.argf32(tol_slot));
    rt.fnstsw_ax();
    return o & (kBelow | kEqual);
}

// Stores the 0/1 result to its frame slot and returns it in eax.
inline void finish_test(Routine& rt, GuestVa result_slot, bool result) {
    rt.known_frame.store32(result_slot, result ? 1u : 0u);
    cpu.eax = load32(result_slot);
    rt.known_frame.leave();
    ret();
}
}  // namespace scalarsteps

// IsNearZero(x, tol): -tol <= x <= tol, both ordered, as 0 or 1 in eax.
inline void is_near_zero_steps(Routine& rt) {
    rt.known_frame.enter(4);
    scalarsteps::finish_test(rt, cpu.ebp - 4, scalarsteps::within(rt, arg_addr(0), 1));
}
}  // namespace guest
