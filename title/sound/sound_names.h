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

// File access (this folder); the yielding switch is SoundSetLoadFlag of the flow names.
GUEST_EXTERN(SndFileRead, 0x021AD1)
GUEST_EXTERN(SndOpenArchive, 0x0222B0)
GUEST_EXTERN(SndArchiveName, 0x022313)

namespace snd {
// The sound engine's own stream functions (the tail of its file-function table at 0x3388D8).
inline constexpr GuestVa kStreamFuncs = 0x3388E0;
inline constexpr uint32_t kStreamOpen = 0, kStreamClose = 4, kStreamRead = 8, kStreamSeek = 12, kStreamAtEnd = 24,
                          kStreamLength = 28;
// The yielding switch, the hook called before each yielding wait, the open sound archive and its
// name, and the byte that is 1 while a loader read of the sound engine waits.
inline constexpr GuestVa kYieldingFlag = 0x33892C, kLoadWaitHook = 0x338930, kArchiveHandle = 0x338934,
                         kArchiveNameBuf = 0x338938, kLoadWaiting = 0x338E78;
inline constexpr uint32_t kArchiveNameBytes = 48;
// The order the sound engine's loader reads are queued with.
inline constexpr uint32_t kReadOrder = 20;
}  // namespace snd

// Path, string and random-pick helpers (this folder).
GUEST_EXTERN(SndStrUpper, 0x024020)
GUEST_EXTERN(SndPathGetDir, 0x02422F)
GUEST_EXTERN(SndPathGetExt, 0x0242A7)
GUEST_EXTERN(SndPathGetName, 0x024309)
GUEST_EXTERN(SndPathStripExt, 0x02435C)
GUEST_EXTERN(SndPickerCreate, 0x0243EE)
GUEST_EXTERN(SndPickerNext, 0x024432)
GUEST_EXTERN(SndPickerFree, 0x024534)
