#pragma once
// Code whose roundings all follow one precision control, tested once before it: every x87 step
// rounds as the control word's precision field says (to single when it is 0), and the steps test
// the field at each operation. with_precision_known(steps) tests it once and runs steps() compiled
// twice, for the single and for the wider precisions, each form knowing the field, so that each of
// its roundings is the one alone. Only for steps that cannot change the control word: no fldcw,
// fninit or frstor among them and no call through the dispatch table (a callee, hook or fake
// could change it), such as the held form of run_held (title/common/held_calls.h).
//
//   run_held(held, [&](auto held) { with_precision_known([&] { ...steps... }); });
#include "host/core/translated.h"

namespace guest {
template <class Steps>
inline auto with_precision_known(Steps&& steps) {
    if ((cpu.x87_control & 0x300) == 0) {
        if ((cpu.x87_control & 0x300) != 0) __builtin_unreachable();
        return steps();
    }
    if ((cpu.x87_control & 0x300) == 0) __builtin_unreachable();
    return steps();
}
}  // namespace guest
