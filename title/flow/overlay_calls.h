#pragma once
// Runs of engine render states set in order, shared by the frame's overlays.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/overlay_neighbours.h"

namespace guest {
// EngSetRenderState(state, value) for each pair, in order.
inline void set_engine_states(Routine& rt, std::initializer_list<std::pair<uint32_t, uint32_t>> states,
                              GuestVa ret_va) {
    for (const auto& [state, value] : states) call_cdecl(rt, gva::EngSetRenderState, ret_va, {state, value});
}
}  // namespace guest
