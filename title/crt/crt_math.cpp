// The console C run-time's floating-point helpers that title code calls by guest address.
// The run-time itself is not part of this project; these host routines give each call the
// result its callers rely on (cdecl, the caller pops its arguments).
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"

// int _isnan(double): eax non-zero when the 8-byte argument is a NaN.
GUEST_FUNCTION(CrtIsNan, 0x1DBC48) {
    double x = loadf64(cpu.esp + 4);
    cpu.eax = std::isnan(x) ? 1u : 0u;
    ret();
}

// Float-to-integer conversion of the compiler's run-time: truncates st(0) towards zero to a
// 64-bit integer in edx:eax and pops it. Values the x87 cannot represent as a 64-bit integer
// (NaN, infinities, magnitudes from 2^63 up) give the integer indefinite 0x8000000000000000,
// as the x87 store does with the invalid exception masked.
GUEST_FUNCTION(CrtFloatToInt, 0x1DAE10) {
    double x = fstp();
    uint64_t v = 0x8000000000000000ull;
    if (x > -9223372036854775808.0 - 1.0 && x < 9223372036854775808.0)
        v = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x)));
    cpu.eax = static_cast<uint32_t>(v);
    cpu.edx = static_cast<uint32_t>(v >> 32);
    ret();
}

// double pow(double x, double y): the result in st(0).
GUEST_FUNCTION(CrtPow, 0x1DC8F8) {
    double x = loadf64(cpu.esp + 4);
    double y = loadf64(cpu.esp + 12);
    fld(std::pow(x, y));
    ret();
}
