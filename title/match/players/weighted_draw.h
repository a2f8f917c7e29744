#pragma once
// The weighted draw every move picker of the player logic shares: a table of entries whose first
// word is the weight and second the state, ended by the first entry whose state is -1 (its weight
// is not summed). One draw of the title's random sequence per call.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::weighted_draw {
inline constexpr uint32_t kWeight = 0, kState = 4;
inline constexpr int32_t kEnd = -1;

// total = the weights up to the end; r = RandomBelow(total) + 1; the first entry after whose
// weight r is 0 or below (signed). Returns the entry, or 0 when the table has no entry before its
// end or its weights add up to 0 or less: the walk could then only run past the end, so nothing
// is chosen (the draw is still made, keeping the random sequence).
GuestVa draw_entry(Routine& rt, GuestVa table, uint32_t stride, GuestVa self);
}  // namespace guest::weighted_draw
