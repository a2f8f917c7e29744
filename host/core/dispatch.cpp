#include "host/core/dispatch.h"

#include <cstdlib>
#include <mutex>

GuestFn* g_dispatch_flat = nullptr;
GuestFn* g_dispatch_synthetic = nullptr;
KernelThunkResolver g_kernel_thunk_target = nullptr;

GuestFn dispatch_search_rows(const DispatchRow* rows, uint32_t count, GuestVa va) {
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

int dispatch_build_flat() {
    static std::mutex build_lock;
    std::lock_guard<std::mutex> guard(build_lock);
    if (g_dispatch_flat) return 1;
    auto* flat = static_cast<GuestFn*>(std::calloc(kDispatchFlatSlots, sizeof(GuestFn)));
    auto* synthetic = static_cast<GuestFn*>(std::calloc(kSyntheticSlots, sizeof(GuestFn)));
    if (!flat || !synthetic) {
        std::free(flat);
        std::free(synthetic);
        return 0;
    }
    for (uint32_t i = 0; i < g_dispatch_row_count; ++i) {
        const DispatchRow& r = g_dispatch_rows[i];
        if (!r.fn) continue;
        if (r.va >= kDispatchFirstVa && r.va <= kDispatchLastVa) flat[r.va - kDispatchFirstVa] = r.fn;
        if (uint32_t s = dispatch_synthetic_slot(r.va); s < kSyntheticSlots) synthetic[s] = r.fn;
    }
    // The synthetic array is published first: lookups test g_dispatch_flat alone.
    g_dispatch_synthetic = synthetic;
    g_dispatch_flat = flat;
    return 1;
}

GuestFn dispatch_replace(GuestVa va, GuestFn fn) {
    GuestFn* slot = nullptr;
    if (va >= kDispatchFirstVa && va <= kDispatchLastVa && dispatch_build_flat())
        slot = &g_dispatch_flat[va - kDispatchFirstVa];
    else if (dispatch_synthetic_slot(va) < kSyntheticSlots && dispatch_build_flat())
        slot = &g_dispatch_synthetic[dispatch_synthetic_slot(va)];
    if (!slot) return nullptr;
    GuestFn old = *slot;
    *slot = fn;
    return old;
}
