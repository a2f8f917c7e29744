#pragma once
// A player's flag word asked bit by bit through ObjTestFlags, in the caller's order, the first
// bit set enough: the threat tests of the run scores and of the answers to a watched opponent.
#include <cstddef>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"

namespace guest::decisions {
// player() gives the player record for each test (a caller may look it up afresh every time).
template <std::size_t N, class Player>
inline bool any_flag_set(Routine& rt, GuestVa self, const uint32_t (&masks)[N], Player player) {
    for (uint32_t mask : masks) {
        if (call_cdecl(rt, gva::ObjTestFlags, self, {player(), mask}) != 0) return true;
    }
    return false;
}
}  // namespace guest::decisions
