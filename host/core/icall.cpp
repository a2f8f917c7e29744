#include "host/core/icall.h"

#include <cstdio>

#include "host/core/translated.h"

GuestVa g_code_range_lo = 0;
GuestVa g_code_range_hi = 0;
IcallRing g_icall_ring{};

namespace {

// Not-code targets: at most 16 distinct ones, each with its skip count. A slot is claimed by
// a bounded atomic step, so racing threads can never write past the table.
struct NotCodeEntry {
    std::atomic<GuestVa> target{0};
    std::atomic<uint32_t> used{0};
    std::atomic<uint64_t> count{0};
};
NotCodeEntry g_not_code[16];
std::atomic<uint32_t> g_not_code_claimed{0};

bool is_power_of_ten(uint64_t n) {
    for (uint64_t p = 1; p != 0 && p <= n; p *= 10) {
        if (p == n) return true;
        if (p > UINT64_MAX / 10) break;
    }
    return false;
}

}  // namespace

void special_return_zero() {
    cpu.eax = 0;
    cpu.esp += 4;
}

GuestFn icall_resolve(GuestVa target) {
    if (GuestFn fn = special_call_target(target)) return fn;
    if (GuestFn fn = dispatch_lookup(target)) return fn;
    return kernel_thunk_target(target);
}

void icall_unresolved_report(GuestVa target) {
    std::fprintf(stderr, "[ICALL] Failed to resolve VA 0x%08X (total calls: %llu)\n", target,
                 static_cast<unsigned long long>(g_icall_ring.calls.load(std::memory_order_relaxed)));
    std::fprintf(stderr, "  Recent ICALL targets:\n");
    uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    for (int i = 0; i < 16; ++i) {
        GuestVa t = g_icall_ring.targets[(w + i) & 15].load(std::memory_order_relaxed);
        if (t) std::fprintf(stderr, "    [%2d] 0x%08X\n", i, t);
    }
    std::fflush(stderr);
}

void icall_not_code_report(GuestVa target) {
    NotCodeEntry* entry = nullptr;
    uint32_t claimed = g_not_code_claimed.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < claimed && i < 16; ++i) {
        if (g_not_code[i].used.load(std::memory_order_acquire) &&
            g_not_code[i].target.load(std::memory_order_relaxed) == target) {
            entry = &g_not_code[i];
            break;
        }
    }
    if (!entry) {
        uint32_t slot = g_not_code_claimed.load(std::memory_order_relaxed);
        do {
            if (slot >= 16) return;  // table full: neither tracked nor reported
        } while (!g_not_code_claimed.compare_exchange_weak(slot, slot + 1, std::memory_order_acq_rel));
        entry = &g_not_code[slot];
        entry->target.store(target, std::memory_order_relaxed);
        entry->used.store(1, std::memory_order_release);
    }
    uint64_t n = entry->count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (is_power_of_ten(n)) {
        std::fprintf(stderr,
                     "[ICALL] target 0x%08X is not code -- skipped %llu time(s) (null or wild "
                     "function pointer, at call #%llu)\n",
                     target, static_cast<unsigned long long>(n),
                     static_cast<unsigned long long>(g_icall_ring.calls.load(std::memory_order_relaxed)));
        std::fflush(stderr);
    }
}

void direct_call_unresolved(GuestVa target) {
    icall_unresolved_report(target);
    cpu.eax = 0;
    cpu.esp += 4;
}

void call_indirect(GuestVa target, GuestVa return_va) {
    push32(return_va);
    jump_indirect(target);
}

void jump_indirect(GuestVa target) {
    icall_ring_record(target);
    if (icall_target_is_code(target)) [[likely]] {
        if (GuestFn fn = icall_resolve(target)) [[likely]] {
            fn();
            return;
        }
        icall_unresolved_report(target);
    } else {
        icall_not_code_report(target);
    }
    cpu.eax = 0;
    cpu.esp += 4;
}
