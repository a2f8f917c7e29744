// Geometries: the world library's editable meshes. Two memory-table blocks each: the header
// with the colour, texture-coordinate and triangle arrays behind it, and the morph targets with
// their position and normal arrays. Edits follow the lock protocol: a lock names what is about
// to change (triangles drop the mesh header), the unlock rebuilds a missing mesh header.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/geometry_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot2;
using eng_steps::geometry_is_native;
using eng_steps::leave_with;
using eng_steps::morph_target;
using eng_steps::mem_alloc;
using eng_steps::mem_free;
using eng_steps::world_error;

inline uint32_t header_size() { return load32(kGeometryRegistry); }
inline void add_ref(GuestVa g, int16_t delta) {
    store16(g + kGeoRefs, static_cast<uint16_t>(load_s16(g + kGeoRefs) + delta));
}

// Bytes per morph target: its record, then its positions and normals unless native.
uint64_t morph_stride(GuestVa g) {
    if (geometry_is_native(g)) return kMtSize;
    const uint64_t v = load32(g + kGeoVertCount);
    return kMtSize + 12 * v + ((load32(g + kGeoFormat) & kFmtNormals) ? 12 * v : 0);
}

// Every target's arrays pointed at its stretch of the array area behind the records.
void point_morph_arrays(GuestVa g) {
    const uint32_t count = load32(g + kGeoMorphCount), v = load32(g + kGeoVertCount);
    GuestVa next = load32(g + kGeoMorphBlock) + kMtSize * count;
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa t = morph_target(g, i);
        store32(t + kMtPositions, 0);
        store32(t + kMtNormals, 0);
        if (geometry_is_native(g) || v == 0) continue;
        store32(t + kMtPositions, next);
        next += 12 * v;
        if (load32(g + kGeoFormat) & kFmtNormals) {
            store32(t + kMtNormals, next);
            next += 12 * v;
        }
    }
}

// The material list's entry for a triangle's material index: 0 for -1; false for an index
// outside the list (stream data can carry one), which names no material.
bool triangle_material(Routine& rt, GuestVa g, GuestVa tri, uint32_t& material, GuestVa self) {
    const int16_t index = load_s16(tri + kTriMaterial);
    material = 0;
    if (index == -1) return true;
    if (index < 0 || index >= load_s32(g + kGeoMaterials + kListCount)) return false;
    material = call_cdecl(rt, gva::EngMaterialListGet, self, {g + kGeoMaterials, static_cast<uint32_t>(index)});
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGeometryModuleOpen, 0x17E880) {
    store32(kGeoPartOffset, stack_arg32(1));
    store32(kGeoOpenCount, load32(kGeoOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// Geometries outlive the engine: closing only counts.
GUEST_FUNCTION(EngGeometryModuleClose, 0x17E89F) {
    store32(kGeoOpenCount, load32(kGeoOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGeometryGetFirstExtension, 0x17E8B4) {
    cpu.eax = load32(kGeometryRegistry + kRegistryFirstEntry);
    ret();
}

// (geometry, matrix) -> geometry, every target's positions and normals transformed, the normals
// renormalised and the spheres recomputed; 0 when the unlock fails (the reference is then
// released). A native geometry has no arrays to transform: 0, nothing changed.
GUEST_FUNCTION(EngGeometryTransform, 0x17E8BE) {
    constexpr GuestVa self = gva::EngGeometryTransform;
    frame_enter(8);
    const GuestVa i = cpu.ebp - 4, k = cpu.ebp - 8;
    if (geometry_is_native(arg32(0))) return leave_with(0);
    if (call_cdecl(*this, gva::EngGeometryLock, self, {arg32(0), kLockTransform}) == 0) return leave_with(0);
    for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kGeoMorphCount); store32(i, load32(i) + 1)) {
        const GuestVa g = arg32(0), t = morph_target(g, load32(i));
        const uint32_t v = load32(g + kGeoVertCount);
        call_cdecl(*this, gva::EngTransformPoints, self, {load32(t + kMtPositions), load32(t + kMtPositions), v, arg32(1)});
        if (load32(t + kMtNormals) != 0) {
            call_cdecl(*this, gva::EngTransformVectors, self, {load32(t + kMtNormals), load32(t + kMtNormals), v, arg32(1)});
            for (store32(k, 0); load_s32(k) < load_s32(arg32(0) + kGeoVertCount); store32(k, load32(k) + 1)) {
                const GuestVa n = load32(t + kMtNormals) + 12 * load32(k);
                call_cdecl(*this, gva::EngVec3NormalizeFast, self, {n, n});
                fpop();
            }
        }
        call_cdecl(*this, gva::EngGeometryCalcBoundingSphere, self, {t, t + kMtSphere});
    }
    if (call_cdecl(*this, gva::EngGeometryUnlock, self, {arg32(0)}) != 0) return leave_with(arg32(0));
    call_cdecl(*this, gva::EngGeometryDestroy, self, {arg32(0)});
    leave_with(0);
}

// (radius) -> a geometry of no vertices whose target has the sphere {0, 0, 0, radius}, its
// (empty) mesh header built; 0 on failure.
GUEST_FUNCTION(EngGeometryCreateEmpty, 0x17E9D1) {
    constexpr GuestVa self = gva::EngGeometryCreateEmpty;
    frame_enter(4);
    const GuestVa g = cpu.ebp - 4;
    store32(g, call_cdecl(*this, gva::EngGeometryCreate, self, {0, 0, 0}));
    if (load32(g) == 0) return leave_with(0);
    const GuestVa sphere = morph_target(load32(g), 0) + kMtSphere;
    store32(sphere + 0, 0);
    store32(sphere + 4, 0);
    store32(sphere + 8, 0);
    store32(sphere + 12, arg32(0));
    if (call_cdecl(*this, gva::EngGeometryUnlock, self, {load32(g)}) != 0) return leave_with(load32(g));
    call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(g)});
    leave_with(0);
}

// (geometry, n) -> the index of the first of n new targets, or -1 with {2, 0x80000013} and the
// geometry unchanged. The block grows in place or moves; the old arrays move up past the new
// records, last byte first.
GUEST_FUNCTION(EngGeometryAddMorphTargets, 0x17EBC1) {
    constexpr GuestVa self = gva::EngGeometryAddMorphTargets;
    frame_enter(24);
    const GuestVa err = cpu.ebp - 8, block = cpu.ebp - 12, old_count = cpu.ebp - 16, i = cpu.ebp - 20,
                  size = cpu.ebp - 24;
    const GuestVa g = arg32(0);
    const uint32_t n = arg32(1);
    store32(old_count, load32(g + kGeoMorphCount));
    const uint64_t stride = morph_stride(g);
    const uint64_t bytes = stride * (uint64_t{load32(old_count)} + n);
    store32(size, static_cast<uint32_t>(bytes));
    store32(block, 0);
    if (bytes <= 0xFFFFFFFFu) {
        if (load32(g + kGeoMorphBlock) != 0)
            store32(block, call_slot2(*this, eng::kMemRealloc, load32(g + kGeoMorphBlock), load32(size), self));
        else
            store32(block, mem_alloc(*this, load32(size), self));
    }
    if (load32(block) == 0) {
        world_error(*this, err, eng::kErrOutOfMemory, load32(size), self);
        return leave_with(0xFFFFFFFFu);
    }
    if (load32(g + kGeoMorphBlock) != 0) {
        const uint32_t moved = load32(old_count) * static_cast<uint32_t>(stride - kMtSize);
        const GuestVa from = load32(block) + kMtSize * load32(old_count);
        const GuestVa to = load32(block) + kMtSize * (load32(old_count) + n);
        for (uint32_t b = moved; b-- > 0;) store8(to + b, load8(from + b));
    }
    store32(g + kGeoMorphCount, load32(old_count) + n);
    store32(g + kGeoMorphBlock, load32(block));
    point_morph_arrays(g);
    for (store32(i, load32(old_count)); load32(i) < load32(g + kGeoMorphCount); store32(i, load32(i) + 1)) {
        const GuestVa t = morph_target(g, load32(i));
        for (uint32_t c = 0; c < 16; c += 4) store32(t + kMtSphere + c, 0);
        store32(t + kMtOwner, g);
    }
    leave_with(load32(old_count));
}

GUEST_FUNCTION(EngGeometryAddMorphTarget, 0x17EE6F) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngGeometryAddMorphTargets, gva::EngGeometryAddMorphTarget, {arg32(0), 1}));
}

// (geometry, index) -> geometry without that target, the others' records and arrays kept in
// order in a new block; 0 with {2, 0x80000013} when it cannot be had. An index outside the
// targets, or the last target, is refused with 0 and nothing changed.
GUEST_FUNCTION(EngGeometryRemoveMorphTarget, 0x17EE82) {
    constexpr GuestVa self = gva::EngGeometryRemoveMorphTarget;
    frame_enter(20);
    const GuestVa err = cpu.ebp - 8, block = cpu.ebp - 12, kept = cpu.ebp - 16, i = cpu.ebp - 20;
    const GuestVa g = arg32(0);
    const int32_t count = load_s32(g + kGeoMorphCount), index = static_cast<int32_t>(arg32(1));
    if (count < 2 || index < 0 || index >= count) return leave_with(0);
    const uint32_t stride = static_cast<uint32_t>(morph_stride(g)), c = static_cast<uint32_t>(count);
    store32(block, mem_alloc(*this, stride * (c - 1), self));
    if (load32(block) == 0) {
        world_error(*this, err, eng::kErrOutOfMemory, stride * (c - 1), self);
        return leave_with(0);
    }
    const GuestVa old = load32(g + kGeoMorphBlock);
    store32(kept, 0);
    for (store32(i, 0); load32(i) < c; store32(i, load32(i) + 1)) {
        if (load32(i) == arg32(1)) continue;
        const GuestVa from = old + kMtSize * load32(i), to = load32(block) + kMtSize * load32(kept);
        for (uint32_t b = 0; b < kMtSize; ++b) store8(to + b, load8(from + b));
        store32(kept, load32(kept) + 1);
    }
    const uint32_t arrays = stride - kMtSize;
    store32(kept, 0);
    for (store32(i, 0); load32(i) < c; store32(i, load32(i) + 1)) {
        if (load32(i) == arg32(1)) continue;
        const GuestVa from = old + kMtSize * c + arrays * load32(i);
        const GuestVa to = load32(block) + kMtSize * (c - 1) + arrays * load32(kept);
        for (uint32_t b = 0; b < arrays; ++b) store8(to + b, load8(from + b));
        store32(kept, load32(kept) + 1);
    }
    mem_free(*this, old, self);
    store32(g + kGeoMorphBlock, load32(block));
    store32(g + kGeoMorphCount, c - 1);
    point_morph_arrays(g);
    leave_with(g);
}

GUEST_FUNCTION(EngGeometrySetTriangleVertices, 0x17F0B3) {
    const GuestVa tri = stack_arg32(1);
    store16(tri + 0, static_cast<uint16_t>(stack_arg32(2)));
    store16(tri + 2, static_cast<uint16_t>(stack_arg32(3)));
    store16(tri + 4, static_cast<uint16_t>(stack_arg32(4)));
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry, triangle, material or 0) -> geometry: the material's index in the list (appended,
// with a reference, when absent), -1 for 0. 0 with the triangle unchanged when the append fails.
GUEST_FUNCTION(EngGeometrySetTriangleMaterial, 0x17F0DB) {
    constexpr GuestVa self = gva::EngGeometrySetTriangleMaterial;
    frame_enter(4);
    const GuestVa index = cpu.ebp - 4;
    if (arg32(2) == 0) {
        store32(index, 0xFFFFFFFFu);
    } else {
        store32(index, call_cdecl(*this, gva::EngMaterialListFind, self, {arg32(0) + kGeoMaterials, arg32(2)}));
        if (load_s32(index) == -1) {
            store32(index, call_cdecl(*this, gva::EngMaterialListAppend, self, {arg32(0) + kGeoMaterials, arg32(2)}));
            if (load_s32(index) == -1) return leave_with(0);
        }
    }
    store16(arg32(1) + kTriMaterial, static_cast<uint16_t>(load32(index)));
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngGeometryGetTriangleVertices, 0x17F13E) {
    const GuestVa tri = stack_arg32(1);
    for (unsigned k = 0; k < 3; ++k)
        if (stack_arg32(2 + k) != 0) store16(stack_arg32(2 + k), load16(tri + 2 * k));
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGeometryGetTriangleMaterial, 0x17F17E) {
    const int16_t index = load_s16(stack_arg32(1) + kTriMaterial);
    const GuestVa array = load32(stack_arg32(0) + kGeoMaterials + kListArray);
    cpu.eax = index == -1 ? 0 : load32(array + 4 * static_cast<uint32_t>(index));
    ret();
}

// (geometry, callback, data) -> geometry: callback(material, data) over the list as counted at
// the start, until one answers 0.
GUEST_FUNCTION(EngGeometryForAllMaterials, 0x17F1AC) {
    constexpr GuestVa self = gva::EngGeometryForAllMaterials;
    frame_enter(8);
    const GuestVa count = cpu.ebp - 4, i = cpu.ebp - 8;
    store32(count, load32(arg32(0) + kGeoMaterials + kListCount));
    for (store32(i, 0); load_s32(i) < load_s32(count); store32(i, load32(i) + 1)) {
        const GuestVa m = load32(load32(arg32(0) + kGeoMaterials + kListArray) + 4 * load32(i));
        push32(arg32(2));
        push32(m);
        call_indirect(arg32(1), self);
        pop_args(8);
        if (cpu.eax == 0) break;
    }
    leave_with(arg32(0));
}

// (geometry, flags) -> geometry; the triangle flag drops the mesh header.
GUEST_FUNCTION(EngGeometryLock, 0x17F204) {
    frame_enter();
    const GuestVa g = arg32(0);
    store16(g + kGeoLock, static_cast<uint16_t>(load16(g + kGeoLock) | arg32(1)));
    if ((arg32(1) & kLockTriangles) && load32(g + kGeoMeshHeader) != 0) {
        call_cdecl(*this, gva::EngMeshHeaderDestroy, gva::EngGeometryLock, {load32(g + kGeoMeshHeader)});
        store32(arg32(0) + kGeoMeshHeader, 0);
    }
    leave_with(arg32(0));
}

// (geometry) -> geometry, its mesh header built from the triangles in array order when it has
// none (strips when format bit 0 says so); the lock flags stay for the render code. 0, the header
// left 0, when the build fails; also for a native geometry, which has no triangles to build from,
// and for a triangle whose material index lies outside the list.
GUEST_FUNCTION(EngGeometryUnlock, 0x17F249) {
    constexpr GuestVa self = gva::EngGeometryUnlock;
    frame_enter(12);
    const GuestVa list = cpu.ebp - 4, i = cpu.ebp - 8, material = cpu.ebp - 12;
    if (load32(arg32(0) + kGeoMeshHeader) != 0) return leave_with(arg32(0));
    if (geometry_is_native(arg32(0))) return leave_with(0);
    store32(list, call_cdecl(*this, gva::EngMeshBuildListCreate, self, {load32(arg32(0) + kGeoTriCount)}));
    if (load32(list) == 0) return leave_with(0);
    auto fail = [&] {
        call_cdecl(*this, gva::EngMeshBuildListDestroy, self, {load32(list)});
        leave_with(0);
    };
    for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kGeoTriCount); store32(i, load32(i) + 1)) {
        const GuestVa tri = load32(arg32(0) + kGeoTriangles) + kTriSize * load32(i);
        uint32_t m = 0;
        if (!triangle_material(*this, arg32(0), tri, m, self)) return fail();
        store32(material, m);
        if (call_cdecl(*this, gva::EngMeshBuildListAddTriangle, self, {load32(list), load32(material), load16(tri + 0), load16(tri + 2), load16(tri + 4)}) == 0)
            return fail();
    }
    const uint32_t header =
        call_cdecl(*this, gva::EngGeometryBuildMeshes, self, {load32(list), load32(arg32(0) + kGeoFormat) & kFmtStrips});
    if (header == 0) return fail();
    store32(arg32(0) + kGeoMeshHeader, header);
    leave_with(arg32(0));
}

// (geometry, callback, data) -> geometry: callback(mesh, header, data) over the mesh header's
// meshes; 0 without a mesh header.
GUEST_FUNCTION(EngGeometryForAllMeshes, 0x17F35C) {
    frame_enter();
    if (load32(arg32(0) + kGeoMeshHeader) == 0) return leave_with(0);
    call_cdecl(*this, gva::EngMeshHeaderForAllMeshes, gva::EngGeometryForAllMeshes, {load32(arg32(0) + kGeoMeshHeader), arg32(1), arg32(2)});
    leave_with(arg32(0));
}

// (vertices, triangles, flags) -> a geometry with one morph target, or 0. The set count comes
// from flag bits 16-23, else from bits 0x80 (two) and 0x04 (one); the stored low byte says one
// set or several accordingly. More than 65535 vertices records {2, 6}; negative counts, more than
// eight sets (whose pointers have no slots) and blocks beyond 32 bits answer 0 alone.
GUEST_FUNCTION(EngGeometryCreate, 0x17F38C) {
    constexpr GuestVa self = gva::EngGeometryCreate;
    frame_enter(24);
    const GuestVa err = cpu.ebp - 8, g = cpu.ebp - 12, sets = cpu.ebp - 16, low = cpu.ebp - 20, next = cpu.ebp - 24;
    const int32_t v = static_cast<int32_t>(arg32(0)), t = static_cast<int32_t>(arg32(1));
    if (v < 0) return leave_with(0);
    if (v > kMaxVertices) {
        eng_steps::report_error(*this, err, kErrClass, 6, 0, 0, self);
        return leave_with(0);
    }
    if (t < 0) return leave_with(0);
    const uint32_t flags = arg32(2);
    store32(sets, (flags >> 16) & 0xFF);
    if (load32(sets) == 0) store32(sets, (flags & kFmtManySets) ? 2 : (flags & kFmtOneSet) ? 1 : 0);
    if (load32(sets) > kMaxSets) return leave_with(0);
    const uint32_t s = load32(sets);
    store32(low, (flags & 0xFF & ~(kFmtOneSet | kFmtManySets)) | (s == 1 ? kFmtOneSet : s >= 2 ? kFmtManySets : 0));
    const bool native = (flags & kFmtNative) != 0;
    uint64_t size = header_size();
    if (!native) {
        if (load32(low) & kFmtColours) size += 4 * uint64_t(v);
        size += 8 * uint64_t(v) * s + 8 * uint64_t(t);
    }
    if (size > 0xFFFFFFFFu) return leave_with(0);
    store32(g, mem_alloc(*this, static_cast<uint32_t>(size), self));
    const GuestVa geo = load32(g);
    if (geo == 0) return leave_with(0);
    call_cdecl(*this, gva::EngMaterialListInit, self, {geo + kGeoMaterials});
    store32(geo + kGeoMorphBlock, 0);
    store32(geo + kGeoMorphCount, 0);
    store8(geo + kGeoType, kObjectTypeGeometry);
    store8(geo + 1, 0);
    store8(geo + 2, 0);
    store8(geo + 3, 0);
    store32(geo + kGeoWord4, 0);
    store32(geo + kGeoInstance, 0);
    store16(geo + kGeoLock, 0);
    store16(geo + kGeoRefs, 1);
    store32(geo + kGeoMeshHeader, 0);
    store32(geo + kGeoSetCount, s);
    for (uint32_t k = 0; k < kMaxSets; ++k) store32(geo + kGeoSets + 4 * k, 0);
    store32(geo + kGeoColours, 0);
    store32(geo + kGeoTriangles, 0);
    store32(geo + kGeoTriCount, static_cast<uint32_t>(t));
    store32(geo + kGeoFormat, load32(low) | (flags & kFmtKeptHigh));
    store32(geo + kGeoVertCount, static_cast<uint32_t>(v));
    if (!native) {
        store32(next, geo + header_size());
        if ((load32(low) & kFmtColours) && v != 0) {
            store32(geo + kGeoColours, load32(next));
            store32(next, load32(next) + 4 * static_cast<uint32_t>(v));
        }
        for (uint32_t k = 0; k < s; ++k) {
            if (v == 0) continue;
            store32(geo + kGeoSets + 4 * k, load32(next));
            store32(next, load32(next) + 8 * static_cast<uint32_t>(v));
        }
        if (t != 0) {
            store32(geo + kGeoTriangles, load32(next));
            for (uint32_t k = 0; k < static_cast<uint32_t>(t); ++k)
                store16(load32(next) + kTriSize * k + kTriMaterial, 0xFFFF);
        }
    }
    if (call_cdecl(*this, gva::EngGeometryAddMorphTargets, self, {load32(g), 1}) == 0xFFFFFFFFu) {
        call_cdecl(*this, gva::EngMaterialListDeinit, self, {load32(g) + kGeoMaterials});
        mem_free(*this, load32(g), self);
        return leave_with(0);
    }
    for (uint32_t c = 0; c < 12; c += 4) storef32(load32(g) + kGeoCoefficients + c, 1.0f);
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kGeometryRegistry, load32(g)});
    leave_with(load32(g));
}

GUEST_FUNCTION(EngGeometryAddRef, 0x17F6E0) {
    add_ref(stack_arg32(0), 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (geometry) -> 1: one reference dropped; the last one frees the render data's cache entry and
// the geometry.
GUEST_FUNCTION(EngGeometryDestroy, 0x17F6FA) {
    constexpr GuestVa self = gva::EngGeometryDestroy;
    frame_enter();
    add_ref(arg32(0), -1);
    if (load_s16(arg32(0) + kGeoRefs) < 1) {
        if (load32(arg32(0) + kGeoInstance) != 0)
            call_cdecl(*this, gva::EngResCacheFree, self, {load32(arg32(0) + kGeoInstance)});
        call_cdecl(*this, gva::EngGeometryFree, self, {arg32(0)});
    }
    leave_with(1);
}

// (geometry) -> 1: mesh header, extensions, morph block, material references and the block
// itself released. The count is held up across the lock so that nothing sees it at 0.
GUEST_FUNCTION(EngGeometryFree, 0x17F750) {
    constexpr GuestVa self = gva::EngGeometryFree;
    frame_enter();
    add_ref(arg32(0), 1);
    call_cdecl(*this, gva::EngGeometryLock, self, {arg32(0), kLockAll});
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kGeometryRegistry, arg32(0)});
    if (load32(arg32(0) + kGeoMorphBlock) != 0) {
        mem_free(*this, load32(arg32(0) + kGeoMorphBlock), self);
        store32(arg32(0) + kGeoMorphBlock, 0);
    }
    call_cdecl(*this, gva::EngMaterialListDeinit, self, {arg32(0) + kGeoMaterials});
    add_ref(arg32(0), -1);
    mem_free(*this, arg32(0), self);
    leave_with(1);
}

GUEST_FUNCTION(EngGeometryRegisterExtension, 0x17F7DF) {
    eng_steps::add_extension(*this, kGeometryRegistry, gva::EngGeometryRegisterExtension);
}
GUEST_FUNCTION(EngGeometryRegisterExtStream, 0x17F80E) {
    eng_steps::register_ext_stream(*this, kGeometryRegistry, gva::EngGeometryRegisterExtStream);
}
GUEST_FUNCTION(EngGeometrySetExtCallbackA, 0x17F839) {
    eng_steps::set_ext_callback_a(*this, kGeometryRegistry, gva::EngGeometrySetExtCallbackA);
}
GUEST_FUNCTION(EngGeometryGetExtOffset, 0x17F85C) {
    eng_steps::extension_offset(*this, kGeometryRegistry, gva::EngGeometryGetExtOffset);
}

// (geometry) -> the coefficients of material entry 0, or 0 without one.
GUEST_FUNCTION(EngGeometryGetSurfaceCoefficients, 0x18036E) {
    const GuestVa array = load32(stack_arg32(0) + kGeoMaterials + kListArray);
    cpu.eax = array != 0 && load32(array) != 0 ? load32(array) + kMatAmbient : 0;
    ret();
}

// (geometry, three floats) -> geometry, the floats copied into every material of its list.
GUEST_FUNCTION(EngGeometrySetSurfaceCoefficients, 0x180396) {
    const GuestVa g = stack_arg32(0), from = stack_arg32(1);
    for (int32_t i = 0; i < load_s32(g + kGeoMaterials + kListCount); ++i) {
        const GuestVa m = load32(load32(g + kGeoMaterials + kListArray) + 4 * static_cast<uint32_t>(i));
        store32(m + kMatAmbient, load32(from + 0));
        store32(m + kMatSecond, load32(from + 4));
        store32(m + kMatDiffuse, load32(from + 8));
    }
    cpu.eax = g;
    ret();
}
