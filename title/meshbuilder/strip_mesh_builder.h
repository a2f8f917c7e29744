#pragma once
// The title's mesh builder as the engine sees it: a builder callback that turns a geometry's
// triangle list into one vertex-cache-ordered strip (or list) per material, packed into one
// mesh-header block.
//
// EngMeshTriangleList (12 bytes): +0 capacity, +4 triangle count, +8 address of the triangles.
// EngMeshTriangle (12 bytes): +0, +2, +4 the u16 corners, +8 the material (EngMaterial or 0).
// EngMeshHeader: +0 primitive kind (1 strips, 0 lists), +4 u16 mesh count, +6 u16 serial,
// +8 total index count, +12 0, then an EngMesh {first index, index count, material} of 12 bytes
// per mesh, then the u16 indices of all meshes; exactly 16 + 12 x meshes + 2 x total bytes.
#include <cstdint>

#include "host/core/guest_memory.h"

namespace meshbuilder {

// The material order of the builder's triangles: below 0 when triangle a sorts first, 0 when
// both have one material. Materials sort by (translucent, surface, word 8, texture, material
// address), opaque first and addresses ascending; triangles without material come first.
int32_t StripMaterialOrder(GuestVa triangleA, GuestVa triangleB);

}  // namespace meshbuilder
