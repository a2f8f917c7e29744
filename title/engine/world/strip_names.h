#pragma once
// The strip mesh builders' working records and the names of their routines.
//
// `EngStripTriangle` (36 bytes, one per group triangle): +0 triangle index, +4/+8/+12 the edges
// of sides 0 (corner 0 to 1), 1 (1 to 2) and 2 (2 to 0), +0x10/+0x14 next and previous in its
// degree list, +0x18 consumed, +0x1C trial mark, +0x20 byte degree (sides whose other triangle
// is not consumed).
// `EngStripEdge` (16 bytes): u16 vertices a, b as the creating triangle walks them, +4 creating
// triangle, +8 the triangle walking it the other way (0 while unpaired), +12 next edge.
// `EngMeshStrip` (16 bytes, from the strip-node freelist of the mesh part): +0 u16 index data,
// +4 count, +8 capacity, +12 next node.
// `EngStripDegreeLists`: four list heads, degrees 0 to 3.
#include <cstdint>

#include "host/core/translated.h"

// Adjacency helpers and the strip join (strip_adjacency.cpp, strip_join.cpp).
GUEST_EXTERN(EngStripAdjacencyDestroy, 0x188FE2)  // (n, freelist pair, edge head, records) -> 0
GUEST_EXTERN(EngStripAdjacencyCreate, 0x1890A7)   // (n, pair out, &edge head, triangles) -> records or 0
GUEST_EXTERN(EngStripEdgeFindOrAdd, 0x189251)     // (edge freelist, &head, a, b, triangle, records) -> edge or 0
GUEST_EXTERN(EngStripTriangleConsume, 0x189332)   // (record, degree lists, pass)
GUEST_EXTERN(EngStripExtend, 0x189567)            // (strip, edge, degree lists, triangles, pass) -> triangles added
GUEST_EXTERN(EngStripTriangleFindEdge, 0x189B09)  // (record, a, b) -> edge or 0
GUEST_EXTERN(EngMeshJoinStrips, 0x189BFD)         // (&strip list, winding flag) -> 1, or 0

// Strip builder A, the per-triangle builder and the trial-strip builder.
GUEST_EXTERN(EngMeshBuildStripsEx, 0x18788F)       // (list, try rotations, winding) -> header or 0
GUEST_EXTERN(EngStripifyTriangles, 0x188147)       // (triangles, n, &strip list, try rotations) -> 1, or 0
GUEST_EXTERN(EngMeshBuildTrialStripsEx, 0x18A0A1)  // (list, data, winding) -> header or 0
GUEST_EXTERN(EngStripifyWithTrials, 0x18A6DB)      // (triangles, n, &strip list) -> 1, or 0

namespace eng_strip {
inline constexpr uint32_t kTriIndex = 0, kTriSides = 4, kTriNext = 0x10, kTriPrev = 0x14, kTriConsumed = 0x18,
                          kTriTrial = 0x1C, kTriDegree = 0x20, kTriRecordSize = 36;
inline constexpr uint32_t kEdgeA = 0, kEdgeB = 2, kEdgeCreator = 4, kEdgeSecond = 8, kEdgeNext = 12, kEdgeSize = 16;
inline constexpr uint32_t kStripData = 0, kStripCount = 4, kStripCapacity = 8, kStripNext = 12, kStripSize = 16;
// Pass numbers from this one on commit; below it they only set trial marks.
inline constexpr uint32_t kCommitPass = 4;
}  // namespace eng_strip
