#pragma once
// The guest heap's accounting as a test compares it: the bytes of its live and of its freed
// blocks, its extent and its walk, block by block. A leak shows as bytes still in use; growth
// from freed blocks that are never reused, as a longer walk or a larger extent.
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "host/core/guest_heap.h"

struct HeapAccount {
    uint64_t used = 0, freed = 0, bump = 0;
    std::vector<std::array<uint32_t, 3>> rows;  // address, size, freed
    bool operator==(const HeapAccount&) const = default;
};

// How a failed comparison shows it.
inline void PrintTo(const HeapAccount& a, std::ostream* os) {
    *os << a.used << " bytes used, " << a.freed << " freed, extent to 0x" << std::hex << a.bump << std::dec << ", "
        << a.rows.size() << " blocks";
}

inline HeapAccount heap_account(const GuestHeap& heap = guest_heap()) {
    HeapAccount a;
    a.bump = heap.bump();
    for (const GuestHeapBlock& b : heap.rows()) {
        (b.freed ? a.freed : a.used) += b.size;
        a.rows.push_back({b.va, b.size, b.freed});
    }
    return a;
}
