#pragma once
// The guest heap: zero-filled guest allocations that the host makes for the title (kernel
// pool, virtual memory, thread objects and stacks, TLS copies), handed out from the range
// between the end of the main guest stack and the end of RAM. Every block is recorded in a
// table sorted by address so it can be freed, measured and found again. The table is kept as
// an ordered map of its blocks (each with the count of emptied rows that follow it), a flat
// table of the blocks by their start and an index of the free blocks by address and size, so
// every call costs a few logarithmic steps at tens of thousands of rows while giving exactly
// the addresses and rows of a scan over the table in row order. Also here: the pool
// of 512 KB worker stacks and the maps of guest addresses handed out as physical addresses,
// which the device DMA translation consults.
#include <atomic>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <vector>

#include "host/core/address_index.h"
#include "host/core/free_block_index.h"
#include "host/core/guest_types.h"

struct GuestHeapBlock {
    GuestVa va = 0;            // 0 in an emptied row
    uint32_t size = 0;         // 0 in an emptied row
    uint8_t freed = 0;
    uint8_t physical_taken = 0;
};

inline constexpr uint32_t kHeapMaxRows = 65536;
inline constexpr uint32_t kGuestStackSize = 0x80000;
inline constexpr uint32_t kGuestStackTopOffset = 0x7FFF0;
inline constexpr uint32_t kGuestStackPoolMax = 8;
inline constexpr uint32_t kPhysicalMapLimit = 64u << 20;

// One heap over [start, end). The process has one (guest_heap()); tests build their own.
class GuestHeap {
public:
    // Sets the range and the reclaim mode; forgets every block. max_rows bounds the table.
    void configure(GuestVa start, GuestVa end, bool reclaim, uint32_t max_rows = kHeapMaxRows);

    // Allocation with the lock held exclusively by the caller. Returns 0 when out of memory.
    GuestVa alloc_locked(uint32_t size, uint32_t alignment);
    GuestVa alloc(uint32_t size, uint32_t alignment);
    void free(GuestVa va);
    uint32_t block_remaining(GuestVa va);
    // The block (live or freed) that contains va; false when none does. The caller holds the
    // lock.
    bool find_block(GuestVa va, GuestHeapBlock* out) const;

    GuestVa stack_alloc();
    void stack_free(GuestVa esp);

    void note_physical(GuestVa va);
    bool given_as_physical(GuestVa va);

    std::shared_mutex& lock() { return lock_; }
    // The table in row order, emptied rows ({0, 0, freed}) included (diagnostics and tests).
    std::vector<GuestHeapBlock> rows() const;
    uint32_t row_count() const { return row_count_; }
    GuestVa start() const { return start_; }
    GuestVa end() const { return end_; }
    GuestVa bump() const { return bump_; }
    uint32_t stacks_out() const { return stacks_out_; }
    bool page_marked(GuestVa va) const;

private:
    // A row of the table that holds a block, and the emptied rows right after it (a merge
    // empties the absorbed block's row where it stands, and later inserts there reuse it).
    struct Row {
        uint32_t size = 0;
        uint8_t freed = 0;
        uint8_t physical_taken = 0;
        uint32_t empties_after = 0;
    };
    using RowMap = std::map<GuestVa, Row>;

    RowMap::iterator add_row(RowMap::iterator hint, GuestVa va, const Row& row);
    void remove_row(RowMap::iterator it);
    RowMap::iterator containing(GuestVa va);
    RowMap::const_iterator containing(GuestVa va) const;
    GuestVa reuse_freed(uint64_t n, uint64_t alignment);
    GuestVa carve(RowMap::iterator it, uint64_t pos, uint64_t n);
    void out_of_memory(uint64_t n);
    void clear_pages(RowMap::iterator merged);

    std::shared_mutex lock_;
    RowMap blocks_;          // the rows that hold a block, by address
    FreeBlockIndex free_;    // the freed ones among them
    // The rows by their first address: a free names a block by its start, and finding it
    // there costs one probe where the ordered map costs a walk through memory.
    AddressIndex<RowMap::iterator> starts_;
    uint32_t row_count_ = 0; // rows of the table, emptied ones included
    uint32_t max_rows_ = kHeapMaxRows;
    GuestVa start_ = 0, end_ = 0;
    uint64_t bump_ = 0;
    bool reclaim_ = false;
    bool histogram_done_ = false;
    uint32_t allocs_ = 0, frees_ = 0, matched_ = 0;
    uint32_t stacks_out_ = 0;
    std::atomic<uint8_t> pages_[kPhysicalMapLimit / 4096] = {};
};

// The process heap, configured by the memory layout.
GuestHeap& guest_heap();

GuestVa xbox_HeapAlloc(uint32_t size, uint32_t alignment);
GuestVa heap_alloc(uint32_t size, uint32_t alignment);
void heap_free(GuestVa va);
uint32_t heap_block_remaining(GuestVa va);
bool heap_find_block(GuestVa va, GuestHeapBlock* out);
// 1 when ZUZAZE_HEAP_RECLAIM is present, whatever its value (even "0"; read once).
int heap_reclaim_enabled();
GuestVa guest_stack_alloc();
void guest_stack_free(GuestVa esp);
void heap_note_physical(GuestVa va);
int heap_address_given_as_physical(GuestVa va);

// Origin of addresses handed out as physical: the contiguous window (physical = VA -
// 0x80000000) or the title image (physical = VA).
void physical_note_contig(GuestVa va);
void physical_note_image(GuestVa va);
int physical_is_from_contig(uint32_t physical);
int physical_is_from_image(uint32_t physical);

// Bump allocation in RAM above the first 64 MB; always 0 with 64 MB of RAM.
GuestVa extra_ram_alloc(uint32_t size, uint32_t alignment);
