// Pipeline arrays: the runs of fixed-size elements that nodes pass to each other. An array
// either owns a block of the pipeline arena or points at its caller's memory (flag 2), which
// the arena never takes back.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngArenaAlloc, 0x1C588A)
GUEST_EXTERN(EngArenaFree, 0x1C5540)
GUEST_EXTERN(EngArenaResizeCallback, 0x1C5CAA)

namespace guest {
namespace {
using namespace eng::pipe;
using pipe_steps::call_args;
using pipe_steps::leave_with;

uint16_t flags(GuestVa array) { return load16(array + kArrFlags); }
void set_flags(GuestVa array, uint16_t f) { store16(array + kArrFlags, f); }
bool owns_data(GuestVa array) { return load32(array + kArrData) != 0 && (flags(array) & kArrExternal) == 0; }

// SetExternal and Adopt: the array takes the block; a different block it owned goes back.
void take_storage(Routine& rt, GuestVa array, GuestVa data, uint32_t size, uint32_t count, uint16_t flag_bits,
                  GuestVa self) {
    if (owns_data(array) && load32(array + kArrData) != data) {
        call_args(rt, gva::EngArenaFree, self, load32(kArena), load32(array + kArrData));
        store32(array + kArrData, 0);
    }
    store32(array + kArrData, data);
    store32(array + kArrCursor, data);
    store16(array + kArrStride, static_cast<uint16_t>(size));
    set_flags(array, flags(array) | flag_bits);
    store32(array + kArrCapacity, count);
    store32(array + kArrUsed, count);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngPipelineArraySetStride, 0x1B6153) {
    frame_enter();
    store16(arg32(0) + kArrStride, static_cast<uint16_t>(arg32(1)));
    leave_with(arg32(0));
}

// (array, data, element size, count) -> array pointing at the caller's memory.
GUEST_FUNCTION(EngPipelineArraySetExternal, 0x1B6166) {
    frame_enter();
    take_storage(*this, arg32(0), arg32(1), arg32(2), arg32(3), kArrHasData | kArrExternal,
                 gva::EngPipelineArraySetExternal);
    leave_with(arg32(0));
}

// (array, arena block, element size, count) -> array owning the block.
GUEST_FUNCTION(EngPipelineArrayAdopt, 0x1B61ED) {
    frame_enter();
    take_storage(*this, arg32(0), arg32(1), arg32(2), arg32(3), kArrHasData, gva::EngPipelineArrayAdopt);
    leave_with(arg32(0));
}

// (array, count, element size) -> array with a new arena block for count elements, none in
// use; without memory its data stays 0.
GUEST_FUNCTION(EngPipelineArrayAllocate, 0x1B6274) {
    frame_enter();
    const GuestVa array = arg32(0);
    const uint32_t bytes = arg32(1) * (arg32(2) & 0xFFFF);
    if (owns_data(array))
        call_args(*this, gva::EngArenaFree, gva::EngPipelineArrayAllocate, load32(kArena), load32(array + kArrData));
    const GuestVa block = call_args(*this, gva::EngArenaAlloc, gva::EngPipelineArrayAllocate, load32(kArena), bytes);
    store32(array + kArrData, block);
    store32(array + kArrCursor, block);
    store32(array + kArrCapacity, arg32(1));
    store32(array + kArrUsed, 0);
    set_flags(array, flags(array) | kArrHasData);
    store16(array + kArrStride, static_cast<uint16_t>(arg32(2)));
    leave_with(array);
}

// (array, count) -> array whose own arena block now holds count elements (moved if need be).
GUEST_FUNCTION(EngPipelineArrayResize, 0x1B630E) {
    frame_enter();
    const GuestVa array = arg32(0);
    const uint32_t count = arg32(1);
    const GuestVa block = call_args(*this, gva::EngArenaResizeCallback, gva::EngPipelineArrayResize, load32(kArena),
                                    load32(array + kArrData), count * load16(array + kArrStride), 1);
    store32(array + kArrData, block);
    store32(array + kArrCursor, block);
    set_flags(array, flags(array) | kArrHasData);
    if (load32(array + kArrUsed) > count) store32(array + kArrUsed, count);
    store32(array + kArrCapacity, count);
    leave_with(array);
}

// (array) -> 0. Owned storage goes back; stride, cursor and binding stay.
GUEST_FUNCTION(EngPipelineArrayRelease, 0x1B6387) {
    frame_enter();
    const GuestVa array = arg32(0);
    if (owns_data(array))
        call_args(*this, gva::EngArenaFree, gva::EngPipelineArrayRelease, load32(kArena), load32(array + kArrData));
    store32(array + kArrData, 0);
    store32(array + kArrCapacity, 0);
    store32(array + kArrUsed, 0);
    set_flags(array, 0);
    leave_with(0);
}

// (array set, slot) -> the slot's array record opened for writing, or 0. External storage that
// may not be written in place is copied into the arena first.
GUEST_FUNCTION(EngPipelineArrayOpenForWrite, 0x1B63D7) {
    frame_enter();
    const GuestVa self = gva::EngPipelineArrayOpenForWrite;
    const GuestVa set = arg32(0);
    const uint32_t index = load32(load32(set + kSetSlots) + 4 * arg32(1));
    if (index == 0xFFFFFFFF) return leave_with(0);
    const GuestVa array = set + kSetArrays + kArraySize * index;
    if (load32(array + kArrDecl) == 0) {
        const GuestVa decl = load32(load32(set + kSetDecls) + 4 * index);
        store32(array + kArrDecl, decl);
        store32(array + kArrDeclWord, load32(decl + 4));
    }
    set_flags(array, flags(array) | kArrOpened);
    if ((flags(array) & (kArrExternal | kArrInPlace)) == kArrExternal) {
        const GuestVa data = load32(array + kArrData);
        const uint32_t capacity = load32(array + kArrCapacity), used = load32(array + kArrUsed);
        set_flags(array, flags(array) & ~kArrExternal);
        store32(array + kArrData, 0);
        call_args(*this, gva::EngPipelineArrayAllocate, self, array, capacity, load16(array + kArrStride));
        if (load32(array + kArrData) == 0) {
            set_flags(array, flags(array) | kArrExternal);
            store32(array + kArrData, data);
            store32(array + kArrCursor, data);
            store32(array + kArrUsed, used);
            return leave_with(0);
        }
        store32(array + kArrUsed, used);
        call_args(*this, gva::CrtMemcpy, self, load32(array + kArrData), data, used * load16(array + kArrStride));
    }
    store32(array + kArrCursor, load32(array + kArrData));
    leave_with(array);
}
