#pragma once
// Guest words that two threads share: one side fills memory, then publishes it by storing a
// word with release; the other loads that word with acquire and only then reads what it names.
// Descriptor tail and head pointers, the graphics device word, fence words and the tick count
// go through here, from host code and from the host routines of the console's libraries alike.
//
// The word must be 4-aligned (x86 keeps an aligned 32-bit access whole). The compiler barrier
// beside each access keeps the guest loads and stores of translated code, which the compiler
// sees as touching no memory, on their side of the publishing word.
#include <atomic>
#include <cstdint>

#include "host/core/guest_memory.h"

inline std::atomic_ref<uint32_t> guest_atomic32(GuestVa va) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_memory_base + va));
}

// Every guest access before it is seen by a thread that loads the word with acquire.
inline void guest_store_release32(GuestVa va, uint32_t value) {
    asm volatile("" ::: "memory");
    guest_atomic32(va).store(value, std::memory_order_release);
}

// Every guest access after it sees what the storing thread wrote before its release.
inline uint32_t guest_load_acquire32(GuestVa va) {
    const uint32_t value = guest_atomic32(va).load(std::memory_order_acquire);
    asm volatile("" ::: "memory");
    return value;
}
