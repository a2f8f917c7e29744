#pragma once
// Bodies of the frameless one-word accessors of the game-flow globals. Each ends the routine
// with its return; side-indexed ones take the side as given.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/word_getter_steps.h"

namespace guest {
// (): the word.
inline void get_word(GuestVa word) { word_getter(word); }
// (): the float word on the x87 stack.
inline void get_float(Routine& rt, GuestVa word) { float_getter(rt, word); }
// (value): stores it as given.
inline void set_word(GuestVa word) {
    store32(word, stack_arg32(0));
    ret();
}
// (value): stores it only when lo <= value <= hi (signed).
inline void set_word_in(GuestVa word, int32_t lo, int32_t hi) {
    const int32_t value = static_cast<int32_t>(stack_arg32(0));
    if (value >= lo && value <= hi) store32(word, stack_arg32(0));
    ret();
}
// (): adds 1 and answers the new value.
inline void inc_word(GuestVa word) {
    store32(word, load32(word) + 1);
    cpu.eax = load32(word);
    ret();
}
// (side): the side's word of the pair at words.
inline void get_side_word(GuestVa words) {
    cpu.eax = load32(words + 4 * stack_arg32(0));
    ret();
}
// (side, value)
inline void set_side_word(GuestVa words) {
    store32(words + 4 * stack_arg32(0), stack_arg32(1));
    ret();
}
// (side): adds 1 to the side's word and answers the new value.
inline void inc_side_word(GuestVa words) {
    const GuestVa word = words + 4 * stack_arg32(0);
    store32(word, load32(word) + 1);
    cpu.eax = load32(word);
    ret();
}
}  // namespace guest
