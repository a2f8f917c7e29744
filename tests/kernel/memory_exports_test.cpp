// The memory exports, called as the title calls them, on the real guest memory layout with
// its guest heap and contiguous arena.
#include <gtest/gtest.h>

#include <vector>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/contig_arena.h"
#include "host/core/cpu_context.h"
#include "host/core/translated.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/core/ext_vma.h"
#include "host/kernel/memory_exports.h"
#include "tests/support/fresh_process.h"
#include "tests/support/switches.h"
#include "tests/kernel/kernel_fixture.h"
#include "tests/support/guest_layout.h"
#include "tests/support/log_capture.h"

using namespace kernel_test;

namespace {

constexpr uint32_t kCommit = 0x1000, kReserve = 0x2000, kDecommit = 0x4000, kRelease = 0x8000;
constexpr uint32_t kAccessViolation = kStatusAccessViolation, kInvalidParameter = kStatusInvalidParameter;

// Builds the layout (with the given switches, read when the layout is first built) and the
// title's import table, and gives the kernel the real guest heap.
void prepare(const char* switch_name = nullptr) {
    if (switch_name) switch_set(switch_name, "1");
    test_guest_layout();
    install_all_imports();
    g_kernel_hooks.heap_alloc = heap_alloc;
    g_kernel_hooks.heap_free = memory_heap_free;
}

// A call of the title; the guest stack must come back balanced.
uint32_t call(uint32_t ordinal, std::initializer_list<uint32_t> args) {
    const CallResult r = call_ordinal(ordinal, args);
    EXPECT_TRUE(r.balanced()) << "ordinal " << ordinal;
    return r.eax;
}

// The two words the virtual-memory calls take by address.
struct VmArgs {
    GuestVa base_ptr = guest_scratch(8);
    GuestVa size_ptr = base_ptr + 4;
    VmArgs(uint32_t base, uint32_t size) {
        store32(base_ptr, base);
        store32(size_ptr, size);
    }
    uint32_t base() const { return load32(base_ptr); }
    uint32_t size() const { return load32(size_ptr); }
};

uint32_t allocate_vm(uint32_t base, uint32_t size, uint32_t type, VmArgs* out = nullptr) {
    VmArgs a(base, size);
    const uint32_t status = call(184, {a.base_ptr, 0, a.size_ptr, type, kPageReadWrite});
    if (out) *out = a;
    return status;
}

// A fresh 4 KB-aligned heap block of the title.
GuestVa vm_block(uint32_t size) {
    VmArgs a(0, size);
    EXPECT_EQ(call(184, {a.base_ptr, 0, a.size_ptr, kReserve | kCommit, kPageReadWrite}), 0u);
    return a.base();
}

uint32_t free_vm(uint32_t base, uint32_t size, uint32_t type, VmArgs* out = nullptr) {
    VmArgs a(base, size);
    const uint32_t status = call(199, {a.base_ptr, a.size_ptr, type});
    if (out) *out = a;
    return status;
}

bool all_bytes(GuestVa va, uint32_t size, uint8_t value) {
    for (uint32_t i = 0; i < size; ++i)
        if (load8(va + i) != value) return false;
    return true;
}

uint32_t protect_of(GuestVa va) { return call(179, {va}); }

}  // namespace

// ---- Pool, system memory, stacks, I/O space ---------------------------------------------

TEST(MemoryExports, PoolBlocksAreZeroedHeapBlocksThatFreeThroughTheSharedStub) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    const GuestVa a = call(14, {100});
    const GuestVa b = call(15, {40, 0x6C6F6F50});  // 'Pool'
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(b % 16, 0u);
    EXPECT_TRUE(all_bytes(a, 100, 0));
    EXPECT_EQ(call(23, {a}), 100u);
    EXPECT_EQ(call(23, {a + 30}), 70u);
    EXPECT_EQ(call(23, {guest_memory_state().stack_base}), 0u);  // in no block

    EXPECT_EQ(call(17, {a}), 0u);  // ExFreePool
    EXPECT_EQ(call(23, {a}), 0u);
    EXPECT_EQ(call(23, {b}), 40u);
}

TEST(MemoryExports, SystemMemoryStacksAndIoSpace) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    EXPECT_EQ(call(167, {0, kPageReadWrite}), 0u);
    const GuestVa sys = call(167, {0x2000, kPageReadWrite});
    ASSERT_NE(sys, 0u);
    EXPECT_EQ(sys % 4096, 0u);
    EXPECT_TRUE(all_bytes(sys, 0x2000, 0));

    log_capture_begin();
    EXPECT_EQ(call(167, {0x7FFFFFFF, kPageReadWrite}), 0u);
    EXPECT_NE(log_capture_end().find("MmAllocateSystemMemory: 2147483647 bytes REFUSED"),
              std::string::npos);

    // A kernel stack is handed out by its top; deleting it frees the block at its limit.
    const GuestVa top = call(169, {0x4000, 0});
    ASSERT_NE(top, 0u);
    EXPECT_EQ(call(180, {top - 0x4000}), 0x4000u);
    EXPECT_EQ(call(170, {top, top - 0x4000}), 0u);
    EXPECT_EQ(call(180, {top - 0x4000}), 0u);

    log_capture_begin();
    const GuestVa io = call(177, {0xFD000000, 0x1000, kPageReadWrite});
    EXPECT_NE(log_capture_end().find("MmMapIoSpace: phys=0xFD000000 size=4096"), std::string::npos);
    ASSERT_NE(io, 0u);
    EXPECT_EQ(io % 4096, 0u);
    EXPECT_EQ(call(183, {io, 0x1000}), 0u);  // MmUnmapIoSpace frees it
    EXPECT_EQ(call(180, {io}), 0u);
}

TEST(MemoryExports, SmallAnswers) {
    prepare();
    const GuestVa global = call(102, {});
    EXPECT_EQ(global, kernel_data_base() + 0x510);
    EXPECT_EQ(load32(global), global);

    EXPECT_EQ(call(174, {test_title::kDataVa}), 1u);
    EXPECT_EQ(call(174, {0x80001000}), 1u);
    EXPECT_EQ(call(174, {0x90000000}), 0u);  // nothing is mapped there

    EXPECT_EQ(call(175, {test_title::kDataVa, 0x100, 0}), 0u);
    EXPECT_EQ(call(176, {0x1000, 0}), 0u);
    EXPECT_EQ(call(178, {0x80001000, 0x1000, 1}), 0u);
}

// ---- Contiguous memory --------------------------------------------------------------------

TEST(MemoryExports, ContiguousMemoryComesFromTheWindow) {
    prepare();
    const GuestVa a = call(165, {0x3000});
    ASSERT_GE(a, 0x80000000u);
    ASSERT_LT(a, 0x84000000u);
    EXPECT_EQ(a % 4096, 0u);
    EXPECT_EQ(call(180, {a}), 0x3000u);
    EXPECT_EQ(call(180, {a + 0x1000}), 0x2000u);

    // Within a physical range, at the asked alignment.
    const GuestVa b = call(166, {0x1000, 0x01000000, 0x01FFFFFF, 0x10000, kPageReadWrite});
    EXPECT_GE(b, 0x81000000u);
    EXPECT_LT(b, 0x82000000u);
    EXPECT_EQ(b % 0x10000, 0u);

    EXPECT_EQ(call(166, {0x1000, 0x02000000, 0x01000000, 0, kPageReadWrite}), 0u);  // highest below lowest

    // A free of a heap address frees the heap block.
    const GuestVa pool = call(14, {64});
    EXPECT_EQ(call(171, {pool}), 0u);
    EXPECT_EQ(call(23, {pool}), 0u);
}

TEST(MemoryExports, PinnedContiguousMemoryIsZeroedAndClaimed) {
    prepare();
    std::memset(guest_ptr(0x83000000), 0xAA, 0x1000);
    EXPECT_EQ(call(166, {0x1000, 0x03000000, 0x03000000, 0, kPageReadWrite}), 0x83000000u);
    EXPECT_TRUE(all_bytes(0x83000000, 0x1000, 0));
    EXPECT_EQ(call(180, {0x83000000}), 0x1000u);
    // The arena does not hand the claimed place out again.
    const GuestVa other = call(166, {0x1000, 0x03000000, 0x03000FFF + 0x10000, 0, kPageReadWrite});
    EXPECT_NE(other, 0x83000000u);

    // A pinned place that runs past the window or onto the kernel page is refused untouched.
    struct Case {
        uint32_t size, low;
    } refused[] = {{0x2000, 0x03FFF000}, {0x1000, 0x00010000}, {0x3000, 0x0000F000}};
    for (const Case& c : refused) {
        const uint32_t word = load32(kKernelPageVa);
        store32(kKernelPageVa, 0x12345678);
        EXPECT_EQ(call(166, {c.size, c.low, c.low, 0, kPageReadWrite}), 0u) << std::hex << c.low;
        EXPECT_EQ(load32(kKernelPageVa), 0x12345678u);
        store32(kKernelPageVa, word);
    }
}

TEST(MemoryExports, RefusedContiguousRequestNamesItsCaller) {
    prepare();
    const GuestVa esp = cpu.esp;
    for (uint32_t i = 0; i < 40; ++i) push32(0xC0DE0000 + i);  // the caller's own stack, last pushed lowest
    log_capture_begin();
    EXPECT_EQ(call(166, {0x08000000, 0, 0xFFFFFFFF, 0, 4}), 0u);
    const std::string err = log_capture_end();
    cpu.esp = esp;
    EXPECT_NE(err.find("[CONTIG] refused: caller 0x00123456 size=134217728 low=0x00000000 high=0xFFFFFFFF align=4096 "
                       "prot=0x4 stack: C0DE0027 C0DE0026"),
              std::string::npos)
        << err;
}

TEST(MemoryExports, GpuInstanceMemoryIsTheTopOfTheWindow) {
    prepare();
    const GuestVa padding = guest_scratch(4);
    store32(padding, 0xFFFFFFFF);
    EXPECT_EQ(call(168, {0xFFFFFFFF, padding}), 0x83FE0000u);
    EXPECT_EQ(load32(padding), 0u);
    EXPECT_EQ(call(168, {0x10000, 0}), 0x83FF0000u);
    EXPECT_EQ(call(168, {0x10000, 0x90000000}), 0x83FF0000u);  // an unmapped padding word is left alone
}

TEST(MemoryExports, PhysicalAddressesAreNotedForTheDevices) {
    prepare();
    EXPECT_EQ(call(173, {0x80123000}), 0x00123000u);
    EXPECT_TRUE(physical_is_from_contig(0x00123000));
    EXPECT_EQ(call(173, {0x00123000}), 0x00123000u);

    EXPECT_EQ(call(173, {test_title::kDataVa + 0x40}), test_title::kDataVa + 0x40);
    EXPECT_TRUE(physical_is_from_image(test_title::kDataVa + 0x40));

    const GuestVa block = vm_block(0x2000);
    EXPECT_FALSE(heap_address_given_as_physical(block + 0x1000));
    EXPECT_EQ(call(173, {block + 0x1000}), block + 0x1000);
    EXPECT_TRUE(heap_address_given_as_physical(block + 0x1000));
}

// ---- Protection and statistics ---------------------------------------------------------------

TEST(MemoryExports, ConsoleProtectionToHost) {
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x08}, {0x10, 0x10}, {0x20, 0x20}, {0x40, 0x40},
        {0x00, 0x04}, {0x03, 0x04}, {0x06, 0x04}, {0x80, 0x04}, {0x202, 0x02}, {0x404, 0x04}, {0x144, 0x04},
    };
    for (const auto& c : cases) EXPECT_EQ(protect_to_host(c.in), c.out) << std::hex << c.in;
}

TEST(MemoryExports, TheTitleCanProtectItsOwnMemory) {
    prepare();
    const GuestVa block = vm_block(0x3000);
    EXPECT_EQ(protect_of(0), 0u);
    EXPECT_EQ(protect_of(block), kPageReadWrite);
    EXPECT_EQ(protect_of(0x90000000), kPageNoAccess);

    EXPECT_EQ(call(182, {block + 0x1000, 0x1000, kPageReadOnly | 0x200}), 0u);
    EXPECT_EQ(protect_of(block), kPageReadWrite);
    EXPECT_EQ(protect_of(block + 0x1000), kPageReadOnly);
    EXPECT_EQ(protect_of(block + 0x2000), kPageReadWrite);

    // The Nt form reports the old protection.
    VmArgs range(block, 0x3000);
    const GuestVa old = guest_scratch(4);
    EXPECT_EQ(call(204, {range.base_ptr, range.size_ptr, kPageNoAccess, old}), 0u);
    EXPECT_EQ(load32(old), kPageReadWrite);
    EXPECT_EQ(protect_of(block + 0x2000), kPageNoAccess);
    EXPECT_EQ(call(204, {range.base_ptr, range.size_ptr, kPageReadWrite, old}), 0u);
    EXPECT_EQ(load32(old), kPageNoAccess);
    store8(block + 0x2FFF, 1);  // writable again
}

TEST(MemoryExports, ProtectionNeverReachesHostWrittenMemory) {
    // "Past the end of the block" needs the page after the block free, which only a process
    // whose heap has no history of other tests' blocks promises.
    if (!in_process_of_its_own()) return;
    prepare();
    const GuestVa block = vm_block(0x2000);
    const GuestVa pool = call(14, {0x100});
    const struct {
        GuestVa va;
        uint32_t size;
    } refused[] = {
        {kernel_data_base(), 0x1000},     // kernel data
        {0x4000, 0x40},                   // main thread block
        {kKernelPageVa, 0x1000},          // fake kernel page
        {block, 0x3000},                  // past the end of the block
        {pool, 0x100},                    // the page is shared with other blocks
        {0x04004000, 0x1000},             // a RAM mirror
        {0x74000000, 0x1000},             // neither RAM nor the window
        {0x03FFF000, 0x2000},             // runs off the end of RAM
    };
    for (const auto& r : refused) {
        const uint32_t before = protect_of(r.va);
        EXPECT_EQ(call(182, {r.va, r.size, kPageNoAccess}), 0u);
        EXPECT_EQ(protect_of(r.va), before) << std::hex << r.va;
        VmArgs range(r.va, r.size);
        EXPECT_EQ(call(204, {range.base_ptr, range.size_ptr, kPageReadOnly, 0}), kAccessViolation) << std::hex << r.va;
    }
    // Read-write is always fine: it takes nothing away.
    EXPECT_EQ(call(182, {kernel_data_base(), 0x1000, kPageReadWrite}), 0u);
    EXPECT_EQ(protect_of(kernel_data_base()), kPageReadWrite);

    VmArgs range(block, 0x1000);
    EXPECT_EQ(call(204, {range.base_ptr, range.size_ptr, 0x03, 0}), kAccessViolation);  // not a protection
    EXPECT_EQ(call(204, {range.base_ptr, 0x90000000, kPageReadOnly, 0}), kAccessViolation);
    VmArgs null_base(0, 0x1000);
    EXPECT_EQ(call(204, {null_base.base_ptr, null_base.size_ptr, kPageReadOnly, 0}), kAccessViolation);
}

TEST(MemoryExports, FreedProtectedMemoryIsWritableForTheHostAgain) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    // Protected, freed, handed out again: the heap zeroes it, which needs write access.
    const GuestVa pages = vm_block(0x2000);
    store8(pages + 5, 0x77);
    EXPECT_EQ(call(182, {pages, 0x2000, kPageNoAccess}), 0u);
    ASSERT_EQ(protect_of(pages), kPageNoAccess);
    EXPECT_EQ(free_vm(pages, 0, kRelease), 0u);
    EXPECT_EQ(protect_of(pages + 0x1000), kPageReadWrite);
    EXPECT_EQ(vm_block(0x2000), pages);
    EXPECT_EQ(load8(pages + 5), 0u);

    // A decommit zeroes read-only pages without faulting.
    EXPECT_EQ(call(182, {pages, 0x2000, kPageReadOnly}), 0u);
    EXPECT_EQ(free_vm(pages, 0x1000, kDecommit), 0u);
    EXPECT_EQ(protect_of(pages), kPageReadWrite);

    // So does ExFreePool of a pool block the title protected.
    const GuestVa pool = call(14, {0x2000});
    ASSERT_EQ(pool % 4096, 0u);  // the heap's bump pointer is on a page after the page-sized blocks
    EXPECT_EQ(call(182, {pool, 0x2000, kPageNoAccess}), 0u);
    ASSERT_EQ(protect_of(pool), kPageNoAccess);
    EXPECT_EQ(call(17, {pool}), 0u);
    EXPECT_EQ(protect_of(pool), kPageReadWrite);

    // And a free of contiguous memory.
    const GuestVa contig = call(165, {0x1000});
    EXPECT_EQ(call(182, {contig, 0x1000, kPageNoAccess}), 0u);
    ASSERT_EQ(protect_of(contig), kPageNoAccess);
    EXPECT_EQ(call(171, {contig}), 0u);
    EXPECT_EQ(protect_of(contig), kPageReadWrite);
}

TEST(MemoryExports, Statistics) {
    prepare();
    static uint64_t available;
    g_memory_host.available_bytes = [](uint64_t* bytes) {
        *bytes = available;
        return true;
    };
    const GuestVa s = guest_scratch(kMmStatisticsSize);
    const struct {
        uint64_t available;
        uint32_t pages;
    } cases[] = {{16ull << 30, 0x2000}, {40u << 20, 0x2800}, {64u << 20, 0x4000}, {0, 0}};
    for (const auto& c : cases) {
        available = c.available;
        std::memset(guest_ptr(s), 0xFF, kMmStatisticsSize);
        store32(s, 0);  // the Length the caller set is not checked
        ASSERT_EQ(call(181, {s}), 0u);
        EXPECT_EQ(load32(s), 36u);
        EXPECT_EQ(load32(s + 4), 0x4000u);
        EXPECT_EQ(load32(s + 8), c.pages);
        for (uint32_t off = 12; off < 36; off += 4) EXPECT_EQ(load32(s + off), 0u);
    }
    EXPECT_EQ(call(181, {0}), kInvalidParameter);
    EXPECT_EQ(call(181, {0x03FFFFF0}), kAccessViolation);  // the record runs off RAM
    g_memory_host.available_bytes = [](uint64_t*) { return false; };
    EXPECT_EQ(call(181, {s}), 0xC0000001u);
}

// ---- Virtual memory ---------------------------------------------------------------------------

TEST(MemoryVirtual, AllocationIsAZeroedPageAlignedHeapBlock) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    VmArgs a(0, 0);
    ASSERT_EQ(allocate_vm(0, 0x100000, kReserve | kCommit, &a), 0u);
    const GuestVa va = a.base();
    EXPECT_EQ(va % 4096, 0u);
    EXPECT_EQ(a.size(), 0x100000u);
    EXPECT_EQ(call(180, {va}), 0x100000u);
    std::memset(guest_ptr(va), 0x5C, 0x100000);
    ASSERT_EQ(free_vm(va, 0, kRelease), 0u);
    ASSERT_EQ(allocate_vm(0, 0x100000, kReserve | kCommit, &a), 0u);
    EXPECT_EQ(a.base(), va);  // the freed block, handed out again
    EXPECT_TRUE(all_bytes(va, 0x100000, 0));

    // A commit in what was reserved changes nothing.
    VmArgs commit(0, 0);
    std::memset(guest_ptr(va), 0x11, 0x2000);
    ASSERT_EQ(allocate_vm(va + 0x1000, 0x1000, kCommit, &commit), 0u);
    EXPECT_EQ(commit.base(), va + 0x1000);
    EXPECT_EQ(commit.size(), 0x1000u);
    EXPECT_TRUE(all_bytes(va, 0x2000, 0x11));
    EXPECT_EQ(call(180, {va}), 0x100000u);

    // The requested base of a reserve is not honoured, even above RAM.
    log_capture_begin();
    ASSERT_EQ(allocate_vm(0x05000000, 0x1000, kReserve | kCommit, &commit), 0u);
    EXPECT_NE(log_capture_end().find(
                  "allocation at 0x05000000 is above 64 MB mapped; it aliases 0x01000000"),
              std::string::npos);
    EXPECT_LT(commit.base(), 0x04000000u);
}

TEST(MemoryVirtual, AllocationRefusals) {
    prepare();
    EXPECT_EQ(allocate_vm(0, 0, kReserve | kCommit), kStatusInvalidPageProtection);
    EXPECT_EQ(allocate_vm(0, 0x7FFFFFFF, kReserve | kCommit), kStatusNoMemory);
    EXPECT_EQ(allocate_vm(0, 0x7FFFFFFF, kCommit), kStatusNoMemory);
    // A commit in memory that is not there is not reported as committed.
    EXPECT_EQ(allocate_vm(0x90000000, 0x1000, kCommit), kStatusConflictingAddresses);
    EXPECT_EQ(allocate_vm(0x83FFF000, 0x2000, kCommit), kStatusConflictingAddresses);
    // Unmapped argument words.
    const GuestVa size_ptr = guest_scratch(4);
    store32(size_ptr, 0x1000);
    EXPECT_EQ(call(184, {0x90000000, 0, size_ptr, kReserve, kPageReadWrite}), kAccessViolation);
    EXPECT_EQ(call(184, {size_ptr, 0, 0x03FFFFFE, kReserve, kPageReadWrite}), kAccessViolation);
}

TEST(MemoryVirtual, PureReserveIsClampedToWhatTheHeapCanBack) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    GuestHeap& heap = guest_heap();
    // Leave 20 MB free.
    const uint32_t free_now = heap.end() - static_cast<GuestVa>(heap.bump());
    ASSERT_GT(free_now, 20u << 20);
    // The heap is the process's: what the test takes goes back at its end.
    struct HeapBlocks {
        std::vector<GuestVa> va;
        ~HeapBlocks() {
            for (GuestVa v : va) heap_free(v);
        }
    } taken;
    taken.va.push_back(heap_alloc(free_now - (20u << 20), 16));
    ASSERT_NE(taken.va.back(), 0u);

    VmArgs a(0, 0);
    log_capture_begin();
    ASSERT_EQ(allocate_vm(0, 64u << 20, kReserve, &a), 0u);
    EXPECT_NE(log_capture_end().find("reserve of 67108864 clamped to 16777216"), std::string::npos);
    EXPECT_EQ(a.size(), 16u << 20);
    EXPECT_EQ(call(180, {a.base()}), 16u << 20);
    taken.va.push_back(a.base());

    // A reserve that is also a commit, or a small one, is not clamped.
    EXPECT_EQ(allocate_vm(0, 16u << 20, kReserve | kCommit), kStatusNoMemory);
    taken.va.push_back(heap_alloc(heap.end() - static_cast<GuestVa>(heap.bump()) - 0x8000, 16));
    EXPECT_EQ(allocate_vm(0, 0x10000, kReserve), kStatusNoMemory);
}

TEST(MemoryVirtual, ReleaseAndDecommit) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    if (heap_reclaim_enabled()) GTEST_SKIP() << "the heap was built with reclaim on";
    const GuestVa block = vm_block(0x10000);
    std::memset(guest_ptr(block), 0x33, 0x10000);

    // Decommit of 8 KB in the middle zeroes those 8 KB only; the block stays.
    VmArgs d(0, 0);
    ASSERT_EQ(free_vm(block + 0x4000, 0x2000, kDecommit, &d), 0u);
    EXPECT_EQ(d.base(), block + 0x4000);
    EXPECT_EQ(d.size(), 0x2000u);
    EXPECT_TRUE(all_bytes(block, 0x4000, 0x33));
    EXPECT_TRUE(all_bytes(block + 0x4000, 0x2000, 0));
    EXPECT_TRUE(all_bytes(block + 0x6000, 0xA000, 0x33));
    EXPECT_EQ(call(180, {block}), 0x10000u);

    // An unaligned decommit starts at its page; size 0 and a size past the block stop at the end.
    ASSERT_EQ(free_vm(block + 0xE010, 0, kDecommit, &d), 0u);
    EXPECT_EQ(d.base(), block + 0xE000);
    EXPECT_EQ(d.size(), 0x2000u);
    ASSERT_EQ(free_vm(block + 0xC000, 0x100000, kDecommit, &d), 0u);
    EXPECT_EQ(d.size(), 0x4000u);
    EXPECT_TRUE(all_bytes(block + 0x6000, 0x6000, 0x33));

    // Release: not inside the block, then at its start, with the block length reported.
    EXPECT_EQ(free_vm(block + 0x1000, 0, kRelease), kStatusFreeVmNotAtBase);
    EXPECT_EQ(free_vm(block + 0x10, 0, kRelease), kStatusFreeVmNotAtBase);
    VmArgs r(0, 0);
    ASSERT_EQ(free_vm(block, 0, kRelease, &r), 0u);
    EXPECT_EQ(r.base(), block);
    EXPECT_EQ(r.size(), 0x10000u);
    EXPECT_EQ(call(180, {block}), 0u);
}

TEST(MemoryVirtual, FreeRefusalsLeaveMemoryAlone) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare();
    if (heap_reclaim_enabled()) GTEST_SKIP() << "the heap was built with reclaim on";
    const GuestVa block = vm_block(0x2000);
    // Past everything the heap handed out so far: no live block.
    const GuestVa nothing = (static_cast<GuestVa>(guest_heap().bump()) + 0x10000) & ~0xFFFu;
    std::memset(guest_ptr(nothing), 0x44, 0x1000);
    std::memset(guest_ptr(block), 0x55, 0x2000);
    const struct {
        uint32_t base, size, type, status;
    } cases[] = {
        {block, 0, 0, kStatusInvalidParameter2},
        {block, 0x1000, kRelease, kStatusInvalidParameter2},
        {block, 0, kRelease | kDecommit, kStatusInvalidParameter2},
        {test_title::kDataVa, 0x1000, kDecommit, kStatusMemoryNotAllocated},  // below the heap
        {0x05000000, 0x1000, kDecommit, kStatusMemoryNotAllocated},           // above RAM
        {nothing, 0x1000, kDecommit, kStatusMemoryNotAllocated},              // in no block
        {nothing, 0, kRelease, kStatusMemoryNotAllocated},
    };
    for (const auto& c : cases) {
        VmArgs a(0, 0);
        EXPECT_EQ(free_vm(c.base, c.size, c.type, &a), c.status) << std::hex << c.base << " " << c.type;
        EXPECT_EQ(a.base(), c.base);
        EXPECT_EQ(a.size(), c.size);
    }
    EXPECT_TRUE(all_bytes(nothing, 0x1000, 0x44));
    EXPECT_TRUE(all_bytes(block, 0x2000, 0x55));
    EXPECT_EQ(call(180, {block}), 0x2000u);

    const GuestVa size_ptr = guest_scratch(4);
    EXPECT_EQ(call(199, {0, size_ptr, kDecommit}), kAccessViolation);
    EXPECT_EQ(call(199, {0x90000000, size_ptr, kDecommit}), kAccessViolation);
    EXPECT_EQ(call(199, {size_ptr, 0x03FFFFFE, kDecommit}), kAccessViolation);
}

TEST(MemoryVirtual, ReclaimingHeapFreesInsideItsBlocks) {
    if (!in_process_of_its_own()) return;  // the blocks it gets depend on the heap's history
    prepare("ZUZAZE_HEAP_RECLAIM");
    if (!heap_reclaim_enabled()) GTEST_SKIP() << "the heap was built with reclaim off";
    const GuestVa block = vm_block(0x10000);
    std::memset(guest_ptr(block), 0x66, 0x10000);

    VmArgs d(0, 0);
    ASSERT_EQ(free_vm(block + 0x4000, 0x2000, kDecommit, &d), 0u);
    EXPECT_EQ(d.base(), block + 0x4000);
    EXPECT_EQ(d.size(), 0x2000u);
    EXPECT_TRUE(all_bytes(block + 0x4000, 0x2000, 0));
    EXPECT_TRUE(all_bytes(block + 0x6000, 0xA000, 0x66));

    // A pool block that starts inside a page: the decommit starts at the block, not the page.
    const GuestVa before = call(14, {0x30});
    const GuestVa pool = call(14, {0x100});
    ASSERT_NE(pool % 4096, 0u);
    std::memset(guest_ptr(before), 0x77, 0x30);
    std::memset(guest_ptr(pool), 0x77, 0x100);
    ASSERT_EQ(free_vm(pool, 0, kDecommit, &d), 0u);
    EXPECT_EQ(d.base(), pool);
    EXPECT_EQ(d.size(), 0x100u);
    EXPECT_TRUE(all_bytes(pool, 0x100, 0));
    EXPECT_TRUE(all_bytes(before, 0x30, 0x77));

    // A type with neither bit is refused rather than taken for a decommit.
    std::memset(guest_ptr(block), 0x66, 0x1000);
    EXPECT_EQ(free_vm(block, 0x1000, 0), kStatusInvalidParameter2);
    EXPECT_TRUE(all_bytes(block, 0x1000, 0x66));

    EXPECT_EQ(free_vm(block + 16, 0, kRelease), kStatusFreeVmNotAtBase);
    VmArgs r(0, 0);
    ASSERT_EQ(free_vm(block, 0, kRelease, &r), 0u);
    EXPECT_EQ(r.size(), 0x10000u);
    EXPECT_EQ(call(180, {block}), 0u);
}

TEST(MemoryVirtual, Query) {
    prepare();
    if (ext_vma_enabled()) GTEST_SKIP() << "the layout was built with the extended area";
    const GuestVa info = guest_scratch(kMemoryBasicInformationSize);
    const GuestVa code = guest_memory_state().code_lo;
    const struct {
        GuestVa base;
        uint32_t words[7];
    } cases[] = {
        {code + 0x123, {code, code, 4, 0x4000000 - code, 0x1000, 4, 0x20000}},
        {0x03FFFFFF, {0x03FFF000, 0x03FFF000, 4, 0x1000, 0x1000, 4, 0x20000}},
        {0x1000, {0x1000, 0x1000, 0, 0x1000, 0x10000, 4, 0}},
        {0x05000000, {0x05000000, 0x05000000, 0, 0x1000, 0x10000, 4, 0}},
    };
    for (const auto& c : cases) {
        std::memset(guest_ptr(info), 0xEE, kMemoryBasicInformationSize);
        ASSERT_EQ(call(217, {c.base, info}), 0u);
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(load32(info + 4 * i), c.words[i]) << std::hex << c.base << " " << i;
    }
    EXPECT_EQ(call(217, {code, 0}), kInvalidParameter);
    EXPECT_EQ(call(217, {code, 0x03FFFFF0}), kAccessViolation);
}

TEST(MemoryVirtual, ExtendedAreaAnswersFirst) {
    if (!in_process_of_its_own()) return;  // the layout, with or without the extended area, is built once a process
    prepare("ZUZAZE_EXT_VMA");
    if (!ext_vma_enabled()) GTEST_SKIP() << "the layout was built without the extended area";
    constexpr GuestVa kAt = 0x74100000;
    VmArgs a(0, 0);
    ASSERT_EQ(allocate_vm(kAt, 0x20000, kReserve | kCommit, &a), 0u);
    EXPECT_EQ(a.base(), kAt);
    EXPECT_EQ(a.size(), 0x20000u);
    store32(kAt + 0x1FFFC, 0xABCD);

    const GuestVa info = guest_scratch(kMemoryBasicInformationSize);
    ASSERT_EQ(call(217, {kAt + 0x10, info}), 0u);
    EXPECT_EQ(load32(info), kAt);
    EXPECT_EQ(load32(info + 12), 0x20000u);
    EXPECT_EQ(load32(info + 16), 0x1000u);

    // Below the code and at the top of user space the plain answer widens.
    const GuestVa code = guest_memory_state().code_lo;
    ASSERT_EQ(call(217, {0x1000, info}), 0u);
    EXPECT_EQ(load32(info + 12), code - 0x1000);
    ASSERT_EQ(call(217, {0x7FFE0000, info}), 0u);
    EXPECT_EQ(load32(info + 12), 0xFFFFFFFF - 0x7FFE0000);

    VmArgs r(0, 0);
    ASSERT_EQ(free_vm(kAt, 0, kRelease, &r), 0u);
    EXPECT_EQ(r.size(), 0x20000u);
}
