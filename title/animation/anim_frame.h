#pragma once
// What the animation routines share: calls in the title's conventions, and the end of a routine
// with a standard frame.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

namespace guest::anim_frame {
// eax = value, the frame left, returned (cdecl).
inline void leave_with(uint32_t value) {
    cpu.eax = value;
    frame_leave();
    ret();
}
inline void leave() {
    frame_leave();
    ret();
}
}  // namespace guest::anim_frame
