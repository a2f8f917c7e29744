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
