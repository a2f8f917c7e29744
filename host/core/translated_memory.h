#pragma once
// Guest memory as translated code reaches it: the accessors of guest_memory.h, in namespace
// guest, where every translated routine and its helpers live.
//
// Each access is one move whose address the compiler sees only as a register operand; what it
// is told the move touches is guest_memory_token, an object that stands for all of guest
// memory. So it knows that a guest store changes no host object: the guest CPU context, the
// memory base and the x87 state stay in host registers across guest stores instead of being
// re-read after each one. Guest loads and stores keep their order among themselves (each store
// changes the token, each load reads it), and against host code that reaches guest memory
// through a host pointer (such a pointer may point at the token). Host code keeps the plain
// accessors of guest_memory.h.
#include <cstdint>
#include <type_traits>

#include "host/core/guest_memory.h"

namespace guest {

// Never read or written; see above.
extern char guest_memory_token;

#if defined(__x86_64__)
// The guest address is zero-extended into the index register, so base + index addressing gives
// the host address without a separate add.
template <class T>
inline T guest_load(GuestVa va) {
    const uint64_t i = va;
    T v;
    if constexpr (std::is_same_v<T, float>)
        asm("movss (%[b],%[i]), %[v]" : [v] "=x"(v) : [b] "r"(guest_memory_base), [i] "r"(i), "m"(guest_memory_token));
    else if constexpr (std::is_same_v<T, double>)
        asm("movsd (%[b],%[i]), %[v]" : [v] "=x"(v) : [b] "r"(guest_memory_base), [i] "r"(i), "m"(guest_memory_token));
    else
        asm("mov (%[b],%[i]), %[v]" : [v] "=r"(v) : [b] "r"(guest_memory_base), [i] "r"(i), "m"(guest_memory_token));
    return v;
}

template <class T>
inline void guest_store(GuestVa va, T v) {
    const uint64_t i = va;
    if constexpr (std::is_same_v<T, float>)
        asm volatile("movss %[v], (%[b],%[i])" : "+m"(guest_memory_token) : [b] "r"(guest_memory_base), [i] "r"(i), [v] "x"(v));
    else if constexpr (std::is_same_v<T, double>)
        asm volatile("movsd %[v], (%[b],%[i])" : "+m"(guest_memory_token) : [b] "r"(guest_memory_base), [i] "r"(i), [v] "x"(v));
    else
        asm volatile("mov %[v], (%[b],%[i])" : "+m"(guest_memory_token) : [b] "r"(guest_memory_base), [i] "r"(i), [v] "r"(v));
}
#else
template <class T>
inline T guest_load(GuestVa va) { return ::guest_load<T>(va); }
template <class T>
inline void guest_store(GuestVa va, T v) { ::guest_store<T>(va, v); }
#endif

#include "host/core/guest_access.inc"

}  // namespace guest
