#pragma once
// Guest memory as translated code reaches it: the accessors of guest_memory.h, in namespace
// guest, where every translated routine and its helpers live.
//
// Each access is one move whose address the compiler sees only as a register operand, so it
// knows the access touches no host object: the guest CPU context, the memory base and the
// x87 state stay in host registers across guest loads and stores instead of being re-read
// after each one. The accesses are volatile, so they keep their guest order among
// themselves; a function call or guest_ptr() orders them against host code that reaches guest
// memory through host pointers. Host code keeps the plain accessors of guest_memory.h.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/core/guest_memory.h"

namespace guest {

// Orders every guest access before it against every memory access after it.
inline void guest_barrier() { asm volatile("" ::: "memory"); }

// Host address of a guest address, for host code inside a translated routine (the run-time
// library's bulk copies, done by a library call). Earlier guest accesses come first.
inline uint8_t* guest_ptr(GuestVa va) {
    guest_barrier();
    return guest_memory_base + va;
}

#if defined(__x86_64__)
template <class T>
inline T guest_load(GuestVa va) {
    const uint8_t* p = guest_memory_base + va;
    T v;
    if constexpr (std::is_same_v<T, float>)
        asm volatile("movss (%1), %0" : "=x"(v) : "r"(p));
    else if constexpr (std::is_same_v<T, double>)
        asm volatile("movsd (%1), %0" : "=x"(v) : "r"(p));
    else
        asm volatile("mov (%1), %0" : "=r"(v) : "r"(p));
    return v;
}

template <class T>
inline void guest_store(GuestVa va, T v) {
    uint8_t* p = guest_memory_base + va;
    if constexpr (std::is_same_v<T, float>)
        asm volatile("movss %1, (%0)" : : "r"(p), "x"(v));
    else if constexpr (std::is_same_v<T, double>)
        asm volatile("movsd %1, (%0)" : : "r"(p), "x"(v));
    else
        asm volatile("mov %1, (%0)" : : "r"(p), "r"(v));
}
#else
template <class T>
inline T guest_load(GuestVa va) { return ::guest_load<T>(va); }
template <class T>
inline void guest_store(GuestVa va, T v) { ::guest_store<T>(va, v); }
#endif

#include "host/core/guest_access.inc"

inline void guest_read(GuestVa va, void* dst, size_t n) {
    std::memcpy(dst, guest_ptr(va), n);
    guest_barrier();
}
inline void guest_write(GuestVa va, const void* src, size_t n) {
    std::memcpy(guest_ptr(va), src, n);
    guest_barrier();
}

}  // namespace guest
