#pragma once
// The calling convention of the match code's animation event handlers. The animation layer's
// script runner calls the handler of a code 160..219 as cdecl with four stack words: the
// AnimController, its animation set (controller +172), the AnimChannel whose script runs, and the
// address of the event's parameter words (a buffer on the runner's stack, living only during the
// call). The runner stores the handler's eax in the channel's word +64: non-zero means the event
// has done its work; 0 lets a following wait command run the same event again next frame.
//
// A handler that acts on a player takes the record that owns the model (controller +184, a
// PlayerRecord or the extra record) with ObjGetSub184 as its first call. Each call pushes the
// handler's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"

namespace guest::anim_event {
// The four stack words, read from the frame at every use.
inline GuestVa controller() { return arg32(0); }
inline GuestVa anim_set() { return arg32(1); }
inline GuestVa channel() { return arg32(2); }
// Parameter word n: its address and its 32 bits (the handler reads it as an integer or a float).
inline GuestVa param_va(uint32_t n) { return arg32(3) + 4 * n; }
inline uint32_t param(uint32_t n) { return load32(param_va(n)); }

// The record that owns the controller's model.
inline GuestVa owner(Routine& rt, GuestVa self) { return call_cdecl(rt, gva::ObjGetSub184, self, {controller()}); }

// The end of a handler: eax = result, the frame left.
inline void leave_with(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}
inline void leave_zero() { leave_with(0); }

// An f32 on the x87 stack pushed as a call's next stack word (the guest's sub esp, 4; fstp).
inline void push_st0(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}
}  // namespace guest::anim_event
