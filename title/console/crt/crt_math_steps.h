#pragma once
// The steps of the run-time's square root, absolute value, sine and cosine of a double, and of its
// float-to-integer conversion, which hot callers run in place of their calls (call_inline) while
// no hook or fake sits at the address; each routine's GUEST_FUNCTION runs the same helper, so the
// steps exist once. The double routines take their argument as an 8-byte stack slot and leave
// the result in st(0).
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
void CrtSqrt();
void CrtFabs();
void CrtSin();
void CrtCos();
void CrtFloatToInt();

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

// Float-to-integer conversion of the compiler's run-time: truncates st(0) towards zero to a
// 64-bit integer in edx:eax and pops it. Values the x87 cannot represent as a 64-bit integer
// (NaN, infinities, magnitudes from 2^63 up) give the integer indefinite 0x8000000000000000,
// as the x87 store does with the invalid exception masked. (It leaves one value fewer on the
// x87 stack than it found: an in-place call counts -1.)
inline void crt_float_to_int_steps(Routine& rt) {
    const double x = rt.fstp();
    uint64_t v = 0x8000000000000000ull;
    if (x > -9223372036854775808.0 - 1.0 && x < 9223372036854775808.0)
        v = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x)));
    cpu.eax = static_cast<uint32_t>(v);
    cpu.edx = static_cast<uint32_t>(v >> 32);
    ret();
}
}  // namespace guest
