#pragma once
// The engine's byte streams and the chunk format of its asset data: the names every reader and
// writer of engine chunks calls, the stream record, and the header helpers.
//
// Streams (`EngStream`, 36 bytes, from the stream module's free list or the caller's own
// record): +0 type, +4 access mode (1 read, 2 write, 3 append), +8 reserved, +12..+31 the kind's
// data, +32 owned (non-zero: EngStreamClose gives the record back to the free list).
//   file:      +12 the handle that the file table's open gave (or the caller's, type 1)
//   memory:    +12 position, +16 length (read) or capacity (write, append), +20 data pointer
//   callbacks: +12 close, +16 read, +20 write, +24 skip, +28 the data word passed to each
// The type selects the kind through a four-entry jump table of the title in every operation:
// type 2 opens a file by name, type 3 is a memory block; the title's tables make 1 the
// caller's file handle and 4 the callbacks.
//
// Use: EngStreamOpen(type, mode, data) with data the file name, the handle, an
// `EngStreamMemBlock` {data, size} or an `EngStreamCallbacks` {close, read, write, skip, data};
// then reads, writes and skips; then EngStreamClose(stream, block out or 0), which hands a
// memory write stream's block {data, bytes written} to the caller. Every failure is recorded as
// an engine error of class 1 (the first one pending wins).
//
// Chunks: a 12-byte header {type, payload length, packed version and build} before each
// payload; payloads nest, and a length covers the nested headers. Writers compute the whole
// payload first, write the outer header, then the inner chunks. Readers find the chunk they want
// with EngStreamFindChunk (other chunks are skipped by their length) and accept versions
// 0x31000..0x32000. Writers pass kChunkVersion and kChunkBuild.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

// Streams (stream.cpp). EngStoreWord12 (record, value) -> record, the store of a handle at +12,
// is also the routine at 0x1B034F inside the stream code.
GUEST_EXTERN(EngStoreWord12, 0x172F09)
GUEST_EXTERN(EngStreamModuleOpen, 0x1B01E0)      // (globals, offset, size) -> globals or 0
GUEST_EXTERN(EngStreamModuleClose, 0x1B022A)     // (globals, offset, size) -> globals
GUEST_EXTERN(EngStreamInit, 0x1B0262)            // (stream, owned, type, mode, data) -> stream or 0
GUEST_EXTERN(EngStreamInitFileName, 0x1B0360)    // (stream, mode, name) -> stream or 0
GUEST_EXTERN(EngStreamInitMemory, 0x1B044A)      // (stream, mode, block) -> stream or 0
GUEST_EXTERN(EngStreamInitCallbacks, 0x1B051E)   // (stream, callbacks) -> stream
GUEST_EXTERN(EngStreamRead, 0x1B053B)            // (stream, buffer, n) -> bytes read
GUEST_EXTERN(EngStreamWrite, 0x1B06CC)           // (stream, data, n) -> stream or 0
GUEST_EXTERN(EngStreamSkip, 0x1B08FA)            // (stream, n) -> stream or 0
GUEST_EXTERN(EngStreamClose, 0x1B0A5E)           // (stream, block out or 0) -> 1 or 0
GUEST_EXTERN(EngStreamOpen, 0x1B0B6D)            // (type, mode, data) -> stream or 0

// Chunk headers and typed I/O (chunk.cpp).
GUEST_EXTERN(EngStreamReadChunkHeader, 0x1B4CC0)   // (stream, type*, length*, version*, build*) -> 1 or 0
GUEST_EXTERN(EngStreamWriteChunkHeader, 0x1B4DB6)  // (stream, type, length, version, build) -> stream or 0
GUEST_EXTERN(EngStreamFindChunk, 0x1B4E1D)         // (stream, type, length*, version*) -> 1 or 0
GUEST_EXTERN(EngMemKeepOrder, 0x1B4F03)            // (buffer, bytes) -> buffer; the identity conversion
GUEST_EXTERN(EngMemFixWordOrder, 0x1B4F23)         // (buffer, bytes) -> buffer; 32-bit words in stored order
GUEST_EXTERN(EngStreamWriteWords, 0x1B4FA3)        // (stream, words, bytes) -> stream or 0
GUEST_EXTERN(EngStreamWriteBytes, 0x1B506C)        // (stream, data, bytes) -> stream or 0
GUEST_EXTERN(EngStreamWriteBytesB, 0x1B5088)       // the same
GUEST_EXTERN(EngStreamReadExactB, 0x1B50A4)        // (stream, buffer, bytes) -> stream or 0
GUEST_EXTERN(EngStreamReadWords, 0x1B5106)         // (stream, words, bytes) -> stream or 0
GUEST_EXTERN(EngStreamReadExact, 0x1B5178)         // (stream, buffer, bytes) -> stream or 0
GUEST_EXTERN(EngStreamReadChunkInfo, 0x1B51DA)     // (stream, info out) -> stream or 0
GUEST_EXTERN(EngChunkTypeFlag, 0x1B5240)           // (info) -> 1 or 0

// String chunks (string_chunk.cpp).
GUEST_EXTERN(EngStringFree, 0x1B3E10)                    // (block) -> 1
GUEST_EXTERN(EngStreamStringSize, 0x1B3E27)              // (string) -> padded size L
GUEST_EXTERN(EngStreamWriteString, 0x1B3E4C)             // (string, stream) -> string written or 0
GUEST_EXTERN(EngStreamReadString, 0x1B3EB3)              // (buffer or 0, stream) -> buffer or 0
GUEST_EXTERN(EngStreamReadStringData, 0x1B3F91)          // (buffer or 0, stream, L) -> buffer or 0
GUEST_EXTERN(EngStreamReadStringDataBody, 0x1B3F9B)      // its body (64-byte aligned frame)
GUEST_EXTERN(EngStreamReadWideStringData, 0x1B40A1)      // (buffer or 0, stream, L) -> buffer or 0
GUEST_EXTERN(EngStreamReadWideStringDataBody, 0x1B40AB)  // its body (64-byte aligned frame)

namespace eng_stream {
// EngStream fields.
inline constexpr uint32_t kRecordSize = 36;
inline constexpr uint32_t kType = 0, kMode = 4, kKindData = 12, kOwned = 32;
inline constexpr uint32_t kHandle = 12;                                // file kinds
inline constexpr uint32_t kPosition = 12, kSize = 16, kData = 20;      // memory kind
inline constexpr uint32_t kCbClose = 12, kCbRead = 16, kCbWrite = 20, kCbSkip = 24, kCbData = 28;

inline constexpr uint32_t kTypeFileHandle = 1, kTypeFileName = 2, kTypeMemory = 3, kTypeCallbacks = 4;
inline constexpr uint32_t kModeRead = 1, kModeWrite = 2, kModeAppend = 3;

// Stream module statics.
inline constexpr GuestVa kPartOffset = 0x3BD870, kOpenCount = 0x3BD874;

// Chunks.
inline constexpr uint32_t kHeaderSize = 12;
inline constexpr uint32_t kChunkVersion = 0x32000, kChunkBuild = 0xFFFF;
inline constexpr uint32_t kVersionMin = 0x31000, kVersionMax = 0x32000;
inline constexpr uint32_t kChunkStruct = 1, kChunkString = 2, kChunkExtension = 3, kChunkTexture = 6,
                          kChunkHierarchy = 14, kChunkWideString = 19, kChunkNativeTexture = 21,
                          kChunkTexDict = 22, kChunkImage = 24;

// The stored third word of a header from a library version and build.
constexpr uint32_t pack_version(uint32_t version, uint32_t build) {
    return (((version + 0x10000) << 14) & 0xFFC00000u) | ((version & 0x3F) << 16) | (build & 0xFFFF);
}
// The library version a stored third word stands for (a word with its upper half 0 is the
// older version-only form).
constexpr uint32_t unpack_version(uint32_t packed) {
    return (packed & 0xFFFF0000u) ? ((((packed >> 22) << 8) + 0x30000) | ((packed >> 16) & 0x3F)) : packed << 8;
}
constexpr uint32_t unpack_build(uint32_t packed) { return (packed & 0xFFFF0000u) ? packed & 0xFFFF : 0; }

// Engine error codes of the stream layer.
inline constexpr uint32_t kErrEndOfData = 0x05, kErrBadMode = 0x0D, kErrBadType = 0x0E;
inline constexpr uint32_t kErrNotOpened = 0x80000002, kErrBadVersion = 0x80000004;
inline constexpr uint32_t kErrReadFailed = 0x8000001A, kErrWriteFailed = 0x8000001C;
}  // namespace eng_stream

