#pragma once
// The kinds of the effect callbacks that the group tick runs in place of its call through the
// kind table (call_cdecl_indirect_usual, title/common/guest_usual_indirect_calls.h) while no hook
// or fake sits at the member's address: families of routines built alike, each a table of its
// members with the data their shared steps take. Each member's GUEST_FUNCTION runs the same
// helper on the same data, so the steps exist once.
//
//   the firework kits' spinning sparks: each frame they grow, take the colour of their age, are
//   damped and lifted, and end at the kit's age limit;
//   the chance cascades' still sprites: the colour of their age, a chance of a drifting copy, in
//   the last sets a hand-over copy at age 20, the mark from age 20 on;
//   the chance cascades' fliers (and the fading sprites of the last sets): the colour of their
//   age, a shrink, a drag where the kind has one, the mark at their age limit.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_usual_indirect_calls.h"
#include "title/common/held_calls.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"
#include "title/effects/held_step_frame.h"

namespace guest {
void FxRampDampUpdate_115DAD();
void FxRampDampUpdate_116828();
void FxRampDampUpdate_116F61();
void FxRampDampUpdate_117A8E();
void FxRampDampUpdate_1183DB();
void FxRampDampUpdate_118E76();
void FxChanceColourStep_126F90();
void FxChanceColourStep_12730A();
void FxChanceColourStep_127684();
void FxChanceColourStep_1279FE();
void FxChanceColourStep_127EA8();
void FxChanceColourStep_128222();
void FxChanceColourStep_12859C();
void FxChanceColourStep_128916();
void FxShrinkColourStep_127152();
void FxShrinkColourStep_1274CC();
void FxShrinkColourStep_127846();
void FxShrinkColourStep_127C4C();
void FxShrinkColourStep_127CF3();
void FxShrinkColourStep_12806A();
void FxShrinkColourStep_1283E4();
void FxShrinkColourStep_12875E();
void FxShrinkColourStep_128B64();
void FxShrinkColourStep_128C0B();

namespace fx {
// --- The firework kits' spinning sparks ---------------------------------------------------------
inline constexpr GuestVa kSparkDamping = 0x23ED08, kSparkLift = 0x231284;

struct RampUpdate {
    GuestVa self;  // the routine's entry
    GuestVa colours, growth;
    int32_t limit;
};
template <bool Held>
inline void ramp_damp_update(Routine& rt, const RampUpdate& m, HeldStepFrame<Held, 1> f) {
    f.enter();
    const GuestVa o = f.arg(0);
    const int32_t age = age_of(o);
    grow_colour_damp_lift(rt, o, age, m.growth, m.colours, kSparkDamping, kSparkLift);
    if (age >= m.limit) {
        mark_dead(rt, o, m.self);
        f.called();
    }
    f.leave();
    ret();
}
inline void ramp_damp_update(Routine& rt, const RampUpdate& m) { ramp_damp_update<false>(rt, m, {}); }
// In place of the group tick's call, which pushed (particle): the held form, compiled for each
// kind of precision control.
inline void ramp_damp_update_pushed(Routine& rt, const RampUpdate& m, std::initializer_list<uint32_t> args) {
    with_precision_known([&] { ramp_damp_update<true>(rt, m, {{*args.begin()}}); });
}
inline constexpr FamilyMember<RampUpdate> kRampDampUpdates[] = {
    {0x115DAD, FxRampDampUpdate_115DAD, {0x115DAD, 0x234748, 0x23EDE0, 15}},
    {0x116828, FxRampDampUpdate_116828, {0x116828, 0x234AD4, 0x231FA4, 10}},
    {0x116F61, FxRampDampUpdate_116F61, {0x116F61, 0x234DC0, 0x23EDE0, 15}},
    {0x117A8E, FxRampDampUpdate_117A8E, {0x117A8E, 0x2351E8, 0x23EDE0, 15}},
    {0x1183DB, FxRampDampUpdate_1183DB, {0x1183DB, 0x2355D8, 0x23EE18, 20}},
    {0x118E76, FxRampDampUpdate_118E76, {0x118E76, 0x235B10, 0x23EE28, 25}},
};

// --- The chance cascades' steps -----------------------------------------------------------------
struct ChanceColourStep {
    GuestVa self;
    ChanceLook look;
    bool hands_over;
};
inline void chance_colour_step(Routine& rt, const ChanceColourStep& m) {
    chance_colour_step(rt, m.look, m.hands_over, m.self);
}
inline constexpr FamilyMember<ChanceColourStep> kChanceColourSteps[] = {
    {0x126F90, FxChanceColourStep_126F90, {0x126F90, {0x23D420, 0x23D430, 50.0f}, false}},
    {0x12730A, FxChanceColourStep_12730A, {0x12730A, {0x23D680, 0x23D690, 46.0f}, false}},
    {0x127684, FxChanceColourStep_127684, {0x127684, {0x23D9A0, 0x23D9B0, 40.0f}, false}},
    {0x1279FE, FxChanceColourStep_1279FE, {0x1279FE, {0x23DD80, 0x23DD90, 40.0f}, true}},
    {0x127EA8, FxChanceColourStep_127EA8, {0x127EA8, {0x23E028, 0x23E038, 50.0f}, false}},
    {0x128222, FxChanceColourStep_128222, {0x128222, {0x23E288, 0x23E298, 46.0f}, false}},
    {0x12859C, FxChanceColourStep_12859C, {0x12859C, {0x23E5A8, 0x23E5B8, 40.0f}, false}},
    {0x128916, FxChanceColourStep_128916, {0x128916, {0x23E988, 0x23E998, 40.0f}, true}},
};

struct ShrinkColourStep {
    GuestVa self;
    GuestVa colours, shrink, drag;  // drag 0: none
    int32_t limit;
};
inline void shrink_colour_step(Routine& rt, const ShrinkColourStep& m) {
    shrink_colour_step(rt, m.colours, m.shrink, m.drag, m.limit, m.self);
}
// In place of the group tick's call, which pushed (particle): the held form, compiled for each
// kind of precision control.
inline void shrink_colour_step_pushed(Routine& rt, const ShrinkColourStep& m, std::initializer_list<uint32_t> args) {
    with_precision_known(
        [&] { shrink_colour_step<true>(rt, m.colours, m.shrink, m.drag, m.limit, m.self, {{*args.begin()}}); });
}
inline constexpr FamilyMember<ShrinkColourStep> kShrinkColourSteps[] = {
    {0x127152, FxShrinkColourStep_127152, {0x127152, 0x23D4A8, 0x23EF88, 0x231F8C, 20}},
    {0x1274CC, FxShrinkColourStep_1274CC, {0x1274CC, 0x23D708, 0x23EF88, 0x231F8C, 20}},
    {0x127846, FxShrinkColourStep_127846, {0x127846, 0x23DA28, 0x23EF88, 0x231F8C, 20}},
    {0x127C4C, FxShrinkColourStep_127C4C, {0x127C4C, 0x23DE08, 0x23EF88, 0x231F8C, 20}},
    {0x127CF3, FxShrinkColourStep_127CF3, {0x127CF3, 0x23DE70, 0x23EF8C, 0, 55}},
    {0x12806A, FxShrinkColourStep_12806A, {0x12806A, 0x23E0B0, 0x23EF88, 0x231F8C, 20}},
    {0x1283E4, FxShrinkColourStep_1283E4, {0x1283E4, 0x23E310, 0x23EF88, 0x231F8C, 20}},
    {0x12875E, FxShrinkColourStep_12875E, {0x12875E, 0x23E630, 0x23EF88, 0x231F8C, 20}},
    {0x128B64, FxShrinkColourStep_128B64, {0x128B64, 0x23EA10, 0x23EF88, 0x231F8C, 20}},
    {0x128C0B, FxShrinkColourStep_128C0B, {0x128C0B, 0x23EA78, 0x23EF8C, 0, 55}},
};

// The data of the member of `members` at `va`, for the members' GUEST_FUNCTIONs (an address
// that is no member's does not compile).
template <class Data, size_t N>
consteval const Data& member_at(const FamilyMember<Data> (&members)[N], GuestVa va) {
    size_t i = 0;
    while (i < N && members[i].va != va) ++i;
    return members[i].data;
}

// The families, for the group tick's list of usual kind targets.
using RampDampUpdates = UsualFamily<kRampDampUpdates, ramp_damp_update_pushed>;
using ChanceColourSteps =
    UsualFamily<kChanceColourSteps, static_cast<void (*)(Routine&, const ChanceColourStep&)>(chance_colour_step)>;
using ShrinkColourSteps = UsualFamily<kShrinkColourSteps, shrink_colour_step_pushed>;
}  // namespace fx
}  // namespace guest
