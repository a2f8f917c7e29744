#pragma once
// Render-state blocks: 48-byte records of the render states a primitive is drawn with.
// +0 flags (bit 0 state 5, bit 1 depth test, bit 2 depth write, bit 3 vertex alpha, bit 5 state
// 19), +4 shade mode, +8 / +12 source / destination blend, +16 texture, +20 / +24 addressing u
// / v, +28 filter, +32 .. +44 states 13, 16, 15, 18.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"

namespace guest::eng_steps {

// Sets the states a block carries, as the draw stages do just before they draw: without a
// texture only the texture state is cleared and filter and addressing stay as they are. The
// words +32 to +44 and flags bits 0 and 5 travel with the block but are not applied.
inline void apply_render_state_block(Routine& rt, GuestVa block, GuestVa return_va) {
    auto set = [&](uint32_t state, uint32_t value) {
        push32(value);
        push32(state);
        rt.call(gva::EngSetRenderState, return_va);
        pop_args(8);
    };
    if (load32(block + 16) != 0) {
        set(1, load32(block + 16));
        set(9, load32(block + 28));
        if (load32(block + 20) == load32(block + 24)) {
            set(2, load32(block + 20));
        } else {
            set(3, load32(block + 20));
            set(4, load32(block + 24));
        }
    } else {
        set(1, 0);
    }
    set(7, load32(block + 4));
    set(12, (load32(block) >> 3) & 1);
    set(10, load32(block + 8));
    set(11, load32(block + 12));
    set(6, (load32(block) >> 1) & 1);
    set(8, (load32(block) >> 2) & 1);
}

}  // namespace guest::eng_steps
