#pragma once
// Title constants and shared steps of the engine's quaternion routines.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::engquat {
inline constexpr GuestVa kZero = 0x2311D8;      // lower bound of the trace test and of axis lengths
inline constexpr GuestVa kUnit = 0x2311C8;      // added to every radicand; numerator of 1 / length
inline constexpr GuestVa kHalf = 0x23120C;
inline constexpr GuestVa kLimit = 0x2311F0;     // half angles above it are reflected
inline constexpr GuestVa kReflect = 0x23121C;
inline constexpr GuestVa kToHalf = 0x23F214;    // caller's angle -> half angle in radians
inline constexpr GuestVa kFromHalf = 0x23F218;  // half angle in radians -> caller's angle
inline constexpr int32_t kErrorClass = 0x195;
inline constexpr GuestVa kModeErrorText = 0x2FD45C;  // message argument, never read

// The body's vector-unit square root: the radicand stored as a float, its root correctly
// rounded to single (the x87 state is not involved).
inline float sqrt_single(GuestVa radicand) { return __builtin_sqrtf(loadf32(radicand)); }

// sub esp, 8 / fstp qword [esp]: st(0) becomes a double argument slot.
inline void push_st0_double(Routine& rt) {
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
}
// out.i = a.j b.k - a.k b.j for (i, j, k) cyclic: the cross product a x b of the three floats at
// a and b, each component stored before the next is formed.
inline void cross_terms(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t j = 4 * ((i + 1) % 3), k = 4 * ((i + 2) % 3);
        rt.fld_f32(a + j);
        rt.fmul(loadf32(b + k));
        rt.fld_f32(a + k);
        rt.fmul(loadf32(b + j));
        rt.fsubp(1);
        rt.fstp_f32(out + 4 * i);
    }
}
}  // namespace guest::engquat
