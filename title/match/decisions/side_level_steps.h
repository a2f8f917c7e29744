#pragma once
// The steps of the side-level values that hot callers of other files run in place of their calls
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address. Each routine's GUEST_FUNCTION runs the same helper, so the steps exist once. The
// refresh rate's getter belongs to the game flow, a family above this one: its steps
// (title/common/word_getter_steps.h) run in place of its call with the word's address given here.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/word_getter_steps.h"
#include "title/match/decisions/side_levels.h"

namespace guest {
void GetRefreshRate();
void SideLevelDelay();
void SideLevelHold();
void SideLevelKindOffset();

namespace sidelevelsteps {
// The routines' entries, which their calls push as their return address; the refresh rate's
// getter and its word.
inline constexpr GuestVa kSideLevelDelay = 0x10796B, kSideLevelHold = 0x1079E4;
inline constexpr GuestVa kGetRefreshRate = 0x0E9C60, kRefreshRateWord = 0x294258;

inline constexpr uint32_t kDelay60[4] = {12, 8, 6, 4}, kDelayOther[4] = {10, 7, 5, 3};
inline constexpr uint32_t kHold[3] = {2, 3, 4};
inline constexpr double kKind8Offset[4] = {-10.0, -7.5, -5.0, 0.0}, kKind9Offset[4] = {-20.0, -15.5, -12.0, 0.0};

// The first value at 60 Hz, the second at any other rate.
inline uint32_t by_refresh_rate(Routine& rt, GuestVa self, uint32_t at_60, uint32_t other) {
    return call_cdecl_inline<guest::GetRefreshRate, 0, word_getter_steps<kRefreshRateWord>>(rt, kGetRefreshRate, self) == 60
               ? at_60
               : other;
}
}  // namespace sidelevelsteps

// SideLevelDelay(side): the decision delay in frames; levels 0 and 2 are the same span of time at
// either rate.
inline void side_level_delay_steps(Routine& rt) {
    using namespace sidelevelsteps;
    KnownFrame& f = rt.known_frame;
    f.enter();
    const uint32_t level = decisions::side_level(f.arg32(0));
    cpu.eax = by_refresh_rate(rt, kSideLevelDelay, kDelay60[level], kDelayOther[level]);
    f.leave();
    ret();
}

// SideLevelHold(side): the hold count; only the fourth level asks the rate, and holds one frame
// more at the slower one.
inline void side_level_hold_steps(Routine& rt) {
    using namespace sidelevelsteps;
    KnownFrame& f = rt.known_frame;
    f.enter();
    const uint32_t level = decisions::side_level(f.arg32(0));
    cpu.eax = level < 3 ? kHold[level] : by_refresh_rate(rt, kSideLevelHold, 6, 7);
    f.leave();
    ret();
}

// SideLevelKindOffset(kind, side): the offset of run kinds 8 and 9 on the x87 stack; 0.0 for
// every other kind, whose side is not read.
inline void side_level_kind_offset_steps(Routine& rt) {
    using namespace sidelevelsteps;
    KnownFrame& f = rt.known_frame;
    f.enter();
    if (f.arg32(0) == 8)
        rt.fld(kKind8Offset[decisions::side_level(f.arg32(1))]);
    else if (f.arg32(0) == 9)
        rt.fld(kKind9Offset[decisions::side_level(f.arg32(1))]);
    else
        rt.fldz();
    f.leave();
    ret();
}
}  // namespace guest
