// The system library's heap routines over the guest heap: stdcall. The process has one heap;
// its handle is the word the start-up stores at kProcessHeapWordVa.
#include <cstdint>
#include <cstring>

#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "title/console/system/system_names.h"
#include "title/console/system/system_state.h"

namespace guest::system {
namespace {
constexpr uint32_t kHeapZeroMemory = 8;

// Size of the live block that starts at va, or 0.
uint32_t block_size(GuestVa va) {
    GuestHeapBlock block;
    if (!va || !heap_find_block(va, &block) || block.freed || block.va != va) return 0;
    return block.size;
}
}  // namespace
}  // namespace guest::system

using namespace guest::system;

// HANDLE GetProcessHeap()
GUEST_FUNCTION(SysGetProcessHeap, 0xFE100404) {
    cpu.eax = load32(kProcessHeapWordVa);
    ret();
}

// void* HeapAlloc(heap, flags, size): 0 when the heap is full; flag 8 zero-fills.
GUEST_FUNCTION(SysHeapAlloc, 0xFE100408) {
    const uint32_t flags = stack_arg32(1), size = stack_arg32(2);
    const GuestVa va = heap_alloc(size ? size : 1, 16);
    if (va && (flags & kHeapZeroMemory)) {
        std::memset(guest_ptr(va), 0, size);
        guest_barrier();
    }
    cpu.eax = va;
    ret(12);
}

// void* HeapReAlloc(heap, flags, block, size): a new block holding the smaller of the two
// sizes' bytes of the old one (the rest zero-filled under flag 8); the old block is freed.
// 0, with the old block kept, when the heap is full.
GUEST_FUNCTION(SysHeapReAlloc, 0xFE10040C) {
    const uint32_t flags = stack_arg32(1), size = stack_arg32(3);
    const GuestVa old = stack_arg32(2);
    const uint32_t old_size = block_size(old);
    const GuestVa va = heap_alloc(size ? size : 1, 16);
    if (va) {
        const uint32_t keep = old_size < size ? old_size : size;
        if (keep) std::memcpy(guest_ptr(va), guest_ptr(old), keep);
        if (flags & kHeapZeroMemory) std::memset(guest_ptr(va) + keep, 0, size - keep);
        guest_barrier();
        if (old) heap_free(old);
    }
    cpu.eax = va;
    ret(16);
}

// BOOL HeapFree(heap, flags, block)
GUEST_FUNCTION(SysHeapFree, 0xFE100410) {
    if (const GuestVa va = stack_arg32(2)) heap_free(va);
    cpu.eax = 1;
    ret(12);
}
