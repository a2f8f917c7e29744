#pragma once
// The steps of the file-loaded groups' kind function and of its program interpreter, which the
// group tick runs in place of its call of the kind function (the default kind table's, so the
// usual target of that call) while no hook or fake sits at either address: at every period of a
// particle's age the kind's command program runs on it, command by command, and the particle dies
// once its age reaches the kind's lifetime. The commands turn and steer it, grow it, colour and
// animate it, spawn further particles of any kind, turn it into another kind and end its life.
// Birth commands act only while the age is exactly 0; the D and F families end the program when
// they fire. Each routine's GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_math_steps.h"
#include "title/effects/effect_program_steps.h"
#include "title/effects/effects_names.h"

namespace guest {
void KindProgram();
void RunEffectProgram();

namespace kind_program {
using namespace effects;
using namespace guest::effect_program;

inline constexpr GuestVa kAngleFactor1 = 0x2313F0, kAngleFactor2 = 0x2313EC;  // random angle and angle step
inline constexpr GuestVa kHelixScale = 0x2313F4, kHelixAxis = 0x264190;
inline constexpr uint32_t kMinusTwelveBits = 0xC1400000;  // -12.0, the y of the particles born below ground
// The size and age cases.
inline constexpr GuestVa kSetSize = 0x077602, kAgeOffset = 0x077A1C, kRandomSize = 0x077A97, kGrowSize = 0x077AF9;

// RandomChancePercent of the float word at va.
inline bool chance(Routine& rt, GuestVa va) {
    return call_cdecl(rt, gva::RandomChancePercent, gva::RunEffectProgram, {load32(va)}) != 0;
}

// Q, the float at +16 squared, then the measure m (left by the caller's steps): m >= Q, or m > Q.
// A NaN on either side does not hold.
inline void squared_limit(Routine& rt, GuestVa cmd) {
    rt.fld_f32(cmd + 16);
    rt.fmul(loadf32(cmd + 16));
}
inline bool reaches(Routine& rt, bool strictly) {
    const X87Outcome o = rt.fcompp();
    return strictly ? o == kAbove : (o & (kAbove | kEqual)) != 0;
}
// The travelled measure M.
inline bool measure_reaches(Routine& rt, GuestVa obj, GuestVa cmd) {
    squared_limit(rt, cmd);
    rt.fld_f32(obj + kChildMeasure);
    return reaches(rt, false);
}
// The speed measure S = vx² + vy² + vz + vz (z added twice, as the step measure has it).
inline bool speed_reaches(Routine& rt, GuestVa obj, GuestVa cmd, bool strictly) {
    squared_limit(rt, cmd);
    rt.fld_f32(obj + kChildVel + 0);
    rt.fmul(loadf32(obj + kChildVel + 0));
    rt.fld_f32(obj + kChildVel + 4);
    rt.fmul(loadf32(obj + kChildVel + 4));
    rt.faddp(1);
    rt.fadd(loadf32(obj + kChildVel + 8));
    rt.fadd(loadf32(obj + kChildVel + 8));
    return reaches(rt, strictly);
}

// The count (base - spread) + NextRandom() mod (2 spread + 1), signed 32-bit arithmetic.
inline int32_t count_draw(Routine& rt, uint32_t base, uint32_t spread) {
    const uint32_t first = base - spread;
    rt.call(gva::NextRandom, gva::RunEffectProgram);
    const int32_t r = static_cast<int32_t>(cpu.eax) % static_cast<int32_t>(2 * spread + 1);  // odd, never 0
    return static_cast<int32_t>(first + static_cast<uint32_t>(r));
}

// n copies of obj of the kind, and with a value for their +4 through TakePoolObjectEx. Once the
// pool is empty the remaining takes would take nothing, so the loop ends there (a count from bad
// data could otherwise run for billions of calls).
inline void spawn(Routine& rt, GuestVa obj, int32_t n, uint32_t kind, const uint32_t* value = nullptr) {
    for (int32_t i = 0; i < n && load32(kChildFreeHead) != 0; ++i) {
        if (value)
            call_cdecl(rt, gva::TakePoolObjectEx, gva::RunEffectProgram, {obj, kind, *value});
        else
            call_cdecl(rt, gva::TakePoolObject, gva::RunEffectProgram, {obj, kind});
    }
}

// The release mark.
inline void mark(Routine& rt, GuestVa obj) {
    call_cdecl(rt, gva::SetPoolObjectFlag38, gva::RunEffectProgram, {obj});
}

// The angle of 0x1002 and 0xB02: trunc((spread(+20) + +16) x k1 x k2).
inline uint32_t random_angle(Routine& rt, GuestVa cmd) {
    call_cdecl(rt, gva::RandomSpread, gva::RunEffectProgram, {load32(cmd + 20)});
    rt.fadd(loadf32(cmd + 16));
    rt.fmul(K(kAngleFactor1));
    rt.fmul(K(kAngleFactor2));
    rt.call(gva::CrtFloatToInt, gva::RunEffectProgram);
    return cpu.eax;
}

// velocity = velocity + v (v at +16), or x f (f at +16).
inline void add_velocity(Routine& rt, GuestVa obj, GuestVa cmd) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(obj + kChildVel + c);
        rt.fadd(loadf32(cmd + 16 + c));
        rt.fstp_f32(obj + kChildVel + c);
    }
}
inline void scale_velocity(Routine& rt, GuestVa obj, GuestVa cmd) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(obj + kChildVel + c);
        rt.fmul(loadf32(cmd + 16));
        rt.fstp_f32(obj + kChildVel + c);
    }
}

// 0xC02: the position moves by A sin + B cos of (age x turn / T) at every run.
inline void orbit(Routine& rt, GuestVa obj, GuestVa cmd, GuestVa theta, GuestVa s, GuestVa c) {
    if (!orbit_runs(rt, cmd)) return;
    rt.fld(static_cast<double>(age_of(obj)));
    rt.fmul(K(kTurn));
    rt.fdiv(loadf32(cmd + 48));
    rt.fstp_f32(theta);
    call_cdecl(rt, gva::SinCosScaled, gva::RunEffectProgram, {load32(theta), c});
    rt.fstp_f32(s);
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(cmd + 16 + i);
        rt.fmul(loadf32(s));
        rt.fadd(loadf32(obj + kChildPos + i));
        rt.fstp_f32(obj + kChildPos + i);
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(cmd + 32 + i);
        rt.fmul(loadf32(c));
        rt.fadd(loadf32(obj + kChildPos + i));
        rt.fstp_f32(obj + kChildPos + i);
    }
}

// 0xC03 at birth: the velocity deflected along a helix whose angle turns with the group's tick
// counter, less (c1 - k) of itself.
inline void helix(Routine& rt, GuestVa obj, GuestVa cmd, GuestVa damp, GuestVa w, GuestVa s, GuestVa c) {
    const GuestVa vel = obj + kChildVel;
    rt.fld(static_cast<double>(load32(load32(kCurrentGroup) + kGroupTicks)));
    rt.fmul(loadf32(cmd + 20));
    rt.fmul(K(kHelixScale));
    rt.fdiv(K(kTurn));
    rt.call(gva::CrtFloatToInt, gva::RunEffectProgram);
    call_cdecl(rt, gva::SinCosInt, gva::RunEffectProgram, {cpu.eax, c});
    rt.fstp_f32(s);
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld(K(kOne));
        rt.fsub(loadf32(cmd + 24));
        rt.fmul(loadf32(vel + i));
        rt.fstp_f32(damp + i);
    }
    call_cdecl(rt, gva::EffVec3CrossNormalize, gva::RunEffectProgram, {w, kHelixAxis, vel});
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(s);
        rt.fmul(loadf32(cmd + 16));
        rt.fmul(loadf32(w + i));
        rt.fadd(loadf32(vel + i));
        rt.fstp_f32(vel + i);
    }
    rt.fld_f32(c);
    rt.fmul(loadf32(cmd + 16));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(vel);
    push32(w);
    push32(w);
    rt.call(gva::EffVec3CrossNormalizeScale, gva::RunEffectProgram);
    pop_args(16);
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(vel + i);
        rt.fadd(loadf32(w + i));
        rt.fstp_f32(vel + i);
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(vel + i);
        rt.fsub(loadf32(damp + i));
        rt.fstp_f32(vel + i);
    }
}

// 0x1100: the frame record R at +16, its v (vertical flag) and u (horizontal flag) edges swapped
// on an odd draw. The swaps write into the shared effect data, as the title does.
inline void flip_frame(Routine& rt, GuestVa obj, GuestVa cmd) {
    const GuestVa r = cmd + 16;
    store32(obj + kChildFrame, r);
    const auto swap_on_odd = [&](uint32_t a, uint32_t b) {
        rt.call(gva::NextRandom, gva::RunEffectProgram);
        if ((cpu.eax & 1) == 0) return;
        const uint32_t t = load32(r + a);
        store32(r + a, load32(r + b));
        store32(r + b, t);
    };
    if (load32(cmd + 32) != 0) swap_on_odd(8, 12);
    if (load32(cmd + 36) != 0) swap_on_odd(0, 4);
}

// RunEffectProgram(obj, program, count) -> 1, or 0 as soon as a command marked obj for release.
// It reads its frame from the guest stack: some commands call through the table, which drops the
// words the Routine knows, so in its loop the known frame would be a test at every argument read
// and every store (measured slower), and its caller pushes the arguments itself for the same
// reason.
inline void run_effect_program_steps(Routine& rt) {
    constexpr GuestVa self = gva::RunEffectProgram;
    frame_enter(0x40);
    // The locals, below the frame's ebp: their addresses are taken where a command uses them, so
    // the loop keeps none of them for the commands that use none.
    const auto local = [](uint32_t below) -> GuestVa { return cpu.ebp - below; };
    constexpr uint32_t d = 12, w = 24, damp = 36, s = 40, c = 44, theta = 48;
    const auto answer = [&](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    // IsVec3YBelowZero(v), its steps in place.
    const auto below_ground = [&](GuestVa v) {
        return call_cdecl_inline<IsVec3YBelowZero, 0, is_vec3_y_below_zero_steps>(
            rt, effectmathsteps::kIsVec3YBelowZero, self, {v});
    };
    for (int32_t i = 0; i < static_cast<int32_t>(arg32(2)); ++i) {
        const GuestVa obj = arg32(0);
        const GuestVa cmd = command_at(arg32(1), static_cast<uint32_t>(i));
        const bool birth = age_of(obj) == 0;
        switch (const uint32_t op = load32(cmd)) {
        // Motion and appearance.
        case 0x600:
            if (!birth) break;
            call_cdecl(rt, gva::RandomSpread, self, {load32(cmd + 20)});
            rt.fadd(loadf32(cmd + 16));
            cpu.esp -= 4;
            rt.fstp_f32(cpu.esp);
            push32(obj + kChildVel);
            rt.call(gva::RandomDirectionVector, self);
            pop_args(8);
            break;
        case 0x680:
            if (!birth) break;
            rt.fld_f32(obj + kChildVel + 4);
            rt.fchs();
            rt.fstp_f32(obj + kChildVel + 4);
            break;
        case 0xA00: with_precision_known([&] { add_velocity(rt, obj, cmd); }); break;
        case 0xC00:
            if (birth) with_precision_known([&] { add_velocity(rt, obj, cmd); });
            break;
        case 0x1000: with_precision_known([&] { scale_velocity(rt, obj, cmd); }); break;
        case 0x1001:
            if (birth) with_precision_known([&] { scale_velocity(rt, obj, cmd); });
            break;
        case 0x1002:
            if (birth) store16(obj + kChildAngle, random_angle(rt, cmd));
            break;
        case 0xB02:
            if (birth) store16(obj + kChildAngleStep, random_angle(rt, cmd));
            break;
        case 0xA01: steer(rt, obj, cmd, local(d), false, self); break;
        case 0xB01: size_by_age(obj, cmd); break;
        case 0xB03: colour_by_age(obj, cmd); break;
        case 0xB04:
            if (birth && block_holds(cmd + 20, 4 * 32)) {
                const GuestVa at = cmd + 20 + 4 * (call_cdecl(rt, gva::NextRandom, self) & 31);
                for (uint32_t b = 0; b < 4; ++b) store8(obj + kChildColour + b, load8(at + b));
            }
            break;
        case 0xB0F:
#pragma GCC unroll 4
            for (uint32_t b = 0; b < 4; ++b) store8(obj + kChildColour + b, load8(cmd + 16 + b));
            break;
        case 0xB10: case 0xB11: case 0xB12: case 0xB13:
            switch (const GuestVa entry = jump_table_entry(kSizeAgeCases, op - 0xB10)) {
            case kSetSize: store32(obj + kChildSize, load32(cmd + 16)); break;
            case kAgeOffset:
                // An operand of 0 draws and leaves the age (the title divides by it).
                if (birth) {
                    const uint32_t r = call_cdecl(rt, gva::NextRandom, self);
                    if (load32(cmd + 16) != 0) store16(obj + kChildAge, load16(obj + kChildAge) + r % load32(cmd + 16));
                }
                break;
            case kRandomSize:
                if (birth && block_holds(cmd + 20, 4 * 32))
                    store32(obj + kChildSize, load32(cmd + 20 + 4 * (call_cdecl(rt, gva::NextRandom, self) & 31)));
                break;
            case kGrowSize:
                rt.fld_f32(obj + kChildSize);
                rt.fadd(loadf32(cmd + 16));
                rt.fstp_f32(obj + kChildSize);
                break;
            default: rt.jump_indirect(entry); return;
            }
            break;
        case 0xC02: orbit(rt, obj, cmd, local(theta), local(s), local(c)); break;
        case 0xC03:
            if (birth) helix(rt, obj, cmd, local(damp), local(w), local(s), local(c));
            break;
        case 0x1100: flip_frame(rt, obj, cmd); break;
        case 0x1101: animate_frame(obj, cmd); break;

        // Death.
        case 0xD00:
            if (age_of(obj) >= load_s32(cmd + 16) && chance(rt, cmd + 20)) {
                mark(rt, obj);
                return answer(0);
            }
            break;
        case 0xD01:
            if (measure_reaches(rt, obj, cmd) && chance(rt, cmd + 20)) {
                mark(rt, obj);
                return answer(0);
            }
            break;
        case 0xD02:
            if (speed_reaches(rt, obj, cmd, false) && chance(rt, cmd + 20)) {
                mark(rt, obj);
                return answer(0);
            }
            break;
        case 0xD03:
            if (below_ground(obj) != 0) {
                mark(rt, obj);
                return answer(0);
            }
            break;

        // Further particles.
        case 0xE00: {
            rt.fld_f32(cmd + 16);
            rt.call(gva::CrtFloatToInt, self);
            if (age_of(obj) >= static_cast<int32_t>(cpu.eax) && chance(rt, cmd + 20))
                spawn(rt, obj, count_draw(rt, load32(cmd + 24), load32(cmd + 28)), load32(cmd + 32));
            break;
        }
        case 0xE01:
            if (measure_reaches(rt, obj, cmd) && chance(rt, cmd + 20))
                spawn(rt, obj, count_draw(rt, load32(cmd + 24), load32(cmd + 28)), load32(cmd + 32));
            break;
        case 0xE02:
            if (speed_reaches(rt, obj, cmd, true) && chance(rt, cmd + 20)) {
                // The count as a float: (base - spread) + the draw, truncated.
                const uint32_t spread = load32(cmd + 28);
                rt.fld_f32(cmd + 24);
                rt.fsub(static_cast<double>(static_cast<int32_t>(spread)));
                rt.fstp_f32(local(theta));
                rt.call(gva::NextRandom, self);
                const int32_t r = static_cast<int32_t>(cpu.eax) % static_cast<int32_t>(2 * spread + 1);
                rt.fld_f32(local(theta));
                rt.fadd(static_cast<double>(r));
                rt.call(gva::CrtFloatToInt, self);
                spawn(rt, obj, static_cast<int32_t>(cpu.eax), load32(cmd + 32));
            }
            break;
        case 0xE03:
            if (age_of(obj) > 0 && below_ground(obj) != 0 && chance(rt, cmd + 16)) {
                const uint32_t below = kMinusTwelveBits;
                spawn(rt, obj, count_draw(rt, load32(cmd + 20), load32(cmd + 24)), load32(cmd + 28), &below);
            }
            break;
        case 0xE04:
            if (chance(rt, cmd + 16))
                spawn(rt, obj, count_draw(rt, load32(cmd + 20), load32(cmd + 24)), load32(cmd + 28));
            break;

        // Into one particle of another kind.
        case 0xF00:
        case 0xF01:
        case 0xF02: {
            bool fires;
            if (op == 0xF00) {
                rt.fld(static_cast<double>(age_of(obj)));
                fires = (rt.fcomp(loadf32(cmd + 16)) & (kAbove | kEqual)) != 0;
            } else if (op == 0xF01) {
                fires = measure_reaches(rt, obj, cmd);
            } else {
                fires = speed_reaches(rt, obj, cmd, false);
            }
            if (fires && chance(rt, cmd + 24)) {
                call_cdecl(rt, gva::TakePoolObject, self, {obj, load32(cmd + 20)});
                mark(rt, obj);
                return answer(0);
            }
            break;
        }
        case 0xF03:
            if (age_of(obj) > 0 && below_ground(obj) != 0) {
                store32(obj + 4, kMinusTwelveBits);
                call_cdecl(rt, gva::TakePoolObject, self, {obj, load32(cmd + 16)});
                mark(rt, obj);
                return answer(0);
            }
            break;
        default: break;
        }
    }
    answer(1);
}

// KindProgram(child): the kind's program at every period of the age, then the lifetime test. A
// period of 0 runs no program (the title divides by it); a kind the data block has no entry
// for has no program either and the particle is marked.
inline void kind_program_steps(Routine& rt) {
    KnownFrame& f = rt.known_frame;
    constexpr GuestVa self = gva::KindProgram;
    f.enter();
    const GuestVa child = f.arg32(0);
    const GuestVa entry = kind_entry(child);
    if (entry == 0) {
        call_cdecl(rt, gva::SetPoolObjectFlag38, self, {child});
    } else {
        const uint32_t period = load16(entry + kKindPeriod);
        if (period != 0 && age_of(child) % static_cast<int32_t>(period) == 0) {
            push_args({child, load32(entry + kKindProgram), load16(entry + kKindCount)});
            rt.call_inline<RunEffectProgram, 0, run_effect_program_steps>(gva::RunEffectProgram, self);
            pop_args(12);
        }
        if (age_of(child) >= static_cast<int32_t>(load16(entry + kKindLifetime)))
            call_cdecl(rt, gva::SetPoolObjectFlag38, self, {child});
    }
    f.leave();
    ret();
}
}  // namespace kind_program
}  // namespace guest
