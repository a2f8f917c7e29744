// The console C run-time's floating-point helpers that title code calls by guest address.
// The run-time itself is not part of this project; these host routines give each call the
// result its callers rely on (cdecl, the caller pops its arguments).
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_math_steps.h"
#include "title/console/crt/crt_names.h"

// int _isnan(double): eax non-zero when the 8-byte argument is a NaN.
GUEST_FUNCTION(CrtIsNan, 0x1DBC48) { crt_is_nan_steps(*this); }

// Float-to-integer conversion of the compiler's run-time (crt_math_steps.h): st(0) truncated to
// edx:eax and popped.
GUEST_FUNCTION(CrtFloatToInt, 0x1DAE10) { crt_float_to_int_steps(*this); }

// double pow(double x, double y): the result in st(0).
GUEST_FUNCTION(CrtPow, 0x1DC8F8) {
    double x = loadf64(cpu.esp + 4);
    double y = loadf64(cpu.esp + 12);
    fld(std::pow(x, y));
    ret();
}

// The double routines below take their argument(s) as 8-byte stack slots and leave the
// result in st(0), computed on the x87 where the console run-time does so.

// double sin(double x)
GUEST_FUNCTION(CrtSin, 0x1DC1A8) { crt_sin_steps(*this); }

// double exp(double x)
GUEST_FUNCTION(CrtExp, 0x1DC644) {
    fld(std::exp(loadf64(cpu.esp + 4)));
    ret();
}

// double sqrt(double x): a negative x gives NaN.
GUEST_FUNCTION(CrtSqrt, 0xFE100028) { crt_sqrt_steps(*this); }

// double cos(double x)
GUEST_FUNCTION(CrtCos, 0xFE10002C) { crt_cos_steps(*this); }

// double acos(double x): NaN outside [-1, 1].
GUEST_FUNCTION(CrtAcos, 0xFE100030) {
    fld(std::acos(loadf64(cpu.esp + 4)));
    ret();
}

// double atan2(double y, double x)
GUEST_FUNCTION(CrtAtan2, 0xFE100034) {
    fld_f64(cpu.esp + 4);   // y
    fld_f64(cpu.esp + 12);  // x
    fpatan();               // atan(st(1) / st(0)) with the quadrant of both
    ret();
}

// double fabs(double x)
GUEST_FUNCTION(CrtFabs, 0xFE100038) { crt_fabs_steps(*this); }

// double ceil(double x)
GUEST_FUNCTION(CrtCeil, 0xFE10003C) {
    fld(std::ceil(loadf64(cpu.esp + 4)));
    ret();
}

// double floor(double x)
GUEST_FUNCTION(CrtFloor, 0xFE100040) {
    fld(std::floor(loadf64(cpu.esp + 4)));
    ret();
}

// double log10(double x)
GUEST_FUNCTION(CrtLog10, 0xFE100044) {
    fld(std::log10(loadf64(cpu.esp + 4)));
    ret();
}
