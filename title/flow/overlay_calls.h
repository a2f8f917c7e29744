#pragma once
// Call shapes shared by the frame's overlays: a routine's result taken from eax, and runs of
// engine render states set in order.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/core/translated.h"
#include "title/flow/flow_calls.h"
#include "title/flow/overlay_neighbours.h"

namespace guest {
// target(args...) -> eax
inline uint32_t call_result(Routine& rt, GuestVa target, GuestVa ret_va, std::initializer_list<uint32_t> args = {}) {
    call_cdecl(rt, target, ret_va, args);
    return cpu.eax;
}

// EngSetRenderState(state, value) for each pair, in order.
inline void set_engine_states(Routine& rt, std::initializer_list<std::pair<uint32_t, uint32_t>> states,
                              GuestVa ret_va) {
    for (const auto& [state, value] : states) call_cdecl(rt, gva::EngSetRenderState, ret_va, {state, value});
}
}  // namespace guest
