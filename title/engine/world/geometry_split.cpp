// Splitting a geometry's vertices by material: a test whether the materials' vertex spans fit
// the vertex count, and a copy of the geometry in which every vertex belongs to one material,
// ordered by material and then by old index.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_steps.h"

GUEST_EXTERN(EngGeometryMaterialRangesFit, 0x18E930)  // (geometry, flag out) -> geometry or 0
GUEST_EXTERN(EngGeometrySplitByMaterial, 0x18EAD8)    // (geometry, callback or 0) -> new geometry or 0
GUEST_EXTERN(EngCompareMaterialVertexKey, 0x18F30A)   // (key a, key b) -> 1, -1 or 0

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;

// EngExtensionEntry: offset, size, next.
constexpr uint32_t kExtOffset = 0, kExtSize = 4, kExtNext = 0x30;
// EngCornerKey (8 bytes): triangle | corner << 30, i16 material index, u16 old vertex.
constexpr uint32_t kKeySize = 8, kKeyMaterial = 4, kKeyVertex = 6;

int32_t compare_keys(GuestVa a, GuestVa b) {
    const int16_t ma = load_s16(a + kKeyMaterial), mb = load_s16(b + kKeyMaterial);
    if (ma != mb) return ma > mb ? 1 : -1;
    const uint16_t va = load16(a + kKeyVertex), vb = load16(b + kKeyVertex);
    if (va != vb) return va > vb ? 1 : -1;
    return 0;
}

void copy_bytes(GuestVa to, GuestVa from, uint32_t n) {
    for (uint32_t i = 0; i < n; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (key a, key b): by material index (signed), then old vertex (unsigned).
GUEST_FUNCTION(EngCompareMaterialVertexKey, 0x18F30A) {
    cpu.eax = static_cast<uint32_t>(compare_keys(stack_arg32(0), stack_arg32(1)));
    ret();
}

// (geometry, flag out) -> geometry with the flag 1 when the materials' vertex spans add up to at
// most the vertex count, else 0. A material no triangle uses adds nothing; the triangles without
// material add a span of their own. 0 (flag not written) when the work array cannot be had or a
// triangle names a material beyond the list.
GUEST_FUNCTION(EngGeometryMaterialRangesFit, 0x18E930) {
    constexpr GuestVa self = gva::EngGeometryMaterialRangesFit;
    frame_enter(8);
    const GuestVa geo = arg32(0), ranges = cpu.ebp - 4;
    int32_t total = 0;
    if ((load32(geo + kGeoFormat) & kFmtNative) == 0) {
        const uint32_t materials = load32(geo + kGeoMaterials + 4);
        store32(ranges, eng_steps::mem_alloc(*this, 4 * materials, self));
        if (load32(ranges) == 0) return leave_with(0);
        for (uint32_t i = 0; i < materials; ++i) {
            store16(load32(ranges) + 4 * i, 0xFFFF);
            store16(load32(ranges) + 4 * i + 2, 0);
        }
        uint16_t none_low = 0xFFFF, none_high = 0;
        bool in_range = true;
        for (uint32_t t = 0; t < load32(geo + kGeoTriCount) && in_range; ++t) {
            const GuestVa tri = load32(geo + kGeoTriangles) + kTriSize * t;
            const int16_t m = load_s16(tri + kTriMaterial);
            if (m < -1 || (m >= 0 && static_cast<uint32_t>(m) >= materials)) {
                in_range = false;
                break;
            }
            for (unsigned c = 0; c < 3; ++c) {
                const uint16_t v = load16(tri + 2 * c);
                if (m < 0) {
                    if (v > none_high) none_high = v;
                    if (v < none_low) none_low = v;
                    continue;
                }
                const GuestVa r = load32(ranges) + 4 * static_cast<uint32_t>(m);
                if (v > load16(r + 2)) store16(r + 2, v);
                if (v < load16(r)) store16(r, v);
            }
        }
        for (uint32_t i = 0; i < materials; ++i) {
            const GuestVa r = load32(ranges) + 4 * i;
            if (load16(r) <= load16(r + 2)) total += load16(r + 2) + 1 - load16(r);
        }
        if (none_low <= none_high) total += none_high + 1 - none_low;
        eng_steps::mem_free(*this, load32(ranges), self);
        if (!in_range) return leave_with(0);
    }
    store32(arg32(1), load_s32(geo + kGeoVertCount) < total ? 0 : 1);
    leave_with(geo);
}

// (geometry, callback or 0) -> a new geometry whose vertices are the old ones once per material
// that uses them, ordered by material and old index; the callback sees (old, new, map, count)
// before the new geometry is unlocked. 0 on any failure, with every work array freed and the
// new geometry destroyed.
GUEST_FUNCTION(EngGeometrySplitByMaterial, 0x18EAD8) {
    constexpr GuestVa self = gva::EngGeometrySplitByMaterial;
    frame_enter(48);
    const GuestVa old = arg32(0);
    const GuestVa old_normals = cpu.ebp - 4, new_normals = cpu.ebp - 8, old_positions = cpu.ebp - 12,
                  new_positions = cpu.ebp - 16, keys = cpu.ebp - 20, map = cpu.ebp - 24, geo = cpu.ebp - 28,
                  sphere = cpu.ebp - 48;
    const uint32_t tris = load32(old + kGeoTriCount), morphs = load32(old + kGeoMorphCount);
    const uint32_t flags = load32(old + kGeoFormat);
    const bool normals = (flags & kFmtNormals) != 0;
    store32(old_normals, eng_steps::mem_alloc(*this, 4 * morphs, self));
    store32(new_normals, eng_steps::mem_alloc(*this, 4 * morphs, self));
    store32(old_positions, eng_steps::mem_alloc(*this, 4 * morphs, self));
    store32(new_positions, eng_steps::mem_alloc(*this, 4 * morphs, self));
    store32(keys, eng_steps::mem_alloc(*this, 3 * kKeySize * tris, self));
    store32(map, 0);
    store32(geo, 0);

    // Every way out frees what is held; a failure destroys the new geometry too.
    auto release = [&](GuestVa slot) {
        if (load32(slot) != 0) eng_steps::mem_free(*this, load32(slot), self);
        store32(slot, 0);
    };
    auto fail = [&] {
        for (GuestVa slot : {old_normals, new_normals, old_positions, new_positions, keys, map}) release(slot);
        if (load32(geo) != 0) call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geo)});
        leave_with(0);
    };
    if (load32(keys) == 0 || load32(old_positions) == 0 || load32(new_positions) == 0 ||
        (normals && (load32(old_normals) == 0 || load32(new_normals) == 0)))
        return fail();

    for (uint32_t t = 0; t < tris; ++t) {
        const GuestVa tri = load32(old + kGeoTriangles) + kTriSize * t;
        for (uint32_t c = 0; c < 3; ++c) {
            const GuestVa key = load32(keys) + kKeySize * (3 * t + c);
            store32(key, t | c << 30);
            store16(key + kKeyMaterial, load16(tri + kTriMaterial));
            store16(key + kKeyVertex, load16(tri + 2 * c));
        }
    }
    call_cdecl(*this, gva::CrtQsort, self, {load32(keys), 3 * tris, kKeySize, gva::EngCompareMaterialVertexKey});
    uint32_t count = 0;
    for (uint32_t k = 0; k < 3 * tris; ++k)
        if (k == 0 || compare_keys(load32(keys) + kKeySize * k, load32(keys) + kKeySize * (k - 1)) != 0) ++count;

    store32(map, eng_steps::mem_alloc(*this, 2 * count, self));
    store32(geo, call_cdecl(*this, gva::EngGeometryCreate, self, {count, tris, flags | (load32(old + kGeoSetCount) & 0xFF) << 16}));
    if (load32(geo) != 0) call_cdecl(*this, gva::EngGeometryLock, self, {load32(geo), kLockAll});
    if (load32(map) == 0 || load32(geo) == 0) return fail();

    const GuestVa g = load32(geo);
    int32_t n = -1;
    for (uint32_t k = 0; k < 3 * tris; ++k) {
        const GuestVa key = load32(keys) + kKeySize * k;
        if (k == 0 || compare_keys(key, key - kKeySize) != 0) ++n;
        const uint32_t t = load32(key) & 0x3FFFFFFF, c = load32(key) >> 30;
        const GuestVa tri = load32(g + kGeoTriangles) + kTriSize * t;
        store16(tri + 2 * c, static_cast<uint16_t>(n));
        store16(tri + kTriMaterial, load16(load32(old + kGeoTriangles) + kTriSize * t + kTriMaterial));
        store16(load32(map) + 2 * static_cast<uint32_t>(n), load16(key + kKeyVertex));
    }
    release(keys);

    for (uint32_t i = 1; i < morphs; ++i) call_cdecl(*this, gva::EngGeometryAddMorphTarget, self, {g});
    if (load32(g + kGeoMorphCount) != morphs) return fail();

    for (uint32_t i = 0; i < morphs; ++i) {
        const GuestVa ot = load32(old + kGeoMorphBlock) + kMtSize * i, nt = load32(g + kGeoMorphBlock) + kMtSize * i;
        store32(load32(old_positions) + 4 * i, load32(ot + kMtPositions));
        store32(load32(new_positions) + 4 * i, load32(nt + kMtPositions));
        if (normals) {
            store32(load32(old_normals) + 4 * i, load32(ot + kMtNormals));
            store32(load32(new_normals) + 4 * i, load32(nt + kMtNormals));
        }
    }
    const bool colours = (flags & kFmtColours) != 0;
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t o = load16(load32(map) + 2 * v);
        if (colours) store32(load32(g + kGeoColours) + 4 * v, load32(load32(old + kGeoColours) + 4 * o));
        for (uint32_t i = 0; i < morphs; ++i) {
            copy_bytes(load32(load32(new_positions) + 4 * i) + 12 * v, load32(load32(old_positions) + 4 * i) + 12 * o, 12);
            if (normals)
                copy_bytes(load32(load32(new_normals) + 4 * i) + 12 * v, load32(load32(old_normals) + 4 * i) + 12 * o, 12);
        }
    }
    for (int32_t s = 0; s < load_s32(old + kGeoSetCount); ++s) {
        const GuestVa from = load32(old + kGeoSets + 4 * s), to = load32(g + kGeoSets + 4 * s);
        for (uint32_t v = 0; v < count; ++v) copy_bytes(to + 8 * v, from + 8 * load16(load32(map) + 2 * v), 8);
    }
    for (uint32_t i = 0; i < morphs; ++i) {
        const GuestVa nt = load32(g + kGeoMorphBlock) + kMtSize * i;
        call_cdecl(*this, gva::EngGeometryCalcBoundingSphere, self, {nt, sphere});
        copy_bytes(load32(g + kGeoMorphBlock) + kMtSize * i + kMtSphere, sphere, 16);
    }
    for (GuestVa slot : {old_normals, new_normals, old_positions, new_positions}) release(slot);

    if (call_cdecl(*this, gva::EngMaterialListCopy, self, {g + kGeoMaterials, old + kGeoMaterials}) == 0) return fail();
    for (GuestVa e = call_cdecl(*this, gva::EngGeometryGetFirstExtension, self, {}); e != 0; e = load32(e + kExtNext)) {
        if (load_s32(e + kExtSize) > 0)
            call_cdecl(*this, gva::CrtMemcpy, self, {g + load32(e + kExtOffset), old + load32(e + kExtOffset), load32(e + kExtSize)});
    }
    if (arg32(1) != 0) call_cdecl_indirect(*this, load32(cpu.ebp + 12), self, {old, g, load32(map), count});
    release(map);
    if (call_cdecl(*this, gva::EngGeometryUnlock, self, {g}) == 0) return fail();
    leave_with(g);
}
