#pragma once
// Pre-built drawable data of geometries and world sectors, and the world stream module they
// belong to.
//
// `EngPrebuiltData` is a resource-cache entry (24-byte head: links, data size, owner, owner's
// slot, release callback) whose data at +24 is the pre-built header: +0 header size (records
// and index lists included), +6 u16 record count n, +12 vertex count, +16 bytes per vertex,
// +20 vertex format bits, +24 graphics-library vertex buffer, +32 first record, +36 end of the
// records, +40 n records of 28 bytes (+8 index count, +12 index list, +16 the owner's mesh
// word, +20 vertex shader), then the index lists, each 16-byte aligned.
// Its chunk (the data of extension 0x510): a struct chunk holding the format tag, the header
// and the vertex bytes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/world/instanced_names.h"

GUEST_EXTERN(EngWorldStreamModuleClose, 0x191856)           // (instance) -> instance
GUEST_EXTERN(EngWorldStreamModuleOpen, 0x19186B)            // (instance) -> instance
GUEST_EXTERN(EngGeometryPrebuiltStreamWrite, 0x191880)      // (stream, geometry) -> stream or 0
GUEST_EXTERN(EngPrebuiltStreamWrite, 0x19189F)              // (stream, format flags, entry) -> stream or 0
GUEST_EXTERN(EngGeometryPrebuiltStreamRead, 0x191990)       // (stream, geometry) -> geometry or 0
GUEST_EXTERN(EngPrebuiltStreamRead, 0x1919C1)               // (stream, owner, slot, first mesh entry) -> entry or 0
GUEST_EXTERN(EngGeometryPrebuiltStreamGetSize, 0x191C01)    // (geometry) -> bytes
GUEST_EXTERN(EngPrebuiltStreamGetSize, 0x191C1C)            // (format flags, entry) -> bytes
GUEST_EXTERN(EngWorldSectorPrebuiltStreamWrite, 0x191C64)   // (stream, sector) -> stream or 0
GUEST_EXTERN(EngWorldSectorPrebuiltStreamRead, 0x191C95)    // (stream, sector) -> sector or 0
GUEST_EXTERN(EngWorldSectorPrebuiltStreamGetSize, 0x191CC9) // (sector) -> bytes
GUEST_EXTERN(EngReturnOne, 0x191D00)                        // () -> 1

// What the pre-built data uses of its neighbours.
GUEST_EXTERN(EngWorldSectorGetWorld, 0x186756)      // (sector) -> world or 0

namespace eng_prebuilt {
// Module statics: the open count and the format tag the writer stores.
inline constexpr GuestVa kOpenCount = 0x3BC9DC, kFormatTag = 0x333B68;
inline constexpr uint32_t kAcceptedTag = 5;
// The cache entry's data, and the pre-built header's fields.
inline constexpr uint32_t kEntryData = 24;
inline constexpr uint32_t kHdrSize = 0, kHdrRecords = 6, kHdrVertices = 12, kHdrStride = 16, kHdrFormat = 20,
                          kHdrBuffer = 24, kHdrFirst = 32, kHdrEnd = 36, kHdrFixed = 40;
inline constexpr uint32_t kRecSize = 28, kRecIndexCount = 8, kRecIndices = 12, kRecMaterial = 16, kRecShader = 20;
inline constexpr uint32_t kIndexAlign = 16;
// Owners: the flags word, and for a geometry and a leaf sector the entry slot and mesh header.
inline constexpr uint32_t kOwnerFlags = 8, kNative = 0x01000000;
inline constexpr uint32_t kGeoSlot = 100, kGeoMeshHeader = 96, kSectorSlot = 52, kSectorMeshHeader = 132;
// The owner's mesh entries: 12 bytes from its mesh header +16, the word taken at +8.
inline constexpr uint32_t kMeshEntries = 16, kMeshEntrySize = 12, kMeshEntryWord = 8;
}  // namespace eng_prebuilt
