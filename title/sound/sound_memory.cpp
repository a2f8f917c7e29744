// The sound engine's heap wrappers: plain title-heap blocks, no header and no statistics. The
// allocating form clears the block; the resize does not clear what it adds. The tag is passed
// through and ignored by the heap; the alignment 4 and the source tags after it are pushed as
// the title pushes them and read by nobody.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace {
// Source tags the wrappers hand the heap wrappers (addresses of title strings and a line).
constexpr GuestVa kAllocFileTag = 0x2441C8, kAllocFuncTag = 0x2441A0;
constexpr uint32_t kAllocLine = 23;
constexpr GuestVa kReallocFileTag = 0x2441FC, kReallocFuncTag = 0x2441D4;
constexpr uint32_t kReallocLine = 40;
constexpr uint32_t kAlignment = 4;
}  // namespace

// SndAlloc(tag, size): a zero-filled block of size bytes, or 0.
GUEST_FUNCTION(SndAlloc, 0x022460) {
    frame_enter(4);
    push32(kAllocLine);
    push32(kAllocFuncTag);
    push32(kAllocFileTag);
    push32(kAlignment);
    push32(arg32(1));
    push32(arg32(0));
    call(gva::TitleAlloc, gva::SndAlloc);
    pop_args(24);
    store32(cpu.ebp - 4, cpu.eax);
    if (load32(cpu.ebp - 4) != 0) {
        push32(arg32(1));
        push32(0);
        push32(load32(cpu.ebp - 4));
        call(gva::CrtMemset, gva::SndAlloc);
        pop_args(12);
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// SndReallocTagged(tag, block, size): the block resized (or a new one for block 0), not
// cleared; 0 on failure with the old block untouched.
GUEST_FUNCTION(SndReallocTagged, 0x0224A4) {
    frame_enter();
    push32(kReallocLine);
    push32(kReallocFuncTag);
    push32(kReallocFileTag);
    push32(kAlignment);
    push32(arg32(2));
    push32(arg32(0));
    push32(arg32(1));
    call(gva::TitleRealloc, gva::SndReallocTagged);
    pop_args(28);
    frame_leave();
    ret();
}

// SndFree(block)
GUEST_FUNCTION(SndFree, 0x0224CB) {
    frame_enter();
    push32(arg32(0));
    call(gva::TitleFree, gva::SndFree);
    pop_args(4);
    frame_leave();
    ret();
}

// SndAllocZeroed(size) = SndAlloc(0, size)
GUEST_FUNCTION(SndAllocZeroed, 0x0224DC) {
    frame_enter();
    push32(arg32(0));
    push32(0);
    call(gva::SndAlloc, gva::SndAllocZeroed);
    pop_args(8);
    frame_leave();
    ret();
}

// SndRealloc(block, size) = SndReallocTagged(0, block, size)
GUEST_FUNCTION(SndRealloc, 0x0224F8) {
    frame_enter();
    push32(arg32(1));
    push32(arg32(0));
    push32(0);
    call(gva::SndReallocTagged, gva::SndRealloc);
    pop_args(12);
    frame_leave();
    ret();
}

// SndStrDup(string): a zero-filled copy, 0 for a null string or when the heap is full.
GUEST_FUNCTION(SndStrDup, 0x022518) {
    frame_enter(8);
    if (arg32(0) == 0) {
        cpu.eax = 0;
    } else {
        push32(arg32(0));
        call(gva::CrtStrlen, gva::SndStrDup);
        pop_args(4);
        store32(cpu.ebp - 4, cpu.eax + 1);
        push32(load32(cpu.ebp - 4));
        call(gva::SndAllocZeroed, gva::SndStrDup);
        pop_args(4);
        store32(cpu.ebp - 8, cpu.eax);
        if (load32(cpu.ebp - 8) != 0) {
            push32(arg32(0));
            push32(load32(cpu.ebp - 8));
            call(gva::CrtStrcpy, gva::SndStrDup);
            pop_args(8);
        }
        cpu.eax = load32(cpu.ebp - 8);
    }
    frame_leave();
    ret();
}

// SndFreeBlock(block) = SndFree(block)
GUEST_FUNCTION(SndFreeBlock, 0x02255E) {
    frame_enter();
    push32(arg32(0));
    call(gva::SndFree, gva::SndFreeBlock);
    pop_args(4);
    frame_leave();
    ret();
}
