// The reverse kind function of file-loaded groups: at every period of a particle's age it runs
// the kind's program from its last command to its first, knowing eight commands and making the
// opposite change of the forward interpreter for the velocity and the orbit (the table commands
// set what they set forward, and 0xB10 takes a size step away). A particle with a negative age
// is marked for release instead.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_program_steps.h"
#include "title/effects/effects_names.h"

using namespace effects;
using namespace guest::effect_program;

// RunEffectProgramReverse(obj, program, count) -> 1.
GUEST_FUNCTION(RunEffectProgramReverse, 0x0783D4) {
    constexpr GuestVa self = gva::RunEffectProgramReverse;
    frame_enter(0x20);
    const GuestVa d = cpu.ebp - 12, q = cpu.ebp - 16, s = cpu.ebp - 20, c = cpu.ebp - 24;
    for (int32_t i = static_cast<int32_t>(arg32(2)) - 1; i >= 0; --i) {
        const GuestVa obj = arg32(0);
        const GuestVa cmd = command_at(arg32(1), static_cast<uint32_t>(i));
        const GuestVa vel = obj + kChildVel;
        switch (load32(cmd)) {
        case 0xA00:
            for (uint32_t k = 0; k < 12; k += 4) {
                fld_f32(vel + k);
                fsub(loadf32(cmd + 16 + k));
                fstp_f32(vel + k);
            }
            break;
        case 0xA01: steer(*this, obj, cmd, d, true, self); break;
        case 0xB01: size_by_age(obj, cmd); break;
        case 0xB03: colour_by_age(obj, cmd); break;
        case 0xB10:
            fld_f32(obj + kChildSize);
            fsub(loadf32(cmd + 16));
            fstp_f32(obj + kChildSize);
            break;
        case 0xC02: {
            if (!orbit_runs(*this, cmd)) break;
            // q = T / turn; s and c of age / q, each divided by q again.
            fld_f32(cmd + 48);
            fdiv(K(kTurn));
            fstp_f32(q);
            const auto scaled = [&](GuestVa routine, GuestVa out) {
                fld(static_cast<double>(age_of(obj)));
                fdiv(loadf32(q));
                cpu.esp -= 4;
                fstp_f32(cpu.esp);
                call(routine, self);
                pop_args(4);
                fdiv(loadf32(q));
                fstp_f32(out);
            };
            scaled(gva::SinScaled, s);
            scaled(gva::CosScaled, c);
            for (uint32_t k = 0; k < 12; k += 4) {
                fld_f32(obj + kChildPos + k);
                fld_f32(cmd + 16 + k);
                fmul(loadf32(s));
                fsubp(1);
                fstp_f32(obj + kChildPos + k);
            }
            for (uint32_t k = 0; k < 12; k += 4) {
                fld_f32(obj + kChildPos + k);
                fld_f32(cmd + 32 + k);
                fmul(loadf32(c));
                fsubp(1);
                fstp_f32(obj + kChildPos + k);
            }
            break;
        }
        case 0x1000:
            for (uint32_t k = 0; k < 12; k += 4) {
                fld(K(kOne));
                fdiv(loadf32(cmd + 16));
                fmul(loadf32(vel + k));
                fstp_f32(vel + k);
            }
            break;
        case 0x1101: animate_frame(obj, cmd); break;
        default: break;
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// ReverseKindProgram(child): a negative age marks the particle; otherwise the kind's program runs
// backwards at every period of the age. A period of 0 runs nothing (the title divides by it); a
// kind the data block has no entry for marks the particle.
GUEST_FUNCTION(ReverseKindProgram, 0x07834E) {
    constexpr GuestVa self = gva::ReverseKindProgram;
    frame_enter();
    const GuestVa child = arg32(0);
    if (age_of(child) < 0) {
        call_cdecl(*this, gva::SetPoolObjectFlag38, self, {child});
    } else if (const GuestVa entry = kind_entry(child); entry == 0) {
        call_cdecl(*this, gva::SetPoolObjectFlag38, self, {child});
    } else {
        const uint32_t period = load16(entry + kKindPeriod);
        if (period != 0 && age_of(child) % static_cast<int32_t>(period) == 0)
            call_cdecl(*this, gva::RunEffectProgramReverse, self, {child, load32(entry + kKindProgram), load16(entry + kKindCount)});
    }
    frame_leave();
    ret();
}
