// The weighted draw over a state table ended by state -1 (weighted_draw.h).
#include "title/match/players/weighted_draw.h"

#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest::weighted_draw {
GuestVa draw_entry(Routine& rt, GuestVa table, uint32_t stride, GuestVa self) {
    // The sums wrap as the guest's 32-bit adds do.
    uint32_t total = 0;
    for (GuestVa e = table; load_s32(e + kState) != kEnd; e += stride) total += load32(e + kWeight);
    uint32_t r = call_cdecl(rt, gva::RandomBelow, self, {total}) + 1;
    if (static_cast<int32_t>(total) <= 0) return 0;
    for (GuestVa e = table; load_s32(e + kState) != kEnd; e += stride) {
        r -= load32(e + kWeight);
        if (static_cast<int32_t>(r) <= 0) return e;
    }
    return 0;
}
}  // namespace guest::weighted_draw
