// The memory exports as rows of the kernel's bridge table, and the guest heap as the heap of
// the kernel call layer.
#include <span>

#include "host/core/guest_heap.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_bridge.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/memory_exports.h"

namespace {

// ExFreePool, MmFreeSystemMemory, MmUnmapIoSpace and MmPersistContiguousMemory are shared
// stubs of the debug area; they reach the heap through the hooks installed below.
const KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(14, ex_allocate_pool),
    KERNEL_BRIDGE(15, ex_allocate_pool_with_tag),
    KERNEL_BRIDGE(23, ex_query_pool_block_size),
    KERNEL_BRIDGE(102, mm_global_data),
    KERNEL_BRIDGE(165, mm_allocate_contiguous_memory),
    KERNEL_BRIDGE(166, mm_allocate_contiguous_memory_ex),
    KERNEL_BRIDGE(167, mm_allocate_system_memory),
    KERNEL_BRIDGE(168, mm_claim_gpu_instance_memory),
    KERNEL_BRIDGE(169, mm_create_kernel_stack),
    KERNEL_BRIDGE(170, mm_delete_kernel_stack),
    KERNEL_BRIDGE(171, mm_free_contiguous_memory),
    KERNEL_BRIDGE(173, guest_physical_address),
    KERNEL_BRIDGE(174, mm_is_address_valid),
    KERNEL_STUB_ZERO(175, 3),  // MmLockUnlockBufferPages: guest memory never moves
    KERNEL_STUB_ZERO(176, 2),  // MmLockUnlockPhysicalPage
    KERNEL_BRIDGE(177, mm_map_io_space),
    KERNEL_BRIDGE(179, mm_query_address_protect),
    KERNEL_BRIDGE(180, mm_query_allocation_size),
    KERNEL_BRIDGE(181, mm_query_statistics),
    KERNEL_BRIDGE(182, mm_set_address_protect),
    KERNEL_BRIDGE(184, nt_allocate_virtual_memory),
    KERNEL_BRIDGE(199, nt_free_virtual_memory),
    KERNEL_BRIDGE(204, nt_protect_virtual_memory),
    KERNEL_BRIDGE(217, nt_query_virtual_memory),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_memory() {
    // The table is built once at boot, before any guest code runs: the place to give the
    // kernel call layer the guest heap. Hooks a test or another module set stay.
    static const bool connected = [] {
        if (!g_kernel_hooks.heap_alloc) g_kernel_hooks.heap_alloc = heap_alloc;
        if (!g_kernel_hooks.heap_free) g_kernel_hooks.heap_free = memory_heap_free;
        return true;
    }();
    (void)connected;
    return kRows;
}
