#pragma once
// The steps of the frameless getters of one title word: a word in eax, or a float word on the
// x87 stack. A family below the getter's, which may not include the getter's headers, runs the
// steps in place of the call (call_inline) with the word's address of a row of its own beside the
// getter's, while no hook or fake sits at the getter's address; the getter's GUEST_FUNCTION runs
// the same steps.
//
//   call_inline<guest::GetFrameStep, 1, float_getter_steps<kFrameStepWord>>(gva::GetFrameStep, self);
#include "host/core/translated.h"

namespace guest {
// (): the word.
inline void word_getter(GuestVa word) {
    cpu.eax = load32(word);
    ret();
}
// (): the float word on the x87 stack.
inline void float_getter(Routine& rt, GuestVa word) {
    rt.fld_f32(word);
    ret();
}
template <GuestVa Word>
inline void word_getter_steps(Routine&) {
    word_getter(Word);
}
template <GuestVa Word>
inline void float_getter_steps(Routine& rt) {
    float_getter(rt, Word);
}
}  // namespace guest
