// The tuning values the task decisions take from a side's level word (MatchSide +32): decision
// delays and hold counts in frames (two of them by the refresh rate, 60 Hz or the other), the
// offsets of the run kinds 8 and 9, a factor of the frame-rate scale, a range and a percentage.
// Each tests the word for 0, 1 and 2 in that order and takes any other value as the fourth level.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/side_level_steps.h"
#include "title/match/decisions/side_levels.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using decisions::side_level;

// The title constants that multiply the frame-rate scale, by level.
constexpr GuestVa kScaledFactor[4] = {0x232554, 0x23226C, 0x2313EC, 0x231288};
constexpr uint32_t kRange[4] = {110, 200, 400, 750};
}  // namespace
}  // namespace guest

// (side): the decision delay in frames; levels 0 and 2 are the same span of time at either rate.
GUEST_FUNCTION(SideLevelDelay, 0x10796B) { side_level_delay_steps(*this); }

// (side): the hold count; only the fourth level asks the rate, and holds one frame more at the
// slower one.
GUEST_FUNCTION(SideLevelHold, 0x1079E4) { side_level_hold_steps(*this); }

// (kind, side): the offset of run kinds 8 and 9 on the x87 stack; 0.0 for every other kind, whose
// side is not read.
GUEST_FUNCTION(SideLevelKindOffset, 0x1077DD) { side_level_kind_offset_steps(*this); }

// (side): GetFrameRateScale() times the level's constant, on the x87 stack.
GUEST_FUNCTION(SideLevelScaledFactor, 0x107883) {
    frame_enter();
    const uint32_t level = side_level(arg32(0));
    call_cdecl(*this, gva::GetFrameRateScale, gva::SideLevelScaledFactor);
    fmul(K(kScaledFactor[level]));
    frame_leave();
    ret();
}

// (word, side): the range of the level; the first argument is not read.
GUEST_FUNCTION(SideLevelRange, 0x1078E9) {
    frame_enter();
    cpu.eax = kRange[side_level(arg32(1))];
    frame_leave();
    ret();
}

// (side): the percentage of the level.
GUEST_FUNCTION(SideLevelPercent, 0x107A64) {
    frame_enter();
    cpu.eax = decisions::side_level_percent(arg32(0));
    frame_leave();
    ret();
}
