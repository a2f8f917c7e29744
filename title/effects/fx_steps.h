#pragma once
// The steps that recur through the effect callbacks (the routines the group tick calls with one
// effect record, a group or a particle), each written once here and run in place by every
// callback that takes it: the damping of a velocity, a title float added to one field, colour
// words and bytes taken from per-age tables, the speed measure and its threshold test, the spin
// stored from a truncated product, the ground test, the sine of a swaying age, the random turn
// of a velocity and a random factor of one component, and the calls of the pool, the chance and
// the overlay mark the callbacks make; then the bodies that kinds of several effects share.
//
// Each step reads the record's fields afresh, in the guest's order, so a step sees what the steps
// before it stored. The title trusts its data: an age indexes its table as it stands (each
// update ends its particle at the table's last entry, and ages only grow from 0).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/effects/held_step_frame.h"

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
// conversion (which pops it, to a 64-bit integer), its low 16 bits stored in +34. A product
// beyond the 64-bit range, or a NaN, gives the run-time's indefinite value, whose low bits are 0.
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

// The velocity turned by RandomSpread(spread), plus F[base] when base is not 0, towards a random
// perpendicular direction, its length kept: four draws of the title's generator, the spread's
// first. The angle is passed as a float.
inline void random_turn(Routine& rt, GuestVa o, float spread, GuestVa base, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    if (base != 0) rt.fadd(K(base));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(o + kChildVel);
    rt.call(gva::RandomDirectionVector, self);
    pop_args(8);
}

// The velocity turned by F[base] + RandomSpread(pi / 18), as above.
inline void deflect(Routine& rt, GuestVa o, GuestVa base, GuestVa self) { random_turn(rt, o, kDeflectSpread, base, self); }

// field = -field.
inline void negate(Routine& rt, GuestVa field) {
    rt.fld_f32(field);
    rt.fchs();
    rt.fstp_f32(field);
}

// field -= F[k].
inline void sub_title_float(Routine& rt, GuestVa field, GuestVa k) {
    rt.fld_f32(field);
    rt.fsub(K(k));
    rt.fstp_f32(field);
}

// field = field x (F[base] + RandomSpread(spread)): the field is read before the draw, one draw
// of the title's generator.
inline void scale_by_jitter(Routine& rt, GuestVa field, GuestVa base, float spread, GuestVa self) {
    const GuestF32 v = loadf32(field);
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    rt.fadd(K(base));
    rt.fmul(v);
    rt.fstp_f32(field);
}

// The ground height written into a local of the caller's frame, whose address it answers: the
// falling particles compare with it and pass it bit for bit as the height of their floor copies.
inline GuestVa keep_ground(GuestVa local) {
    store32(local, f32_bits(kGround));
    return local;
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
// A clone of the kind when a chance of `percent` succeeds.
inline void chance_clone(Routine& rt, GuestVa o, float percent, uint32_t kind, GuestVa self) {
    if (chance(rt, percent, self)) take_clone(rt, o, kind, self);
}
// Clones whose height is the word `y` (the ground's, for the copies left on the floor).
inline void take_clone_at(Routine& rt, GuestVa o, uint32_t kind, uint32_t y, GuestVa self) {
    call_cdecl(rt, gva::TakePoolObjectEx, self, {o, kind, y});
}
inline void take_clones_at(Routine& rt, GuestVa o, uint32_t kind, uint32_t y, uint32_t n, GuestVa self) {
    call_cdecl(rt, gva::TakePoolObjectsEx, self, {o, kind, y, n});
}
// The dark mark stamped into the pitch overlay under a particle that reached the ground.
inline void stamp_mark(Routine& rt, GuestVa o, GuestVa self) { call_cdecl(rt, gva::FxStampOverlayMark, self, {o}); }

// --- Bodies that several kinds share, each member with its own constants ---------------------

// A kind's start: its record, size and first colour (entry 0 of its table), the velocity it was
// taken with turned by RandomSpread(spread) with no base angle, one chance of a copy, and for
// some kinds the velocity scaled by F[scale] after the copy (so the copy keeps it unscaled).
struct TurnCopyStart {
    GuestVa record;
    float size;
    GuestVa colours;
    float spread, chance;
    uint32_t copy_kind;
    GuestVa scale;  // 0: none
};

inline void turn_copy_start(Routine& rt, const TurnCopyStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildSize, f32_bits(m.size));
    colour_by_age(o, m.colours, 0);
    random_turn(rt, o, m.spread, 0, self);
    chance_clone(rt, o, m.chance, m.copy_kind, self);
    if (m.scale != 0) damp(rt, o, m.scale);
    frame_leave();
    ret();
}

// A kind's step that ends its child below the ground or at its age limit: the velocity scaled by
// F[pre_scale] first where a kind does so on every step, size + F[growth], the colour of the
// age, a chance of a copy before the ground test or after it, then (above the ground only) the
// velocity scaled by F[scale] and the age test. Below the ground the child is marked and nothing
// after the test runs.
struct FloorKindStep {
    enum Copy : uint8_t { kNoCopy, kCopyBeforeGround, kCopyAboveGround };
    GuestVa pre_scale, growth, colours;
    Copy copy;
    float chance;
    uint32_t copy_kind;
    GuestVa scale;  // 0: none (also pre_scale)
    int32_t limit;
};

inline void floor_kind_step(Routine& rt, const FloorKindStep& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = keep_ground(cpu.ebp - 4);
    const int32_t age = age_of(o);
    if (m.pre_scale != 0) damp(rt, o, m.pre_scale);
    add_title_float(rt, o + kChildSize, m.growth);
    colour_by_age(o, m.colours, age);
    if (m.copy == FloorKindStep::kCopyBeforeGround) chance_clone(rt, o, m.chance, m.copy_kind, self);
    if (below_ground(rt, o, ground)) {
        mark_dead(rt, o, self);
    } else {
        if (m.copy == FloorKindStep::kCopyAboveGround) chance_clone(rt, o, m.chance, m.copy_kind, self);
        if (m.scale != 0) damp(rt, o, m.scale);
        if (age >= m.limit) mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

// --- The burst kits' emitters and resting copies ------------------------------------------

// The group's active bit cleared: its routine is not called again until it is started anew, while
// its children go on being stepped.
inline void switch_off(GuestVa group) { store16(group + kGroupFlags, load16(group + kGroupFlags) & ~kFlagActive); }

// A child the emitter took, placed at the group's position `pos` (three words of a local) with the
// three velocity words at `velocity`, velocity first, both bit for bit; then through the group's
// matrix when it has one (the position as a point, the velocity as a direction).
inline void place_launched(Routine& rt, GuestVa child, GuestVa group, GuestVa pos, GuestVa velocity, GuestVa self) {
    for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildVel + c, load32(velocity + c));
    for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildPos + c, load32(pos + c));
    if (load32(group + kGroupMatrix) != 0)
        call_cdecl(rt, gva::TransformEffectPos, self, {child, load32(group + kGroupMatrix)});
}
// Below the ground (strictly) a resting copy of `kind` at the ground height the caller keeps in
// `ground`, then the mark; answers whether the child went down.
inline bool rest_below_ground(Routine& rt, GuestVa o, uint32_t kind, GuestVa ground, GuestVa self) {
    if (!below_ground(rt, o, ground)) return false;
    take_clone_at(rt, o, kind, load32(ground), self);
    mark_dead(rt, o, self);
    return true;
}

// --- The path-fill, four-fold, cascade and path burst kits ---------------------------------

// field = field x RandomSpread(spread): the field is read before the draw, one draw of the
// title's generator (so a component may change sign).
inline void scale_by_spread(Routine& rt, GuestVa field, float spread, GuestVa self) {
    const GuestF32 v = loadf32(field);
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    rt.fmul(v);
    rt.fstp_f32(field);
}
// Each velocity component scaled as by scale_by_jitter, x, y and z in turn.
inline void jitter_velocity(Routine& rt, GuestVa o, GuestVa base, float spread, GuestVa self) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) scale_by_jitter(rt, o + kChildVel + c, base, spread, self);
}
// The velocity slot's four words zeroed (Vec4Zero), the child stopped where it is.
inline void stop(Routine& rt, GuestVa o, GuestVa self) { call_cdecl(rt, gva::Vec4Zero, self, {o + kChildVel}); }
// The emitters that string their children back along the group's path: their locals (in a frame
// of 52 bytes: the local and world positions, the step and the running offset), their start (the
// positions, the step as the movement since the recorded position times `fraction`, the offset
// zeroed and the group switched off before the first take), a child placed at the local position
// and through the group's matrix when it has one, the offset advanced by the step and taken off
// the child's position (the offset's three words first), and the world position recorded.
struct PathLocals {
    GuestVa pos, world, step, back;
};
inline PathLocals path_locals(GuestVa ebp) { return {ebp - 12, ebp - 24, ebp - 36, ebp - 52}; }
inline void begin_path_burst(Routine& rt, GuestVa group, const PathLocals& l, float fraction, GuestVa self) {
    call_cdecl(rt, gva::GetEffectWorldPos, self, {l.pos, l.world, group});
    call_cdecl(rt, gva::Vec3SubScale, self, {l.step, l.world, group + kGroupCurrent, float_arg(fraction)});
    call_cdecl(rt, gva::Vec4Zero, self, {l.back});
    switch_off(group);
}
inline void place_at(Routine& rt, GuestVa child, GuestVa group, GuestVa pos, GuestVa self) {
    for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildPos + c, load32(pos + c));
    if (load32(group + kGroupMatrix) != 0)
        call_cdecl(rt, gva::TransformEffectPos, self, {child, load32(group + kGroupMatrix)});
}
inline void step_back(Routine& rt, GuestVa child, GuestVa back, GuestVa step) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(back + c);
        rt.fadd(loadf32(step + c));
        rt.fstp_f32(back + c);
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(child + kChildPos + c);
        rt.fsub(loadf32(back + c));
        rt.fstp_f32(child + kChildPos + c);
    }
}
inline void record_world(GuestVa group, GuestVa world) {
    for (uint32_t c = 0; c < 12; c += 4) store32(group + kGroupCurrent + c, load32(world + c));
}
// A kind's look: its record, size and the first word of its colour table.
inline void look(GuestVa o, GuestVa record, float size, GuestVa colours) {
    store32(o + kChildFrame, record);
    store32(o + kChildSize, f32_bits(size));
    colour_by_age(o, colours, 0);
}
// The same stored in the order record, colour word (the word at `colour`), size.
inline void look_colour_first(GuestVa o, GuestVa record, GuestVa colour, float size) {
    store32(o + kChildFrame, record);
    store32(o + kChildColour, load32(colour));
    store32(o + kChildSize, f32_bits(size));
}

// --- The swaying sparks of the kits and the area kits -------------------------------------------

// Which coordinates a sway moves by the cosine; the others move by the sine.
enum SwayCos : uint8_t { kCosX = 1, kCosY = 2, kCosZ = 4 };
// The title floats a sway scales its terms by, one a coordinate (0: the coordinate is not moved).
struct SwayAmplitudes {
    GuestVa x, y, z;
};
// The position swayed by its age: the sine and cosine of age x F[rate] (sway_sin_cos, the cosine
// through the caller's local `cosine`), then x, y and z in turn += the coordinate's amplitude x the
// sine or, for the coordinates `cos_axes` names, the cosine. The sine stays on the x87 stack as the
// lookup left it until the last coordinate is done.
inline void sway(Routine& rt, GuestVa o, int32_t age, GuestVa rate, const SwayAmplitudes& amplitudes,
                 unsigned cos_axes, GuestVa cosine, GuestVa self) {
    sway_sin_cos(rt, age, rate, cosine, self);
    const GuestVa amplitude[3] = {amplitudes.x, amplitudes.y, amplitudes.z};
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        if (amplitude[c] == 0) continue;
        if ((cos_axes >> c) & 1) {
            rt.fld_f32(cosine);
        } else {
            rt.fld(rt.st(0));
        }
        rt.fmul(K(amplitude[c]));
        rt.fadd(loadf32(o + kChildPos + 4 * c));
        rt.fstp_f32(o + kChildPos + 4 * c);
    }
    rt.fpop();
}
// The same with one amplitude for all three coordinates.
inline void sway(Routine& rt, GuestVa o, int32_t age, GuestVa rate, GuestVa amplitude, unsigned cos_axes,
                 GuestVa cosine, GuestVa self) {
    sway(rt, o, age, rate, SwayAmplitudes{amplitude, amplitude, amplitude}, cos_axes, cosine, self);
}

// size := F[base] + F[scale] x B[bytes + age] (the byte as an unsigned integer, the product
// first), or F[scale] x B[bytes + age] when base is 0.
inline void size_by_age(Routine& rt, GuestVa o, GuestVa base, GuestVa scale, GuestVa bytes, int32_t age) {
    rt.fld(static_cast<double>(load8(bytes + static_cast<uint32_t>(age))));
    rt.fmul(K(scale));
    if (base != 0) rt.fadd(K(base));
    rt.fstp_f32(o + kChildSize);
}

// The record of a strip of 16-byte records: record n from the strip's first.
inline void strip_frame(GuestVa o, GuestVa strip, int32_t n) {
    store32(o + kChildFrame, strip + 16 * static_cast<uint32_t>(n));
}

// --- The area, ring and strip emitters -------------------------------------------------------------

// A child placed in a flat area: x = RandomSpread(x_spread), the height the float `y`, then
// z = RandomSpread(z_spread), x drawn first.
inline void spread_in_area(Routine& rt, GuestVa c, float x_spread, float y, float z_spread, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(x_spread)});
    rt.fstp_f32(c + kChildPos + 0);
    store32(c + kChildPos + 4, f32_bits(y));
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(z_spread)});
    rt.fstp_f32(c + kChildPos + 8);
}
// field += RandomSpread(x): one draw of the title's generator.
inline void add_spread(Routine& rt, GuestVa field, float x, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(x)});
    rt.fadd(loadf32(field));
    rt.fstp_f32(field);
}
// The three velocity words of a title record, copied bit for bit.
inline void title_velocity(GuestVa c, GuestVa words) {
    for (uint32_t i = 0; i < 12; i += 4) store32(c + kChildVel + i, load32(words + i));
}
// The position += the three floats at `v` (a local or title data), x, y and z in turn.
inline void add_to_position(Routine& rt, GuestVa c, GuestVa v) {
#pragma GCC unroll 3
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(c + kChildPos + i);
        rt.fadd(loadf32(v + i));
        rt.fstp_f32(c + kChildPos + i);
    }
}
// Through the group's matrix when it has one (the position as a point, the velocity as a
// direction).
inline void transform_by_group(Routine& rt, GuestVa c, GuestVa group, GuestVa self) {
    if (load32(group + kGroupMatrix) != 0)
        call_cdecl(rt, gva::TransformEffectPos, self, {c, load32(group + kGroupMatrix)});
}
// A child of the emitters that place around the group: the group's position p (a local) and the
// title offset at `offset` added, then through the group's matrix, then kind 0.
inline void place_around_group(Routine& rt, GuestVa c, GuestVa group, GuestVa p, GuestVa offset, GuestVa self) {
    add_to_position(rt, c, p);
    add_to_position(rt, c, offset);
    transform_by_group(rt, c, group, self);
    store8(c + kChildKind, 0);
}
// --- The rate emitters, trails, bursts, fountains and hand-over sprites -------------------------

// The emission accumulator: the group's carry (+44) += F[rate], stored, and compared as the sum
// stands on the x87 stack with F[threshold]; a NaN carry is below it. When it is reached the carry
// is set back, to 0.0 (carry_reset: the part above the threshold is lost) or by the threshold
// (carry_pay: the rest is kept, so a carry above twice the threshold emits on the calls after).
inline bool carry_reaches(Routine& rt, GuestVa group, GuestVa rate, GuestVa threshold) {
    rt.fld_f32(group + kGroupCarry);
    rt.fadd(K(rate));
    rt.fst_f32(group + kGroupCarry);
    return (rt.fcomp(K(threshold)) & (kBelow | kUnordered)) == 0;
}
inline bool carry_reset(Routine& rt, GuestVa group, GuestVa rate, GuestVa threshold) {
    if (!carry_reaches(rt, group, rate, threshold)) return false;
    store32(group + kGroupCarry, 0);
    return true;
}
inline bool carry_pay(Routine& rt, GuestVa group, GuestVa rate, GuestVa threshold) {
    if (!carry_reaches(rt, group, rate, threshold)) return false;
    sub_title_float(rt, group + kGroupCarry, threshold);
    return true;
}

// A spin from RandomSpread(spread) x F[kSpinScale] alone, with no bias.
inline void random_spin_unbiased(Routine& rt, GuestVa o, float spread, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    rt.fmul(K(kSpinScale));
    store_spin(rt, o, self);
}

// The pull towards the point (0, 50, 0): the point written into the caller's local `l`, made the
// unit vector from the child's position towards it (Vec3SubNormalizeEng, its output over its
// first operand), then each component times F[factor] added to the velocity.
inline void pull_to_centre(Routine& rt, GuestVa o, GuestVa factor, GuestVa l, GuestVa self) {
    store32(l + 0, f32_bits(0.0f));
    store32(l + 4, f32_bits(50.0f));
    store32(l + 8, f32_bits(0.0f));
    call_cdecl(rt, gva::Vec3SubNormalizeEng, self, {l, l, o});
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(l + c);
        rt.fmul(K(factor));
        rt.fadd(loadf32(o + kChildVel + c));
        rt.fstp_f32(o + kChildVel + c);
    }
}

// Bobbing on y: s = SinCosScaled(age x F[rate], cosine) (the cosine through the caller's local),
// then y += s x F[sine_weight] + c x F[cos_weight], the two products added first.
inline void bob(Routine& rt, GuestVa o, int32_t age, GuestVa rate, GuestVa sine_weight, GuestVa cos_weight,
                GuestVa cosine, GuestVa self) {
    sway_sin_cos(rt, age, rate, cosine, self);
    rt.fmul(K(sine_weight));
    rt.fld_f32(cosine);
    rt.fmul(K(cos_weight));
    rt.faddp(1);
    rt.fadd(loadf32(o + kChildPos + 4));
    rt.fstp_f32(o + kChildPos + 4);
}

// Whether the movement total +40 is still below the double at `limit`; a NaN total counts as
// below, so such a particle never hands over.
inline bool moved_below(Routine& rt, GuestVa o, GuestVa limit) {
    rt.fld_f32(o + kChildMeasure);
    return (rt.fcomp(KD(limit)) & (kBelow | kUnordered)) != 0;
}

// The world movement since the recorded position (+16..+24) into `move`, then its share
// F[velocity_factor] into `velocity` and its share F[step_factor] into `step` (which may be `move`
// itself), component by component in that order.
inline void split_movement(Routine& rt, GuestVa group, GuestVa world, GuestVa move, GuestVa velocity,
                           GuestVa velocity_factor, GuestVa step, GuestVa step_factor) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(world + c);
        rt.fsub(loadf32(group + kGroupCurrent + c));
        rt.fstp_f32(move + c);
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(move + c);
        rt.fmul(K(velocity_factor));
        rt.fstp_f32(velocity + c);
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(move + c);
        rt.fmul(K(step_factor));
        rt.fstp_f32(step + c);
    }
}
// The velocity += the three floats at `v`, x, y and z in turn.
inline void add_to_velocity(Routine& rt, GuestVa c, GuestVa v) {
#pragma GCC unroll 3
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(c + kChildVel + i);
        rt.fadd(loadf32(v + i));
        rt.fstp_f32(c + kChildVel + i);
    }
}

// The six-frame flip of a strip: record (age / 2) mod 6, both truncating, so the frame changes at
// every even age and the cycle repeats every twelve steps.
inline void flip_frame(GuestVa o, GuestVa strip, int32_t age) { strip_frame(o, strip, (age / 2) % 6); }

// A hand-over: a copy as `kind` taken before the mark (so the copy lives on), then the mark; with
// the pool empty the child still goes.
inline void hand_over(Routine& rt, GuestVa o, uint32_t kind, GuestVa self) {
    take_clone(rt, o, kind, self);
    mark_dead(rt, o, self);
}

// The rate emitter that moves its child with the group: the movement since the recorded position
// (+16..+24) times F[factor], the group switched off at the call whose counter (unsigned) reaches
// `steps` (which goes on), one child when the carry reaches the threshold (carry_reset), stopped
// and placed at the group's position, through the group's matrix, then given the movement, of
// kind 0 and size `size`; the position recorded at the end. A refused take returns before the
// record, so the next movement spans both steps.
struct RateMoveEmit {
    GuestVa factor, rate, threshold;
    uint32_t steps;
    float size;
};
inline void rate_move_emit(Routine& rt, const RateMoveEmit& m, GuestVa self) {
    frame_enter(24);
    const GuestVa pos = cpu.ebp - 12, move = cpu.ebp - 24;
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectPos, self, {pos, group});
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(pos + c);
        rt.fsub(loadf32(group + kGroupCurrent + c));
        rt.fstp_f32(move + c);
    }
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(move + c);
        rt.fmul(K(m.factor));
        rt.fstp_f32(move + c);
    }
    if (load32(group + kGroupTicks) >= m.steps) switch_off(group);
    if (carry_reset(rt, group, m.rate, m.threshold)) {
        const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
        if (child == 0) {
            frame_leave();
            return ret();
        }
        stop(rt, child, self);
        for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildPos + c, load32(pos + c));
        transform_by_group(rt, child, group, self);
        add_to_velocity(rt, child, move);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(m.size));
    }
    for (uint32_t c = 0; c < 12; c += 4) store32(group + kGroupCurrent + c, load32(pos + c));
    frame_leave();
    ret();
}

// The timed burst kit, which the title holds in two copies with their own data. The emitter: at
// most `children` children a call of kind 0 and size `size`, placed at the group's position with
// the title's velocity words (place_launched), the first refused take ending the call; the call
// whose counter (unsigned) reaches `steps` switches the group off and still throws.
struct TimedBurstEmit {
    GuestVa velocity;
    uint32_t steps, children;
    float size;
};
inline void timed_burst_emit(Routine& rt, const TimedBurstEmit& m, GuestVa self) {
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectPos, self, {pos, group});
    if (load32(group + kGroupTicks) >= m.steps) switch_off(group);
    for (uint32_t i = 0; i < m.children; ++i) {
        const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
        if (child == 0) break;
        place_launched(rt, child, group, pos, m.velocity, self);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(m.size));
    }
    frame_leave();
    ret();
}
// Its kind 0's start: turned by RandomSpread(turn) with no base, damped, lifted, its record, a
// spin, its colour word and, drawn last whether or not the pool has room, a chance of a copy.
struct TiltSpinCopyStart {
    float turn;
    GuestVa scale, lift, record;
    float spin;
    GuestVa spin_bias, colour;
    float chance;
    uint32_t copy_kind;
};
inline void tilt_spin_copy_start(Routine& rt, const TiltSpinCopyStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    random_turn(rt, o, m.turn, 0, self);
    damp(rt, o, m.scale);
    add_title_float(rt, o + kChildVelY, m.lift);
    store32(o + kChildFrame, m.record);
    random_spin(rt, o, m.spin, m.spin_bias, self);
    store32(o + kChildColour, load32(m.colour));
    chance_clone(rt, o, m.chance, m.copy_kind, self);
    frame_leave();
    ret();
}
// Its kind 0's step: damped and lifted, then below the ground a resting copy and the mark, else
// the age limit (the ground test first: a child below the ground at its last age is marked once).
inline void fall_to_floor_step(Routine& rt, GuestVa scale, GuestVa lift, uint32_t rest_kind, int32_t limit,
                               GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = keep_ground(cpu.ebp - 4);
    const int32_t age = age_of(o);
    damp(rt, o, scale);
    add_title_float(rt, o + kChildVelY, lift);
    if (!rest_below_ground(rt, o, rest_kind, ground, self) && age >= limit) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// The resting kind's start: stopped, its colour word, no spin; record, size and angle kept.
inline void stop_colour_start(Routine& rt, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    call_cdecl(rt, gva::Vec4Zero, self, {o + kChildVel});
    store32(o + kChildColour, load32(colour));
    store16(o + kChildAngleStep, 0);
    frame_leave();
    ret();
}
// The shed kind's start: damped, turned about F[turn], its record, a spin, its colour word, each
// velocity component jittered, lifted, its size.
struct ScaleTiltJitterStart {
    GuestVa scale, turn_base;
    float turn;
    GuestVa record;
    float spin;
    GuestVa spin_bias, colour, factor_base;
    float factor_spread;
    GuestVa lift;
    float size;
};
inline void scale_tilt_jitter_start(Routine& rt, const ScaleTiltJitterStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    damp(rt, o, m.scale);
    random_turn(rt, o, m.turn, m.turn_base, self);
    store32(o + kChildFrame, m.record);
    random_spin(rt, o, m.spin, m.spin_bias, self);
    store32(o + kChildColour, load32(m.colour));
    jitter_velocity(rt, o, m.factor_base, m.factor_spread, self);
    add_title_float(rt, o + kChildVelY, m.lift);
    store32(o + kChildSize, f32_bits(m.size));
    frame_leave();
    ret();
}
// The shed kind's step: damped; below the ground a resting copy and the mark; else the colour of
// its age (a whole word, or the alpha byte), lifted, grown, and the age limit.
struct FallGrowStep {
    GuestVa scale;
    uint32_t rest_kind;
    GuestVa table;
    bool alpha_bytes;
    GuestVa lift, growth;
    int32_t limit;
};
inline void fall_grow_step(Routine& rt, const FallGrowStep& m, GuestVa self) {
    frame_enter(4);
    const GuestVa o = arg32(0), ground = keep_ground(cpu.ebp - 4);
    const int32_t age = age_of(o);
    damp(rt, o, m.scale);
    if (!rest_below_ground(rt, o, m.rest_kind, ground, self)) {
        if (m.alpha_bytes)
            alpha_by_age(o, m.table, age);
        else
            colour_by_age(o, m.table, age);
        add_title_float(rt, o + kChildVelY, m.lift);
        add_title_float(rt, o + kChildSize, m.growth);
        if (age >= m.limit) mark_dead(rt, o, self);
    }
    frame_leave();
    ret();
}

// A step that grows (or shrinks) the size by F[step], takes the colour of its age, is damped by
// F[scale] when scale is not 0, and ends at its age limit; the size moves without a clamp.
struct ResizeColourStep {
    GuestVa step;
    bool shrink;
    GuestVa colours, scale;
    int32_t limit;
};
inline void resize_colour_step(Routine& rt, const ResizeColourStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    if (m.shrink)
        sub_title_float(rt, o + kChildSize, m.step);
    else
        add_title_float(rt, o + kChildSize, m.step);
    colour_by_age(o, m.colours, age);
    if (m.scale != 0) damp(rt, o, m.scale);
    if (age >= m.limit) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// --- The figure and point sets ---------------------------------------------------------------

// A child of the point sets placed at point i of a table of 8-byte {x, y} points, the height 0.0,
// stopped (Vec4Zero), then the group's position v (a local) added, of kind 0.
inline void place_at_point(Routine& rt, GuestVa c, GuestVa points, uint32_t i, GuestVa v, GuestVa self) {
    store32(c + kChildPos + 0, load32(points + 8 * i));
    store32(c + kChildPos + 4, load32(points + 8 * i + 4));
    store32(c + kChildPos + 8, f32_bits(0.0f));
    stop(rt, c, self);
    add_to_position(rt, c, v);
    store8(c + kChildKind, 0);
}

// The ring sets' placement of a child at point i: x and y the point plus the group's position v,
// z the position's own, each stored once; then stopped and of kind 0.
inline void place_on_ring(Routine& rt, GuestVa c, GuestVa points, uint32_t i, GuestVa v, GuestVa self) {
    rt.fld_f32(points + 8 * i);
    rt.fadd(loadf32(v + 0));
    rt.fstp_f32(c + kChildPos + 0);
    rt.fld_f32(points + 8 * i + 4);
    rt.fadd(loadf32(v + 4));
    rt.fstp_f32(c + kChildPos + 4);
    store32(c + kChildPos + 8, load32(v + 8));
    stop(rt, c, self);
    store8(c + kChildKind, 0);
}

// The point group step: the group's position, the stop rule (the active flag cleared on every
// call, or on the call whose counter, unsigned, reaches `stop_step`; the call goes on), then up to
// `per_call` children, the first refused take ending the call. Each child's point is its index
// by one of two rules, taken after the take: the spawn counter +64 mod n (advanced for each child
// placed) or the step counter mod n; then its size where the set gives one.
struct PointSpawn {
    GuestVa points;
    uint32_t n, per_call;
    uint32_t stop_step;  // 0: stop on every call
    bool by_counter;
    bool sized;
    float size;
    bool never_stops = false;
    bool ring = false;  // the ring sets' placement (place_on_ring)
};
inline void point_spawn(Routine& rt, const PointSpawn& m, GuestVa self) {
    frame_enter(12);
    const GuestVa group = arg32(0), v = cpu.ebp - 12;
    call_cdecl(rt, gva::GetEffectPos, self, {v, group});
    if (!m.never_stops && (m.stop_step == 0 || load32(group + kGroupTicks) >= m.stop_step)) switch_off(group);
    for (uint32_t k = 0; k < m.per_call; ++k) {
        const GuestVa c = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
        if (c == 0) break;
        uint32_t i;
        if (m.by_counter) {
            i = load32(group + kGroupCursor) % m.n;
            store32(group + kGroupCursor, load32(group + kGroupCursor) + 1);
        } else {
            i = load32(group + kGroupTicks) % m.n;
        }
        if (m.ring)
            place_on_ring(rt, c, m.points, i, v, self);
        else
            place_at_point(rt, c, m.points, i, v, self);
        if (m.sized) store32(c + kChildSize, f32_bits(m.size));
    }
    frame_leave();
    ret();
}

// A kind's start: its record, colour word (entry 0) and size (look_colour_first), then for the
// drifting kinds vx + F[drift], then for the spinning ones a spin (random_spin), drawn last.
struct PlainStart {
    GuestVa record, colour;
    float size;
    bool drifts;
    float spin;
    GuestVa spin_bias;  // 0: no spin
    GuestVa drift = 0x23EF20;
};
inline void plain_start(Routine& rt, const PlainStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    look_colour_first(o, m.record, m.colour, m.size);
    if (m.drifts) add_title_float(rt, o + kChildVelX, m.drift);
    if (m.spin_bias != 0) random_spin(rt, o, m.spin, m.spin_bias, self);
    frame_leave();
    ret();
}

// The per-age step: the colour word of its age, the size + F[growth], the kind's extra work, then
// the mark once the age passes `last` (so the step at last + 1 still takes its entry). The extra
// work: the velocity damped by F[damping]; at age 2 `n` kind-2 copies (splitting); at age 2 two
// kind-3 then two kind-1 copies (shell, so the kind-1 copies stand first); or at age 2 three
// separate chances of `chance` percent for a copy of kind 3, 1 and 4 in turn.
struct PerAgeStep {
    enum Extra : uint8_t { kPlain, kDamped, kSplitting, kShell, kChances, kClones };
    GuestVa colours, growth;
    int32_t last;
    Extra extra;
    uint32_t n = 0;
    float chance = 0;
    GuestVa damping = 0x23ED08;
    int32_t at = 2;                   // kClones: the age of the two copies
    uint32_t first = 0, second = 0;  // kClones: their kinds, in order
};
inline void per_age_step(Routine& rt, const PerAgeStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    colour_by_age(o, m.colours, age);
    add_title_float(rt, o + kChildSize, m.growth);
    switch (m.extra) {
    case PerAgeStep::kPlain:
        break;
    case PerAgeStep::kDamped:
        damp(rt, o, m.damping);
        break;
    case PerAgeStep::kSplitting:
        if (age == 2) take_clones(rt, o, 2, m.n, self);
        break;
    case PerAgeStep::kShell:
        if (age == 2) take_clones(rt, o, 3, 2, self);
        if (age == 2) take_clones(rt, o, 1, 2, self);
        break;
    case PerAgeStep::kChances:
        if (age == 2) chance_clone(rt, o, m.chance, 3, self);
        if (age == 2) chance_clone(rt, o, m.chance, 1, self);
        if (age == 2) chance_clone(rt, o, m.chance, 4, self);
        break;
    case PerAgeStep::kClones:
        if (age == m.at) take_clone(rt, o, m.first, self);
        if (age == m.at) take_clone(rt, o, m.second, self);
        break;
    }
    if (age > m.last) mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// The spark's start: its colour word, size 0.0001, the velocity it inherited turned by
// RandomSpread(spread) + F[turn_base] (the spread drawn first, then the turn's draws), a drift of
// F[drift_x] and F[drift_y], damped by F[damping], then its record.
struct SparkStart {
    GuestVa colour;
    float spread;
    GuestVa record;
    float spin = 0;
    GuestVa spin_bias = 0;  // 0: no spin; else a spin drawn after the record
    GuestVa turn_base = 0x23EDD4, drift_x = 0x2311E0, drift_y = 0x2311E4, damping = 0x23ED08;
};
inline void spark_start(Routine& rt, const SparkStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildColour, load32(m.colour));
    store32(o + kChildSize, f32_bits(0.0001f));
    random_turn(rt, o, m.spread, m.turn_base, self);
    add_title_float(rt, o + kChildVelX, m.drift_x);
    add_title_float(rt, o + kChildVelY, m.drift_y);
    damp(rt, o, m.damping);
    store32(o + kChildFrame, m.record);
    if (m.spin_bias != 0) random_spin(rt, o, m.spin, m.spin_bias, self);
    frame_leave();
    ret();
}

// A step that only plays its colour table and ends at its age limit.
inline void colour_life_step(Routine& rt, GuestVa colours, int32_t limit, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    colour_by_age(o, colours, age);
    if (age >= limit) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// --- The cascade, chance-spawn, point-pattern, six-kind and trail sets -------------------------

// A standing sprite's start: its record, angle 450, colour word (entry 0 of its table) and, where
// the kind has one, its size; then, for some kinds, a chance of a copy (its spin still 0).
struct AngleLookStart {
    GuestVa record, colours;
    bool sized;
    float size;
    float chance = 0;  // 0: none
    uint32_t copy_kind = 0;
};
inline void angle_look_start(Routine& rt, const AngleLookStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store16(o + kChildAngle, 450);
    colour_by_age(o, m.colours, 0);
    if (m.sized) store32(o + kChildSize, f32_bits(m.size));
    if (m.chance != 0) chance_clone(rt, o, m.chance, m.copy_kind, self);
    frame_leave();
    ret();
}
// A spinning copy's start: its record, angle 450, colour word, then a spin, drawn last.
struct AngleSpinStart {
    GuestVa record, colours;
    float spin;
    GuestVa spin_bias;
};
inline void angle_spin_start(Routine& rt, const AngleSpinStart& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    store16(o + kChildAngle, 450);
    colour_by_age(o, m.colours, 0);
    random_spin(rt, o, m.spin, m.spin_bias, self);
    frame_leave();
    ret();
}

// The step that grows first: size + F[growth], the colour of its age, the velocity damped by
// F[damping] where the kind does so, then its copies (one or `count` of `kind` at age `at`, or at
// every step, and a second kind after), and the mark from age `limit` on, after the copies.
struct GrowColourStep {
    GuestVa growth, colours;
    int32_t limit;
    GuestVa damping = 0;
    enum When : uint8_t { kNever, kAtAge, kEveryStep } when = kNever;
    int32_t at = 0;
    uint32_t kind = 0, count = 1;
};
inline void grow_colour_step(Routine& rt, const GrowColourStep& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    add_title_float(rt, o + kChildSize, m.growth);
    colour_by_age(o, m.colours, age);
    if (m.damping != 0) damp(rt, o, m.damping);
    if (m.when == GrowColourStep::kEveryStep || (m.when == GrowColourStep::kAtAge && age == m.at)) {
        if (m.count == 1)
            take_clone(rt, o, m.kind, self);
        else
            take_clones(rt, o, m.kind, m.count, self);
    }
    if (age >= m.limit) mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// A step that only takes its alpha byte by age and ends at its age limit.
inline void alpha_life_step(Routine& rt, GuestVa alphas, int32_t limit, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    alpha_by_age(o, alphas, age);
    if (age >= limit) mark_dead(rt, o, self);
    frame_leave();
    ret();
}

// A sprite's angle (not its spin) from RandomSpread(spread) x F[kSpinScale], truncated by the
// run-time's conversion, its low 16 bits.
inline void random_angle(Routine& rt, GuestVa o, float spread, GuestVa self) {
    call_cdecl(rt, gva::RandomSpread, self, {float_arg(spread)});
    rt.fmul(K(kSpinScale));
    rt.call(gva::CrtFloatToInt, self);
    store16(o + kChildAngle, cpu.eax);
}
// --- The ring bursts and the chance cascades ----------------------------------------------------

// The chance cascades' kind 0: its record and colour word (entry 0), then a chance of a kind-1
// copy; its step: the colour of its age, the chance, in the last set the kind-4 copy at age 20,
// then the mark from age 20 on (after the copies).
struct ChanceLook {
    GuestVa record, colours;
    float chance;
};
inline void chance_look_start(Routine& rt, const ChanceLook& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, m.record);
    colour_by_age(o, m.colours, 0);
    chance_clone(rt, o, m.chance, 1, self);
    frame_leave();
    ret();
}
inline void chance_colour_step(Routine& rt, const ChanceLook& m, bool hands_over, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    colour_by_age(o, m.colours, age);
    chance_clone(rt, o, m.chance, 1, self);
    if (hands_over && age == 20) take_clone(rt, o, 4, self);
    if (age >= 20) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// Kind 1: a drift of F[drift_x] and F[0x2311E0] on the inherited velocity, its record and colour
// word, and in the last sets a drag; its step: the one chance of a kind-2 copy at age 1, the drag
// where the kind has one, the mark from age 2 on.
struct DriftLook {
    GuestVa drift_x, record, colour;
    GuestVa drag;  // 0: none
    float chance;
};
inline void drift_look_start(Routine& rt, const DriftLook& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    add_title_float(rt, o + kChildVelX, m.drift_x);
    add_title_float(rt, o + kChildVelY, 0x2311E0);
    store32(o + kChildFrame, m.record);
    store32(o + kChildColour, load32(m.colour));
    if (m.drag != 0) damp(rt, o, m.drag);
    frame_leave();
    ret();
}
inline void drift_chance_step(Routine& rt, const DriftLook& m, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    if (age == 1) chance_clone(rt, o, m.chance, 2, self);
    if (m.drag != 0) damp(rt, o, m.drag);
    if (age >= 2) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// Kind 2: its record and colour word, a spin, size 0.005, the velocity it inherited turned by
// RandomSpread(1.0472) + F[0x23EE80] (after the spin's draw), then two velocity factors.
inline void flight_start(Routine& rt, GuestVa record, GuestVa colours, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, record);
    colour_by_age(o, colours, 0);
    random_spin(rt, o, 12.0f, 0x231F74, self);
    store32(o + kChildSize, f32_bits(0.005f));
    random_turn(rt, o, 1.0472f, 0x23EE80, self);
    damp(rt, o, 0x231F8C);
    damp(rt, o, 0x2325D0);
    frame_leave();
    ret();
}
// A step that takes the colour of its age, shrinks by F[shrink] without a lower bound, drags by
// F[drag] where the kind does, and ends at its age limit.
// (Its frame as HeldStepFrame has it: the held form where its caller pushed the particle itself.)
template <bool Held>
inline void shrink_colour_step(Routine& rt, GuestVa colours, GuestVa shrink, GuestVa drag, int32_t limit, GuestVa self,
                               HeldStepFrame<Held, 1> f) {
    f.enter();
    const GuestVa o = f.arg(0);
    const int32_t age = age_of(o);
    colour_by_age(o, colours, age);
    sub_title_float(rt, o + kChildSize, shrink);
    if (drag != 0) damp(rt, o, drag);
    if (age >= limit) {
        mark_dead(rt, o, self);
        f.called();
    }
    f.leave();
    ret();
}
inline void shrink_colour_step(Routine& rt, GuestVa colours, GuestVa shrink, GuestVa drag, int32_t limit, GuestVa self) {
    shrink_colour_step<false>(rt, colours, shrink, drag, limit, self, {});
}
// The waiting kind: its record and colour word, stopped; its step hands over to a kind-3 copy at
// age 40 (the copy before the mark).
inline void still_look_start(Routine& rt, GuestVa record, GuestVa colour, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, record);
    store32(o + kChildColour, load32(colour));
    stop(rt, o, self);
    frame_leave();
    ret();
}
inline void wait_hand_over_step(Routine& rt, GuestVa self) {
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = age_of(o);
    if (age == 40) take_clone(rt, o, 3, self);
    if (age >= 40) mark_dead(rt, o, self);
    frame_leave();
    ret();
}
// The ring sprites' start: its record, colour word, angle 450 (no spin for life), and a size where
// the kind gives one.
inline void ring_look_start(GuestVa record, GuestVa colour, bool sized, float size) {
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, record);
    store32(o + kChildColour, load32(colour));
    store16(o + kChildAngle, 450);
    if (sized) store32(o + kChildSize, f32_bits(size));
    frame_leave();
    ret();
}

// --- The group emitters, embers, trails, falling sparks and sways ------------------------------

// A group routine's start: the group (its one argument) and its position read into the three words
// of the local `pos` (untransformed).
inline GuestVa group_pos(Routine& rt, GuestVa pos, GuestVa self) {
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectPos, self, {pos, group});
    return group;
}
// A kind's look stored in the order size, colour word (the word at `colour`), record.
inline void look_size_first(GuestVa o, float size, GuestVa colour, GuestVa record) {
    store32(o + kChildSize, f32_bits(size));
    store32(o + kChildColour, load32(colour));
    store32(o + kChildFrame, record);
}

// A child placed at the group's position `pos` (three words of a local) plus the three title floats
// at `offset` (added in the group's frame), then through the group's matrix when it has one.
inline void place_at_offset(Routine& rt, GuestVa child, GuestVa group, GuestVa pos, GuestVa offset, GuestVa self) {
    for (uint32_t c = 0; c < 12; c += 4) store32(child + kChildPos + c, load32(pos + c));
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) add_title_float(rt, child + kChildPos + c, offset + c);
    transform_by_group(rt, child, group, self);
}

// The area spawners: up to n children of kind 0 a call at (RandomSpread(1000), 500,
// RandomSpread(1000)) about the world origin, whatever the group's position (the group is never
// read), moving by three title words with a random drift on x (when drift_x is not 0) and on y,
// and given a size. A refused take ends the call before any draw for its child.
struct AreaSpawn {
    GuestVa velocity;  // three words from here
    int32_t n;
    float drift_x, drift_y, size;
};
inline constexpr float kAreaSpread = 1000.0f, kAreaHeight = 500.0f;

inline void area_spawn(Routine& rt, const AreaSpawn& m, GuestVa self) {
    frame_enter();
    for (int32_t n = m.n; n > 0; --n) {
        const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
        if (child == 0) break;
        spread_in_area(rt, child, kAreaSpread, kAreaHeight, kAreaSpread, self);
        title_velocity(child, m.velocity);
        if (m.drift_x != 0) add_spread(rt, child + kChildVelX, m.drift_x, self);
        add_spread(rt, child + kChildVelY, m.drift_y, self);
        store8(child + kChildKind, 0);
        store32(child + kChildSize, f32_bits(m.size));
    }
    frame_leave();
    ret();
}
}  // namespace guest::fx
