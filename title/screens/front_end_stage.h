#pragma once
// One stage of the front end's loading behind the loading bar: the bar's start printed and a
// ramp by a share of K over the refresh rate's frames started, then the bar set to the stage's
// end. The words are the caller's frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screens_b_names.h"

namespace screens::stage {
inline constexpr GuestVa kRampDivisor = 0x231248;
inline constexpr GuestVa kTimerCreate = 0x15B827, kTimerLap = 0x15B8B4, kTimerRelease = 0x15B924;
inline constexpr GuestVa kGetRefreshRate = 0x0E9C60, kGetFlowFloatK = 0x0EAA16;
}  // namespace screens::stage

namespace guest {
struct StageWords {
    GuestVa timer, start, rate;
};

// st(0) = F[share] / flowFloatK
inline void share_of_k(Routine& rt, GuestVa share, GuestVa self) {
    rt.call(screens::stage::kGetFlowFloatK, self);
    rt.fdivr(K(share));
}

inline void start_stage(Routine& rt, const StageWords& l, GuestVa format, GuestVa share, GuestVa ramp, GuestVa self) {
    using namespace screens::stage;
    store32(l.timer, call_cdecl(rt, kTimerCreate, self));
    rt.call(gva::GetProgressPercent, self);
    rt.fstp_f32(l.start);
    cpu.esp -= 8;
    storef64(cpu.esp, loadf32(l.start));
    push32(format);
    rt.call(gva::CrtPrintf, self);
    pop_args(12);
    store32(l.rate, call_cdecl(rt, kGetRefreshRate, self));
    rt.fild32(l.rate);
    rt.fmul(K(ramp));
    rt.fdiv(K(kRampDivisor));
    pushf32(rt.st(0));
    rt.fpop();
    share_of_k(rt, share, self);
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressRamp, self);
    pop_args(8);
}

// The bar set to the stage's start plus its share; the lap is the caller's to print.
inline void end_stage_bar(Routine& rt, const StageWords& l, GuestVa share, GuestVa self) {
    share_of_k(rt, share, self);
    rt.fadd(loadf32(l.start));
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressPercent, self);
    pop_args(4);
}
}  // namespace guest
