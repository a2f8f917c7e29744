#include "host/core/icall.h"

#include <cstdio>

#include "host/core/translated.h"
#include "host/platform/log.h"

GuestVa g_code_range_lo = 0;
GuestVa g_code_range_hi = 0;
IcallRing g_icall_ring{};

namespace {

// Not-code targets: at most 16 distinct ones, each with its skip count. A slot is claimed
// and given its target in one compare-and-swap of a word that packs "used" with the target,
// so racing threads can never write past the table nor track one target twice.
struct NotCodeEntry {
    std::atomic<uint64_t> key{0};  // 0 free, else kUsed | target
    std::atomic<uint64_t> count{0};
};
constexpr uint64_t kUsed = uint64_t{1} << 32;
NotCodeEntry g_not_code[16];

// The entry of target, claiming a free slot for it when it is new; null when the table is full.
NotCodeEntry* not_code_entry(GuestVa target) {
    const uint64_t want = kUsed | target;
    for (NotCodeEntry& e : g_not_code) {
        uint64_t key = e.key.load(std::memory_order_acquire);
        if (key == 0 && e.key.compare_exchange_strong(key, want, std::memory_order_acq_rel)) return &e;
        if (key == want) return &e;  // tracked already (possibly just now by another thread)
    }
    return nullptr;
}

bool is_power_of_ten(uint64_t n) {
    for (uint64_t p = 1; p != 0 && p <= n; p *= 10) {
        if (p == n) return true;
        if (p > UINT64_MAX / 10) break;
    }
    return false;
}

}  // namespace

SpecialCallTarget g_special_targets[kSpecialTargetsMax] = {};
uint32_t g_special_target_count = 0;

void special_call_targets_set(const SpecialCallTarget* targets, uint32_t count) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && n < kSpecialTargetsMax; ++i)
        if (targets[i].va && targets[i].fn) g_special_targets[n++] = targets[i];
    g_special_target_count = n;
    dispatch_generation_move();
}

void icall_code_range_set(GuestVa lo, GuestVa hi) {
    g_code_range_lo = lo;
    g_code_range_hi = hi;
    dispatch_generation_move();
}

GuestFn special_call_target(GuestVa va) {
    for (uint32_t i = 0; i < g_special_target_count; ++i)
        if (g_special_targets[i].va == va) return g_special_targets[i].fn;
    return nullptr;
}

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
    LOG_ERROR(core, "[ICALL] Failed to resolve VA 0x%08X (total calls: %llu)", target,
                 static_cast<unsigned long long>(g_icall_ring.calls.load(std::memory_order_relaxed)));
    LOG_INFO(core, "  Recent ICALL targets:");
    uint32_t w = g_icall_ring.writes.load(std::memory_order_relaxed);
    for (int i = 0; i < 16; ++i) {
        GuestVa t = g_icall_ring.targets[(w + i) & 15].load(std::memory_order_relaxed);
        if (t) LOG_INFO(core, "    [%2d] 0x%08X", i, t);
    }
}

void icall_not_code_report(GuestVa target) {
    NotCodeEntry* entry = not_code_entry(target);
    if (!entry) return;  // table full: neither tracked nor reported
    uint64_t n = entry->count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (is_power_of_ten(n)) {
        LOG_INFO(core, "[ICALL] target 0x%08X is not code -- skipped %llu time(s) (null or wild "
                     "function pointer, at call #%llu)",
                     target, static_cast<unsigned long long>(n),
                     static_cast<unsigned long long>(g_icall_ring.calls.load(std::memory_order_relaxed)));
    }
}

void icall_not_code_forget() {
    for (NotCodeEntry& e : g_not_code) {
        e.count.store(0, std::memory_order_relaxed);
        e.key.store(0, std::memory_order_release);
    }
}

void direct_call_unresolved(GuestVa target) {
    icall_unresolved_report(target);
    cpu.eax = 0;
    cpu.esp += 4;
}

void jump_indirect_resolved(GuestVa target) {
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
