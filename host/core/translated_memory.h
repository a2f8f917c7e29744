#pragma once
// Guest memory as translated code reaches it: the accessors of guest_memory.h, in namespace
// guest, where every translated routine and its helpers live.
//
// Each access is one volatile move whose address the compiler sees only as register operands
// and which it is told touches no memory it knows of: so a guest store changes no host object
// as far as it can tell, and the guest CPU context, the memory base and the x87 state stay in
// host registers across guest loads and stores instead of being re-read after each one.
// Volatile moves keep their order among themselves and against calls. Host code that reaches
// guest memory through a host pointer inside a routine takes it from guest_ptr() and ends
// with guest_barrier() (or a call). Host code outside routines keeps the plain accessors of
// guest_memory.h.
#include <cstdint>
#include <limits>
#include <type_traits>

#include "host/core/guest_memory.h"

namespace guest {

// Orders every guest access before it against every memory access after it.
inline void guest_barrier() { asm volatile("" ::: "memory"); }

// Host address of a guest address, for host code inside a translated routine (the run-time
// library's bulk copies). Earlier guest accesses come first.
inline uint8_t* guest_ptr(GuestVa va) {
    guest_barrier();
    return guest_memory_base + va;
}

#if defined(__x86_64__)
// The guest address is zero-extended into the index register, so base + index addressing gives
// the host address without a separate add. A constant address below 2 GB (the title's data and
// constants, named by their guest address) is the move's displacement from the base instead, so
// no register is set to it first; a constant word stored is the move's immediate.
#if defined(__OPTIMIZE__)
#define GUEST_ADDRESS_IS_DISPLACEMENT_(va) (__builtin_constant_p(va) && (va) < 0x80000000u)
#else
#define GUEST_ADDRESS_IS_DISPLACEMENT_(va) false
#endif
// One guest load into x (its constraint `out`) and one guest store of v (its constraint `in`),
// `insn` the move, through either form of address.
#define GUEST_LOAD_(insn, out, x)                                                                              \
    do {                                                                                                      \
        if (GUEST_ADDRESS_IS_DISPLACEMENT_(va))                                                               \
            asm volatile(insn " %c[d](%[b]), %[v]" : [v] out(x) : [b] "r"(guest_memory_base), [d] "i"(va));   \
        else                                                                                                  \
            asm volatile(insn " (%[b],%[i]), %[v]" : [v] out(x) : [b] "r"(guest_memory_base), [i] "r"(i));    \
    } while (0)
#define GUEST_STORE_(insn, in)                                                                                \
    do {                                                                                                      \
        if (GUEST_ADDRESS_IS_DISPLACEMENT_(va))                                                               \
            asm volatile(insn " %[v], %c[d](%[b])" : : [b] "r"(guest_memory_base), [d] "i"(va), [v] in(v));   \
        else                                                                                                  \
            asm volatile(insn " %[v], (%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] in(v));    \
    } while (0)

template <class T>
inline T guest_load(GuestVa va) {
    const uint64_t i = va;
    T v;
    if constexpr (std::is_same_v<T, float>)
        GUEST_LOAD_("movss", "=x", v);
    else if constexpr (std::is_same_v<T, double>)
        GUEST_LOAD_("movsd", "=x", v);
    else if constexpr (sizeof(T) < 4) {
        // A byte or half-word: widened into a whole register by the load itself (no merge with the
        // register's old value), with the range that leaves told, so no widening follows.
        uint32_t w;
        if constexpr (sizeof(T) == 1 && std::is_signed_v<T>)
            GUEST_LOAD_("movsbl", "=r", w);
        else if constexpr (sizeof(T) == 1)
            GUEST_LOAD_("movzbl", "=r", w);
        else if constexpr (std::is_signed_v<T>)
            GUEST_LOAD_("movswl", "=r", w);
        else
            GUEST_LOAD_("movzwl", "=r", w);
        const auto x = static_cast<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>(w);
        if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) __builtin_unreachable();
        v = static_cast<T>(x);
    } else
        GUEST_LOAD_("mov", "=r", v);
    return v;
}

template <class T>
inline void guest_store(GuestVa va, T v) {
    const uint64_t i = va;
    if constexpr (std::is_same_v<T, float>)
        GUEST_STORE_("movss", "x");
    else if constexpr (std::is_same_v<T, double>)
        GUEST_STORE_("movsd", "x");
    else if constexpr (sizeof(T) == 1)
        GUEST_STORE_("movb", "ri");
    else if constexpr (sizeof(T) == 2)
        GUEST_STORE_("movw", "ri");
    else if constexpr (sizeof(T) == 4)
        GUEST_STORE_("movl", "ri");
    else
        GUEST_STORE_("movq", "re");
}
#undef GUEST_STORE_
#undef GUEST_LOAD_
#undef GUEST_ADDRESS_IS_DISPLACEMENT_

// The word at va + Disp, for code that has found with span_is_flat that the addresses it reaches
// near va do not wrap: the displacement goes into the move, so a run of accesses around one
// address (a stack pointer and the frames below it) needs no address arithmetic of its own.
template <int32_t Disp>
inline uint32_t load32_near(GuestVa va) {
    const uint64_t i = va;
    uint32_t v;
    asm volatile("movl %c[d](%[b],%[i]), %[v]" : [v] "=r"(v) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return v;
}
template <int32_t Disp>
inline void store32_near(GuestVa va, uint32_t v) {
    const uint64_t i = va;
    asm volatile("movl %[v], %c[d](%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "ri"(v), [d] "i"(Disp));
}
// The same for a float, one move between guest memory and a vector register.
template <int32_t Disp>
inline float loadf32_near(GuestVa va) {
    const uint64_t i = va;
    float v;
    asm volatile("movss %c[d](%[b],%[i]), %[v]" : [v] "=x"(v) : [b] "r"(guest_memory_base), [i] "r"(i), [d] "i"(Disp));
    return v;
}
template <int32_t Disp>
inline void storef32_near(GuestVa va, float v) {
    const uint64_t i = va;
    asm volatile("movss %[v], %c[d](%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "x"(v), [d] "i"(Disp));
}
#else
template <class T>
inline T guest_load(GuestVa va) { return ::guest_load<T>(va); }
template <class T>
inline void guest_store(GuestVa va, T v) { ::guest_store<T>(va, v); }
template <int32_t Disp>
inline uint32_t load32_near(GuestVa va) { return ::guest_load<uint32_t>(va + Disp); }
template <int32_t Disp>
inline void store32_near(GuestVa va, uint32_t v) { ::guest_store<uint32_t>(va + Disp, v); }
template <int32_t Disp>
inline float loadf32_near(GuestVa va) { return ::guest_load<float>(va + Disp); }
template <int32_t Disp>
inline void storef32_near(GuestVa va, float v) { ::guest_store<float>(va + Disp, v); }
#endif

// Whether the addresses va + Lo .. va + Hi - 1 lie in the window without wrapping, so that
// load32_near, store32_near and their float forms reach each of them at va + Disp (Lo <= Disp,
// Disp + 4 <= Hi).
template <int32_t Lo, int32_t Hi>
inline bool span_is_flat(GuestVa va) {
    static_assert(Lo <= 0 && Hi > 0);
    return va + static_cast<uint32_t>(Lo) <= 0xFFFFFFFFu - static_cast<uint32_t>(Hi - Lo) + 1;
}

// A float loaded from guest memory, as translated code sees it. It converts to double only, so
// every use of it outside the x87 helpers (arithmetic, compares, calls, a double local) is the
// double one it always was. The x87 steps and helpers take it as the float it is: each path of
// their rounding then widens it where it needs the double, and the float path needs none.
// It is made from a float only (not from a double, which would round), and implicitly, so that
// a conditional between a GuestF32 and a float does not compile: it would otherwise be a float,
// and arithmetic on it float arithmetic.
struct GuestF32 {
    float f;
    template <class T>
        requires std::is_same_v<T, float>
    GuestF32(T v) : f(v) {}
    operator double() const { return f; }
};
// The value an x87 helper works with: the float of a GuestF32, any other operand as it is.
inline float x87_operand(GuestF32 v) { return v.f; }

#include "host/core/guest_access.inc"

// Four floats of guest memory in one move, as a vector (the same type as SSE's __m128), for steps
// that work on the lanes of a row: va .. va + 15 must not wrap at 4 GB (the caller tests it).
// store_f32x2 moves lanes 0 and 1 alone. Each is one volatile move, as the accessors above.
using GuestF32x4 = float __attribute__((vector_size(16), may_alias));
#if defined(__x86_64__)
inline GuestF32x4 load_f32x4(GuestVa va) {
    const uint64_t i = va;
    GuestF32x4 v;
    asm volatile("movups (%[b],%[i]), %[v]" : [v] "=x"(v) : [b] "r"(guest_memory_base), [i] "r"(i));
    return v;
}
inline void store_f32x4(GuestVa va, GuestF32x4 v) {
    const uint64_t i = va;
    asm volatile("movups %[v], (%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "x"(v));
}
inline void store_f32x2(GuestVa va, GuestF32x4 v) {
    const uint64_t i = va;
    asm volatile("movlps %[v], (%[b],%[i])" : : [b] "r"(guest_memory_base), [i] "r"(i), [v] "x"(v));
}
#else
inline GuestF32x4 load_f32x4(GuestVa va) {
    return GuestF32x4{guest_load<float>(va), guest_load<float>(va + 4), guest_load<float>(va + 8),
                      guest_load<float>(va + 12)};
}
inline void store_f32x4(GuestVa va, GuestF32x4 v) {
    for (unsigned k = 0; k < 4; ++k) guest_store<float>(va + 4 * k, v[k]);
}
inline void store_f32x2(GuestVa va, GuestF32x4 v) {
    guest_store<float>(va, v[0]);
    guest_store<float>(va + 4, v[1]);
}
#endif

}  // namespace guest
