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

// The same draw with its walk kept in the running routine's frame, for the pickers the title also
// enters inside the walk: the locals hold the table's address, r and the index of the entry last
// subtracted.
struct FrameWalk {
    GuestVa table, r, index;  // the locals' guest addresses
    uint32_t stride;
};
// Where the walk goes on: its test (r above 0, signed, goes on), the next entry (index + 1, its byte
// offset into eax, then the subtraction) or the subtraction of the entry whose byte offset is in eax.
enum class WalkStep { kTest, kNext, kSubtract };

// Sums the weights, draws r = RandomBelow(total) + 1 and sets the locals for the walk (index -1).
// Returns false when the weights add up to 0 or less, so there is nothing to walk.
bool start_walk(Routine& rt, const FrameWalk& w, GuestVa table, GuestVa self);
// Goes on from `from` to the chosen entry; 0 when the walk would pass the table's end or no entry
// was subtracted, so a frame that breaks the data rule chooses nothing.
GuestVa continue_walk(const FrameWalk& w, WalkStep from);
// The whole draw in the frame: the chosen entry, 0 when there is nothing to walk.
inline GuestVa walk_draw(Routine& rt, const FrameWalk& w, GuestVa table, GuestVa self) {
    return start_walk(rt, w, table, self) ? continue_walk(w, WalkStep::kTest) : 0;
}
}  // namespace guest::weighted_draw
