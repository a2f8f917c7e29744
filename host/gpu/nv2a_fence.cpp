#include "host/gpu/nv2a_fence.h"

#include <atomic>
#include <cstdio>

#include "host/core/gpu_fence_wait.h"
#include "host/core/guest_atomic.h"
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

// Follows one fence registry entry to the guest words it names; false when any of them
// fails the guest word check or is not 4-aligned (the words are shared with the title's
// threads, so each is read whole). The graphics library fills a device block before it
// publishes its address with release: the load sees the block as whole as the library left
// it. The load is sequentially consistent, as gpu_device_block_hold asks.
bool resolve_fence(const FenceEntry& e, GuestVa* issued, GuestVa* completion) {
    auto word_ok = [](GuestVa va) { return guest_ptr_ok(va) && (va & 3) == 0; };
    if (!word_ok(e.device_ptr_va)) return false;
    const GuestVa device = guest_atomic32(e.device_ptr_va).load(std::memory_order_seq_cst);
    *issued = device + e.issued_off;
    if (!word_ok(*issued) || !word_ok(device + e.completion_off)) return false;
    *completion = load32(device + e.completion_off);
    return word_ok(*completion);
}

}  // namespace

void fence_mirror_step() {
    // The library gives a device block back only once no step that may have found it is left.
    gpu_device_block_hold(true);
    const uint32_t n = g_fence_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        GuestVa issued_va, completion;
        if (!resolve_fence(g_fences[i], &issued_va, &completion)) continue;
        const uint32_t issued = guest_load_acquire32(issued_va);
        if (guest_load_acquire32(completion) != issued) guest_store_release32(completion, issued);
    }
    gpu_device_block_hold(false);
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
