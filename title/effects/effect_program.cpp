// The kind function of file-loaded groups and its interpreter: at every period of a particle's
// age the kind's command program runs on it, command by command, and the particle dies once its
// age reaches the kind's lifetime. The commands turn and steer it, grow it, colour and animate it,
// spawn further particles of any kind, turn it into another kind and end its life. Birth commands
// act only while the age is exactly 0; the D and F families end the program when they fire.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_program_steps.h"
#include "title/effects/effect_steps.h"
#include "title/effects/effects_names.h"

using namespace effects;
using namespace guest::effect_program;

namespace {
constexpr GuestVa kAngleFactor1 = 0x2313F0, kAngleFactor2 = 0x2313EC;  // random angle and angle step
constexpr GuestVa kHelixScale = 0x2313F4, kHelixAxis = 0x264190;
constexpr uint32_t kMinusTwelveBits = 0xC1400000;  // -12.0, the y of the particles born below ground
// The size and age cases.
constexpr GuestVa kSetSize = 0x077602, kAgeOffset = 0x077A1C, kRandomSize = 0x077A97, kGrowSize = 0x077AF9;
}  // namespace

namespace guest {
namespace {
// RandomChancePercent of the float word at va.
template <class X>
bool chance(X& x, GuestVa va) {
    return x.call_cdecl(gva::RandomChancePercent, gva::RunEffectProgram, {load32(va)}) != 0;
}

// Q, the float at +16 squared, then the measure m (left by the caller's steps): m >= Q, or m > Q.
// A NaN on either side does not hold.
template <class X>
void squared_limit(X& x, GuestVa cmd) {
    x.fld_f32(cmd + 16);
    x.fmul(loadf32(cmd + 16));
}
template <class X>
bool reaches(X& x, bool strictly) {
    const X87Outcome o = x.fcompp();
    return strictly ? o == kAbove : (o & (kAbove | kEqual)) != 0;
}
// The travelled measure M.
template <class X>
bool measure_reaches(X& x, GuestVa obj, GuestVa cmd) {
    squared_limit(x, cmd);
    x.fld_f32(obj + kChildMeasure);
    return reaches(x, false);
}
// The speed measure S = vx² + vy² + vz + vz (z added twice, as the step measure has it).
template <class X>
bool speed_reaches(X& x, GuestVa obj, GuestVa cmd, bool strictly) {
    squared_limit(x, cmd);
    x.fld_f32(obj + kChildVel + 0);
    x.fmul(loadf32(obj + kChildVel + 0));
    x.fld_f32(obj + kChildVel + 4);
    x.fmul(loadf32(obj + kChildVel + 4));
    x.faddp(1);
    x.fadd(loadf32(obj + kChildVel + 8));
    x.fadd(loadf32(obj + kChildVel + 8));
    return reaches(x, strictly);
}

// The count (base - spread) + NextRandom() mod (2 spread + 1), signed 32-bit arithmetic.
template <class X>
int32_t count_draw(X& x, uint32_t base, uint32_t spread) {
    const uint32_t first = base - spread;
    x.call(gva::NextRandom, gva::RunEffectProgram);
    const int32_t r = static_cast<int32_t>(cpu.eax) % static_cast<int32_t>(2 * spread + 1);  // odd, never 0
    return static_cast<int32_t>(first + static_cast<uint32_t>(r));
}

// n copies of obj of the kind, and with a value for their +4 through TakePoolObjectEx. Once the
// pool is empty the remaining takes would take nothing, so the loop ends there (a count from bad
// data could otherwise run for billions of calls).
template <class X>
void spawn(X& x, GuestVa obj, int32_t n, uint32_t kind, const uint32_t* value = nullptr) {
    for (int32_t i = 0; i < n && load32(kChildFreeHead) != 0; ++i) {
        if (value)
            x.call_cdecl(gva::TakePoolObjectEx, gva::RunEffectProgram, {obj, kind, *value});
        else
            x.call_cdecl(gva::TakePoolObject, gva::RunEffectProgram, {obj, kind});
    }
}

// The release mark.
template <class X>
void mark(X& x, GuestVa obj) {
    x.call_cdecl(gva::SetPoolObjectFlag38, gva::RunEffectProgram, {obj});
}

// The angle of 0x1002 and 0xB02: trunc((spread(+20) + +16) x k1 x k2).
template <class X>
uint32_t random_angle(X& x, GuestVa cmd) {
    x.call_cdecl(gva::RandomSpread, gva::RunEffectProgram, {load32(cmd + 20)});
    x.fadd(loadf32(cmd + 16));
    x.fmul(K(kAngleFactor1));
    x.fmul(K(kAngleFactor2));
    x.call(gva::CrtFloatToInt, gva::RunEffectProgram);
    return cpu.eax;
}

// velocity = velocity + v (v at +16), or x f (f at +16).
template <class X>
void add_velocity(X& x, GuestVa obj, GuestVa cmd) {
    for (uint32_t c = 0; c < 12; c += 4) {
        x.fld_f32(obj + kChildVel + c);
        x.fadd(loadf32(cmd + 16 + c));
        x.fstp_f32(obj + kChildVel + c);
    }
}
template <class X>
void scale_velocity(X& x, GuestVa obj, GuestVa cmd) {
    for (uint32_t c = 0; c < 12; c += 4) {
        x.fld_f32(obj + kChildVel + c);
        x.fmul(loadf32(cmd + 16));
        x.fstp_f32(obj + kChildVel + c);
    }
}

// 0xC02: the position moves by A sin + B cos of (age x turn / T) at every run.
template <class X>
void orbit(X& x, GuestVa obj, GuestVa cmd, GuestVa theta, GuestVa s, GuestVa c) {
    if (!orbit_runs(x, cmd)) return;
    x.fld(static_cast<double>(age_of(obj)));
    x.fmul(K(kTurn));
    x.fdiv(loadf32(cmd + 48));
    x.fstp_f32(theta);
    x.call_cdecl(gva::SinCosScaled, gva::RunEffectProgram, {load32(theta), c});
    x.fstp_f32(s);
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld_f32(cmd + 16 + i);
        x.fmul(loadf32(s));
        x.fadd(loadf32(obj + kChildPos + i));
        x.fstp_f32(obj + kChildPos + i);
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld_f32(cmd + 32 + i);
        x.fmul(loadf32(c));
        x.fadd(loadf32(obj + kChildPos + i));
        x.fstp_f32(obj + kChildPos + i);
    }
}

// 0xC03 at birth: the velocity deflected along a helix whose angle turns with the group's tick
// counter, less (c1 - k) of itself.
template <class X>
void helix(X& x, GuestVa obj, GuestVa cmd, GuestVa damp, GuestVa w, GuestVa s, GuestVa c) {
    const GuestVa vel = obj + kChildVel;
    x.fld(static_cast<double>(load32(load32(kCurrentGroup) + kGroupTicks)));
    x.fmul(loadf32(cmd + 20));
    x.fmul(K(kHelixScale));
    x.fdiv(K(kTurn));
    x.call(gva::CrtFloatToInt, gva::RunEffectProgram);
    x.call_cdecl(gva::SinCosInt, gva::RunEffectProgram, {cpu.eax, c});
    x.fstp_f32(s);
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld(K(kOne));
        x.fsub(loadf32(cmd + 24));
        x.fmul(loadf32(vel + i));
        x.fstp_f32(damp + i);
    }
    x.call_cdecl(gva::EffVec3CrossNormalize, gva::RunEffectProgram, {w, kHelixAxis, vel});
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld_f32(s);
        x.fmul(loadf32(cmd + 16));
        x.fmul(loadf32(w + i));
        x.fadd(loadf32(vel + i));
        x.fstp_f32(vel + i);
    }
    x.fld_f32(c);
    x.fmul(loadf32(cmd + 16));
    cpu.esp -= 4;
    x.fstp_f32(cpu.esp);
    push32(vel);
    push32(w);
    push32(w);
    x.call(gva::EffVec3CrossNormalizeScale, gva::RunEffectProgram);
    pop_args(16);
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld_f32(vel + i);
        x.fadd(loadf32(w + i));
        x.fstp_f32(vel + i);
    }
    for (uint32_t i = 0; i < 12; i += 4) {
        x.fld_f32(vel + i);
        x.fsub(loadf32(damp + i));
        x.fstp_f32(vel + i);
    }
}

// 0x1100: the frame record R at +16, its v (vertical flag) and u (horizontal flag) edges swapped
// on an odd draw. The swaps write into the shared effect data, as the title does.
template <class X>
void flip_frame(X& x, GuestVa obj, GuestVa cmd) {
    const GuestVa r = cmd + 16;
    store32(obj + kChildFrame, r);
    const auto swap_on_odd = [&](uint32_t a, uint32_t b) {
        x.call(gva::NextRandom, gva::RunEffectProgram);
        if ((cpu.eax & 1) == 0) return;
        const uint32_t t = load32(r + a);
        store32(r + a, load32(r + b));
        store32(r + b, t);
    };
    if (load32(cmd + 32) != 0) swap_on_odd(8, 12);
    if (load32(cmd + 36) != 0) swap_on_odd(0, 4);
}
}  // namespace
}  // namespace guest

// RunEffectProgram(obj, program, count) -> 1, or 0 as soon as a command marked obj for release.
GUEST_FUNCTION(RunEffectProgram, 0x077377) {
    constexpr GuestVa self = gva::RunEffectProgram;
    frame_enter(0x40);
    const GuestVa d = cpu.ebp - 12, w = cpu.ebp - 24, damp = cpu.ebp - 36, s = cpu.ebp - 40, c = cpu.ebp - 44,
                  theta = cpu.ebp - 48;
    RoutineSteps x;
    const auto answer = [](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    for (int32_t i = 0; i < static_cast<int32_t>(arg32(2)); ++i) {
        const GuestVa obj = arg32(0);
        const GuestVa cmd = command_at(arg32(1), static_cast<uint32_t>(i));
        const bool birth = age_of(obj) == 0;
        switch (const uint32_t op = load32(cmd)) {
        // Motion and appearance.
        case 0x600:
            if (!birth) break;
            call_cdecl(gva::RandomSpread, self, {load32(cmd + 20)});
            fadd(loadf32(cmd + 16));
            cpu.esp -= 4;
            fstp_f32(cpu.esp);
            push32(obj + kChildVel);
            call(gva::RandomDirectionVector, self);
            pop_args(8);
            break;
        case 0x680:
            if (!birth) break;
            fld_f32(obj + kChildVel + 4);
            fchs();
            fstp_f32(obj + kChildVel + 4);
            break;
        case 0xA00: guest::add_velocity(x, obj, cmd); break;
        case 0xC00:
            if (birth) guest::add_velocity(x, obj, cmd);
            break;
        case 0x1000: guest::scale_velocity(x, obj, cmd); break;
        case 0x1001:
            if (birth) guest::scale_velocity(x, obj, cmd);
            break;
        case 0x1002:
            if (birth) store16(obj + kChildAngle, guest::random_angle(x, cmd));
            break;
        case 0xB02:
            if (birth) store16(obj + kChildAngleStep, guest::random_angle(x, cmd));
            break;
        case 0xA01: steer(x, obj, cmd, d, false, self); break;
        case 0xB01: size_by_age(obj, cmd); break;
        case 0xB03: colour_by_age(obj, cmd); break;
        case 0xB04:
            if (birth && block_holds(cmd + 20, 4 * 32)) {
                const GuestVa at = cmd + 20 + 4 * (call_cdecl(gva::NextRandom, self) & 31);
                for (uint32_t b = 0; b < 4; ++b) store8(obj + kChildColour + b, load8(at + b));
            }
            break;
        case 0xB0F:
            for (uint32_t b = 0; b < 4; ++b) store8(obj + kChildColour + b, load8(cmd + 16 + b));
            break;
        case 0xB10: case 0xB11: case 0xB12: case 0xB13:
            switch (const GuestVa entry = jump_table_entry(kSizeAgeCases, op - 0xB10)) {
            case kSetSize: store32(obj + kChildSize, load32(cmd + 16)); break;
            case kAgeOffset:
                // An operand of 0 draws and leaves the age (the title divides by it).
                if (birth) {
                    const uint32_t r = call_cdecl(gva::NextRandom, self);
                    if (load32(cmd + 16) != 0) store16(obj + kChildAge, load16(obj + kChildAge) + r % load32(cmd + 16));
                }
                break;
            case kRandomSize:
                if (birth && block_holds(cmd + 20, 4 * 32))
                    store32(obj + kChildSize, load32(cmd + 20 + 4 * (call_cdecl(gva::NextRandom, self) & 31)));
                break;
            case kGrowSize:
                fld_f32(obj + kChildSize);
                fadd(loadf32(cmd + 16));
                fstp_f32(obj + kChildSize);
                break;
            default: jump_indirect(entry); return;
            }
            break;
        case 0xC02: guest::orbit(x, obj, cmd, theta, s, c); break;
        case 0xC03:
            if (birth) guest::helix(x, obj, cmd, damp, w, s, c);
            break;
        case 0x1100: guest::flip_frame(x, obj, cmd); break;
        case 0x1101: animate_frame(obj, cmd); break;

        // Death.
        case 0xD00:
            if (age_of(obj) >= load_s32(cmd + 16) && guest::chance(x, cmd + 20)) {
                guest::mark(x, obj);
                return answer(0);
            }
            break;
        case 0xD01:
            if (guest::measure_reaches(x, obj, cmd) && guest::chance(x, cmd + 20)) {
                guest::mark(x, obj);
                return answer(0);
            }
            break;
        case 0xD02:
            if (guest::speed_reaches(x, obj, cmd, false) && guest::chance(x, cmd + 20)) {
                guest::mark(x, obj);
                return answer(0);
            }
            break;
        case 0xD03:
            if (call_cdecl(gva::IsVec3YBelowZero, self, {obj}) != 0) {
                guest::mark(x, obj);
                return answer(0);
            }
            break;

        // Further particles.
        case 0xE00: {
            fld_f32(cmd + 16);
            call(gva::CrtFloatToInt, self);
            if (age_of(obj) >= static_cast<int32_t>(cpu.eax) && guest::chance(x, cmd + 20))
                guest::spawn(x, obj, guest::count_draw(x, load32(cmd + 24), load32(cmd + 28)), load32(cmd + 32));
            break;
        }
        case 0xE01:
            if (guest::measure_reaches(x, obj, cmd) && guest::chance(x, cmd + 20))
                guest::spawn(x, obj, guest::count_draw(x, load32(cmd + 24), load32(cmd + 28)), load32(cmd + 32));
            break;
        case 0xE02:
            if (guest::speed_reaches(x, obj, cmd, true) && guest::chance(x, cmd + 20)) {
                // The count as a float: (base - spread) + the draw, truncated.
                const uint32_t spread = load32(cmd + 28);
                fld_f32(cmd + 24);
                fsub(static_cast<double>(static_cast<int32_t>(spread)));
                fstp_f32(theta);
                call(gva::NextRandom, self);
                const int32_t r = static_cast<int32_t>(cpu.eax) % static_cast<int32_t>(2 * spread + 1);
                fld_f32(theta);
                fadd(static_cast<double>(r));
                call(gva::CrtFloatToInt, self);
                guest::spawn(x, obj, static_cast<int32_t>(cpu.eax), load32(cmd + 32));
            }
            break;
        case 0xE03:
            if (age_of(obj) > 0 && call_cdecl(gva::IsVec3YBelowZero, self, {obj}) != 0 && guest::chance(x, cmd + 16)) {
                const uint32_t below = kMinusTwelveBits;
                guest::spawn(x, obj, guest::count_draw(x, load32(cmd + 20), load32(cmd + 24)), load32(cmd + 28), &below);
            }
            break;
        case 0xE04:
            if (guest::chance(x, cmd + 16))
                guest::spawn(x, obj, guest::count_draw(x, load32(cmd + 20), load32(cmd + 24)), load32(cmd + 28));
            break;

        // Into one particle of another kind.
        case 0xF00:
        case 0xF01:
        case 0xF02: {
            bool fires;
            if (op == 0xF00) {
                fld(static_cast<double>(age_of(obj)));
                fires = (fcomp(loadf32(cmd + 16)) & (kAbove | kEqual)) != 0;
            } else if (op == 0xF01) {
                fires = guest::measure_reaches(x, obj, cmd);
            } else {
                fires = guest::speed_reaches(x, obj, cmd, false);
            }
            if (fires && guest::chance(x, cmd + 24)) {
                call_cdecl(gva::TakePoolObject, self, {obj, load32(cmd + 20)});
                guest::mark(x, obj);
                return answer(0);
            }
            break;
        }
        case 0xF03:
            if (age_of(obj) > 0 && call_cdecl(gva::IsVec3YBelowZero, self, {obj}) != 0) {
                store32(obj + 4, kMinusTwelveBits);
                call_cdecl(gva::TakePoolObject, self, {obj, load32(cmd + 16)});
                guest::mark(x, obj);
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
GUEST_FUNCTION(KindProgram, 0x0772D8) {
    constexpr GuestVa self = gva::KindProgram;
    frame_enter();
    const GuestVa child = arg32(0);
    const GuestVa entry = kind_entry(child);
    if (entry == 0) {
        call_cdecl(gva::SetPoolObjectFlag38, self, {child});
    } else {
        const uint32_t period = load16(entry + kKindPeriod);
        if (period != 0 && age_of(child) % static_cast<int32_t>(period) == 0) {
            push_args({child, load32(entry + kKindProgram), load16(entry + kKindCount)});
            call_inline<guest::RunEffectProgram>(gva::RunEffectProgram, self);
            pop_args(12);
        }
        if (age_of(child) >= static_cast<int32_t>(load16(entry + kKindLifetime)))
            call_cdecl(gva::SetPoolObjectFlag38, self, {child});
    }
    frame_leave();
    ret();
}
