// The match clock's pacing: real milliseconds measured by a timer slot, scaled by a clock rate
// so that a match of any configured length covers the same span of match time. The lap is
// taken on every frame, also while the clock is held, so held time is never added later.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/state/replay_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(GetMatchLength, 0x0FF545)

namespace guest {
namespace {
constexpr uint32_t kKickOff = 1, kGoal = 18, kCelebration = 19;

}  // namespace
}  // namespace guest

// (run): adds the scaled real time since the last call to the clock while run is non-zero and
// play is not held by a kick-off, a goal, its celebration or a replay mode of state object B.
GUEST_FUNCTION(PlayClockStep, 0x0E5A80) {
    frame_enter(28);
    const GuestVa situation = cpu.ebp - 4, add = cpu.ebp - 8, minutes = cpu.ebp - 12,
                  seconds = cpu.ebp - 16, millis = cpu.ebp - 20, lap = cpu.ebp - 28;
    call(gva::GetMatchSituation, gva::PlayClockStep);
    store32(situation, cpu.eax);
    call(gva::GetClockTimer, gva::PlayClockStep);
    call_cdecl(*this, gva::TimerLap, gva::PlayClockStep, {cpu.eax});
    // The lap as an unsigned value: zero-extended to 64 bits and loaded as an integer.
    store32(lap, cpu.eax);
    store32(lap + 4, 0);
    fild64(lap);
    call(gva::GetClockRate, gva::PlayClockStep);
    fmulp(1);
    call(gva::CrtFloatToInt, gva::PlayClockStep);
    store32(add, cpu.eax);
    bool held = arg32(0) == 0 || load32(situation) == kKickOff || load32(situation) == kGoal ||
                load32(situation) == kCelebration;
    if (!held) {
        call(gva::StateBModeIsActive, gva::PlayClockStep);
        held = cpu.eax == 1;
    }
    if (!held) {
        call_cdecl(*this, gva::UnpackFlowStamp, gva::PlayClockStep, {minutes, seconds, millis});
        store32(millis, load32(millis) + load32(add));
        // Seconds carry only when milliseconds did: a clock whose seconds are already
        // out of range is left to the packer to refuse.
        if (load32(millis) > 999) {
            store32(seconds, load32(seconds) + load32(millis) / 1000);
            store32(millis, load32(millis) % 1000);
            if (load32(seconds) > 59) {
                store32(minutes, load32(minutes) + load32(seconds) / 60);
                store32(seconds, load32(seconds) % 60);
            }
        }
        call_cdecl(*this, gva::PackFlowStamp, gva::PlayClockStep, {load32(minutes), load32(seconds), load32(millis)});
    }
    frame_leave();
    ret();
}

// (): takes a timer slot for the clock and sets the clock up; 1 when a slot was free.
GUEST_FUNCTION(StartClockTimer, 0x0E5C8C) {
    frame_enter(4);
    const GuestVa index = cpu.ebp - 4;
    call(gva::TimerCreate, gva::StartClockTimer);
    store32(index, cpu.eax);
    call_cdecl(*this, gva::SetClockTimer, gva::StartClockTimer, {load32(index)});
    call(gva::SetUpMatchClock, gva::StartClockTimer);
    cpu.eax = load32(index) != 0xFFFFFFFF ? 1 : 0;
    frame_leave();
    ret();
}

// (): derives the clock rate from the match-length setting, so that a match of any length
// covers the same match time, and sets the clock and the added time to 0:00.000.
GUEST_FUNCTION(SetUpMatchClock, 0x0E5CB6) {
    frame_enter(16);
    const GuestVa minutes = cpu.ebp - 4, seconds = cpu.ebp - 8, wide = cpu.ebp - 16;
    store32(minutes, 0);
    store32(seconds, 0);
    push32(seconds);
    push32(minutes);
    call(gva::GetMatchLength, gva::SetUpMatchClock);
    pop_args(8);
    // Each count as an unsigned value: zero-extended to 64 bits and loaded as an integer.
    store32(wide, load32(minutes));
    store32(wide + 4, 0);
    fild64(wide);
    if (fcomp(K(0x2311D8)) & kEqual) {
        store32(wide, load32(seconds));
        store32(wide + 4, 0);
        fild64(wide);
        if (fcomp(K(0x2311D8)) & kEqual) store32(minutes, 5);
    }
    store32(wide, load32(minutes) * 60 + load32(seconds));
    store32(wide + 4, 0);
    fld_f32(0x23249C);
    fild64(wide);
    fdivp(1);
    cpu.esp -= 4;
    fstp_f32(cpu.esp);
    call(gva::SetClockRate, gva::SetUpMatchClock);
    pop_args(4);
    call_cdecl(*this, gva::PackFlowStamp, gva::SetUpMatchClock, {0, 0, 0});
    call_cdecl(*this, gva::PackAddedTime, gva::SetUpMatchClock, {0, 0, 0});
    frame_leave();
    ret();
}

// (): gives the clock's timer slot back.
GUEST_FUNCTION(ReleaseClockTimer, 0x0E5F89) {
    call(gva::GetClockTimer, gva::ReleaseClockTimer);
    const uint32_t index = cpu.eax;
    call_cdecl(*this, gva::SetClockTimer, gva::ReleaseClockTimer, {0xFFFFFFFF});
    call_cdecl(*this, gva::TimerRelease, gva::ReleaseClockTimer, {index});
    ret();
}

// (): the shutdown hook that releases the clock's timer; answers 1.
GUEST_FUNCTION(ClockTimerShutdownHook, 0x0E5F7A) {
    call(gva::ReleaseClockTimer, gva::ClockTimerShutdownHook);
    cpu.eax = 1;
    ret();
}
