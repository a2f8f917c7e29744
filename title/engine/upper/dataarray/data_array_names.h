#pragma once
// The data-array module (engine module id 0x11F): named arrays of integers, floats or strings
// hung on geometries, world sectors and nodes, carried with them through the asset streams.
//
// `EngDataArray` (16 bytes, one slot of a list): +0 name (owned string or 0), +4 format, +8
// element count, +12 element block (owned; 0 marks a free slot). Formats: 0 none (a free slot),
// 1 int32, 2 float, 3 string pointer (owned string or 0); each element takes 4 bytes.
// `EngDataArrayList` (8 bytes, the extension inside each object type): +0 slot count, +4 slot
// array. Removing an array frees its slot in place, so indexes stay valid; the slot count only
// grows until the whole list is destroyed. Every block comes from the engine's memory table and
// every new block is cleared, so a string array whose elements were never set, or a list a read
// gave up on part-way, holds only pointers that are safe to free.
//
// Routines that no title address is known for, but that guest records hold or other code
// reaches, sit at 0xFE11F000 + 4n, the module id in the address. The list operations, which only
// this module's routines call, are host functions in `guest::data_array`.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_tree_names.h"

// Module entry points.
GUEST_EXTERN(EngDataArrayModuleAttach, 0xFE11F000)  // () -> 1 or 0
GUEST_EXTERN(EngDataArrayModuleOpen, 0xFE11F004)    // (engine, offset, size) -> engine
GUEST_EXTERN(EngDataArrayModuleClose, 0xFE11F008)   // (engine, offset, size) -> engine

// Extension callbacks: construct and destruct (object, offset, size) -> object, copy
// (destination, source, offset, size) -> destination, stream read and write (stream, length,
// object, offset, size) -> stream or 0, stream size (object, offset, size) -> payload bytes.
GUEST_EXTERN(EngGeometryDataArraysConstruct, 0xFE11F00C)
GUEST_EXTERN(EngGeometryDataArraysDestruct, 0xFE11F010)
GUEST_EXTERN(EngGeometryDataArraysCopy, 0xFE11F014)
GUEST_EXTERN(EngGeometryDataArraysStreamRead, 0xFE11F018)
GUEST_EXTERN(EngGeometryDataArraysStreamWrite, 0xFE11F01C)
GUEST_EXTERN(EngGeometryDataArraysStreamSize, 0xFE11F020)
GUEST_EXTERN(EngWorldSectorDataArraysConstruct, 0xFE11F024)
GUEST_EXTERN(EngWorldSectorDataArraysDestruct, 0xFE11F028)
GUEST_EXTERN(EngWorldSectorDataArraysCopy, 0xFE11F02C)
GUEST_EXTERN(EngWorldSectorDataArraysStreamRead, 0xFE11F030)
GUEST_EXTERN(EngWorldSectorDataArraysStreamWrite, 0xFE11F034)
GUEST_EXTERN(EngWorldSectorDataArraysStreamSize, 0xFE11F038)
GUEST_EXTERN(EngNodeDataArraysConstruct, 0xFE11F03C)
GUEST_EXTERN(EngNodeDataArraysDestruct, 0xFE11F040)
GUEST_EXTERN(EngNodeDataArraysCopy, 0xFE11F044)
GUEST_EXTERN(EngNodeDataArraysStreamRead, 0xFE11F048)
GUEST_EXTERN(EngNodeDataArraysStreamWrite, 0xFE11F04C)
GUEST_EXTERN(EngNodeDataArraysStreamSize, 0xFE11F050)

// Per-type operations: add (object, name or 0, format, count) -> slot index or -1, remove
// (object, index), count (object) -> used slots, get (object, index) -> slot address or 0.
GUEST_EXTERN(EngGeometryAddDataArray, 0xFE11F054)
GUEST_EXTERN(EngGeometryRemoveDataArray, 0xFE11F058)
GUEST_EXTERN(EngGeometryGetDataArrayCount, 0x16FEC7)
GUEST_EXTERN(EngGeometryGetDataArray, 0x16FF3D)
GUEST_EXTERN(EngWorldSectorAddDataArray, 0xFE11F05C)
GUEST_EXTERN(EngWorldSectorRemoveDataArray, 0xFE11F060)
GUEST_EXTERN(EngWorldSectorGetDataArrayCount, 0xFE11F064)
GUEST_EXTERN(EngWorldSectorGetDataArray, 0xFE11F068)
GUEST_EXTERN(EngNodeAddDataArray, 0xFE11F06C)
GUEST_EXTERN(EngNodeRemoveDataArray, 0xFE11F070)
GUEST_EXTERN(EngNodeGetDataArrayCount, 0x170077)
GUEST_EXTERN(EngNodeGetDataArray, 0x17009F)

// Array accessors (array = slot address; neither index nor format is checked).
GUEST_EXTERN(EngDataArrayGetFormat, 0xFE11F074)   // (array) -> format
GUEST_EXTERN(EngDataArrayGetElement, 0x1700ED)    // (array, index) -> the stored word
GUEST_EXTERN(EngDataArrayGetFloat, 0xFE11F078)    // (array, index) -> float in st(0)
GUEST_EXTERN(EngDataArraySetElement, 0xFE11F07C)  // (array, index, word)
GUEST_EXTERN(EngDataArraySetString, 0xFE11F080)   // (array, index, string or 0)
GUEST_EXTERN(EngDataFormatGetSize, 0xFE11F084)    // (format) -> 4 for 1..3, else 0
// (record) -> its word +8: an array's count here; the title's body serves five callers.
GUEST_EXTERN(ObjGetField8, 0x1F700)

// (dictionary or 0, name) -> the dictionary used, holding a new texture of that name without a
// surface; 0 when no dictionary was given and none could be created.
GUEST_EXTERN(EngTexDictAddPlaceholder, 0xFE11F088)

// Registrations of the neighbouring object types.

namespace eng_data_array {
inline constexpr uint32_t kModuleId = 0x11F;

// EngDataArray.
inline constexpr uint32_t kName = 0, kFormat = 4, kCount = 8, kElements = 12, kSlotSize = 16;
// EngDataArrayList.
inline constexpr uint32_t kSlotCount = 0, kSlots = 4, kListSize = 8;
// EngDataFormat.
inline constexpr uint32_t kFormatNone = 0, kFormatInt = 1, kFormatFloat = 2, kFormatString = 3;
inline constexpr uint32_t kElementSize = 4;

// Module statics: each type's list offset and stream registration result, the open count.
inline constexpr GuestVa kGeometryOffset = 0x3B99BC, kGeometryStream = 0x3B99C0;
inline constexpr GuestVa kWorldSectorOffset = 0x3B99C4, kWorldSectorStream = 0x3B99C8;
inline constexpr GuestVa kNodeOffset = 0x3B99CC, kNodeStream = 0x3B99D0;
inline constexpr GuestVa kOpenCount = 0x3F2E5C;

// A stored chunk that does not hold what its counts and lengths say fails as a short read.
inline constexpr uint32_t kErrShortRead = 0x8000001A;
}  // namespace eng_data_array

namespace guest::data_array {
// List operations. `self` is the entry address of the calling routine, pushed as the return
// address of every call they make.
int32_t list_add(Routine& rt, GuestVa list, GuestVa name, uint32_t format, uint32_t count, GuestVa self);
void list_remove(Routine& rt, GuestVa list, uint32_t index, GuestVa self);
int32_t list_count_used(GuestVa list);
GuestVa list_get(GuestVa list, uint32_t index);
void list_init(GuestVa list);
void list_destroy(Routine& rt, GuestVa list, GuestVa self);
// Leaves the destination empty when a block cannot be allocated; the source is only read.
void list_copy(Routine& rt, GuestVa destination, GuestVa source, GuestVa self);
// (array) frees what the slot owns and leaves its fields as they were.
void array_release(Routine& rt, GuestVa array, GuestVa self);
uint32_t format_size(uint32_t format);

// The chunk payload. The read takes the chunk length and fails, leaving the list empty, on a
// payload that does not fill it exactly.
GuestVa list_stream_read(Routine& rt, GuestVa list, GuestVa stream, uint32_t length, GuestVa self);
GuestVa list_stream_write(Routine& rt, GuestVa list, GuestVa stream, GuestVa self);
int32_t list_stream_size(Routine& rt, GuestVa list, GuestVa self);

// A string's copy in a new block of its length + 1 bytes, or 0 when the block is refused.
GuestVa copy_string(Routine& rt, GuestVa string, GuestVa self);
}  // namespace guest::data_array
