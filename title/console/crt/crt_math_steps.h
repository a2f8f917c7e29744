#pragma once
// The steps of the run-time's square root, absolute value, sine and cosine of a double, which hot
// callers run in place of their calls (call_inline) while no hook or fake sits at the address;
// each routine's GUEST_FUNCTION runs the same helper, so the steps exist once. Each takes its
// argument as an 8-byte stack slot and leaves the result in st(0).
#include "host/core/translated.h"

namespace guest {
void CrtSqrt();
void CrtFabs();
void CrtSin();
void CrtCos();

// double sqrt(double x): a negative x gives NaN.
inline void crt_sqrt_steps(Routine& rt) {
    rt.fld_f64(cpu.esp + 4);
    rt.fsqrt();
    ret();
}
// double fabs(double x)
inline void crt_fabs_steps(Routine& rt) {
    rt.fld_f64(cpu.esp + 4);
    rt.fabs_();
    ret();
}
// double sin(double x), double cos(double x)
inline void crt_sin_steps(Routine& rt) {
    rt.fld_f64(cpu.esp + 4);
    rt.fsin();
    ret();
}
inline void crt_cos_steps(Routine& rt) {
    rt.fld_f64(cpu.esp + 4);
    rt.fcos();
    ret();
}
}  // namespace guest
