#pragma once
// The end of the pitch a side attacks: the side whose side word equals PeriodSwapsEnds() attacks
// x = +1800, the other x = -1800. Each test asks PeriodSwapsEnds anew, as the title does wherever
// it needs the end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest::attacking_end {
// The goal lines' x as float bits: -1800.0 and +1800.0.
inline constexpr uint32_t kMinusGoalBits = 0xC4E10000, kPlusGoalBits = 0x44E10000;

// Whether the side attacks x = -1800 (PeriodSwapsEnds is the caller's row).
inline bool attacks_minus_end(Routine& rt, GuestVa period_swaps_ends, uint32_t side, GuestVa self) {
    return side == (call_cdecl(rt, period_swaps_ends, self) != 0 ? 0u : 1u);
}
// Whether the side attacks x = +1800.
inline bool attacks_plus_end(Routine& rt, GuestVa period_swaps_ends, uint32_t side, GuestVa self) {
    return side == (call_cdecl(rt, period_swaps_ends, self) != 0 ? 1u : 0u);
}
// The x of the goal line the side attacks, as float bits.
inline uint32_t attacked_goal_x(Routine& rt, GuestVa period_swaps_ends, uint32_t side, GuestVa self) {
    return attacks_minus_end(rt, period_swaps_ends, side, self) ? kMinusGoalBits : kPlusGoalBits;
}
}  // namespace guest::attacking_end
