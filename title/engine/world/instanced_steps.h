#pragma once
// Calls the instanced mesh sets and the render node make: the engine's own cdecl routines and
// the graphics library's stdcall ones.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/stream/stream_names.h"

namespace guest::inst_steps {
inline void leave_with(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}
inline uint32_t align16(uint32_t n) { return (n + 15) & ~15u; }
}  // namespace guest::inst_steps
