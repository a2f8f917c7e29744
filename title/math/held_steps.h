#pragma once
// Steps of the math library that make no call but in place of their callees, run by held_calls.h's
// two forms and, in the held form, once for each kind of precision control: while the table holds
// every callee (the callees' own callees included), nothing the steps do can change the table or
// the control word, so the compiler knows every call's path and every step's rounding there and
// tests neither again. Each step still rounds by the control word it reads, and the form as
// written calls a hook or fake at any callee's address as before.
//
//   constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub}, {guest::Vec3Dot, gva::Vec3Dot}};
//   run_held_steps(kCallees, [&](auto held) {
//       call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, rt, gva::Vec3Sub, self, {d, a, b});
//       ...
//   });
#include <cstddef>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/held_calls.h"

namespace guest {

// Runs steps() in two copies, one for the single precision control and one for the others: in
// each the compiler knows how every step rounds until something it cannot see (a call through
// the table) may have changed the control word. Either copy is exact anywhere.
template <class Steps>
inline void by_precision(Steps&& steps) {
    if ((cpu.x87_control & 0x300) == 0)
        steps();
    else
        steps();
}

// steps(std::true_type), in the two copies of by_precision, when the table holds every callee of the list (and the
// compiler told so), else steps(std::false_type). In-place calls of the steps may be
// call_cdecl_held or call_cdecl_inline: either is its callee's steps alone in the held form.
template <size_t N, class Steps>
inline void run_held_steps(const HeldCallee (&callees)[N], Steps&& steps) {
    if (!all_held(callees)) {
        steps(std::false_type{});
    } else {
        assume_all_held(callees);
        if ((cpu.x87_control & 0x300) == 0)
            steps(std::true_type{});
        else
            steps(std::true_type{});
    }
}

// run_held_steps without the copies by precision, for steps too long to hold three times in one
// routine.
template <size_t N, class Steps>
inline void run_held_once(const HeldCallee (&callees)[N], Steps&& steps) {
    if (!all_held(callees)) {
        steps(std::false_type{});
    } else {
        assume_all_held(callees);
        steps(std::true_type{});
    }
}
}  // namespace guest
