#pragma once
// Bodies of the one-field accessors of a player record, in the title's form: a standard frame,
// the record as the first stack argument, re-read at every use. None tests its record: a null or
// foreign address is used as it comes. Each ends the routine with its return.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::player_access {
// (record): eax = the word.
inline void get_word(uint32_t field) {
    frame_enter();
    cpu.eax = load32(arg32(0) + field);
    frame_leave();
    ret();
}
// (record, value): the word = value, its 32 bits as given (a float argument's bits unchanged).
inline void set_word(uint32_t field) {
    frame_enter();
    store32(arg32(0) + field, arg32(1));
    frame_leave();
    ret();
}
// (record): the float on the x87 stack.
inline void get_float(Routine& rt, uint32_t field) {
    frame_enter();
    rt.fld_f32(arg32(0) + field);
    frame_leave();
    ret();
}
// (record, f): eax = 1 when the float equals f, else 0; unordered (a NaN on either side) is 0.
inline void float_equals(Routine& rt, uint32_t field) {
    frame_enter();
    rt.fld_f32(arg32(0) + field);
    const X87Outcome o = rt.fcomp(loadf32(arg_addr(1)));
    rt.fnstsw_ax();
    cpu.eax = o == kEqual ? 1 : 0;
    frame_leave();
    ret();
}
// (record): eax = record + field.
inline void field_address(uint32_t field) {
    frame_enter();
    cpu.eax = arg32(0) + field;
    frame_leave();
    ret();
}
// (record, mask): eax = the word AND mask.
inline void test_bits(uint32_t field) {
    frame_enter();
    cpu.eax = load32(arg32(0) + field) & arg32(1);
    frame_leave();
    ret();
}
// (record, mask): the word OR mask.
inline void set_bits(uint32_t field) {
    frame_enter();
    store32(arg32(0) + field, load32(arg32(0) + field) | arg32(1));
    frame_leave();
    ret();
}
// (record, mask): the word AND NOT mask.
inline void clear_bits(uint32_t field) {
    frame_enter();
    store32(arg32(0) + field, load32(arg32(0) + field) & ~arg32(1));
    frame_leave();
    ret();
}
}  // namespace guest::player_access
