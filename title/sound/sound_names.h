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

// RIFF chunks and WAVE files (this folder).
GUEST_EXTERN(RiffChunkConstruct, 0x021840)
GUEST_EXTERN(RiffChunkSetup, 0x021889)
GUEST_EXTERN(RiffChunkFind, 0x0218BA)
GUEST_EXTERN(RiffChunkLoaderRead, 0x0219D3)
GUEST_EXTERN(RiffChunkRead, 0x021B83)
GUEST_EXTERN(WaveFileConstruct, 0x021BF4)
GUEST_EXTERN(WaveFileDestruct, 0x021C88)
GUEST_EXTERN(WaveParse, 0x021CD9)
GUEST_EXTERN(WaveFileReopen, 0x021E5C)
GUEST_EXTERN(WaveFileReadFormat, 0x021EA3)
GUEST_EXTERN(WaveFileReadData, 0x021F3F)
GUEST_EXTERN(WaveFileClose, 0x021FB4)
GUEST_EXTERN(WaveFileReadCues, 0x021FE2)
GUEST_EXTERN(WaveFileReadLoop, 0x022082)
GUEST_EXTERN(WaveOpen, 0x02211F)
GUEST_EXTERN(WaveRead, 0x0221EF)
GUEST_EXTERN(WaveClose, 0x02222E)
GUEST_EXTERN(WaveFileSetPending, 0x022330)
GUEST_EXTERN(RiffChunkSetOwner, 0x022350)
GUEST_EXTERN(RiffChunkGetSize, 0x022370)
GUEST_EXTERN(WaveFileGetDataSize, 0x022390)
GUEST_EXTERN(WaveFileGetLoopStart, 0x0223B0)
GUEST_EXTERN(WaveFileGetLoopEnd, 0x0223D0)
GUEST_EXTERN(WaveFileGetLoopCount, 0x0223F0)
GUEST_EXTERN(WaveFileSetUseLoader, 0x022410)
GUEST_EXTERN(WaveFileDelete, 0x022430)

namespace snd {
// RiffChunk fields; ids are four characters read little-endian.
inline constexpr uint32_t kChunkId = 0, kChunkParent = 4, kChunkPosition = 8, kChunkSize = 12, kChunkFlags = 16,
                          kChunkUseLoader = 20, kChunkOwner = 24;
inline constexpr uint32_t kChunkFound = 0x1;
inline constexpr uint32_t kIdRiff = 0x46464952, kIdFmt = 0x20746D66, kIdData = 0x61746164, kFormWave = 0x45564157;
// WaveFile fields.
inline constexpr uint32_t kWaveName = 0, kWaveNameBytes = 32, kWaveStream = 32, kWaveRiff = 36, kWaveFmt = 64,
                          kWaveData = 92, kWaveCues = 120, kWaveLoopChunk = 124, kWaveLoopStart = 128,
                          kWaveLoopEnd = 132, kWaveLoopCount = 136, kWaveUseLoader = 140, kWavePending = 144;
inline constexpr uint32_t kWaveFileBytes = 148;
// WaveHandle fields.
inline constexpr uint32_t kHandleWave = 0, kHandleFormat = 4, kHandleFormatBytes = 20, kHandlePosition = 24,
                          kHandleLoopStart = 28, kHandleLoopEnd = 32, kHandleLoopCount = 36;
inline constexpr uint32_t kWaveHandleBytes = 40;
// The open modes of the parse and of the reopen (title image).
inline constexpr GuestVa kWaveOpenMode = 0x24416C, kWaveReopenMode = 0x244170;
}  // namespace snd
