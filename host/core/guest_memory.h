#pragma once
// Guest memory access: guest address v is the host byte at guest_memory_base + v.
//
// All accessors take 32-bit guest addresses, so address arithmetic wraps the way the guest's
// did, and are unaligned-safe (memcpy compiles to a single move on x86-64). The window is
// reserved whole (4 GB plus a guard), so any 32-bit address stays inside it.
#include <cstdint>
#include <cstring>
#include <cstddef>

#include "host/core/guest_types.h"

// Host address of guest address 0; null until the memory layout is built. Translated code
// reads this copy; the layout writes it once.
RUNTIME_WORD extern uint8_t* guest_memory_base;

inline uint8_t* guest_ptr(GuestVa va) { return guest_memory_base + va; }

template <class T>
inline T guest_load(GuestVa va) {
    T v;
    std::memcpy(&v, guest_memory_base + va, sizeof(T));
    return v;
}

template <class T>
inline void guest_store(GuestVa va, T v) {
    std::memcpy(guest_memory_base + va, &v, sizeof(T));
}

using GuestF32 = double;  // host code and tests: a loaded float is the double it widens to
#include "host/core/guest_access.inc"

// Bit views of a float held in a 32-bit word (integer code that inspects float bits).
inline uint32_t f32_bits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
inline float f32_from_bits(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }

// Copies between host buffers and guest memory; the caller has checked the range.
inline void guest_read(GuestVa va, void* dst, size_t n) { std::memcpy(dst, guest_memory_base + va, n); }
inline void guest_write(GuestVa va, const void* src, size_t n) { std::memcpy(guest_memory_base + va, src, n); }
