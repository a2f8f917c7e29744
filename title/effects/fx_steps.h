#pragma once
// The steps that recur through the effect callbacks (the routines the group tick calls with one
// effect record, a group or a particle), each written once here and run in place by every
// callback that takes it: the damping of a velocity, a title float added to one field, colour
// words and bytes taken from per-age tables, the speed measure and its threshold test, the spin
// stored from a truncated product, the ground test, the sine of a swaying age and the random
// deflection of a velocity, and the calls of the pool and the chance every callback makes.
//
// Each step reads the record's fields afresh, in the guest's order, so a step sees what the steps
// before it stored. The title trusts its data: an age indexes its table as it stands (each
// update ends its particle at the table's last entry, and ages only grow from 0).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"

namespace guest::fx {
using namespace effects;

// The colour word's bytes: red, green, blue, alpha.
inline constexpr uint32_t kChildRed = kChildColour, kChildGreen = kChildColour + 1, kChildBlue = kChildColour + 2,
                          kChildAlpha = kChildColour + 3;
// Velocity components.
inline constexpr uint32_t kChildVelX = kChildVel, kChildVelY = kChildVel + 4, kChildVelZ = kChildVel + 8;
// The factor that turns a spin in radians into angle units.
inline constexpr GuestVa kSpinScale = 0x2313EC;
// The ground height of the falling particles, which keep it in a local of their own.
inline constexpr float kGround = -12.0f;
// The spread of a random deflection about its base angle: pi / 18, ten degrees.
inline constexpr float kDeflectSpread = 0.174533f;

// The age, sign-extended.
inline int32_t age_of(GuestVa o) { return load_s16(o + kChildAge); }

// field += F[k].
inline void add_title_float(Routine& rt, GuestVa field, GuestVa k) {
    rt.fld_f32(field);
    rt.fadd(K(k));
    rt.fstp_f32(field);
}

// The velocity damped by F[k]: x, y and z in turn, each loaded, multiplied and stored.
inline void damp(Routine& rt, GuestVa o, GuestVa k) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(o + kChildVel + c);
        rt.fmul(K(k));
        rt.fstp_f32(o + kChildVel + c);
    }
}

// Per-age tables: the colour word W[T + 4a], or one byte B[T + a] into one colour byte.
inline void colour_by_age(GuestVa o, GuestVa table, int32_t age) {
    store32(o + kChildColour, load32(table + 4 * static_cast<uint32_t>(age)));
}
inline void colour_byte_by_age(GuestVa o, uint32_t byte_field, GuestVa table, int32_t age) {
    store8(o + byte_field, load8(table + static_cast<uint32_t>(age)));
}
inline void alpha_by_age(GuestVa o, GuestVa table, int32_t age) { colour_byte_by_age(o, kChildAlpha, table, age); }

// The frame of a spark that ramps through its colours: size + F[growth], the colour word of its
// age, the velocity damped by F[damping], then vy + F[lift].
inline void grow_colour_damp_lift(Routine& rt, GuestVa o, int32_t age, GuestVa growth, GuestVa colours,
                                  GuestVa damping, GuestVa lift) {
    add_title_float(rt, o + kChildSize, growth);
    colour_by_age(o, colours, age);
    damp(rt, o, damping);
    add_title_float(rt, o + kChildVelY, lift);
}

// The speed measure on the x87 stack: ((vx vx + vy vy) + vz) + vz. The z component is added
// twice, not squared, so a particle moving towards negative z measures less than one as fast
// towards positive z.
inline void speed_measure(Routine& rt, GuestVa o) {
    rt.fld_f32(o + kChildVelX);
    rt.fmul(loadf32(o + kChildVelX));
    rt.fld_f32(o + kChildVelY);
    rt.fmul(loadf32(o + kChildVelY));
    rt.faddp(1);
    rt.fadd(loadf32(o + kChildVelZ));
    rt.fadd(loadf32(o + kChildVelZ));
}

// Whether the speed measure is not below F[threshold]; a NaN measure is below nothing and
// passes nothing.
inline bool speed_reaches(Routine& rt, GuestVa o, GuestVa threshold) {
    speed_measure(rt, o);
    return (rt.fcomp(K(threshold)) & (kAbove | kEqual)) != 0;
}

// The spin from the product on the x87 stack: truncated toward zero by the run-time's
// conversion (which pops it), its low 16 bits stored in +34. A product outside the integer
// range, or a NaN, gives the run-time's indefinite value, whose low bits are 0.
inline void store_spin(Routine& rt, GuestVa o, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    store16(o + kChildAngleStep, cpu.eax);
}

// A random spin: (RandomSpread(spread) + F[bias]) x F[kSpinScale], stored as above. One draw of
// the title's generator.
inline void random_spin(Routine& rt, GuestVa o, float spread, GuestVa bias, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    rt.fadd(K(bias));
    rt.fmul(K(kSpinScale));
    store_spin(rt, o, self);
}

// Whether the position's y is below the ground height the caller keeps in `ground` (an ordered
// comparison: a particle at the ground, or with a NaN y, is not below it).
inline bool below_ground(Routine& rt, GuestVa o, GuestVa ground) {
    rt.fld_f32(o + kChildPos + 4);
    return (rt.fcomp(loadf32(ground)) & kBelow) != 0;
}

// The sway of an age: SinCosScaled(age x F[rate], cos_out), the angle passed as a float; the
// sine is left on the x87 stack, the cosine written to cos_out.
inline void sway_sin_cos(Routine& rt, int32_t age, GuestVa rate, GuestVa cos_out, GuestVa self) {
    push32(cos_out);
    rt.fld(static_cast<double>(age));
    rt.fmul(K(rate));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(gva::SinCosScaled, self);
    pop_args(8);
}

// The velocity turned by F[base] + RandomSpread(pi / 18) towards a random perpendicular
// direction, its length kept: four draws of the title's generator, the spread's first. The angle
// is passed as a float.
inline void deflect(Routine& rt, GuestVa o, GuestVa base, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(kDeflectSpread)});
    rt.fadd(K(base));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(o + kChildVel);
    rt.call(gva::RandomDirectionVector, self);
    pop_args(8);
}

// The calls every callback makes: clones of the record as a kind (copies of it as it stands,
// linked in front of the current group's children), the dead mark, and a percentage chance.
inline void take_clone(Routine& rt, GuestVa o, uint32_t kind, GuestVa self) {
    call_cdecl(rt, gva::TakePoolObject, self, {o, kind});
}
inline void take_clones(Routine& rt, GuestVa o, uint32_t kind, uint32_t n, GuestVa self) {
    call_cdecl(rt, gva::TakePoolObjects, self, {o, kind, n});
}
inline void mark_dead(Routine& rt, GuestVa o, GuestVa self) { call_cdecl(rt, gva::SetPoolObjectFlag38, self, {o}); }
inline bool chance(Routine& rt, float percent, GuestVa self) {
    return call_cdecl(rt, gva::ChancePercent, self, {float_arg(percent)}) != 0;
}
}  // namespace guest::fx
