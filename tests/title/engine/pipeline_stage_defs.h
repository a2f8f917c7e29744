#pragma once
// Node definitions as the array build reads them, written into guest memory for tests: slots
// {array definition, create flag} with their demand modes, and exits {slot actions, default
// action}.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/core/guest_memory.h"

namespace stage_defs {
struct Slot {
    GuestVa array_def;
    uint32_t mode = 0, create = 0;
};
struct Exit {
    int32_t target;
    uint32_t fallback = 0;             // the action for arrays that are not slots of the node
    std::vector<uint32_t> actions{};   // per slot
};
struct Stage {
    std::vector<Slot> slots;
    std::vector<Exit> exits;
    uint32_t private_size = 0;
};

// Writes the definition with blocks from `next`; body is the node body's address.
inline GuestVa write(const Stage& s, const std::function<GuestVa(uint32_t)>& next, GuestVa body = 0) {
    const uint32_t n = static_cast<uint32_t>(s.slots.size()), m = static_cast<uint32_t>(s.exits.size());
    const GuestVa d = next(64), slots = next(12 * n + 4), modes = next(4 * n + 4), exits = next(12 * m + 4);
    for (uint32_t w = 0; w < 64; w += 4) store32(d + w, 0);
    store32(d + 4, body);
    store32(d + 32, n);
    store32(d + 36, slots);
    store32(d + 40, modes);
    store32(d + 44, m);
    store32(d + 48, exits);
    store32(d + 52, s.private_size);
    for (uint32_t i = 0; i < n; ++i) {
        store32(slots + 12 * i, s.slots[i].array_def);
        store32(slots + 12 * i + 4, s.slots[i].create);
        store32(slots + 12 * i + 8, 0x5A5A5A5A);
        store32(modes + 4 * i, s.slots[i].mode);
    }
    for (uint32_t k = 0; k < m; ++k) {
        const GuestVa actions = next(4 * n + 4);
        for (uint32_t i = 0; i < n; ++i) store32(actions + 4 * i, i < s.exits[k].actions.size() ? s.exits[k].actions[i] : 0);
        store32(exits + 12 * k + 4, actions);
        store32(exits + 12 * k + 8, s.exits[k].fallback);
    }
    return d;
}
}  // namespace stage_defs
