#pragma once
// The sound engine's small shared routines (heap wrappers, clock, once-set flag), named once for
// the sound engine, the file loader and their tests, with the title heap wrappers they sit on.
#include "host/core/translated.h"
#include "title/flow/flow_names.h"  // the title heap wrappers TitleAlloc, TitleRealloc, TitleFree

// Heap wrappers of the sound engine (this folder).
GUEST_EXTERN(SndAlloc, 0x022460)
GUEST_EXTERN(SndReallocTagged, 0x0224A4)
GUEST_EXTERN(SndFree, 0x0224CB)
GUEST_EXTERN(SndAllocZeroed, 0x0224DC)
GUEST_EXTERN(SndRealloc, 0x0224F8)
GUEST_EXTERN(SndStrDup, 0x022518)
GUEST_EXTERN(SndFreeBlock, 0x02255E)

// Clock and once-set flag (this folder).
GUEST_EXTERN(SndGetTime, 0x02405E)
GUEST_EXTERN(SetOnceFlag, 0x024550)

// The word SetOnceFlag sets.
inline constexpr GuestVa kOnceFlag = 0x338968;

// The loader's shared file-function table, for the sound engine's streaming code.
GUEST_EXTERN(SndLoaderTable, 0x022320)
