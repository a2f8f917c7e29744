// Joining a group's strips into one: each next strip is the first that starts where the joined
// strip ends (or at its second-to-last index), else the first of the list, linked across
// repeated indices; with the winding flag every strip starts at an even position.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/strip_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_strip;

// (&strip list, winding flag) -> 1 with the list one node holding every strip's indices; 0 for
// an empty list, or when the joined node cannot be had (the list is then unchanged).
GUEST_FUNCTION(EngMeshJoinStrips, 0x189BFD) {
    constexpr GuestVa self = gva::EngMeshJoinStrips;
    frame_enter(4);
    const GuestVa list = arg32(0), joined = cpu.ebp - 4;
    const bool winding = arg32(1) != 0;
    if (load32(list) == 0) return eng_steps::leave_with(0);
    uint64_t capacity = 0;
    for (GuestVa s = load32(list); s != 0; s = load32(s + kStripNext)) capacity += load32(s + kStripCount) + 6ull;
    store32(joined,
            capacity <= 0x3FFFFFFFu ? eng_steps::strip_node_take(*this, static_cast<uint32_t>(capacity), 4, self) : 0);
    if (load32(joined) == 0) return eng_steps::leave_with(0);
    const GuestVa j = load32(joined);

    // The chosen strip appended whole, then released out of the list.
    auto take = [&](GuestVa s) {
        for (uint32_t i = 0; i < load32(s + kStripCount); ++i) eng_steps::strip_append(j, eng_steps::strip_at(s, i));
        if (load32(list) == s) {
            store32(list, load32(s + kStripNext));
        } else {
            GuestVa p = load32(list);
            while (load32(p + kStripNext) != s) p = load32(p + kStripNext);
            store32(p + kStripNext, load32(s + kStripNext));
        }
        eng_steps::strip_node_release(*this, s, self);
    };
    take(load32(list));
    while (load32(list) != 0) {
        const uint32_t c = load32(j + kStripCount);
        const uint16_t last = eng_steps::strip_at(j, c - 1), before = eng_steps::strip_at(j, c - 2);
        GuestVa chosen = 0;
        for (GuestVa s = load32(list); s != 0 && chosen == 0; s = load32(s + kStripNext))
            if (eng_steps::strip_at(s, 0) == last) chosen = s;
        if (chosen != 0) {
            if (winding && (c & 1)) eng_steps::strip_append(j, last);
        } else {
            for (GuestVa s = load32(list); s != 0 && chosen == 0; s = load32(s + kStripNext))
                if (eng_steps::strip_at(s, 0) == before) chosen = s;
            if (chosen != 0) {
                eng_steps::strip_append(j, before);
                if (winding && (c & 1) == 0) eng_steps::strip_append(j, before);
            } else {
                chosen = load32(list);
                const uint16_t first = eng_steps::strip_at(chosen, 0);
                eng_steps::strip_append(j, last);
                eng_steps::strip_append(j, first);
                if (winding && (c & 1)) eng_steps::strip_append(j, first);
            }
        }
        take(chosen);
    }
    store32(j + kStripNext, 0);
    store32(list, j);
    eng_steps::leave_with(1);
}
