#pragma once
// The title's movie player: the byte readers and the sound byte ring, the AVI reader, named once
// for the movie code and its tests.
#include "host/core/translated.h"

// Little-endian readers of unaligned bytes (cdecl) and the byte ring (this in ecx, callee pops).
GUEST_EXTERN(ReadU32LE, 0x0823D0)  // (address) -> value; also at 0x0823FE
GUEST_EXTERN(ReadU16LE, 0x08242C)  // (address) -> value in ax
GUEST_EXTERN(ByteRingInit, 0x084950)
GUEST_EXTERN(ByteRingDestruct, 0x084985)
GUEST_EXTERN(ByteRingAllocate, 0x0849A6)  // (size)
GUEST_EXTERN(ByteRingUsed, 0x084A09)
GUEST_EXTERN(ByteRingFree, 0x084A44)
GUEST_EXTERN(ByteRingWrite, 0x084A64)  // (source, count) -> 1 written, 0 refused
GUEST_EXTERN(ByteRingRead, 0x084B26)   // (destination, count, consume) -> 1 read, 0 refused

// The AVI reader: the header parse on the player (this = the player) and the stream reader
// embedded in it (this = the reader; records in ecx for AviRecordNext).
GUEST_EXTERN(ReadAviHeader, 0x085591)  // (4,096-byte header) -> 1 accepted, 0 refused
GUEST_EXTERN(AviReaderSetFrameCount, 0x086550)  // (total pictures)
GUEST_EXTERN(AviReaderPollRead, 0x086570)       // -> 1 when no read is outstanding
GUEST_EXTERN(AviReaderWaitRead, 0x0865E5)
GUEST_EXTERN(AviReaderConstruct, 0x08660F)
GUEST_EXTERN(AviReaderDestruct, 0x0866B8)
GUEST_EXTERN(AviReaderReset, 0x086705)      // (wait)
GUEST_EXTERN(AviReaderLastRecord, 0x0867D8)
GUEST_EXTERN(AviReaderInit, 0x086810)       // (buffer size, has sound) -> 1 when the buffer exists
GUEST_EXTERN(AviReaderStart, 0x086928)      // (file, movie list offset)
GUEST_EXTERN(AviReaderFreeSpace, 0x086A7D)  // -> signed bytes the next read may fill
GUEST_EXTERN(ReadAviChunks, 0x086AD4)       // (file, most bytes to request)
GUEST_EXTERN(AviReaderNextRecord, 0x086F64)
GUEST_EXTERN(AviReaderAudioAvailable, 0x086FBC)
GUEST_EXTERN(AviReaderReadAudio, 0x086FF5)  // (destination, ignored, count) -> 1 copied, 0 underrun
GUEST_EXTERN(AviReaderReleaseRecord, 0x087058)
GUEST_EXTERN(AviRecordNext, 0x0870D0)  // and fourteen more entries of the one body
GUEST_EXTERN(ByteRingIsEmpty, 0x0870E0)
