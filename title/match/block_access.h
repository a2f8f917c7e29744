#pragma once
// Bodies of the one-line accessors of words at fixed guest addresses (the match-state block, the
// ball record, the flow's words), in the title's form: a standard frame, the argument re-read
// from it, one load or one store, nothing computed. Each ends the routine with its return.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::block_access {
// (): eax = the address.
inline void get_address(GuestVa address) {
    frame_enter();
    cpu.eax = address;
    frame_leave();
    ret();
}
// (): eax = the word.
inline void get_word(GuestVa word) {
    frame_enter();
    cpu.eax = load32(word);
    frame_leave();
    ret();
}
// (value): the word = value, its 32 bits as given (a float argument never passes through the x87
// unit, so a NaN pattern or -0.0 arrives unchanged); eax = value.
inline void set_word(GuestVa word) {
    frame_enter();
    cpu.eax = arg32(0);
    store32(word, cpu.eax);
    frame_leave();
    ret();
}
// (): the float pushed on the x87 stack, widened exactly.
inline void get_float(Routine& rt, GuestVa word) {
    frame_enter();
    rt.fld_f32(word);
    frame_leave();
    ret();
}
}  // namespace guest::block_access
