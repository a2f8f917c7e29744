// The title heap in the shape of the engine's memory table (alloc, free, realloc, calloc): a
// second set beside the one the engine start-up installs, reached only through a table of the
// title's data. Each allocation passes its tag and source position after the words the title
// heap reads; the heap does not use them. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/setup/setup_names.h"

// Routines of families above this one: the title heap.
GUEST_EXTERN(TitleAlloc, 0x073D96)    // (tag, size, tag2, text, source text, line) -> block or 0
GUEST_EXTERN(TitleRealloc, 0x073DD0)  // (block, tag, size, tag2, text, source text, line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)     // (block)

namespace guest {
namespace {
constexpr uint32_t kTag = 0, kTag2 = 4;
// Each allocation's tag text, source file text and line.
struct SourcePosition {
    GuestVa text, file;
    uint32_t line;
};
constexpr SourcePosition kAllocAt{0x2B777C, 0x2B7754, 172}, kReallocAt{0x2B77B8, 0x2B7790, 206},
                         kCallocAt{0x2B77F4, 0x2B77CC, 236};

uint32_t title_alloc(Routine& rt, uint32_t size, const SourcePosition& at, GuestVa self) {
    return call_cdecl(rt, gva::TitleAlloc, self, {kTag, size, kTag2, at.text, at.file, at.line});
}
}  // namespace
}  // namespace guest

// (size) -> block or 0.
GUEST_FUNCTION(TitleMemAlloc, 0x134490) {
    frame_enter();
    cpu.eax = title_alloc(*this, arg32(0), kAllocAt, gva::TitleMemAlloc);
    frame_leave();
    ret();
}

// (block).
GUEST_FUNCTION(TitleMemFree, 0x1344BD) {
    frame_enter();
    call_cdecl(*this, gva::TitleFree, gva::TitleMemFree, {arg32(0)});
    frame_leave();
    ret();
}

// (block, size) -> block or 0; block 0 allocates.
GUEST_FUNCTION(TitleMemRealloc, 0x1344CE) {
    frame_enter();
    cpu.eax = call_cdecl(*this, gva::TitleRealloc, gva::TitleMemRealloc,
                         {arg32(0), kTag, arg32(1), kTag2, kReallocAt.text, kReallocAt.file, kReallocAt.line});
    frame_leave();
    ret();
}

// (count, size) -> a block of count x size bytes cleared, or 0 (nothing cleared). A product beyond
// 32 bits is refused with 0: the wrapped byte count would give the caller a block far smaller
// than the one it goes on to use.
GUEST_FUNCTION(TitleMemCalloc, 0x1344FF) {
    constexpr GuestVa self = gva::TitleMemCalloc;
    frame_enter();
    uint32_t block = 0;
    const uint64_t bytes = uint64_t{arg32(0)} * arg32(1);
    if (bytes <= 0xFFFFFFFFu) {
        const uint32_t n = static_cast<uint32_t>(bytes);
        block = title_alloc(*this, n, kCallocAt, self);
        if (block != 0) call_cdecl(*this, gva::CrtMemset, self, {block, 0, n});
    }
    cpu.eax = block;
    frame_leave();
    ret();
}
