#pragma once
// What the two effect-program interpreters share: the particle's kind entry, the commands that
// both run alike (size and colour by age, the animated frame), the steering of both directions,
// and the bounds of the tables the commands read. A command reads the particle's fields afresh,
// so it sees what the commands before it changed.
//
// The title trusts its effect data. Here a table read by age whose entry lies outside the data
// block (or at a negative age), a 32-entry table that would run past it, an animated frame of 0
// frames or 0 ticks per frame, and a kind the block has no entry for leave the particle as it is
// (the kind function marks a particle of such a kind for release).
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effect_data_bounds.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/vector/eng_float.h"

namespace guest::effect_program {
using namespace effects;

inline constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kTurn = 0x231220;

// The data block of the current group's def, whose byte count bounds the tables.
inline GuestVa current_block() { return load32(load32(load32(kCurrentGroup) + kGroupDef) + kDefData); }
inline bool block_holds(GuestVa va, uint64_t n) { return data_block_holds(current_block(), va, n); }

inline int32_t age_of(GuestVa obj) { return load_s16(obj + kChildAge); }

// The particle's kind entry in the current group's kind table, or 0 when its kind byte is not
// below the block's entry count.
inline GuestVa kind_entry(GuestVa child) {
    const GuestVa def = load32(load32(kCurrentGroup) + kGroupDef);
    const uint32_t kind = load8(child + kChildKind);
    if (kind >= load16(load32(def + kDefData) + kDataEntries)) return 0;
    return load32(def + kDefKinds) + kKindBytes * kind;
}

// Command i of the program at L: L + 2i + 2 x (the u16 at L + 2i).
inline GuestVa command_at(GuestVa program, uint32_t i) {
    const GuestVa word = program + 2 * i;
    return word + 2 * load16(word);
}

// The table entry of the age (entry a at cmd + 20 + 4a), or 0 outside the block or for a negative age.
inline GuestVa age_entry(GuestVa obj, GuestVa cmd) {
    const int32_t age = age_of(obj);
    if (age < 0) return 0;
    const GuestVa at = cmd + 20 + 4 * static_cast<uint32_t>(age);
    return block_holds(at, 4) ? at : 0;
}

// 0xB01: the size word of the age.
inline void size_by_age(GuestVa obj, GuestVa cmd) {
    if (const GuestVa at = age_entry(obj, cmd)) store32(obj + kChildSize, load32(at));
}

// 0xB03: the four colour bytes of the age, in order.
inline void colour_by_age(GuestVa obj, GuestVa cmd) {
    if (const GuestVa at = age_entry(obj, cmd))
        for (uint32_t i = 0; i < 4; ++i) store8(obj + kChildColour + i, load8(at + i));
}

// 0x1101: frame (age / P) mod F of the frame records from +32 (signed integer division).
inline void animate_frame(GuestVa obj, GuestVa cmd) {
    const int32_t frames = load_s32(cmd + 20), ticks = load_s32(cmd + 24);
    if (frames == 0 || ticks == 0) return;
    const int32_t j = (age_of(obj) / ticks) % frames;  // the age is 16 bits: no overflow
    store32(obj + kChildFrame, cmd + 32 + 16 * static_cast<uint32_t>(j));
}

// 0xA01 forward and backward: d toward p (absolute, or from the current group's position source
// through its matrix), scaled to the strength, then added to the velocity or taken from it.
// d is a 3-float local of the interpreter.
inline void steer(Routine& rt, GuestVa obj, GuestVa cmd, GuestVa d, bool away, GuestVa self) {
    if (load32(cmd + 32) == 0) {
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(cmd + 16 + c);
            rt.fsub(loadf32(obj + kChildPos + c));
            rt.fstp_f32(d + c);
        }
    } else {
        call_cdecl(rt, gva::GetEffectPos, self, {d, load32(kCurrentGroup)});
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(d + c);
            rt.fadd(loadf32(cmd + 16 + c));
            rt.fstp_f32(d + c);
        }
        if (load32(load32(kCurrentGroup) + kGroupMatrix) != 0)
            call_cdecl(rt, gva::EngTransformPoints, self, {d, d, 1, load32(load32(kCurrentGroup) + kGroupMatrix)});
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(d + c);
            rt.fsub(loadf32(obj + kChildPos + c));
            rt.fstp_f32(d + c);
        }
    }
    call_cdecl(rt, gva::TransformScaleVec3, self, {d, d, load32(cmd + 28)});
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(obj + kChildVel + c);
        if (away)
            rt.fsub(loadf32(d + c));
        else
            rt.fadd(loadf32(d + c));
        rt.fstp_f32(obj + kChildVel + c);
    }
}

// Whether the orbit's period (f32 at +48) is above the zero constant (a NaN is not).
inline bool orbit_runs(Routine& rt, GuestVa cmd) {
    rt.fld_f32(cmd + 48);
    return (rt.fcomp(K(kZero)) & kAbove) != 0;
}
}  // namespace guest::effect_program
