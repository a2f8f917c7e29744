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
extern uint8_t* guest_memory_base;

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

inline uint8_t load8(GuestVa va) { return guest_load<uint8_t>(va); }
inline uint16_t load16(GuestVa va) { return guest_load<uint16_t>(va); }
inline uint32_t load32(GuestVa va) { return guest_load<uint32_t>(va); }
inline uint64_t load64(GuestVa va) { return guest_load<uint64_t>(va); }
inline int8_t load_s8(GuestVa va) { return guest_load<int8_t>(va); }
inline int16_t load_s16(GuestVa va) { return guest_load<int16_t>(va); }
inline int32_t load_s32(GuestVa va) { return guest_load<int32_t>(va); }

inline void store8(GuestVa va, uint8_t v) { guest_store(va, v); }
inline void store16(GuestVa va, uint16_t v) { guest_store(va, v); }
inline void store32(GuestVa va, uint32_t v) { guest_store(va, v); }
inline void store64(GuestVa va, uint64_t v) { guest_store(va, v); }

// Floats in guest memory. A load widens to the double of the x87 register file; a 32-bit
// store rounds to single precision at the store, whatever the precision control says.
inline double loadf32(GuestVa va) { return guest_load<float>(va); }
inline double loadf64(GuestVa va) { return guest_load<double>(va); }
inline void storef32(GuestVa va, double v) { guest_store(va, static_cast<float>(v)); }
inline void storef64(GuestVa va, double v) { guest_store(va, v); }

// Title constants come with the title image and are read from guest memory at every use:
// K(a) is the single-precision float at a, KD(a) the double.
inline double K(GuestVa va) { return loadf32(va); }
inline double KD(GuestVa va) { return loadf64(va); }

// Bit views of a float held in a 32-bit word (integer code that inspects float bits).
inline uint32_t f32_bits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
inline float f32_from_bits(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }

// Copies between host buffers and guest memory; the caller has checked the range.
inline void guest_read(GuestVa va, void* dst, size_t n) { std::memcpy(dst, guest_memory_base + va, n); }
inline void guest_write(GuestVa va, const void* src, size_t n) { std::memcpy(guest_memory_base + va, src, n); }
