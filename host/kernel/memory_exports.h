#pragma once
// The kernel's memory exports over the guest allocators: pool (Ex), the memory manager (Mm:
// contiguous memory in the 64 MB window at 0x80000000, system memory, kernel stacks, I/O
// space, physical addresses, protection, statistics) and the virtual-memory system calls
// (Nt*VirtualMemory). Pool, system memory, stacks, I/O space and virtual memory come from the
// guest heap, contiguous memory from the contiguous arena; the extended virtual-memory area
// answers the virtual-memory calls first when it is on.
//
// Each export is a plain host function over host values, registered by ordinal in
// exports_memory.cpp. Guest words the title hands in by address are checked before they are
// read or written; a bad one gives STATUS_ACCESS_VIOLATION.
#include "host/core/guest_status.h"
#include <cstdint>

#include "host/core/guest_types.h"

// Console values of the memory exports.
inline constexpr uint32_t kPageNoAccess = 0x01;
inline constexpr uint32_t kPageReadOnly = 0x02;
inline constexpr uint32_t kPageReadWrite = 0x04;

// Guest record sizes.
inline constexpr uint32_t kMmStatisticsSize = 36;
inline constexpr uint32_t kMemoryBasicInformationSize = 28;

// Pool.
GuestVa ex_allocate_pool(uint32_t size);
GuestVa ex_allocate_pool_with_tag(uint32_t size, uint32_t tag);
uint32_t ex_query_pool_block_size(GuestVa block);

// The word behind MmGlobalData, at the kernel data area + 0x510.
GuestVa mm_global_data();

// Contiguous memory.
GuestVa mm_allocate_contiguous_memory(uint32_t size);
GuestVa mm_allocate_contiguous_memory_ex(uint32_t size, uint32_t lowest, uint32_t highest, uint32_t alignment,
                                         uint32_t protect);
GuestVa mm_claim_gpu_instance_memory(uint32_t size, GuestVa padding);
uint32_t mm_free_contiguous_memory(GuestVa base);
uint32_t mm_query_allocation_size(GuestVa base);
// MmGetPhysicalAddress: the physical address of a guest address, noted for the DMA translation.
uint32_t guest_physical_address(GuestVa va);

// System memory, kernel stacks, I/O space.
GuestVa mm_allocate_system_memory(uint32_t size, uint32_t protect);
GuestVa mm_create_kernel_stack(uint32_t size, uint32_t debugger_thread);
uint32_t mm_delete_kernel_stack(GuestVa stack_base, GuestVa stack_limit);
GuestVa mm_map_io_space(uint32_t physical, uint32_t size, uint32_t protect);
uint32_t mm_is_address_valid(GuestVa va);

// Protection and statistics.
uint32_t protect_to_host(uint32_t protect);
uint32_t mm_query_address_protect(GuestVa va);
uint32_t mm_set_address_protect(GuestVa base, uint32_t size, uint32_t protect);
uint32_t mm_query_statistics(GuestVa statistics);

// Virtual memory.
uint32_t nt_allocate_virtual_memory(GuestVa base_ptr, uint32_t zero_bits, GuestVa size_ptr, uint32_t type,
                                    uint32_t protect);
uint32_t nt_free_virtual_memory(GuestVa base_ptr, GuestVa size_ptr, uint32_t type);
uint32_t free_virtual_memory_core(GuestVa base_ptr, GuestVa size_ptr, uint32_t type);
uint32_t nt_protect_virtual_memory(GuestVa base_ptr, GuestVa size_ptr, uint32_t protect, GuestVa old_protect_ptr);
uint32_t nt_query_virtual_memory(GuestVa base, GuestVa info);

// Frees a guest heap block for the kernel (the heap hook of the kernel call layer): pages of
// the block the title had made read-only or no-access become read-write first, because the
// heap writes freed blocks again when it hands them out.
void memory_heap_free(GuestVa va);

// Host facts the statistics read; tests replace them.
struct MemoryHostFacts {
    // Available physical memory of the host in bytes; false when it cannot be read.
    bool (*available_bytes)(uint64_t* bytes);
};
extern MemoryHostFacts g_memory_host;

