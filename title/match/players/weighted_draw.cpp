// The weighted draw over a state table ended by state -1 (weighted_draw.h).
#include "title/match/players/weighted_draw.h"

#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest::weighted_draw {
// Picks an entry with a chance in proportion to its weight: one pass sums the weights, a second
// subtracts them from the draw until it is used up. draw_entry keeps this state in host locals,
// while start_walk and continue_walk share it through guest memory, so those words must be set
// before the walk goes on.
GuestVa draw_entry(Routine& rt, GuestVa table, uint32_t stride, GuestVa self) {
    // The sums wrap as the guest's 32-bit adds do.
    uint32_t total = 0;
    for (GuestVa e = table; load_s32(e + kState) != kEnd; e += stride) total += load32(e + kWeight);
    uint32_t r = call_cdecl(rt, gva::RandomBelow, self, {total}) + 1;
    if (static_cast<int32_t>(total) <= 0) return 0;
    for (GuestVa e = table; load_s32(e + kState) != kEnd; e += stride) {
        // With weights 3, 5, 2 and a draw of 3, r goes 4, 1, -4 and the second entry is returned.
        r -= load32(e + kWeight);
        if (static_cast<int32_t>(r) <= 0) return e;
    }
    return 0;
}

bool start_walk(Routine& rt, const FrameWalk& w, GuestVa table, GuestVa self) {
    store32(w.table, table);
    uint32_t total = 0;
    for (GuestVa e = table; load_s32(e + kState) != kEnd; e += w.stride) total += load32(e + kWeight);
    store32(w.r, call_cdecl(rt, gva::RandomBelow, self, {total}) + 1);
    // The first step to the next entry wraps this to 0.
    store32(w.index, static_cast<uint32_t>(-1));
    return static_cast<int32_t>(total) > 0;
}

GuestVa continue_walk(const FrameWalk& w, WalkStep from) {
    WalkStep step = from;
    for (;;) {
        if (step == WalkStep::kTest) {
            if (load_s32(w.r) <= 0) break;
            step = WalkStep::kNext;
        }
        if (step == WalkStep::kNext) {
            store32(w.index, load32(w.index) + 1);
            // A walk entered at kSubtract skips this and uses the offset already in eax.
            cpu.eax = load32(w.index) * w.stride;
        }
        const GuestVa e = load32(w.table) + cpu.eax;
        if (load_s32(e + kState) == kEnd) return 0;
        store32(w.r, load32(w.r) - load32(e + kWeight));
        step = WalkStep::kTest;
    }
    const int32_t index = load_s32(w.index);
    return index < 0 ? 0 : load32(w.table) + static_cast<uint32_t>(index) * w.stride;
}
}  // namespace guest::weighted_draw
