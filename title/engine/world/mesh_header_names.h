#pragma once
// Mesh headers of the world library: the build list that owners fill with their triangles, the
// installable mesh builders, the header record they return, its stream form, and the split of a
// geometry's vertices by material.
//
// `EngMeshBuildList` (12 bytes, from the module's freelist): +0 capacity, +4 count, +8 entry
// array (capacity x 12 bytes from the memory table, 0 while the capacity is 0).
// `EngMeshBuildTriangle` (12 bytes): u16 vertex indices at +0, +2, +4, material at +8.
// `EngMeshHeader` (one memory-table block): +0 primitive flags (0 triangle list, 1 strip), +4
// u16 mesh count, +6 u16 serial, +8 total index count, +12 offset of the records beyond the
// 16-byte head (always 0 here), +16 the 12-byte `EngMeshRecord`s {index list, index count,
// material}, then the u16 indices of all meshes in record order.
#include <cstdint>

#include "host/core/translated.h"

// Module, build lists, builder selection and headers (mesh_header.cpp).
GUEST_EXTERN(EngMeshHeaderModuleClose, 0x18B724)     // (instance, offset, size) -> instance
GUEST_EXTERN(EngMeshHeaderModuleOpen, 0x18B76D)      // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngMeshBuildListPoolDestroy, 0x18B747)  // ()
GUEST_EXTERN(EngMeshBuildListPoolCreate, 0x18B859)   // () -> 1 or 0
GUEST_EXTERN(EngMeshBuilderSet, 0x18AFF7)            // (builder or 0, data) -> 1
GUEST_EXTERN(EngMeshBuilderGet, 0x18B02E)            // (builder out or 0, data out or 0) -> 1
GUEST_EXTERN(EngMeshBuildListCreate, 0x18B886)       // (capacity) -> list or 0
GUEST_EXTERN(EngMeshBuildListAddTriangle, 0x18BA03)  // (list, material, a, b, c) -> list or 0
GUEST_EXTERN(EngMeshBuildListDestroy, 0x18B975)      // (list) -> 1
GUEST_EXTERN(EngGeometryBuildMeshes, 0x18B65C)       // (build list, strip flag) -> header or 0
GUEST_EXTERN(EngMeshHeaderAlloc, 0x18B709)           // (bytes) -> block or 0
GUEST_EXTERN(EngMeshHeaderFree, 0x18B6F0)            // (block)
GUEST_EXTERN(EngMeshHeaderDestroy, 0x18B9BD)         // (header) -> 1
GUEST_EXTERN(EngMeshHeaderForAllMeshes, 0x18BB1F)    // (header, callback, data) -> header
GUEST_EXTERN(EngMeshHeaderNextSerial, 0x18BFED)      // () -> u16 serial
GUEST_EXTERN(EngMeshCompareMaterials, 0x187ECE)      // (&triangle a, &triangle b) -> order

// The triangle-list builder (mesh_triangle_lists.cpp).
GUEST_EXTERN(EngMeshBuildTriangleLists, 0x18B059)  // (build list, data) -> header or 0
GUEST_EXTERN(EngMeshReorderTriangles, 0x18B362)    // (record, header, data) -> record

// The strip builders, installable like any builder.
GUEST_EXTERN(EngMeshBuildPerTriangle, 0x187730)
GUEST_EXTERN(EngMeshBuildStrips, 0x18787A)
GUEST_EXTERN(EngMeshBuildStripsAnyWinding, 0x18A03B)
GUEST_EXTERN(EngMeshBuildStripsRotated, 0x18A050)
GUEST_EXTERN(EngMeshBuildStripsRotatedAnyWinding, 0x18A065)
GUEST_EXTERN(EngMeshBuildTrialStrips, 0x18A07A)
GUEST_EXTERN(EngMeshBuildTrialStripsAnyWinding, 0x18AFD0)

// The mesh header chunk body (mesh_header_stream.cpp).
GUEST_EXTERN(EngMeshHeaderStreamWrite, 0x18BB7C)    // (header, owner, stream, material list) -> stream or 0
GUEST_EXTERN(EngMeshHeaderStreamRead, 0x18BD26)     // (stream, owner, material list) -> header or 0
GUEST_EXTERN(EngMeshHeaderStreamGetSize, 0x18BF83)  // (header, owner) -> body bytes

namespace eng_mesh {
// Module statics: part offset, open count, the build-list freelist, the installed builder and
// its data word, and the shared header of every empty owner.
inline constexpr GuestVa kPartOffset = 0x3F2F00, kOpenCount = 0x3F2F04, kListPool = 0x3BC1A8;
inline constexpr GuestVa kBuilder = 0x333A94, kBuilderData = 0x333A98, kHeaderEmpty = 0x333A84;
// The module's part: next serial (u16), strip-node freelist, the primitive-type table (32 bytes)
// and its reverse (6 bytes).
inline constexpr uint32_t kPartSize = 48, kPartSerial = 0, kPartStripNodes = 4, kPartPrimTypes = 8,
                          kPartPrimFlags = 40;
// EngMeshBuildList and its entries.
inline constexpr uint32_t kListCapacity = 0, kListCount = 4, kListArray = 8;
inline constexpr uint32_t kTriSize = 12, kTriMaterial = 8;
inline constexpr uint32_t kListEntriesPerBlock = 50;
// EngMeshHeader and EngMeshRecord.
inline constexpr uint32_t kHeadFlags = 0, kHeadMeshCount = 4, kHeadSerial = 6, kHeadTotal = 8, kHeadRecordOffset = 12,
                          kHeadSize = 16;
inline constexpr uint32_t kRecIndices = 0, kRecCount = 4, kRecMaterial = 8, kRecSize = 12;
inline constexpr uint32_t kFlagsTriangleList = 0, kFlagsStrip = 1;
// The index value the triangle-list reordering marks a taken triangle with.
inline constexpr uint16_t kTakenIndex = 0xFFFF;

// Owners of a stored header: the object type byte, the format flags and the native bit.
inline constexpr uint32_t kOwnerType = 0, kOwnerFlags = 8;
inline constexpr uint32_t kOwnerNative = 0x01000000;
// Indices travel in pieces of at most this many 32-bit words.
inline constexpr uint32_t kIndexPiece = 256;

// The material order of two triangles (by address): below 0 when triangle a sorts first, 0 when
// both have one material. Materials sort by (translucent, surface, word 8, texture, material
// address), opaque first and addresses ascending; triangles without material come first.
int32_t material_order(GuestVa triangle_a, GuestVa triangle_b);
}  // namespace eng_mesh
