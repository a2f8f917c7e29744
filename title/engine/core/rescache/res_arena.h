#pragma once
// Names of the resource arena's entries for the resource cache that lays one over its block,
// and the common end of the routines of both.
#include "host/core/translated.h"

GUEST_EXTERN(EngResArenaInit, 0x1CAC00)
GUEST_EXTERN(EngResArenaFree, 0x1CAC93)
GUEST_EXTERN(EngResArenaAlloc, 0x1CAD7A)
GUEST_EXTERN(EngResArenaSplit, 0x1CAE5C)
GUEST_EXTERN(EngResArenaCalloc, 0x1CAF17)
GUEST_EXTERN(EngResArenaResize, 0x1CAF55)
GUEST_EXTERN(EngResArenaGetStats, 0x1CB197)
GUEST_EXTERN(EngResCacheAlloc, 0x1BA7C1)     // (owner, slot, bytes, release) -> entry or 0
GUEST_EXTERN(EngResCacheFree, 0x1BA626)      // (entry) -> 1

GUEST_EXTERN(EngResCacheTouch, 0x1BA986)            // (entry) -> entry

namespace guest::rescache_steps {
// eax = result; leave the frame; return.
inline void finish(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}
}  // namespace guest::rescache_steps
