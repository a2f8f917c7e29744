/*
 * Turns guest addresses into host functions, using flat arrays filled once from sorted rows.
 * Before the fill, an empty slot falls back to a binary search; afterwards it means there is no
 * routine. Slot writes share one helper that then moves the generation, so kept answers expire.
 */
#include "host/core/dispatch.h"

#include "host/core/dispatch_intact.h"

#include <atomic>
#include <mutex>

GuestFn g_dispatch_flat[kDispatchFlatSlots];
GuestFn g_dispatch_synthetic[kSyntheticSlots];
KernelThunkResolver g_kernel_thunk_target = nullptr;
uint64_t g_dispatch_generation = kDispatchGenerationStep;
uint32_t g_dispatch_rows_replaced = 1;

namespace {
std::atomic<bool> g_flat_built{false};

// Every write of a slot: the slot (of the table's own arrays, which dispatch_slot hands out for
// reading), then the generation.
void dispatch_store(const GuestFn* slot, GuestFn fn) {
    *const_cast<GuestFn*>(slot) = fn;
    dispatch_generation_move();
}
}  // namespace

GuestFn dispatch_search_rows(const DispatchRow* rows, uint32_t count, GuestVa va) {
    // Searches the half-open range [lo, hi); an empty table returns null at once.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        GuestVa row = rows[mid].va;
        if (row == va) return rows[mid].fn;
        if (row < va) lo = mid + 1; else hi = mid;
    }
    return nullptr;
}

GuestFn dispatch_lookup_rows(GuestVa va) { return dispatch_search_rows(g_dispatch_rows, g_dispatch_row_count, va); }

GuestFn dispatch_lookup_empty(GuestVa va) {
    if (g_flat_built.load(std::memory_order_acquire)) {
        // Filled by another thread between the caller's load and the flag's.
        const GuestFn* slot = dispatch_slot(va);
        return slot ? *slot : nullptr;
    }
    return dispatch_lookup_rows(va);
}

int dispatch_flat_built() { return g_flat_built.load(std::memory_order_acquire) ? 1 : 0; }

void dispatch_build_flat() {
    static std::mutex build_lock;
    std::lock_guard<std::mutex> guard(build_lock);
    // Relaxed is enough here: the lock already orders this against the thread that did the fill.
    if (g_flat_built.load(std::memory_order_relaxed)) return;
    for (uint32_t i = 0; i < g_dispatch_row_count; ++i) {
        const DispatchRow& r = g_dispatch_rows[i];
        if (const GuestFn* slot = dispatch_slot(r.va)) dispatch_store(slot, r.fn);
    }
    g_dispatch_rows_replaced = 0;
    g_flat_built.store(true, std::memory_order_release);
}

GuestFn dispatch_replace(GuestVa va, GuestFn fn) {
    const GuestFn* slot = dispatch_slot(va);
    if (!slot) return nullptr;
    // Filling first matters: a later fill would overwrite the replacement with the row's routine.
    dispatch_build_flat();
    GuestFn old = *slot;
    dispatch_store(slot, fn);
    if (const GuestFn row = dispatch_lookup_rows(va)) {
        // Counts slots, not calls: row to fake A adds one, A to fake B changes nothing, B back to
        // the row takes one off.
        if (old == row && fn != row) ++g_dispatch_rows_replaced;
        if (old != row && fn == row) --g_dispatch_rows_replaced;
    }
    return old;
}
