// Material lists: the growable arrays of material pointers through which geometries and worlds
// hold their materials, one reference per entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::world_error;

// 4 x n fits 32 bits (a capacity beyond that is refused before any allocation).
bool array_bytes_fit(int32_t n) { return static_cast<uint32_t>(n) <= 0x3FFFFFFFu; }
}  // namespace
}  // namespace guest

// (list) -> list: every entry released, the array freed, all three words cleared.
GUEST_FUNCTION(EngMaterialListDeinit, 0x18E060) {
    constexpr GuestVa self = gva::EngMaterialListDeinit;
    frame_enter(4);
    const GuestVa list = arg32(0), i = cpu.ebp - 4;
    if (load32(list + kListArray) != 0) {
        for (store32(i, 0); load_s32(i) < load_s32(list + kListCount); store32(i, load32(i) + 1)) {
            call_cdecl(*this, gva::EngMaterialDestroy, self, {load32(load32(list + kListArray) + 4 * load32(i))});
            store32(load32(list + kListArray) + 4 * load32(i), 0);
        }
        eng_steps::mem_free(*this, load32(list + kListArray), self);
        store32(list + kListArray, 0);
    }
    store32(list + kListCount, 0);
    store32(list + kListCapacity, 0);
    leave_with(list);
}

GUEST_FUNCTION(EngMaterialListInit, 0x18E0EF) {
    const GuestVa list = stack_arg32(0);
    store32(list + kListArray, 0);
    store32(list + kListCount, 0);
    store32(list + kListCapacity, 0);
    cpu.eax = list;
    ret();
}

// (n) -> 4 n bytes from the memory table, or 0; the callers report the failure.
GUEST_FUNCTION(EngMaterialListAllocArray, 0x18E114) {
    frame_enter();
    leave_with(eng_steps::mem_alloc(*this, 4 * arg32(0), gva::EngMaterialListAllocArray));
}

// (destination, source) -> destination sharing the source's materials, the slots beyond the
// count cleared; 0 when the array cannot be had (the destination then holds the count without
// an array, fit only for Deinit).
GUEST_FUNCTION(EngMaterialListCopy, 0x18E141) {
    constexpr GuestVa self = gva::EngMaterialListCopy;
    frame_enter(12);
    const GuestVa dst = arg32(0), src = arg32(1), i = cpu.ebp - 12;
    store32(dst + kListCount, load32(src + kListCount));
    store32(dst + kListCapacity, load32(src + kListCapacity));
    store32(dst + kListArray, 0);
    if (load32(src + kListArray) == 0) return leave_with(dst);
    store32(dst + kListArray, call_cdecl(*this, gva::EngMaterialListAllocArray, self, {load32(src + kListCapacity)}));
    if (load32(dst + kListArray) == 0) {
        world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, 4 * load32(src + kListCapacity), self);
        return leave_with(0);
    }
    for (store32(i, 0); load_s32(i) < load_s32(src + kListCount); store32(i, load32(i) + 1)) {
        const GuestVa m = load32(load32(src + kListArray) + 4 * load32(i));
        store32(load32(dst + kListArray) + 4 * load32(i), m);
        eng_steps::material_add_ref(m, 1);
    }
    for (; load_s32(i) < load_s32(src + kListCapacity); store32(i, load32(i) + 1))
        store32(load32(dst + kListArray) + 4 * load32(i), 0);
    leave_with(dst);
}

// (list, index) -> the material there; the caller keeps the index in range.
GUEST_FUNCTION(EngMaterialListGet, 0x18E25B) {
    cpu.eax = load32(load32(stack_arg32(0) + kListArray) + 4 * stack_arg32(1));
    ret();
}

// (list, n) -> list holding room for exactly n entries when it had less; 0 with {2, 0x80000013}
// and the list unchanged when the memory table refuses (or 4 n does not fit 32 bits).
GUEST_FUNCTION(EngMaterialListReserve, 0x18E26B) {
    constexpr GuestVa self = gva::EngMaterialListReserve;
    frame_enter(12);
    const GuestVa list = arg32(0), block = cpu.ebp - 12;
    const int32_t n = static_cast<int32_t>(arg32(1));
    if (load_s32(list + kListCapacity) >= n) return leave_with(list);
    const uint32_t bytes = 4 * static_cast<uint32_t>(n);
    store32(block, 0);
    if (array_bytes_fit(n)) {
        if (load32(list + kListArray) == 0)
            store32(block, eng_steps::mem_alloc(*this, bytes, self));
        else
            store32(block, eng_steps::call_slot2(*this, eng::kMemRealloc, load32(list + kListArray), bytes, self));
    }
    if (load32(block) == 0) {
        world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, bytes, self);
        return leave_with(0);
    }
    store32(list + kListArray, load32(block));
    store32(list + kListCapacity, static_cast<uint32_t>(n));
    leave_with(list);
}

// (list, material) -> the new entry's index, the material's count raised; the array grows by 20
// entries when full. -1 with {2, 0x80000013} and the list unchanged when it cannot grow.
GUEST_FUNCTION(EngMaterialListAppend, 0x18E308) {
    constexpr GuestVa self = gva::EngMaterialListAppend;
    frame_enter(16);
    const GuestVa list = arg32(0), block = cpu.ebp - 12, n_slot = cpu.ebp - 16;
    if (load_s32(list + kListCapacity) <= load_s32(list + kListCount)) {
        store32(n_slot, load32(list + kListCapacity) + kListGrowth);
        const int32_t n = load_s32(n_slot);
        store32(block, 0);
        if (array_bytes_fit(n)) {
            if (load32(list + kListArray) == 0)
                store32(block, call_cdecl(*this, gva::EngMaterialListAllocArray, self, {static_cast<uint32_t>(n)}));
            else
                store32(block, eng_steps::call_slot2(*this, eng::kMemRealloc, load32(list + kListArray), 4 * n, self));
        }
        if (load32(block) == 0) {
            world_error(*this, cpu.ebp - 8, eng::kErrOutOfMemory, 4 * static_cast<uint32_t>(n), self);
            return leave_with(0xFFFFFFFFu);
        }
        store32(list + kListArray, load32(block));
        store32(list + kListCapacity, static_cast<uint32_t>(n));
    }
    const GuestVa m = arg32(1);
    store32(load32(list + kListArray) + 4 * load32(list + kListCount), m);
    eng_steps::material_add_ref(m, 1);
    store32(list + kListCount, load32(list + kListCount) + 1);
    leave_with(load32(list + kListCount) - 1);
}

// (list, material) -> the highest index holding the material, or -1.
GUEST_FUNCTION(EngMaterialListFind, 0x18E434) {
    const GuestVa list = stack_arg32(0);
    for (int32_t i = load_s32(list + kListCount); i > 0;) {
        --i;
        if (load32(load32(list + kListArray) + 4 * static_cast<uint32_t>(i)) == stack_arg32(1)) {
            cpu.eax = static_cast<uint32_t>(i);
            return ret();
        }
    }
    cpu.eax = 0xFFFFFFFFu;
    ret();
}
