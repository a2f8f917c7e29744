// The two-ended scratch area that a pipeline build carves its tables from: one allocator takes
// from the top downwards, the other from the floor upwards, and neither may pass the other.
// The request is compared with the free space before either end moves, so a huge request
// fails instead of wrapping past the other end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"

namespace guest {
namespace {
constexpr GuestVa kTop = 0x3BD894, kFloor = 0x3BD898;

void fail(Routine& rt, uint32_t bytes, GuestVa self) {
    eng_steps::report_error(rt, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, bytes, self);
    cpu.eax = 0;
}
}  // namespace
}  // namespace guest

// (bytes) -> a block ending at the old top, or 0.
GUEST_FUNCTION(EngScratchAlloc, 0x1B6960) {
    frame_enter(8);
    const uint32_t n = (arg32(0) + 3) & ~3u;
    const GuestVa top = load32(kTop), floor = load32(kFloor);
    if (top >= floor && top - floor >= n && arg32(0) <= 0xFFFFFFFCu) {
        store32(kTop, top - n);
        cpu.eax = top - n;
    } else {
        fail(*this, n, gva::EngScratchAlloc);
    }
    frame_leave();
    ret();
}

// (bytes) -> a block starting at the old floor, or 0.
GUEST_FUNCTION(EngScratchAllocLow, 0x1B69D6) {
    frame_enter(8);
    const uint32_t n = (arg32(0) + 3) & ~3u;
    const GuestVa top = load32(kTop), floor = load32(kFloor);
    if (top >= floor && top - floor >= n && arg32(0) <= 0xFFFFFFFCu) {
        store32(kFloor, floor + n);
        cpu.eax = floor;
    } else {
        fail(*this, n, gva::EngScratchAllocLow);
    }
    frame_leave();
    ret();
}
