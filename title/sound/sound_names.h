#pragma once
// The sound engine's small shared routines (heap wrappers, clock, once-set flag), named once for
// the sound engine, the file loader and their tests, with the title heap wrappers they sit on.
#include "host/core/translated.h"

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

// Cursor readers of the sound data (this folder). SndReadU16B and SndReadU32B are the title's
// second copies of SndReadU16 and SndReadU32, later entries of the same routines.
GUEST_EXTERN(SndReadU8, 0x024080)
GUEST_EXTERN(SndReadU16, 0x0240D4)
GUEST_EXTERN(SndReadU16B, 0x0240A3)
GUEST_EXTERN(SndReadU32, 0x024105)
GUEST_EXTERN(SndReadU32B, 0x024136)
GUEST_EXTERN(SndReadScaled, 0x024167)
GUEST_EXTERN(SndReadBytes, 0x024187)
GUEST_EXTERN(SndReadString, 0x0241BC)

// Sound sets: loading, table readers and freeing (this folder).
GUEST_EXTERN(SndSetLoadFile, 0x01E197)
GUEST_EXTERN(SndSetCreate, 0x01E35A)
GUEST_EXTERN(SndSetReadWaves, 0x01E516)
GUEST_EXTERN(SndSetReadSounds, 0x01E59C)
GUEST_EXTERN(SndDefRead, 0x01E638)
GUEST_EXTERN(SndSetReadIdMap, 0x01E927)
GUEST_EXTERN(SndSetReadNamedValues, 0x01E99D)
GUEST_EXTERN(SndSetLoad, 0x01EA37)
GUEST_EXTERN(SndSetFreeWaves, 0x01EAA8)
GUEST_EXTERN(SndSetFree, 0x01EB20)
GUEST_EXTERN(SndSetFreeSounds, 0x01EB9E)
GUEST_EXTERN(SndSetFreeIdMap, 0x01EC19)
GUEST_EXTERN(SndSetDestroy, 0x01EC50)
GUEST_EXTERN(SndSetFreeNamedValues, 0x01ECB3)

// Sound-set lookups, ids and editing (this folder).
GUEST_EXTERN(SndSetAddWave, 0x01ED1F)
GUEST_EXTERN(SndSetRemoveWave, 0x01EE35)
GUEST_EXTERN(SndSetFindWave, 0x01EF46)
GUEST_EXTERN(SndSetFindSound, 0x01EFAA)
GUEST_EXTERN(SndSetFindSoundId, 0x01F011)
GUEST_EXTERN(SndSetWaveIsUsed, 0x01F0B8)
GUEST_EXTERN(SndSetCallbackIsUsed, 0x01F161)
GUEST_EXTERN(SndSetAssignId, 0x01F20A)
GUEST_EXTERN(SndSetAddSoundFromWave, 0x01F327)

// Sound definitions, step lists and step editors (this folder).
GUEST_EXTERN(SndStepGetWave, 0x020468)
GUEST_EXTERN(SndFloatNear, 0x0204F4)
GUEST_EXTERN(SndStepSetWave, 0x020536)
GUEST_EXTERN(SndStepGetTarget, 0x0206C6)
GUEST_EXTERN(SndStepSetTarget, 0x0206E0)
GUEST_EXTERN(SndStepGetRamp, 0x020732)
GUEST_EXTERN(SndStepSetRamp, 0x0207A0)
GUEST_EXTERN(SndStepGetLabel, 0x0208D0)
GUEST_EXTERN(SndStepSetLabel, 0x0208F2)
GUEST_EXTERN(SndStepGetLoop, 0x02097A)
GUEST_EXTERN(SndStepSetLoop, 0x0209A7)
GUEST_EXTERN(SndStepGetCall, 0x020A4A)
GUEST_EXTERN(SndStepSetCall, 0x020A7F)
GUEST_EXTERN(SndStepGetSubSound, 0x020B58)
GUEST_EXTERN(SndStepSetSubSound, 0x020B90)
GUEST_EXTERN(SndStepGetDelay, 0x020C4E)
GUEST_EXTERN(SndStepSetDelay, 0x020C5D)
GUEST_EXTERN(SndDefFree, 0x020C94)
GUEST_EXTERN(SndDefClone, 0x020D5C)
GUEST_EXTERN(SndSetPutDef, 0x020EA7)
GUEST_EXTERN(SndDefCreate, 0x021027)
GUEST_EXTERN(SndDefInsertStep, 0x0210A5)
GUEST_EXTERN(SndDefRemoveStep, 0x021164)
GUEST_EXTERN(SndDefFindStepBack, 0x02124E)
GUEST_EXTERN(SndDefFindStep, 0x02129C)
GUEST_EXTERN(SndSetFindDef, 0x0212EF)
GUEST_EXTERN(SndSetRemoveDef, 0x02134B)

// Set attachment and templates (built beside the instances).
GUEST_EXTERN(SndSetAttach, 0x01D280)
GUEST_EXTERN(SndSetDetach, 0x01DF3A)
GUEST_EXTERN(SndTemplateCreate, 0x0228A0)
GUEST_EXTERN(SndTemplateDestroy, 0x022AEF)

GUEST_EXTERN(SoundSetLoadFlag, 0x022281)
GUEST_EXTERN(SoundSystemCreate, 0x0250BE)

namespace snd {
// SoundSet (48 bytes).
inline constexpr uint32_t kSetWaveCount = 0, kSetWaves = 4, kSetSoundCount = 8, kSetSounds = 12, kSetIdCount = 16,
                          kSetIds = 20, kSetValueCount = 24, kSetValues = 28, kSetResidentBytes = 32,
                          kSetResidentSeconds = 36, kSetBank = 40, kSetFlags = 44;
inline constexpr uint32_t kSetBytes = 48;
// SoundWave (16 bytes).
inline constexpr uint32_t kWaveEntryName = 0, kWaveEntryFlags = 4, kWaveEntryBuffer = 8, kWaveEntryOwner = 12;
inline constexpr uint32_t kWaveEntryBytes = 16;
// SoundSetEntry (12 bytes).
inline constexpr uint32_t kEntryDef = 0, kEntryTemplate = 4, kEntryFlags = 8;
inline constexpr uint32_t kEntryBytes = 12;
// SoundNamedValue (12 bytes).
inline constexpr uint32_t kValueFirst = 0, kValueSecond = 4, kValueName = 8;
inline constexpr uint32_t kValueBytes = 12;
// SoundDef (16 bytes).
inline constexpr uint32_t kDefName = 0, kDefName2 = 4, kDefStepCount = 8, kDefSteps = 12;
inline constexpr uint32_t kDefBytes = 16;
// SoundStep (60 bytes).
inline constexpr uint32_t kStepDelay = 0, kStepKind = 4, kStepName = 8, kStepStart = 12, kStepDuration = 16,
                          kStepCount = 20, kStepRestart = 24, kStepLevel = 28, kStepPan = 32, kStepRatio = 36,
                          kStepParam = 40, kStepFlags = 44, kStepFlags2 = 48, kStepArg = 52, kStepVoice = 56;
inline constexpr uint32_t kStepBytes = 60;
inline constexpr uint32_t kStepWave = 1, kStepCallback = 4, kStepEnd = 7;
// Master buffer fields a set reads: its WaveHandle, data size and duration.
inline constexpr uint32_t kBufferHandle = 0, kBufferBytes = 16, kBufferSeconds = 176;
// Template fields a set writes: its set and its entry's index.
inline constexpr uint32_t kTemplateSet = 292, kTemplateIndex = 372;
// The fixed-point divisor of scaled values and the tolerance of SndFloatNear (title image).
inline constexpr GuestVa kScaleDivisor = 0x23124C, kNearTolerance = 0x231240, kNearSignBound = 0x2311D8;
}  // namespace snd
