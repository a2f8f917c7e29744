#include "host/gpu/nv2a_fence.h"

#include <atomic>
#include <cstdio>

#include "host/core/guest_memory.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/platform/log.h"

namespace {
constexpr GuestVa kHostThreadFsBase = 0x4000;
constexpr uint32_t kMaxFenceEntries = 4;

struct FenceEntry {
    GuestVa device_ptr_va;
    uint32_t issued_off, completion_off;
};

FenceEntry g_fences[kMaxFenceEntries] = {};
std::atomic<uint32_t> g_fence_count{0};

std::atomic_ref<uint32_t> word(GuestVa va) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(guest_ptr(va)));
}

// Follows one fence registry entry to the guest words it names; false when any of them
// fails the guest word check.
bool resolve_fence(const FenceEntry& e, GuestVa* issued, GuestVa* completion) {
    if (!guest_ptr_ok(e.device_ptr_va)) return false;
    const GuestVa device = load32(e.device_ptr_va);
    *issued = device + e.issued_off;
    if (!guest_ptr_ok(*issued) || !guest_ptr_ok(device + e.completion_off)) return false;
    *completion = load32(device + e.completion_off);
    return guest_ptr_ok(*completion) && (*completion & 3) == 0;
}

}  // namespace

void fence_mirror_step() {
    const uint32_t n = g_fence_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        GuestVa issued_va, completion;
        if (!resolve_fence(g_fences[i], &issued_va, &completion)) continue;
        const uint32_t issued = load32(issued_va);
        if (word(completion).load(std::memory_order_acquire) != issued)
            word(completion).store(issued, std::memory_order_release);
    }
}

bool guest_ptr_ok(GuestVa va) {
    if (!guest_memory_base || va < kHostThreadFsBase) return false;
    if (uint64_t{va} + 4 <= kGuestRamSize) return true;
    return va >= kContigWindowVa && va <= kContigWindowEnd - 4;
}

int fence_mirror_register(GuestVa device_ptr_va, uint32_t issued_off, uint32_t completion_off) {
    const uint32_t n = g_fence_count.load();
    if (n >= kMaxFenceEntries) return -1;
    g_fences[n] = {device_ptr_va, issued_off, completion_off};
    g_fence_count.store(n + 1, std::memory_order_release);
    LOG_INFO(gpu, "  NV2A fence mirror: device at 0x%08X, PUT +0x%X -> *(GET +0x%X)", device_ptr_va,
                 issued_off, completion_off);
    return 0;
}

GuestVa fence_word_address() {
    const uint32_t n = g_fence_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        GuestVa issued_va, completion;
        if (resolve_fence(g_fences[i], &issued_va, &completion) && completion >= kContigWindowVa) return completion;
    }
    return 0;
}

void fence_registry_reset() { g_fence_count.store(0); }
