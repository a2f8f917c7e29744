// The derived data of a world's tree: the world box as the union of the sectors' geometry, the
// sectors' cell boxes cut by the split limits, and the sector meshes built from the triangles.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::walk_sectors;
}  // namespace
}  // namespace guest

// (world, out box) -> 1: the union of every sector's geometry box.
GUEST_FUNCTION(EngWorldCalcGeometryBox, 0x18602A) {
    constexpr GuestVa self = gva::EngWorldCalcGeometryBox;
    frame_enter();
    bool first = true;
    walk_sectors<kWalkStack>(load32(arg32(0) + kWorldRoot), [this, &first](GuestVa s) {
        const GuestVa box = s + kSecGeomBox;
        call_cdecl(*this, first ? gva::EngBBoxFromPoint : gva::EngBBoxAddPoint, self, {arg32(1), box + kBoxMin});
        call_cdecl(*this, gva::EngBBoxAddPoint, self, {arg32(1), box + kBoxMax});
        first = false;
        return true;
    });
    leave_with(1);
}

// (world) -> world: each sector's cell box is the world box cut, on every split of its path, at
// the limit of its side. The boxes of pending subtrees ride on a stack beside the nodes.
GUEST_FUNCTION(EngWorldUpdateCellBoxes, 0x18613F) {
    frame_enter();
    float pending_box[kWalkStack][6];
    GuestVa pending[kWalkStack];
    unsigned top = 0;
    float box[6];
    for (unsigned i = 0; i < 6; ++i) box[i] = loadf32(arg32(0) + kWorldBox + 4 * i);
    GuestVa node = load32(arg32(0) + kWorldRoot);
    for (;;) {
        if (!eng_steps::is_sector(node)) {
            const unsigned axis = load32(node + kSplitAxis) / 4;
            if (top < kWalkStack) {
                for (unsigned i = 0; i < 6; ++i) pending_box[top][i] = box[i];
                pending_box[top][3 + axis] = loadf32(node + kSplitAboveLimit);
                pending[top++] = load32(node + kSplitAbove);
            }
            box[axis] = loadf32(node + kSplitBelowLimit);
            node = load32(node + kSplitBelow);
            continue;
        }
        for (unsigned i = 0; i < 6; ++i) storef32(node + kSecCellBox + 4 * i, box[i]);
        if (top == 0) break;
        node = pending[--top];
        for (unsigned i = 0; i < 6; ++i) box[i] = pending_box[top][i];
    }
    leave_with(arg32(0));
}

// (world) -> world: every sector's mesh header destroyed and its word cleared (the destroy
// leaves the static empty header alone).
GUEST_FUNCTION(EngWorldDestroyMeshes, 0x1863A8) {
    constexpr GuestVa self = gva::EngWorldDestroyMeshes;
    frame_enter();
    walk_sectors<kWalkStack>(load32(arg32(0) + kWorldRoot), [this](GuestVa s) {
        if (load32(s + kSecMeshHeader) != 0) {
            call_cdecl(*this, gva::EngMeshHeaderDestroy, self, {load32(s + kSecMeshHeader)});
            store32(s + kSecMeshHeader, 0);
        }
        return true;
    });
    leave_with(arg32(0));
}

// (world) -> world, or 0 at the first sector whose mesh cannot be built (those built before keep
// theirs). Sectors that have a mesh header already are skipped.
GUEST_FUNCTION(EngWorldBuildMeshes, 0x18648A) {
    constexpr GuestVa self = gva::EngWorldBuildMeshes;
    frame_enter();
    bool ok = true;
    walk_sectors<kWalkStack>(load32(arg32(0) + kWorldRoot), [this, &ok](GuestVa s) {
        const GuestVa materials = load32(arg32(0) + kWorldMaterials) + 4 * load16(s + kSecMaterialBase);
        if (load32(s + kSecMeshHeader) != 0) return true;
        const GuestVa list = call_cdecl(*this, gva::EngMeshBuildListCreate, self, {load16(s + kSecTriangleCount)});
        ok = list != 0 && call_cdecl(*this, gva::EngWorldSectorBuildMeshes, self, {arg32(0), list, s, materials}) != 0;
        return ok;
    });
    leave_with(ok ? arg32(0) : 0);
}

// (world, list, sector, materials) -> world, or 0 with the list destroyed. A triangle whose
// material lies past the world's list gets no material rather than a word read past it; a
// triangle the list refuses fails the build instead of leaving it out of the mesh.
GUEST_FUNCTION(EngWorldSectorBuildMeshes, 0x1865C0) {
    constexpr GuestVa self = gva::EngWorldSectorBuildMeshes;
    frame_enter();
    const GuestVa list_end = load32(arg32(0) + kWorldMaterials) + 4 * load32(arg32(0) + kWorldMaterials + kListCount);
    bool ok = true;
    for (uint32_t t = 0; ok && t < load16(arg32(2) + kSecTriangleCount); ++t) {
        const GuestVa tri = load32(arg32(2) + kSecTriangles) + 8 * t;
        const GuestVa slot = arg32(3) + 4 * load16(tri + 0);
        const GuestVa material = slot < list_end ? load32(slot) : 0;
        ok = call_cdecl(*this, gva::EngMeshBuildListAddTriangle, self, {arg32(1), material, load16(tri + 2), load16(tri + 4), load16(tri + 6)}) != 0;
    }
    const GuestVa header =
        ok ? call_cdecl(*this, gva::EngGeometryBuildMeshes, self, {arg32(1), load32(arg32(0) + kWorldFlags) & kWorldStrips})
           : 0;
    if (header == 0) {
        call_cdecl(*this, gva::EngMeshBuildListDestroy, self, {arg32(1)});
        return leave_with(0);
    }
    store32(arg32(2) + kSecMeshHeader, header);
    leave_with(arg32(0));
}

// (tree) -> the bytes from node 0 through the highest node the tree uses; 0 for none. The walk
// keeps 17 pending nodes and never goes past node 127: a subtree beyond either bound is not
// visited.
GUEST_FUNCTION(EngPackedTreeSize, 0x18668B) {
    const GuestVa tree = stack_arg32(0);
    if (tree == 0) {
        cpu.eax = 0;
        return ret();
    }
    uint32_t pending[kPackedStack];
    unsigned top = 0;
    uint32_t node = 1, highest = 1;
    for (;;) {
        if (node > highest) highest = node;
        const uint32_t left = 2 * node;
        if ((load8(tree + 3 * node) & 0x80) && left <= kPackedLastNode) {
            if (top < kPackedStack && left + 1 <= kPackedLastNode) pending[top++] = left + 1;
            node = left;
            continue;
        }
        if (top == 0) break;
        node = pending[--top];
    }
    cpu.eax = 3 * (highest + 1);
    ret();
}
