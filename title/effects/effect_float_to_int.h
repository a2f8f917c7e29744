#pragma once
// The effect code's float-to-integer truncation, whose steps the primitive builders run in place
// of its call (call_inline: four a vertex colour) while no hook or fake sits at the address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"  // FloatToIntTrunc

namespace guest {
void FloatToIntTrunc();

// FloatToIntTrunc(f) -> f truncated toward zero under a truncating control word; a value outside
// the 32-bit range, a NaN or an infinity gives the integer indefinite 0x80000000.
inline void float_to_int_trunc_steps(Routine& rt) {
    frame_enter(8);
    const GuestVa saved = cpu.ebp - 2, truncating = cpu.ebp - 4, result = cpu.ebp - 8;
    rt.fnstcw(saved);
    store16(truncating, load16(saved) | 0x0C00);
    rt.fldcw(truncating);
    rt.fld_f32(arg_addr(0));
    rt.fistp32(result);
    rt.fldcw(saved);
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
}  // namespace guest
