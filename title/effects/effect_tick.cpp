// The group tick: per tick a group's routine (while it is active) and one kind function for each
// of its particles, which then is released (when its kind function marked it) or stepped (age,
// position, angle and travelled measure); the two effect lists ticked in turn; and the group
// half of a tick alone.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_usual_indirect_calls.h"
#include "title/common/held_calls.h"
#include "title/effects/effects_names.h"
#include "title/effects/held_step_frame.h"
#include "title/effects/fx_kind_steps.h"
#include "title/effects/kind_program_steps.h"
#include "title/math/geom_held_words.h"

using namespace effects;

namespace guest {
void StepEffectChild();
void ChildStepMeasure();

namespace {
// ChildStepMeasure(child, prev): dx² + dy² + dz + dz of the step from prev, each difference
// stored as a float first. The z difference is added twice, not squared, as the title has it.
template <bool Held>
void child_step_measure(Routine& rt, HeldStepFrame<Held, 2, 3> f) {
    f.enter();
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        rt.fld_f32(f.arg(0) + 4 * c);
        rt.fsub(loadf32(f.arg(1) + 4 * c));
        f.fstp_local(rt, c);
    }
    rt.fld(f.local(0));
    rt.fmul(f.local(0));
    rt.fld(f.local(1));
    rt.fmul(f.local(1));
    rt.faddp(1);
    rt.fadd(f.local(2));
    rt.fadd(f.local(2));
    f.leave();
    ret();
}

// StepEffectChild(child, prev): one tick of a particle: age + 1, position + velocity, angle +
// angle step, and the step's measure added to +40.
template <bool Held>
void step_effect_child(Routine& rt, HeldStepFrame<Held, 2> f) {
    f.enter();
    const GuestVa child = f.arg(0);
    store16(child + kChildAge, load16(child + kChildAge) + 1);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(child + kChildPos + c);
        rt.fadd(loadf32(child + kChildVel + c));
        rt.fstp_f32(child + kChildPos + c);
    }
    store16(child + kChildAngle, load16(child + kChildAngle) + load16(child + kChildAngleStep));
    const uint32_t prev = f.arg(1);
    push32(prev);
    push32(child);
    if constexpr (Held) {
        push32(gva::StepEffectChild);
        child_step_measure<true>(rt, {{child, prev}});
    } else {
        rt.call_inline<guest::ChildStepMeasure, 1>(gva::ChildStepMeasure, gva::StepEffectChild);
    }
    pop_args(8);
    rt.fadd(loadf32(child + kChildMeasure));
    rt.fstp_f32(child + kChildMeasure);
    f.leave();
    ret();
}

// ChildStepMeasure's sum over the three differences it stored, in its own order, added to the
// particle's measure and stored there.
inline void add_step_measure(Routine& rt, GuestVa child, const float (&d)[3]) {
    rt.fld(GuestF32(d[0]));
    rt.fmul(GuestF32(d[0]));
    rt.fld(GuestF32(d[1]));
    rt.fmul(GuestF32(d[1]));
    rt.faddp(1);
    rt.fadd(GuestF32(d[2]));
    rt.fadd(GuestF32(d[2]));
    rt.fadd(GuestF32(loadf32_near<kChildMeasure>(child)));
    storef32_near<kChildMeasure>(child, static_cast<float>(rt.st(0)));
    rt.fpop();
}

// The held steps of StepEffectChild and its ChildStepMeasure with every float and stack word at a
// fixed displacement: from the particle, from prev, and from e, the esp at StepEffectChild's entry
// (its return address there): its saved ebp at e - 4, the words it pushes for ChildStepMeasure at
// e - 8 down to e - 16, that routine's saved ebp at e - 20 and its three differences from e - 32.
// The same loads, stores and roundings in the same order as the held form above, for a particle,
// a prev and a stack none of whose spans wraps at 4 GB. The group tick reads its own frame from
// guest memory, so the Routine knows no frame words here that these stores could touch.
constexpr int32_t kFlatStackLo = -32;
inline bool step_is_flat(GuestVa child, GuestVa prev, GuestVa e) {
    return span_is_flat<0, kChildMeasure + 4>(child) && span_is_flat<0, 12>(prev) && span_is_flat<kFlatStackLo, 4>(e);
}
void step_effect_child_flat(Routine& rt, GuestVa child, GuestVa prev, GuestVa e) {
    const uint32_t saved = cpu.ebp;
    store32_near<-4>(e, saved);
    store16(child + kChildAge, load16(child + kChildAge) + 1);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        rt.fld(GuestF32(loadf32_row<kChildPos>(child, c)));
        rt.fadd(GuestF32(loadf32_row<kChildVel>(child, c)));
        storef32_row<kChildPos>(child, c, static_cast<float>(rt.st(0)));
        rt.fpop();
    }
    store16(child + kChildAngle, load16(child + kChildAngle) + load16(child + kChildAngleStep));
    store_pushed_near<-8>(e, prev, child, gva::StepEffectChild, e - 4);
    // ChildStepMeasure's differences, each read back from the float it stored.
    float d[3];
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        rt.fld(GuestF32(loadf32_row<kChildPos>(child, c)));
        rt.fsub(GuestF32(loadf32_row<0>(prev, c)));
        d[c] = static_cast<float>(rt.st(0));
        storef32_row<kFlatStackLo>(e, c, d[c]);
        rt.fpop();
    }
    add_step_measure(rt, child, d);
    cpu.esp = e + 4;
    set_ebp(saved);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(ChildStepMeasure, 0x079570) { guest::child_step_measure<false>(*this, {}); }

GUEST_FUNCTION(StepEffectChild, 0x0794E0) { guest::step_effect_child<false>(*this, {}); }

namespace guest {
namespace {
// The particle's kind function (particle): the usual ones, the default table's program and the
// members of the callbacks' families, run in place.
void call_kind(Routine& rt, GuestVa fn, GuestVa child) {
    call_cdecl_indirect_usual<UsualTarget<gva::KindProgram, guest::KindProgram, 0, kind_program::kind_program_steps>,
                              fx::RampDampUpdates, fx::ChanceColourSteps, fx::ShrinkColourSteps>(
        rt, fn, gva::UpdateEffectGroup, {child});
}

// StepEffectChild(child, prev) from the walk. While the table holds it and its ChildStepMeasure
// (the one test for both: their steps make no other call), their steps run in the held form,
// compiled for each kind of precision control; otherwise the call as written.
void step_child(Routine& rt, GuestVa child, GuestVa prev) {
    push32(prev);
    push32(child);
    if (held_in_table<guest::StepEffectChild>(gva::StepEffectChild) &&
        held_in_table<guest::ChildStepMeasure>(gva::ChildStepMeasure)) [[likely]] {
        push32(gva::UpdateEffectGroup);
        if (const GuestVa e = cpu.esp; step_is_flat(child, prev, e)) [[likely]]
            with_precision_known([&] { step_effect_child_flat(rt, child, prev, e); });
        else
            with_precision_known([&] { step_effect_child<true>(rt, {{child, prev}}); });
    } else {
        rt.call_inline<guest::StepEffectChild>(gva::StepEffectChild, gva::UpdateEffectGroup);
    }
    pop_args(8);
}

// The walk over the firework kits' sparks in a flat held form. A spark is met where the walk has
// copied its position to prev and read its kind function: while that function is a member of the
// ramp-and-damp family the table holds (no hook or fake there), the spark lives on past this tick
// (its age below the member's limit), and its record lies apart from the words the walk and its
// callees write on the stack (the tick's prev and everything below it down to the particle step's
// differences), the update and the step run in place with every stack word at its fixed distance
// from e0, the esp of the walk: the kind function's (particle) at e0 - 4 and its return address at
// e0 - 8, the update's saved ebp at e0 - 12; then the step's words as step_child and
// step_effect_child_flat lay them out from e = e0 - 12. Nothing but these steps runs in between,
// so what they read back from guest memory of what they stored, or of what the walk copied to
// prev, is taken from the value stored: the age, the position (in prev and in the record), the
// velocity the update left and the new position. Every other load, and every store, comes in the
// order of the steps as written, the roundings as theirs. Each spark's kind function still goes
// into the ring of recent indirect targets. The table can change only at a release (a call through
// it): the walk then goes on to the next spark's kind function and stops. It stops, too, at the
// first spark none of the above holds for, and the group tick goes on with that spark as written.
struct KitSpark {
    GuestVa link, child, fn;
    int32_t age;     // the age the walk read (signed) to choose the kind function
    float pos[3];    // the position words the walk copied to prev, bit for bit
};

// The stack words the walk and its callees write, from e0: the step's differences at e0 - 44 up
// to prev's last word at e0 + 15.
constexpr int32_t kKitStackLo = -44, kKitStackHi = 16;
// Whether the particle record (64 bytes) lies below 4 GB and apart from those words.
inline bool kit_spark_apart(GuestVa child, GuestVa e0) {
    constexpr uint32_t kSpan = kKitStackHi - kKitStackLo + kChildBytes - 1;
    return child <= 0xFFFFFFFFu - kChildBytes + 1 && child - (e0 + kKitStackLo - (kChildBytes - 1)) >= kSpan;
}

// The walk from the particle at link up to its kind function: the particle, its position copied
// to prev (each word moved as it is), its age and the function of its kind table entry; child 0
// where the chain ends there.
inline KitSpark kit_spark_at(GuestVa link, GuestVa prev, GuestVa table) {
    KitSpark s{link, 0, 0, 0, {}};
    if (load32(link) == 0) return s;
    s.child = load32(link);
    const GuestVa entry = table + kKindFuncBytes * load8(s.child + kChildKind);
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        s.pos[c] = loadf32(s.child + kChildPos + 4 * c).f;
        guest_store(prev + 4 * c, s.pos[c]);
    }
    s.age = load_s16(s.child + kChildAge);
    s.fn = load32(entry + (s.age > 0 ? kKindFuncOld : kKindFuncYoung));
    return s;
}

template <HeldPrecision P>
inline KitSpark kit_walk_flat(KitSpark s, GuestVa group, GuestVa prev, GuestVa table) {
    Routine rt;
    // The two registers below TOP held from the start, as they are: a spark's steps leave values
    // at both levels, so the Routine holds two levels at every turn of the loop.
    rt.fld(cpu.x87_regs[(cpu.x87_top - 1) & 7]);
    rt.fld(cpu.x87_regs[(cpu.x87_top - 2) & 7]);
    rt.fpop();
    rt.fpop();
    const GuestVa e0 = cpu.esp, saved = cpu.ebp;
    const fx::RampUpdate* m = nullptr;
    GuestVa member = 0;
    for (;;) {
        precision_known<P>();
        if (s.fn != member) {
            m = fx::RampDampUpdates::held_member(s.fn);
            if (m == nullptr) break;
            member = s.fn;
        }
        const GuestVa child = s.child;
        if (s.age >= m->limit || !kit_spark_apart(child, e0)) break;
        // The kind function's call: the target recorded, (particle) and the return address pushed;
        // the update's saved ebp, its growth, colour, damping and lift.
        icall_ring_record(s.fn);
        precision_known<P>();  // the compiler reads the control word again after the ring's stores
        store32_near<-4>(e0, child);
        store32_near<-8>(e0, gva::UpdateEffectGroup);
        store32_near<-12>(e0, saved);
        rt.fld(GuestF32(loadf32_near<kChildSize>(child)));
        rt.fadd(K(m->growth));
        storef32_near<kChildSize>(child, static_cast<float>(rt.st(0)));
        rt.fpop();
        store32_near<kChildColour>(child, load32(m->colours + 4 * static_cast<uint32_t>(s.age)));
        float vel[3];
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 3; ++c) {
            rt.fld(GuestF32(loadf32_row<kChildVel>(child, c)));
            rt.fmul(K(fx::kSparkDamping));
            vel[c] = static_cast<float>(rt.st(0));
            storef32_row<kChildVel>(child, c, vel[c]);
            rt.fpop();
        }
        rt.fld(GuestF32(vel[1]));
        rt.fadd(K(fx::kSparkLift));
        vel[1] = static_cast<float>(rt.st(0));
        storef32_near<kChildVel + 4>(child, vel[1]);
        rt.fpop();
        // Back in the walk, as the group tick goes on after the kind function.
        GuestVa link = s.link;
        if (load32(link) != child) {
            GuestVa at = group + kGroupFirst;
            while (load32(at) != 0 && load32(at) != child) at = load32(at) + kChildNext;
            if (load32(at) == 0) {
                // No longer in the chain: the walk goes on with the word at link.
                set_ebp(saved);
                s = kit_spark_at(link, prev, table);
                if (s.child == 0) break;
                continue;
            }
            link = at;
        }
        if ((load8(child + kChildMark) & 1) != 0) {
            // A call through the table: the walk stops at the next particle's kind function.
            set_ebp(saved);  // as the update's leave left it
            call_cdecl(rt, gva::ReleaseChildObject, gva::UpdateEffectGroup, {group, link});
            if (load32(link) != 0 && load32(link) == load32(group + kGroupFirst)) link = load32(link) + kChildNext;
            s = kit_spark_at(link, prev, table);
            break;
        }
        // The step: (prev, particle) and the return address pushed, its saved ebp, age, position
        // and angle, the words it pushes for ChildStepMeasure and that routine's saved ebp, the
        // differences from the position copied to prev, the measure.
        store32_near<-4>(e0, prev);
        store32_near<-8>(e0, child);
        store32_near<-12>(e0, gva::UpdateEffectGroup);
        store32_near<-16>(e0, saved);
        store16(child + kChildAge, static_cast<uint32_t>(s.age) + 1);
        float now[3];
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 3; ++c) {
            rt.fld(GuestF32(s.pos[c]));
            rt.fadd(GuestF32(vel[c]));
            now[c] = static_cast<float>(rt.st(0));
            storef32_row<kChildPos>(child, c, now[c]);
            rt.fpop();
        }
        store16(child + kChildAngle, load16(child + kChildAngle) + load16(child + kChildAngleStep));
        store_pushed_near<-20>(e0, prev, child, gva::StepEffectChild, e0 - 16);
        float d[3];
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 3; ++c) {
            rt.fld(GuestF32(now[c]));
            rt.fsub(GuestF32(s.pos[c]));
            d[c] = static_cast<float>(rt.st(0));
            storef32_row<kKitStackLo>(e0, c, d[c]);
            rt.fpop();
        }
        add_step_measure(rt, child, d);
        set_ebp(saved);  // as the step's leave leaves it
        s = kit_spark_at(child + kChildNext, prev, table);
        if (s.child == 0) break;
    }
    rt.sync();
    return s;
}

// The flat walk from spark s, while the table holds the particle step and the walk's stack words
// lie below 4 GB: the spark where it stopped. The caller's Routine holds nothing here.
[[gnu::noinline, gnu::flatten]] KitSpark kit_walk(KitSpark s, GuestVa group, GuestVa prev, GuestVa table) {
    const GuestVa e0 = cpu.esp;
    if (!held_in_table<guest::StepEffectChild>(gva::StepEffectChild) ||
        !held_in_table<guest::ChildStepMeasure>(gva::ChildStepMeasure) || prev != e0 + 4 ||
        !span_is_flat<kKitStackLo - static_cast<int32_t>(kChildBytes), kKitStackHi>(e0))
        return s;
    if ((cpu.x87_control & 0x300) == 0) return kit_walk_flat<HeldPrecision::kSingle>(s, group, prev, table);
    return kit_walk_flat<HeldPrecision::kWider>(s, group, prev, table);
}
}  // namespace
}  // namespace guest

// UpdateEffectGroup(group, ticks): ticks plus the carried balance runs that many ticks. A pending
// reset instead releases every particle and ends the update. Each tick counts +40, runs the group
// routine while the group is active, and walks the chain: the particle's kind function (the
// young one while its age is 0 or below), then its release or its step. Kind functions may take
// particles, which go to the front of the chain: the walk then finds its particle again, and the
// new ones first run at the next tick.
GUEST_FUNCTION(UpdateEffectGroup, 0x079056) {
    frame_enter(16);
    const GuestVa prev = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    int32_t count = static_cast<int32_t>(arg32(1) + load16(group + kGroupBalance));
    if ((load16(group + kGroupFlags) & kFlagReset) != 0) {
        store16(group + kGroupFlags, load16(group + kGroupFlags) & ~kFlagReset);
        while (load32(group + kGroupFirst) != 0) {
            call_cdecl(*this, gva::ReleaseChildObject, gva::UpdateEffectGroup, {group, group + kGroupFirst});
        }
        store32(group + kGroupChildren, 0);
        store16(group + kGroupBalance, 0);
        frame_leave();
        ret();
        return;
    }
    store32(kCurrentGroup, group);
    while (count > 0) {
        --count;
        GuestVa routine = gva::EmitParticles, table = kDefaultKindFuncs;
        if ((load16(group + kGroupFlags) & kFlagDesc) != 0) {
            routine = load32(load32(group + kGroupDef) + kDescRoutine);
            table = load32(load32(group + kGroupDef) + kDescKindFuncs);
        }
        store32(group + kGroupTicks, load32(group + kGroupTicks) + 1);
        if ((load16(group + kGroupFlags) & kFlagActive) != 0) {
            push32(group);
            call_indirect(routine, gva::UpdateEffectGroup);
            pop_args(4);
        }
        GuestVa link = group + kGroupFirst;
        while (load32(link) != 0) {
            GuestVa child = load32(link);
            const GuestVa entry = table + kKindFuncBytes * load8(child + kChildKind);
            uint32_t pos[3];
#pragma GCC unroll 3
            for (uint32_t c = 0; c < 3; ++c) {
                pos[c] = load32(child + kChildPos + 4 * c);
                store32(prev + 4 * c, pos[c]);
            }
            const int32_t age = load_s16(child + kChildAge);
            GuestVa fn = load32(entry + (age > 0 ? kKindFuncOld : kKindFuncYoung));
            if (fn != gva::KindProgram && fx::RampDampUpdates::is_member(fn)) {
                // The firework kits' sparks in the flat walk, as far as it goes.
                sync();
                const guest::KitSpark s = guest::kit_walk(
                    {link, child, fn, age, {std::bit_cast<float>(pos[0]), std::bit_cast<float>(pos[1]),
                                            std::bit_cast<float>(pos[2])}},
                    group, prev, table);
                if (s.child == 0) break;
                link = s.link;
                child = s.child;
                fn = s.fn;
            }
            guest::call_kind(*this, fn, child);
            if (load32(link) != child) {
                GuestVa at = group + kGroupFirst;
                while (load32(at) != 0 && load32(at) != child) at = load32(at) + kChildNext;
                if (load32(at) == 0) continue;
                link = at;
            }
            if ((load8(child + kChildMark) & 1) != 0) {
                call_cdecl(*this, gva::ReleaseChildObject, gva::UpdateEffectGroup, {group, link});
                // A particle that has just become the first one after its predecessor's release
                // is not run in this tick.
                if (load32(link) != 0 && load32(link) == load32(group + kGroupFirst)) link = load32(link) + kChildNext;
            } else {
                guest::step_child(*this, child, prev);
                link = child + kChildNext;
            }
        }
    }
    store16(group + kGroupBalance, static_cast<uint32_t>(count));
    frame_leave();
    ret();
}

namespace guest {
namespace {
// UpdateEffectGroup(group, ticks) for every group of the list, in chain order.
void update_list(Routine& rt, GuestVa head, GuestVa self) {
    for (GuestVa g = load32(head); g != 0; g = load32(g + kGroupNext)) {
        push32(arg32(0));
        push32(g);
        rt.call(gva::UpdateEffectGroup, self);
        pop_args(8);
    }
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(UpdateEffectLists, 0x07A52A) {
    frame_enter();
    guest::update_list(*this, kList0, gva::UpdateEffectLists);
    guest::update_list(*this, kList1, gva::UpdateEffectLists);
    frame_leave();
    ret();
}

GUEST_FUNCTION(UpdateEffectList0, 0x07A589) {
    frame_enter();
    guest::update_list(*this, kList0, gva::UpdateEffectList0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(UpdateEffectList1, 0x07A5BC) {
    frame_enter();
    guest::update_list(*this, kList1, gva::UpdateEffectList1);
    frame_leave();
    ret();
}

// StepEffectGroup(group): the group half of a tick, for a group with a balance: it becomes the
// current group and, while active, counts the tick and runs its routine. Its particles are left.
GUEST_FUNCTION(StepEffectGroup, 0x0757FF) {
    frame_enter();
    const GuestVa group = arg32(0);
    if (load16(group + kGroupBalance) != 0) {
        store32(kCurrentGroup, group);
        GuestVa routine = gva::EmitParticles;
        if ((load16(group + kGroupFlags) & kFlagDesc) != 0) routine = load32(load32(group + kGroupDef) + kDescRoutine);
        if ((load16(group + kGroupFlags) & kFlagActive) != 0) {
            store32(group + kGroupTicks, load32(group + kGroupTicks) + 1);
            push32(group);
            call_indirect(routine, gva::StepEffectGroup);
            pop_args(4);
        }
    }
    frame_leave();
    ret();
}
