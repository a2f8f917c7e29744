#pragma once
// Indirect guest calls: the ring of recent targets, the counters and the failure reports.
#include <atomic>
#include <cstdint>

#include "host/core/guest_types.h"

// The title's executable sections (lowest VA, highest end), set by the memory layout.
// Indirect targets below 0xFE000000 outside this range are "not code". Zero = not set.
RUNTIME_WORD extern GuestVa g_code_range_lo;
RUNTIME_WORD extern GuestVa g_code_range_hi;

// The 16 most recent indirect targets, written cyclically without locks (reports only). The
// count of calls is the one counter: its low four bits index the slot the next target goes to,
// so that a record is one load and two stores (a second counter made a second chain of loads
// and stores through memory from each call to the next).
struct IcallRing {
    std::atomic<GuestVa> targets[16];
    std::atomic<uint64_t> calls;
    // The slot the next target goes to, where readers start to list the ring oldest first.
    uint32_t next_slot() const { return static_cast<uint32_t>(calls.load(std::memory_order_relaxed)); }
};
RUNTIME_WORD extern IcallRing g_icall_ring;

inline void icall_ring_record(GuestVa target) {
    // Plain moves, no read-modify-write: an aligned move is atomic on x86-64 and the readers load
    // the words relaxed. Written as moves the compiler sees touching only the ring (as the guest
    // memory accesses of translated code are), so that a routine keeps the guest context in host
    // registers across a record: a call whose steps run in place records its target too.
    uint64_t n;
    asm volatile("movq %1, %0" : "=r"(n) : "m"(g_icall_ring.calls));
    asm volatile("movl %1, %0" : "=m"(g_icall_ring.targets[n & 15]) : "r"(target));
    asm volatile("movq %1, %0" : "=m"(g_icall_ring.calls) : "r"(n + 1));
}

inline bool icall_target_is_code(GuestVa target) {
    return target > 0xFDFFFFFFu || g_code_range_hi == 0 ||
           (target >= g_code_range_lo && target < g_code_range_hi);
}

// Resolves a target through special targets, the dispatch table and the kernel thunk range.
GuestFn icall_resolve(GuestVa target);

void icall_unresolved_report(GuestVa target);
void icall_not_code_report(GuestVa target);

// eax = 0, esp += 4: returns 0 to the caller.
void special_return_zero();
