#pragma once
// Geometries of the world library: the record, its morph targets, the module statics, the names
// of its routines and of the mesh-header routines it builds through.
//
// `EngGeometry` (H base bytes, H = the registry's current object size; object type 8): +8 format
// flags, +12 u16 lock flags, +14 i16 reference count, +16 triangle count, +20 vertex count
// (0..65535), +24 morph target count, +28 texture-coordinate set count (0..8), +32 the material
// list, +44 triangles, +48 prelit colours, +52 eight set pointers, +84/+88/+92 the surface
// coefficients, +96 mesh header, +100 instance entry (resource cache), +104 morph target block.
// A non-native geometry's arrays follow the header in its block: colours, sets, triangles.
// `EngTriangle` (8 bytes): u16 vertex indexes at +0, +2, +4, i16 material index at +6 (-1 none).
// `EngMorphTarget` (28 bytes): +0 owner, +4 sphere {x, y, z, r}, +20 positions, +24 normals. The
// morph block holds every target's record, then the arrays in target order (positions, normals).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/mesh_header_names.h"

// Geometries (geometry.cpp).
GUEST_EXTERN(EngGeometryModuleOpen, 0x17E880)            // (instance, offset, size) -> instance
GUEST_EXTERN(EngGeometryModuleClose, 0x17E89F)           // (instance, offset, size) -> instance
GUEST_EXTERN(EngGeometryGetFirstExtension, 0x17E8B4)     // () -> first extension entry or 0
GUEST_EXTERN(EngGeometryTransform, 0x17E8BE)             // (geometry, matrix) -> geometry or 0
GUEST_EXTERN(EngGeometryCreateEmpty, 0x17E9D1)           // (radius bits) -> geometry or 0
GUEST_EXTERN(EngGeometryAddMorphTargets, 0x17EBC1)       // (geometry, n) -> first new index or -1
GUEST_EXTERN(EngGeometryAddMorphTarget, 0x17EE6F)        // (geometry) -> new index or -1
GUEST_EXTERN(EngGeometryRemoveMorphTarget, 0x17EE82)     // (geometry, index) -> geometry or 0
GUEST_EXTERN(EngGeometrySetTriangleVertices, 0x17F0B3)   // (geometry, triangle, a, b, c) -> geometry
GUEST_EXTERN(EngGeometrySetTriangleMaterial, 0x17F0DB)   // (geometry, triangle, material or 0) -> geometry or 0
GUEST_EXTERN(EngGeometryGetTriangleVertices, 0x17F13E)   // (geometry, triangle, a*, b*, c*) -> geometry
GUEST_EXTERN(EngGeometryGetTriangleMaterial, 0x17F17E)   // (geometry, triangle) -> material or 0
GUEST_EXTERN(EngGeometryForAllMaterials, 0x17F1AC)       // (geometry, callback, data) -> geometry
GUEST_EXTERN(EngGeometryLock, 0x17F204)                  // (geometry, flags) -> geometry
GUEST_EXTERN(EngGeometryUnlock, 0x17F249)                // (geometry) -> geometry or 0
GUEST_EXTERN(EngGeometryForAllMeshes, 0x17F35C)          // (geometry, callback, data) -> geometry or 0
GUEST_EXTERN(EngGeometryCreate, 0x17F38C)                // (vertices, triangles, flags) -> geometry or 0
GUEST_EXTERN(EngGeometryAddRef, 0x17F6E0)                // (geometry) -> geometry
GUEST_EXTERN(EngGeometryDestroy, 0x17F6FA)               // (geometry) -> 1
GUEST_EXTERN(EngGeometryFree, 0x17F750)                  // (geometry) -> 1
GUEST_EXTERN(EngGeometryRegisterExtension, 0x17F7DF)     // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngGeometryRegisterExtStream, 0x17F80E)     // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngGeometrySetExtCallbackA, 0x17F839)       // (id, callback) -> offset or -1
GUEST_EXTERN(EngGeometryGetExtOffset, 0x17F85C)          // (id) -> offset or -1
GUEST_EXTERN(EngGeometryGetSurfaceCoefficients, 0x18036E)  // (geometry) -> three floats or 0
GUEST_EXTERN(EngGeometrySetSurfaceCoefficients, 0x180396)  // (geometry, three floats) -> geometry

// Bounding spheres (geometry_bounds.cpp): 16-byte aligned entries and their bodies.
GUEST_EXTERN(EngGeometryCalcBoundingSphere, 0x17EA45)         // (target, sphere out) -> target
GUEST_EXTERN(EngGeometryCalcBoundingSphereBody, 0x17EA4F)
GUEST_EXTERN(EngModelUpdateLocalBoundingSphere, 0x1804F4)     // (model)
GUEST_EXTERN(EngModelGetWorldBoundingSphere, 0x1806DC)        // (model) -> model + 44
GUEST_EXTERN(EngModelGetWorldBoundingSphereBody, 0x1806E6)

// Geometry chunks (geometry_stream.cpp). The reader's three inner entries continue it from the
// triangle conversion, the triangle loop's test and its body.
GUEST_EXTERN(EngGeometryStreamGetSize, 0x17F88D)        // (geometry) -> body length
GUEST_EXTERN(EngGeometryStreamGetStructSize, 0x17F8DE)  // (geometry) -> struct body length
GUEST_EXTERN(EngGeometryStreamWrite, 0x17F9CD)          // (geometry, stream) -> geometry or 0
GUEST_EXTERN(EngGeometryStreamRead, 0x17FD9F)           // (stream) -> geometry or 0
GUEST_EXTERN(EngGeometryStreamReadTriangles, 0x17FFDB)
GUEST_EXTERN(EngGeometryStreamReadTriangleTest, 0x180000)
GUEST_EXTERN(EngGeometryStreamReadTriangleBody, 0x180010)
GUEST_EXTERN(EngGeometryStreamReadStruct, 0x1802D0)     // (stream, record, length out) -> record or 0

// Engine core routines the geometry code calls.

namespace eng_world {
// EngGeometry fields.
inline constexpr uint32_t kGeoType = 0, kGeoWord4 = 4, kGeoFormat = 8, kGeoLock = 12, kGeoRefs = 14,
                          kGeoTriCount = 16, kGeoVertCount = 20, kGeoMorphCount = 24, kGeoSetCount = 28,
                          kGeoMaterials = 32, kGeoTriangles = 44, kGeoColours = 48, kGeoSets = 52,
                          kGeoCoefficients = 84, kGeoMeshHeader = 96, kGeoInstance = 100, kGeoMorphBlock = 104;
inline constexpr uint8_t kObjectTypeGeometry = 8;
inline constexpr uint32_t kMaxSets = 8;
inline constexpr int32_t kMaxVertices = 0xFFFF;
// Format flags.
inline constexpr uint32_t kFmtStrips = 0x01, kFmtOneSet = 0x04, kFmtColours = 0x08, kFmtNormals = 0x10,
                          kFmtManySets = 0x80, kFmtNative = 0x01000000, kFmtConverting = 0x02000000,
                          kFmtKeptHigh = 0x0F000000;
// Lock flags.
inline constexpr uint32_t kLockTriangles = 1, kLockTransform = 6, kLockAll = 0xFFF;
// EngTriangle fields.
inline constexpr uint32_t kTriSize = 8, kTriMaterial = 6;
// EngMorphTarget fields.
inline constexpr uint32_t kMtSize = 28, kMtOwner = 0, kMtSphere = 4, kMtPositions = 20, kMtNormals = 24;
// Module statics and the registry.
inline constexpr GuestVa kGeoPartOffset = 0x3BC154, kGeoOpenCount = 0x3BC158;
inline constexpr GuestVa kGeometryRegistry = 0x3339E8;
inline constexpr uint32_t kRegistryFirstEntry = 16;
// The mesh header module's shared header of an empty build list.
inline constexpr GuestVa kMeshHeaderEmpty = 0x333A84;
// Title constants of the spheres: the box-sum-to-centre factor, the threshold below which no
// square root is taken, the factor applied to every target radius.
inline constexpr GuestVa kCentreFactor = 0x23120C, kSqrtThreshold = 0x2311D8, kRadiusFactor = 0x23F2BC;

// EngModel fields that the spheres use.
inline constexpr uint32_t kModelFlags3 = 3, kModelNode = 4, kModelGeometry = 24, kModelLocalSphere = 28,
                          kModelWorldSphere = 44, kModelMorphFlags = 76, kModelBlendFrom = 80, kModelBlendTo = 82,
                          kModelBlendScale = 88, kModelBlendPos = 92;
inline constexpr uint8_t kModelWorldStale = 0x01;
inline constexpr uint32_t kModelLocalStale = 0x02;
// EngMatrix words: the flags word, and the orthonormal bits.
inline constexpr uint32_t kMatrixFlags = 12, kMatrixOrthonormal = 0x03;

// The stored geometry: chunk type, struct record and morph record.
inline constexpr uint32_t kChunkGeometry = 0x0F;
inline constexpr uint32_t kGeoRecordSize = 28, kRecFormat = 0, kRecTriangles = 4, kRecVertices = 8,
                          kRecMorphTargets = 12, kRecCoefficients = 16;
inline constexpr uint32_t kMorphRecordSize = 24, kRecHasPositions = 16, kRecHasNormals = 20;
}  // namespace eng_world
