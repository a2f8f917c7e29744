#pragma once
// A list of the callees that code of the run_held kind (title/common/held_calls.h) runs in place,
// its callees' own callees included: one test of the table for all of them, and, in the held
// form, the compiler told that the table holds each.
//
//   constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub}, {guest::Vec3Dot, kVec3Dot}};
//   if (all_held(kCallees)) { assume_all_held(kCallees); ...held form... } else { ...as written... }
#include <cstddef>

#include "host/core/translated.h"

namespace guest {
struct HeldCallee {
    GuestFn fn;
    GuestVa va;
};

// Whether the table holds every callee of the list.
template <size_t N>
inline bool all_held(const HeldCallee (&callees)[N]) {
    bool held = true;
#pragma GCC unroll 32
    for (const HeldCallee& c : callees) held &= dispatch_holds(c.va, c.fn);
    return held;
}

// After all_held answered true, with no call through the table since.
template <size_t N>
inline void assume_all_held(const HeldCallee (&callees)[N]) {
#pragma GCC unroll 32
    for (const HeldCallee& c : callees)
        if (!dispatch_holds(c.va, c.fn)) __builtin_unreachable();
}
}  // namespace guest
