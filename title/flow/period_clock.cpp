// The period clock test: whether the period in play is over. A period ends at its nominal end
// plus the added time as soon as play may be stopped, and at its hard limit whatever the play.
// Which period reaches which case is the title's data (a jump table by period).
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/match_flow_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
constexpr GuestVa kPeriodCases = 0x0E73F1;
// The distance from a goal within which a ball owner keeps the period running.
constexpr GuestVa kKeepPlayingDistance = 0x232044;
constexpr uint32_t kOwnerFlagNoStop = 0x08000000;
constexpr uint32_t kGoalX = std::bit_cast<uint32_t>(1800.0f), kOtherGoalX = std::bit_cast<uint32_t>(-1800.0f);
constexpr GuestVa kPlayerSide = 688, kPlayerPosition = 236;

// CheckPeriodTimeUp's frame: time-up, hard-limit, the clock's and the added time's parts.
struct ClockLocals {
    GuestVa time_up, hard_limit, minutes, seconds, millis, added_minutes, added_seconds, added_millis;
};
constexpr uint32_t kClockLocals = 32;
ClockLocals clock_locals() {
    return {cpu.ebp - 4,  cpu.ebp - 8,  cpu.ebp - 12, cpu.ebp - 16,
            cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 32};
}

uint32_t to_ms(uint32_t minutes, uint32_t seconds, uint32_t millis) { return (minutes * 60 + seconds) * 1000 + millis; }

// The two regular halves: end at start + added time, hard limit at limit minutes.
void regular_half(Routine& rt, const ClockLocals& l, uint32_t start, uint32_t limit) {
    if (load32(l.minutes) < start) return;
    call_cdecl(rt, gva::UnpackAddedTime, gva::CheckPeriodTimeUp, {l.added_minutes, l.added_seconds, l.added_millis});
    store32(l.added_minutes, load32(l.added_minutes) + start);
    const uint32_t end = to_ms(load32(l.added_minutes), load32(l.added_seconds), load32(l.added_millis));
    if (to_ms(load32(l.minutes), load32(l.seconds), load32(l.millis)) >= end) {
        store32(l.time_up, 1);
        if (load32(l.minutes) >= limit) store32(l.hard_limit, 1);
    }
}

// The two halves of extra time: over at 15 minutes, hard limit at 25, no added time.
void extra_half(const ClockLocals& l) {
    if (load32(l.minutes) >= 15) {
        store32(l.time_up, 1);
        if (load32(l.minutes) >= 25) store32(l.hard_limit, 1);
    }
}
}  // namespace
}  // namespace guest

// () -> 1 when the current period is over. The shoot-out (period 4) never ends by the clock.
GUEST_FUNCTION(CheckPeriodTimeUp, 0x0E7275) {
    constexpr GuestVa self = gva::CheckPeriodTimeUp;
    frame_enter(kClockLocals);
    const ClockLocals l = clock_locals();
    store32(l.time_up, 0);
    store32(l.hard_limit, 0);
    const uint32_t period = call_cdecl(*this, gva::GetMatchPeriod, self);
    call_cdecl(*this, gva::UnpackFlowStamp, self, {l.minutes, l.seconds, l.millis});
    if (period <= 3) {
        switch (GuestVa entry = jump_table_entry(kPeriodCases, period)) {
            case 0x0E72BF:
                regular_half(*this, l, 45, 65);
                break;
            case 0x0E732D:
                regular_half(*this, l, 90, 110);
                break;
            case 0x0E7398:
            case 0x0E73B4:
                extra_half(l);
                break;
            default:
                frame_leave();
                return jump_indirect(entry);
        }
    }
    if (load32(l.time_up) == 1 && load32(l.hard_limit) == 0 && call_cdecl(*this, gva::CanEndPeriodNow, self) == 0)
        store32(l.time_up, 0);
    cpu.eax = load32(l.time_up);
    frame_leave();
    ret();
}

// () -> 1 when play may be stopped now: the ball in play, no set piece under way, and no ball
// owner attacking near the goal it plays towards.
GUEST_FUNCTION(CanEndPeriodNow, 0x0E917E) {
    constexpr GuestVa self = gva::CanEndPeriodNow;
    frame_enter(56);
    const GuestVa result = cpu.ebp - 4, owner = cpu.ebp - 8, goal = cpu.ebp - 24, offset = cpu.ebp - 40,
                  phase = cpu.ebp - 44, situation = cpu.ebp - 48, mode = cpu.ebp - 52;
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(result, 1);
    if (load32(situation) != 3) {
        store32(result, 0);
    } else if (load32(phase) == 6 || load32(phase) == 14) {
        store32(result, 0);
    } else if (load32(mode) == 6 || load32(mode) == 9) {
        store32(result, 0);
    } else if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0) {
        if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), kOwnerFlagNoStop}) != 0) {
            store32(result, 0);
        } else {
            const uint32_t swapped = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
            const uint32_t x = load32(load32(owner) + kPlayerSide) == swapped ? kGoalX : kOtherGoalX;
            call_cdecl(*this, gva::Vec4Set, self, {goal, x, 0, 0});
            call_cdecl(*this, gva::Vec3Sub, self, {offset, load32(owner) + kPlayerPosition, goal});
            push32(offset);
            call(gva::Vec3Length, self);
            pop_args(4);
            // fcomp K; below or equal keeps play running; unordered keeps the result.
            if (fcomp(K(kKeepPlayingDistance)) & (kBelow | kEqual)) store32(result, 0);
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
