#include "host/kernel/memory_exports.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "host/core/contig_arena.h"
#include "host/core/ext_vma.h"
#include "host/core/cpu_context.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/core/xbe_image.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/vm.h"

namespace {

constexpr uint32_t kMemCommitBit = 0x1000;
constexpr uint32_t kMemReserveBit = 0x2000;
constexpr uint32_t kMemDecommitBit = 0x4000;
constexpr uint32_t kMemReleaseBit = 0x8000;
constexpr uint32_t kMemFreeState = 0x10000;
constexpr uint32_t kMemPrivateType = 0x20000;
constexpr uint32_t kPage = 4096;
constexpr uint32_t kClampFloor = 65536;
constexpr uint32_t kRefusalLines = 8;
constexpr GuestVa kGpuInstanceTop = kContigWindowEnd;
constexpr uint32_t kGpuInstanceDefault = 0x20000;
constexpr uint32_t kGlobalDataOffset = 0x510;
constexpr uint32_t kStackWordsShown = 35;

uint64_t page_down(uint64_t v) { return v & ~uint64_t{kPage - 1}; }
uint64_t page_up(uint64_t v) { return (v + kPage - 1) & ~uint64_t{kPage - 1}; }

// ---- Lines ---------------------------------------------------------------------------

bool within_budget() { return kernel_call_count() <= kernel_log_budget(); }
bool within_half_budget() { return kernel_call_count() <= kernel_log_budget() / 2; }

__attribute__((format(printf, 2, 3))) void line(bool on, const char* format, ...) {
    if (!on) return;
    va_list ap;
    va_start(ap, format);
    log_vwrite(LogChannel::kernel, kLogInfo, format, ap);
    va_end(ap);
}

// Diagnostic counters of the process.
std::atomic<uint32_t> g_refused_contig{0};
std::atomic<uint32_t> g_above_ram{0};
std::atomic<uint32_t> g_refused_frees{0};
std::atomic<uint32_t> g_refused_protects{0};
std::atomic<uint32_t> g_decommits{0};
std::atomic<uint32_t> g_releases{0};
std::atomic<uint64_t> g_decommitted_bytes{0};

bool first_few(std::atomic<uint32_t>& counter) { return counter.fetch_add(1, std::memory_order_relaxed) < kRefusalLines; }

// ---- Guest words handed in by address --------------------------------------------------

// Reads the word at va into out (0 for a null address). False when a non-null address is not
// mapped guest memory.
bool read_word(GuestVa va, uint32_t* out, const char* caller) {
    *out = 0;
    if (!va) return true;
    if (!guest_buffer_check(va, 4, caller)) return false;
    *out = load32(va);
    return true;
}

void store_word(GuestVa va, uint32_t value) {
    if (va && rtl::guest_range_ok(va, 4)) store32(va, value);
}

// ---- Heap blocks ---------------------------------------------------------------------

struct HeapBlock {
    GuestVa start = 0;
    uint32_t size = 0;
    uint64_t end() const { return uint64_t{start} + size; }
};

// The live heap block that holds va.
bool live_heap_block(GuestVa va, HeapBlock* out) {
    GuestHeap& heap = guest_heap();
    std::shared_lock<std::shared_mutex> g(heap.lock());
    GuestHeapBlock r;
    if (!heap.find_block(va, &r) || r.freed || r.size == 0) return false;
    *out = HeapBlock{r.va, r.size};
    return true;
}

uint32_t ram_size() { return guest_ram_size ? guest_ram_size : kGuestRamSize; }

// ---- Protection ------------------------------------------------------------------------
//
// The title may take write (or all) access away from its own memory. The pages it changed
// are remembered so they can be handed back read-write before the host writes them again: a
// freed block that the heap or the arena hands out once more, a decommit, a pinned
// contiguous range. Pages of RAM come first in the map, then those of the contiguous window.

constexpr uint32_t kRamPages = kGuestRamSize / kPage;
constexpr uint32_t kWindowPages = kContigWindowSize / kPage;

std::mutex g_protect_lock;
bool g_protected[kRamPages + kWindowPages];

// Index of the page of va in the map, or -1 outside RAM and the window.
int64_t protect_index(uint64_t va) {
    if (va < kGuestRamSize) return static_cast<int64_t>(va / kPage);
    if (va >= kContigWindowVa && va < kContigWindowEnd) return kRamPages + static_cast<int64_t>((va - kContigWindowVa) / kPage);
    return -1;
}

VmProt host_vm_prot(uint32_t host_protect) {
    switch (host_protect) {
    case kPageNoAccess: return VmProt::None;
    case kPageReadOnly:
    case 0x10:  // execute: x86 pages that can be executed can be read
    case 0x20: return VmProt::Read;
    default: return VmProt::ReadWrite;
    }
}

bool overlaps(uint64_t first, uint64_t last, uint64_t lo, uint64_t hi) { return first < hi && lo < last; }

// Pages the host writes on its own: the main thread block below the XBE headers, the toolkit
// region (kernel data, thread record, processor block, TLS) and the fake kernel page. In the
// heap, where the host's thread blocks sit beside the title's blocks, only whole pages of a
// single live block qualify, so a change never reaches a neighbouring block.
bool host_written(uint64_t first, uint64_t last) {
    const uint64_t toolkit = kernel_data_base() - kKernelDataOffset;
    if (overlaps(first, last, 0, kGuestHeaderCopyVa) ||
        overlaps(first, last, toolkit, toolkit + kToolkitStackOffset) ||
        overlaps(first, last, kKernelPageVa, kKernelPageVa + kPage))
        return true;
    const GuestHeap& heap = guest_heap();
    if (heap.end() <= heap.start() || !overlaps(first, last, heap.start(), heap.end())) return false;
    HeapBlock b;
    return !live_heap_block(static_cast<GuestVa>(first), &b) || first < b.start || last > b.end();
}

// Changes the access of the pages holding [va, va + size) in RAM or the contiguous window.
// False (nothing changed) outside those, for an empty range, and for a change that would take
// access away from pages the host writes.
bool set_guest_protection(GuestVa va, uint32_t size, uint32_t host_protect, const char* caller) {
    if (size == 0 || !rtl::guest_range_ok(va, size)) return false;
    const uint64_t first = page_down(va), last = page_up(uint64_t{va} + size);
    const VmProt prot = host_vm_prot(host_protect);
    if (prot != VmProt::ReadWrite && host_written(first, last)) {
        line(first_few(g_refused_protects),
             "%s: protection 0x%X on 0x%08X..0x%08X refused (host-written memory)\n", caller, host_protect,
             static_cast<uint32_t>(first), static_cast<uint32_t>(last));
        return false;
    }
    std::lock_guard<std::mutex> g(g_protect_lock);
    if (!vm_protect(guest_ptr(static_cast<GuestVa>(first)), last - first, prot)) return false;
    for (uint64_t p = first; p < last; p += kPage) g_protected[protect_index(p)] = prot != VmProt::ReadWrite;
    return true;
}

// Makes the remembered pages among those holding [first, last) read-write again.
void restore_read_write(uint64_t first, uint64_t last) {
    std::lock_guard<std::mutex> g(g_protect_lock);
    for (uint64_t p = page_down(first); p < last; p += kPage) {
        const int64_t i = protect_index(p);
        if (i < 0 || !g_protected[i]) continue;
        if (vm_protect(guest_ptr(static_cast<GuestVa>(p)), kPage, VmProt::ReadWrite)) g_protected[i] = false;
    }
}

// Zeroes guest bytes the caller owns, after giving back write access to any of them.
void zero_guest(uint64_t start, uint64_t end) {
    if (end <= start) return;
    restore_read_write(start, end);
    std::memset(guest_ptr(static_cast<GuestVa>(start)), 0, end - start);
}

// Heap free through the protection map.
void free_heap_block(GuestVa va) {
    HeapBlock b;
    if (va && live_heap_block(va, &b) && b.start == va) restore_read_write(b.start, b.end());
    heap_free(va);
}

// Zeroes part of a live heap block for a decommit: from the page start of a (or a itself when
// that page start lies before the block) for size bytes rounded up to a page, never past the
// block. size 0 means the rest of the block. The block stays allocated.
void decommit_in_block(GuestVa a, uint32_t size, const HeapBlock& b, uint32_t* start_out, uint32_t* length_out) {
    const uint64_t remaining = b.end() - a;
    const uint64_t d = size == 0 || size >= remaining ? remaining : size;
    const uint64_t page = page_down(a);
    const uint64_t start = page >= b.start ? page : a;
    uint64_t end = page_up(uint64_t{a} + d);
    if (end > b.end()) end = b.end();
    zero_guest(start, end);
    *start_out = static_cast<GuestVa>(start);
    *length_out = static_cast<uint32_t>(end - start);
}

// A free that names memory in no live block: refused, and nothing is touched.
uint32_t no_live_block(uint32_t base, uint32_t type) {
    line(first_few(g_refused_frees), "NtFreeVirtualMemory: base=0x%08X type=0x%X in no live block\n", base,
         type);
    return kStatusMemoryNotAllocated;
}

// ---- Host facts ------------------------------------------------------------------------

bool host_available_bytes(uint64_t* bytes) {
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return false;
    *bytes = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
    return true;
}

}  // namespace

MemoryHostFacts g_memory_host = {host_available_bytes};

// ---- Pool ------------------------------------------------------------------------------

GuestVa ex_allocate_pool(uint32_t size) {
    const GuestVa va = heap_alloc(size, 16);
    line(within_budget(), "ExAllocatePool: size=%u \xE2\x86\x92 Xbox VA 0x%08X\n", size, va);
    return va;
}

GuestVa ex_allocate_pool_with_tag(uint32_t size, uint32_t tag) {
    const GuestVa va = heap_alloc(size, 16);
    line(within_budget(), "ExAllocatePoolWithTag: size=%u tag='%c%c%c%c' \xE2\x86\x92 Xbox VA 0x%08X\n", size,
         static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
         static_cast<char>(tag >> 24), va);
    return va;
}

uint32_t ex_query_pool_block_size(GuestVa block) { return heap_block_remaining(block); }

GuestVa mm_global_data() {
    const GuestVa va = kernel_data_base() + kGlobalDataOffset;
    store32(va, va);
    return va;
}

// ---- Contiguous memory -------------------------------------------------------------------

GuestVa mm_allocate_contiguous_memory(uint32_t size) {
    const GuestVa va = contig_alloc(size, kPage, 0, 0xFFFFFFFF);
    line(within_half_budget(), "MmAllocateContiguousMemory: size=%u \xE2\x86\x92 Xbox VA 0x%08X\n", size,
         va);
    return va;
}

GuestVa mm_allocate_contiguous_memory_ex(uint32_t size, uint32_t lowest, uint32_t highest, uint32_t alignment,
                                         uint32_t protect) {
    // A caller that names one physical place (a range hardly bigger than the request) gets
    // exactly that place.
    if (lowest != 0 && highest >= lowest && uint64_t{highest} - lowest + 1 <= uint64_t{size} + kPage) {
        const GuestVa va = kContigWindowVa + lowest;
        // The place must lie inside the window and must not be the kernel page the host built.
        const uint64_t end = uint64_t{lowest} + size;
        if (end > kContigWindowSize || overlaps(va, uint64_t{va} + size, kKernelPageVa, kKernelPageVa + kPage)) {
            line(first_few(g_refused_contig),
                 "CONTIG refused: pinned phys 0x%08X size=%u lies outside the window or on the kernel page\n",
                 lowest, size);
            return 0;
        }
        zero_guest(va, uint64_t{va} + size);
        contig_claim(va, size);
        line(within_half_budget(),
             "MmAllocateContiguousMemoryEx: size=%u pinned phys 0x%08X -> Xbox VA 0x%08X (zeroed)\n", size,
             lowest, va);
        return va;
    }
    if (highest < lowest) return 0;
    const uint32_t align = alignment > kPage ? alignment : kPage;
    const GuestVa va = contig_alloc(size, align, lowest, highest);
    if (!va && first_few(g_refused_contig)) {
        // The caller's stack above the five arguments.
        char stack[9 * kStackWordsShown + 1] = "";
        const GuestVa from = cpu.esp + 20;
        if (rtl::guest_range_ok(from, 4 * kStackWordsShown))
            for (uint32_t i = 0; i < kStackWordsShown; ++i)
                std::snprintf(stack + 9 * i, sizeof stack - 9 * i, " %08X", load32(from + 4 * i));
        LOG_INFO(kernel, "[CONTIG] refused: caller 0x%08X size=%u low=0x%08X high=0x%08X align=%u prot=0x%X stack:%s",
                 cpu.kernel_call_return, size, lowest, highest, align, protect, stack);
    }
    line(within_half_budget(), "MmAllocateContiguousMemoryEx: size=%u align=%u \xE2\x86\x92 Xbox VA 0x%08X\n",
         size, align, va);
    return va;
}

GuestVa mm_claim_gpu_instance_memory(uint32_t size, GuestVa padding) {
    store_word(padding, 0);
    if (size == 0xFFFFFFFF) size = kGpuInstanceDefault;
    // The top of the window, which the arena never hands out.
    return kGpuInstanceTop - size;
}

uint32_t mm_free_contiguous_memory(GuestVa base) {
    if (const uint32_t length = contig_block_remaining(base)) restore_read_write(base, uint64_t{base} + length);
    if (!contig_free(base)) free_heap_block(base);
    return 0;
}

uint32_t mm_query_allocation_size(GuestVa base) {
    const uint32_t contig = contig_block_remaining(base);
    return contig ? contig : heap_block_remaining(base);
}

uint32_t guest_physical_address(GuestVa va) {
    if (va >= kContigWindowVa && va < kContigWindowEnd) {
        physical_note_contig(va);
        return va - kContigWindowVa;
    }
    // RAM addresses are their own physical addresses.
    physical_note_image(va);
    if (heap_block_remaining(va)) heap_note_physical(va);
    return va;
}

// ---- System memory, kernel stacks, I/O space --------------------------------------------

GuestVa mm_allocate_system_memory(uint32_t size, uint32_t) {
    if (size == 0) return 0;
    const GuestVa va = heap_alloc(size, kPage);  // zero-filled by the heap
    line(!va, "MmAllocateSystemMemory: %u bytes REFUSED\n", size);
    return va;
}

GuestVa mm_create_kernel_stack(uint32_t size, uint32_t) {
    const GuestVa block = heap_alloc(size, 16);
    return block ? block + size : 0;
}

uint32_t mm_delete_kernel_stack(GuestVa, GuestVa stack_limit) {
    free_heap_block(stack_limit);
    return 0;
}

GuestVa mm_map_io_space(uint32_t physical, uint32_t size, uint32_t) {
    // The physical range is not mapped: the caller gets plain zeroed guest memory.
    const GuestVa va = heap_alloc(size, kPage);
    line(true, "MmMapIoSpace: phys=0x%08X size=%u \xE2\x86\x92 Xbox VA 0x%08X\n", physical, size, va);
    return va;
}

uint32_t mm_is_address_valid(GuestVa va) {
    VmRegion r;
    return vm_query(guest_ptr(va), &r) && r.state == VmState::Committed && r.prot != VmProt::None ? 1 : 0;
}

// ---- Protection and statistics -----------------------------------------------------------

uint32_t protect_to_host(uint32_t protect) {
    switch (protect & 0xFF) {
    case 0x01:
    case 0x02:
    case 0x08:
    case 0x10:
    case 0x20:
    case 0x40: return protect & 0xFF;
    default: return kPageReadWrite;
    }
}

uint32_t mm_query_address_protect(GuestVa va) {
    if (va == 0) return 0;
    VmRegion r;
    if (!vm_query(guest_ptr(va), &r) || r.state != VmState::Committed) return kPageNoAccess;
    switch (r.prot) {
    case VmProt::None: return kPageNoAccess;
    case VmProt::Read: return kPageReadOnly;
    case VmProt::ReadWrite: return kPageReadWrite;
    }
    return kPageNoAccess;
}

uint32_t mm_set_address_protect(GuestVa base, uint32_t size, uint32_t protect) {
    set_guest_protection(base, size, protect_to_host(protect), "MmSetAddressProtect");
    return 0;
}

uint32_t mm_query_statistics(GuestVa statistics) {
    if (statistics == 0) return kStatusInvalidParameter;
    if (!guest_buffer_check(statistics, kMmStatisticsSize, "MmQueryStatistics")) return kStatusAccessViolation;
    uint64_t available = 0;
    if (!g_memory_host.available_bytes || !g_memory_host.available_bytes(&available)) return kStatusUnsuccessful;
    uint64_t pages = available / kPage;
    if (pages > 0x4000) pages = 0x2000;
    const uint32_t words[9] = {kMmStatisticsSize, 0x4000, static_cast<uint32_t>(pages), 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 9; ++i) store32(statistics + 4 * i, words[i]);
    return kStatusSuccess;
}

// ---- Virtual memory ------------------------------------------------------------------------

uint32_t nt_allocate_virtual_memory(GuestVa base_ptr, uint32_t, GuestVa size_ptr, uint32_t type, uint32_t protect) {
    uint32_t base = 0, size = 0;
    if (!read_word(base_ptr, &base, "NtAllocateVirtualMemory") || !read_word(size_ptr, &size, "NtAllocateVirtualMemory"))
        return kStatusAccessViolation;
    line(within_budget(), "NtAllocateVirtualMemory: base=0x%08X size=%u type=0x%X prot=0x%X\n", base, size,
         type, protect);

    if (base_ptr && size_ptr) {
        uint32_t b = base, s = size, status = 0;
        if (ext_vma_allocate(&b, &s, type, protect, &status)) {
            line(within_budget(), "NtAllocateVirtualMemory (extended VMA): base=0x%08X size=%u status=0x%08X\n",
                 b, s, status);
            if (status == kStatusSuccess) {
                store32(base_ptr, b);
                store32(size_ptr, s);
            }
            return status;
        }
    }
    if (size == 0) return kStatusInvalidPageProtection;
    if (base >= ram_size())
        line(first_few(g_above_ram), "WARNING: allocation at 0x%08X is above %u MB mapped; it aliases 0x%08X\n",
             base, ram_size() >> 20, base % ram_size());

    if (base == 0 || (type & kMemReserveBit)) {
        GuestVa va = heap_alloc(size, kPage);
        if (!va) {
            // A pure reserve asks for address space the title may never commit: give it the
            // largest half, quarter ... that the heap can back, down to 64 KB.
            const bool pure_reserve = (type & (kMemCommitBit | kMemReserveBit)) == kMemReserveBit;
            if (!pure_reserve || size <= kClampFloor) return kStatusNoMemory;
            uint32_t tried = size / 2;
            while (!(va = heap_alloc(tried, kPage))) {
                if (tried <= kClampFloor) return kStatusNoMemory;
                tried /= 2;
            }
            line(true, "NtAllocateVirtualMemory: reserve of %u clamped to %u (heap cannot back the full range)\n",
                 size, tried);
            size = tried;
        }
        // The requested base is not honoured; the block is zero-filled and committed at once.
        store_word(base_ptr, va);
        store_word(size_ptr, size);
        return kStatusSuccess;
    }

    // A commit inside memory that is already there: all guest RAM is committed. A range that
    // is not backed at all is refused rather than reported committed.
    VmRegion first, last;
    const uint64_t end = uint64_t{base} + size - 1;
    if (end > 0xFFFFFFFF || !vm_query(guest_ptr(base), &first) || !vm_query(guest_ptr(static_cast<GuestVa>(end)), &last) ||
        first.state != VmState::Committed || last.state != VmState::Committed)
        return kStatusConflictingAddresses;
    line(within_budget(), "\xE2\x86\x92 MEM_COMMIT on existing region 0x%08X, no-op\n", base);
    return kStatusSuccess;
}

uint32_t nt_free_virtual_memory(GuestVa base_ptr, GuestVa size_ptr, uint32_t type) {
    uint32_t base = 0, size = 0;
    if (!read_word(base_ptr, &base, "NtFreeVirtualMemory") || !read_word(size_ptr, &size, "NtFreeVirtualMemory"))
        return kStatusAccessViolation;
    if (base_ptr && size_ptr) {
        uint32_t b = base, s = size, status = 0;
        if (ext_vma_free(&b, &s, type, &status)) {
            if (status == kStatusSuccess) {
                store32(base_ptr, b);
                store32(size_ptr, s);
            }
            return status;
        }
    }

    HeapBlock block;
    if (heap_reclaim_enabled() && base_ptr && size_ptr && live_heap_block(base, &block)) {
        if (type & kMemReleaseBit) {
            if (base != block.start) return kStatusFreeVmNotAtBase;
            free_heap_block(base);
            store32(size_ptr, block.size);
            return kStatusSuccess;
        }
        if (type & kMemDecommitBit) {
            uint32_t start = 0, length = 0;
            decommit_in_block(base, size, block, &start, &length);
            store32(base_ptr, start);
            store32(size_ptr, length);
            return kStatusSuccess;
        }
        // Neither bit: the checks below refuse it.
    }
    return free_virtual_memory_core(base_ptr, size_ptr, type);
}

uint32_t free_virtual_memory_core(GuestVa base_ptr, GuestVa size_ptr, uint32_t type) {
    if (!rtl::guest_range_ok(base_ptr, 4) || !rtl::guest_range_ok(size_ptr, 4) || base_ptr == 0 || size_ptr == 0)
        return kStatusAccessViolation;
    const uint32_t base = load32(base_ptr), size = load32(size_ptr);
    if (type != kMemDecommitBit && !(type == kMemReleaseBit && size == 0)) {
        line(first_few(g_refused_frees),
             "NtFreeVirtualMemory: base=0x%08X size=%u type=0x%X refused (bad type/size)\n", base, size,
             type);
        return kStatusInvalidParameter2;
    }
    const GuestVa p = static_cast<GuestVa>(page_down(base));
    const GuestMemory& m = guest_memory_state();
    const GuestVa heap_start = m.stack_base + m.stack_size;
    if (p < heap_start || p >= ram_size()) {
        line(first_few(g_refused_frees), "NtFreeVirtualMemory: base=0x%08X type=0x%X outside guest memory\n",
             base, type);
        return kStatusMemoryNotAllocated;
    }

    GuestVa start = p;
    uint32_t length = 0;
    HeapBlock block;
    if (type == kMemReleaseBit) {
        const bool live = live_heap_block(p, &block);
        if (base != p || (live && block.start != p)) {
            line(first_few(g_refused_frees),
                 "NtFreeVirtualMemory: base=0x%08X release inside a block refused\n", base);
            return kStatusFreeVmNotAtBase;
        }
        if (!live) return no_live_block(base, type);  // freeing nothing is not a success
        free_heap_block(p);
        length = block.size;
        g_releases.fetch_add(1, std::memory_order_relaxed);
    } else {
        // A decommit zeroes only memory of the live block it names.
        if (!live_heap_block(base, &block)) return no_live_block(base, type);
        decommit_in_block(base, size, block, &start, &length);
        g_decommits.fetch_add(1, std::memory_order_relaxed);
        g_decommitted_bytes.fetch_add(length, std::memory_order_relaxed);
    }
    store32(base_ptr, start);
    store32(size_ptr, length);

    const uint32_t decommits = g_decommits.load(std::memory_order_relaxed);
    const uint32_t releases = g_releases.load(std::memory_order_relaxed);
    const uint32_t frees = decommits + releases;
    line(within_budget() && (frees <= 4 || frees % 16384 == 0),
         "NtFreeVirtualMemory: base=0x%08X size=%u type=0x%X (decommits=%lu/%llu KB releases=%lu)\n", start,
         length, type, static_cast<unsigned long>(decommits),
         static_cast<unsigned long long>(g_decommitted_bytes.load(std::memory_order_relaxed) / 1024),
         static_cast<unsigned long>(releases));
    return kStatusSuccess;
}

uint32_t nt_protect_virtual_memory(GuestVa base_ptr, GuestVa size_ptr, uint32_t protect, GuestVa old_protect_ptr) {
    uint32_t base = 0, size = 0;
    if (!read_word(base_ptr, &base, "NtProtectVirtualMemory") || !read_word(size_ptr, &size, "NtProtectVirtualMemory"))
        return kStatusAccessViolation;
    if (old_protect_ptr && !guest_buffer_check(old_protect_ptr, 4, "NtProtectVirtualMemory"))
        return kStatusAccessViolation;
    // The protection is passed as given, so a value the host does not know fails.
    if (protect_to_host(protect) != (protect & 0xFF) || base == 0) return kStatusAccessViolation;
    const uint32_t old = mm_query_address_protect(base);
    if (!set_guest_protection(base, size, protect & 0xFF, "NtProtectVirtualMemory")) return kStatusAccessViolation;
    store_word(old_protect_ptr, old);
    return kStatusSuccess;
}

uint32_t nt_query_virtual_memory(GuestVa base, GuestVa info) {
    if (info == 0) return kStatusInvalidParameter;
    if (!guest_buffer_check(info, kMemoryBasicInformationSize, "NtQueryVirtualMemory")) return kStatusAccessViolation;
    uint32_t words[7];
    GuestMemoryBasicInformation mbi{};
    static_assert(sizeof mbi == sizeof words);
    if (ext_vma_query(base, &mbi)) {
        std::memcpy(words, &mbi, sizeof words);
    } else {
        const GuestVa p = static_cast<GuestVa>(page_down(base));
        const GuestVa code = guest_memory_state().code_lo;
        // BaseAddress, AllocationBase, AllocationProtect, RegionSize, State, Protect, Type.
        uint32_t w[7] = {p, p, kPageReadWrite, 0, kMemCommitBit, kPageReadWrite, kMemPrivateType};
        if (p < code || p > kGuestRamSize - 1) {
            w[2] = 0;
            w[3] = kPage;
            w[4] = kMemFreeState;
            w[6] = 0;
            if (ext_vma_enabled()) {
                if (p < code)
                    w[3] = code - p;
                else if (p >= kUserSpaceEnd)
                    w[3] = 0xFFFFFFFF - p;
            }
        } else {
            w[3] = kGuestRamSize - p;
        }
        std::memcpy(words, w, sizeof w);
    }
    for (uint32_t i = 0; i < 7; ++i) store32(info + 4 * i, words[i]);
    line(within_budget(), "NtQueryVirtualMemory: base=0x%08X -> state=0x%X size=%u\n", base, words[4],
         words[3]);
    return kStatusSuccess;
}

void memory_heap_free(GuestVa va) { free_heap_block(va); }
