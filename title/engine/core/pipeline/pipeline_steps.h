#pragma once
// Steps the pipeline routines repeat: leaving with a result, cdecl calls by guest address.
#include <cstdint>

#include "host/core/translated.h"

namespace guest::pipe_steps {

inline void leave_with(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}

// Pushes the arguments right to left, calls, pops them; returns eax.
template <typename... Args>
inline uint32_t call_args(Routine& rt, GuestVa target, GuestVa return_va, Args... args) {
    const uint32_t list[] = {static_cast<uint32_t>(args)...};
    for (size_t i = sizeof...(Args); i-- > 0;) push32(list[i]);
    rt.call(target, return_va);
    pop_args(4 * sizeof...(Args));
    return cpu.eax;
}
template <typename... Args>
inline uint32_t call_indirect_args(Routine& rt, GuestVa target, GuestVa return_va, Args... args) {
    const uint32_t list[] = {static_cast<uint32_t>(args)...};
    for (size_t i = sizeof...(Args); i-- > 0;) push32(list[i]);
    rt.call_indirect(target, return_va);
    pop_args(4 * sizeof...(Args));
    return cpu.eax;
}

}  // namespace guest::pipe_steps
