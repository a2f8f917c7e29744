#pragma once
// Indirect guest calls: the ring of recent targets, the counters and the failure reports.
#include <atomic>
#include <cstdint>

#include "host/core/guest_types.h"

// The title's executable sections (lowest VA, highest end), set by the memory layout.
// Indirect targets below 0xFE000000 outside this range are "not code". Zero = not set.
// Written only by icall_code_range_set, which moves the dispatch generation (dispatch.h).
RUNTIME_WORD extern GuestVa g_code_range_lo;
RUNTIME_WORD extern GuestVa g_code_range_hi;
void icall_code_range_set(GuestVa lo, GuestVa hi);

// The 16 most recent indirect targets, written cyclically without locks (reports only).
struct IcallRing {
    std::atomic<GuestVa> targets[16];
    std::atomic<uint32_t> writes;
    std::atomic<uint64_t> calls;
};
RUNTIME_WORD extern IcallRing g_icall_ring;

inline void icall_ring_record(GuestVa target) {
    // Three plain stores: relaxed loads and stores, no read-modify-write on the hot path.
    uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    g_icall_ring.targets[w & 15].store(target, std::memory_order_relaxed);
    g_icall_ring.writes.store(w + 1, std::memory_order_relaxed);
    g_icall_ring.calls.store(g_icall_ring.calls.load(std::memory_order_relaxed) + 1,
                             std::memory_order_relaxed);
}

inline bool icall_target_is_code(GuestVa target) {
    return target > 0xFDFFFFFFu || g_code_range_hi == 0 ||
           (target >= g_code_range_lo && target < g_code_range_hi);
}

// Resolves a target through special targets, the dispatch table and the kernel thunk range.
GuestFn icall_resolve(GuestVa target);

void icall_unresolved_report(GuestVa target);
void icall_not_code_report(GuestVa target);
// Frees the not-code table: every target is new again, and reported from its first skip.
void icall_not_code_forget();

// eax = 0, esp += 4: returns 0 to the caller.
void special_return_zero();
