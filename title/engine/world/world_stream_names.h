#pragma once
// The world chunk: the routines that write it, and the fields of worlds, plane sectors and leaf
// sectors it carries.
//
// World chunk (type 0x0B): struct chunk with the 52-byte world record {root is a leaf, origin
// x factor, world vector, triangles, vertices, plane sectors, leaves, collision bytes, format
// flags | set count << 16 | 0x40000000}, material list chunk, root sector chunk, extension
// chunk. Plane sector chunk (type 10): struct chunk with the 24-byte record {axis, split value,
// left is a leaf, right is a leaf, left extent, right extent}, then both children. Leaf chunk
// (type 9): struct chunk with the 44-byte record {material base, triangles, vertices, minimum
// corner, maximum corner, has a collision tree, 0}, the arrays (unless pre-built) and the
// 384-byte collision field, then the extension chunk.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/world_tree_names.h"  // the world module: packed-tree size, world vector

GUEST_EXTERN(EngWorldStreamGetSize, 0x18F98E)              // (world) -> content length
GUEST_EXTERN(EngWorldSectorStreamGetSize, 0x18FA2E)        // (leaf, world, flags) -> content length
GUEST_EXTERN(EngWorldSectorStreamGetStructSize, 0x18FA6E)  // (leaf, world, flags) -> struct length
GUEST_EXTERN(EngPlaneSectorStreamGetSize, 0x18FB25)        // (plane, world, flags) -> content length
GUEST_EXTERN(EngWorldStreamWrite, 0x18FBD5)                // (world, stream) -> world or 0
GUEST_EXTERN(EngWorldSectorStreamWrite, 0x18FDD3)          // (leaf, stream, world, flags) -> leaf or 0
GUEST_EXTERN(EngPlaneSectorStreamWrite, 0x1900F6)          // (plane, stream, world, flags) -> plane or 0
GUEST_EXTERN(EngWorldCountSectors, 0x1902A0)               // (world, five totals out) -> 1, or 0 when too deep


namespace eng_world_stream {
inline constexpr uint32_t kChunkWorld = 0x0B, kChunkLeaf = 9, kChunkPlane = 10;
inline constexpr GuestVa kWorldRegistry = 0x333A6C, kSectorRegistry = 0x333A9C;
inline constexpr GuestVa kOriginFactor = 0x231228;
// Record sizes, the collision field, and the fixed parts of the chunk lengths (struct chunk
// with its header).
inline constexpr uint32_t kWorldRecordSize = 52, kPlaneRecordSize = 24, kSectorRecordSize = 44;
inline constexpr uint32_t kCollisionField = 384;
inline constexpr uint32_t kWorldChunkBase = 12 + kWorldRecordSize, kPlaneChunkBase = 12 + kPlaneRecordSize;
// The counting walk's stack: 64 entries, entry 0 never used.
inline constexpr uint32_t kStackEntries = 64;
// Format flags.
inline constexpr uint32_t kFlagColours = 0x08, kFlagNormals = 0x10, kFlagPrebuilt = 0x01000000,
                          kFlagSplitExtents = 0x40000000;
// EngWorld fields.
inline constexpr uint32_t kWorldFlags = 8, kWorldMaterials = 16, kWorldRoot = 28, kWorldSetCount = 32,
                          kWorldOrigin = 68;
// EngPlaneSector fields.
inline constexpr uint32_t kPlaneAxis = 0, kPlaneValue = 4, kPlaneLeft = 8, kPlaneRight = 12, kPlaneLeftExtent = 16,
                          kPlaneRightExtent = 20;
// EngWorldSector (leaf) fields.
inline constexpr uint32_t kSectorType = 0, kSectorTriangleArray = 4, kSectorPositions = 8, kSectorNormals = 12,
                          kSectorSets = 16, kSectorColours = 48, kSectorMax = 104, kSectorMin = 116,
                          kSectorTree = 128, kSectorMaterialBase = 140, kSectorVertices = 142,
                          kSectorTriangles = 144;
}  // namespace eng_world_stream

// Readers of a stored record alone (world_stream_headers.cpp).
GUEST_EXTERN(EngWorldSectorStreamReadHeader, 0x191635)  // (stream, 44-byte record, chunk size out) -> record or 0
GUEST_EXTERN(EngPlaneSectorStreamReadHeader, 0x1916E5)  // (stream, 24-byte record, chunk size out) -> record or 0
GUEST_EXTERN(EngWorldStreamReadHeader, 0x1917A6)        // (stream, 52-byte record, chunk size out) -> record or 0

// Reading a whole world chunk into one block (world_stream_read.cpp).
GUEST_EXTERN(EngWorldStreamRead, 0x1903BF)        // (stream) -> world or 0
GUEST_EXTERN(EngWorldSectorStreamRead, 0x190AB1)  // (stream, reader state, world, flags) -> leaf or 0
GUEST_EXTERN(EngPlaneSectorStreamRead, 0x19127F)  // (stream, reader state, world, flags) -> plane or 0
GUEST_EXTERN(EngWorldBlockTake, 0x191191)         // (reader state, bytes) -> the cursor's old value, or 0

namespace eng_world_stream {
// The follow-up statics the pipeline-reference extension fills while an extension chunk is read.
inline constexpr GuestVa kSectorFollowId = 0x3BC9C8, kWorldFollowId = 0x3BC9CC, kSectorFollowArg = 0x3BC9D0,
                         kWorldFollowArg = 0x3BC9D4;
// The reader's state in EngWorldStreamRead's frame, handed down by address: the block cursor
// first, then the block's end and the plane sectors pending above the current subtree.
inline constexpr uint32_t kReadCursor = 0, kReadEnd = 4, kReadDepth = 8, kReadStateSize = 12;
// What the sector fields and the engine's tree walks can hold.
inline constexpr uint32_t kMaxTexSets = 8, kMaxCount16 = 0xFFFF, kMaxPlaneDepth = 63, kCollisionLastNode = 127;
inline constexpr uint32_t kFlagOneSet = 0x04, kFlagTwoSets = 0x80, kSetCountMask = 0x00FF0000;
}  // namespace eng_world_stream
