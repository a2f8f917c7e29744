#pragma once
// The head look's two quaternion steps, taken in line on buffers of its frame: the product and
// the inverse in place. Quaternions are four floats x, y, z, w (w the scalar part); every step
// stores its result as a float before the next starts, so the bits follow the title's.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::quat_steps {
inline constexpr uint32_t kX = 0, kY = 4, kZ = 8, kW = 12;
// The math core's zero and one.
inline constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8;

// st(0) = a.i b.j - a.j b.i (one term of the cross product).
inline void cross_term(Routine& rt, GuestVa a, GuestVa b, uint32_t i, uint32_t j) {
    rt.fld_f32(a + i);
    rt.fmul(loadf32(b + j));
    rt.fld_f32(a + j);
    rt.fmul(loadf32(b + i));
    rt.fsubp(1);
}
// r.c = r.c + x.c y.w
inline void add_scaled(Routine& rt, GuestVa r, GuestVa x, GuestVa y, uint32_t c) {
    rt.fld_f32(x + c);
    rt.fmul(loadf32(y + kW));
    rt.fadd(loadf32(r + c));
    rt.fstp_f32(r + c);
}

// st(0) = (a.x b.x + a.y b.y) + a.z b.z
inline void dot3(Routine& rt, GuestVa a, GuestVa b) {
    rt.fld_f32(a + kX);
    rt.fmul(loadf32(b + kX));
    rt.fld_f32(a + kY);
    rt.fmul(loadf32(b + kY));
    rt.faddp(1);
    rt.fld_f32(a + kZ);
    rt.fmul(loadf32(b + kZ));
    rt.faddp(1);
}

// r = a (x) b, r apart from both: w = a.w b.w - ((a.x b.x + a.y b.y) + a.z b.z); the vector part
// a x b, then + b a.w, then + a b.w, component by component.
inline void product(Routine& rt, GuestVa r, GuestVa a, GuestVa b) {
    rt.fld_f32(a + kW);
    rt.fmul(loadf32(b + kW));
    dot3(rt, a, b);
    rt.fsubp(1);
    rt.fstp_f32(r + kW);
    cross_term(rt, a, b, kY, kZ);
    rt.fstp_f32(r + kX);
    cross_term(rt, a, b, kZ, kX);
    rt.fstp_f32(r + kY);
    cross_term(rt, a, b, kX, kY);
    rt.fstp_f32(r + kZ);
    for (const uint32_t c : {kX, kY, kZ}) add_scaled(rt, r, b, a, c);
    for (const uint32_t c : {kX, kY, kZ}) add_scaled(rt, r, a, b, c);
}

// q = its conjugate times one over its squared norm, when that norm (kept in the float at s) is
// above zero; otherwise q stays and s holds the norm. s ends as the negated scale.
inline void inverse(Routine& rt, GuestVa q, GuestVa s) {
    dot3(rt, q, q);
    rt.fld_f32(q + kW);
    rt.fmul(loadf32(q + kW));
    rt.faddp(1);
    rt.fstp_f32(s);
    rt.fld_f32(s);
    if (rt.fcomp(K(kZero)) != kAbove) return;
    rt.fld_f32(kOne);
    rt.fdiv(loadf32(s));
    rt.fstp_f32(s);
    rt.fld_f32(q + kW);
    rt.fmul(loadf32(s));
    rt.fstp_f32(q + kW);
    rt.fld_f32(s);
    rt.fchs();
    rt.fstp_f32(s);
    for (const uint32_t c : {kX, kY, kZ}) {
        rt.fld_f32(q + c);
        rt.fmul(loadf32(s));
        rt.fstp_f32(q + c);
    }
}
}  // namespace guest::quat_steps
