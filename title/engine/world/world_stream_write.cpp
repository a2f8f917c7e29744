// Writing a world as one chunk: the world record with the tree's totals, the material list, the
// sector tree (plane sectors and leaves, left before right) and the extension chunks, every
// length measured before its header is written.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/world/world_steps.h"
#include "title/engine/world/world_stream_names.h"

using namespace eng_world_stream;

namespace guest {
namespace {
using eng_steps::leave_with;

// Serialises a world from guest memory in two kinds of step: size routines add up what a chunk
// will hold, and write routines emit it. The two must take the same branches for the same world,
// or a header's length no longer matches the bytes behind it. The world routine counts the tree
// first, then writes its own parts and hands the root to child_write, which picks the leaf or
// plane routine by the sign of the node's type word; planes recurse the same way. Records are
// assembled in the local frame, so the world is only read. A 0 from a failed write is passed up
// through the callers, and nothing here takes back bytes already written.
bool is_leaf(GuestVa sector) { return load_s32(sector + kSectorType) < 0; }

// Stamps the same version and build on each chunk. The length counts only what follows the header,
// so a parent adds 12 for each child chunk's own header.
uint32_t header(Routine& rt, GuestVa stream, uint32_t type, uint32_t length, GuestVa self) {
    return call_cdecl(rt, gva::EngStreamWriteChunkHeader, self, {stream, type, length, eng_stream::kChunkVersion, eng_stream::kChunkBuild});
}

// A child's content length, or its chunk written, by the routine of its kind.
uint32_t child_size(Routine& rt, GuestVa child, GuestVa world, uint32_t flags, GuestVa self) {
    return call_cdecl(rt, is_leaf(child) ? gva::EngWorldSectorStreamGetSize : gva::EngPlaneSectorStreamGetSize, self, {child, world, flags});
}
// The argument order differs from child_size: the stream comes second, before the world and flags.
uint32_t child_write(Routine& rt, GuestVa child, GuestVa stream, GuestVa world, uint32_t flags, GuestVa self) {
    return call_cdecl(rt, is_leaf(child) ? gva::EngWorldSectorStreamWrite : gva::EngPlaneSectorStreamWrite, self, {child, stream, world, flags});
}

// The collision bytes a leaf stores: its tree's size rounded up to a multiple of 4.
uint32_t collision_bytes(Routine& rt, GuestVa sector, GuestVa self) {
    // The size routine answers 0 for a null tree, so a leaf without one adds nothing to the
    // totals. A tree whose highest node is 5 measures 3 * 6 = 18 bytes and counts as 20.
    const uint32_t size = call_cdecl(rt, gva::EngPackedTreeSize, self, {load32(sector + kSectorTree)});
    return (size + 3) & ~3u;
}
}  // namespace
}  // namespace guest

// (world, five totals out) -> 1 with the triangles, vertices, plane sectors, leaves and
// collision bytes of the tree; 0 when a path holds more plane sectors than the walk's 63
// pending right children.
GUEST_FUNCTION(EngWorldCountSectors, 0x1902A0) {
    constexpr GuestVa self = gva::EngWorldCountSectors;
    frame_enter(4 * kStackEntries);
    const GuestVa stack = cpu.ebp - 4 * kStackEntries;
    // The totals are built up in the caller's words, so they must start at zero; after a 0 answer
    // they hold only a partial count.
    for (uint32_t k = 1; k <= 5; ++k) store32(arg32(k), 0);
    GuestVa current = load32(arg32(0) + kWorldRoot);
    int32_t index = 0;
    do {
        if (!is_leaf(current)) {
            store32(arg32(3), load32(arg32(3)) + 1);
            // The index is raised before the store, so slot 0 never holds a child. Only a plane
            // whose left side is still being walked occupies a slot: a chain running down the
            // right reuses slot 1, while one running down the left takes a new slot at each plane.
            if (++index >= static_cast<int32_t>(kStackEntries)) return leave_with(0);
            store32(stack + 4 * static_cast<uint32_t>(index), load32(current + kPlaneRight));
            current = load32(current + kPlaneLeft);
            continue;
        }
        store32(arg32(4), load32(arg32(4)) + 1);
        store32(arg32(1), load32(arg32(1)) + load16(current + kSectorTriangles));
        store32(arg32(2), load32(arg32(2)) + load16(current + kSectorVertices));
        store32(arg32(5), load32(arg32(5)) + collision_bytes(*this, current, self));
        // After the last leaf this loads the unfilled slot 0, but the index then drops to -1 and
        // the loop ends before the value is used. With one plane and two leaves the index runs 1,
        // 0, -1.
        current = load32(stack + 4 * static_cast<uint32_t>(index));
        --index;
    } while (index >= 0);
    leave_with(1);
}

// Measures the leaf's struct chunk without its header. The flags come from the world, as in the
// write, so both choose the same arrays. With 4 vertices, 2 triangles, normals, colours and one
// set, the arrays add 48 + 16 + 16 + 32 + 16 = 128 bytes to the record.
GUEST_FUNCTION(EngWorldSectorStreamGetStructSize, 0x18FA6E) {
    const GuestVa sector = stack_arg32(0), world = stack_arg32(1);
    const uint32_t n = load16(sector + kSectorVertices), t = load16(sector + kSectorTriangles);
    const uint32_t flags = load32(world + kWorldFlags);
    uint32_t size = kSectorRecordSize;
    if ((flags & kFlagPrebuilt) == 0) {
        size += 12 * n;
        if (flags & kFlagNormals) size += 4 * n;
        if (flags & kFlagColours) size += 4 * n;
        // A negative set count writes no sets, so it measures none either.
        const int32_t sets = load_s32(world + kWorldSetCount);
        if (sets > 0) size += 8 * n * static_cast<uint32_t>(sets);
        size += 8 * t;
    }
    // The field has a fixed size whatever the tree measures, because the write pads it with zeros.
    if (load32(sector + kSectorTree) != 0) size += kCollisionField;
    cpu.eax = size;
    ret();
}

GUEST_FUNCTION(EngWorldSectorStreamGetSize, 0x18FA2E) {
    constexpr GuestVa self = gva::EngWorldSectorStreamGetSize;
    frame_enter();
    const uint32_t body = call_cdecl(*this, gva::EngWorldSectorStreamGetStructSize, self, {arg32(0), arg32(1), arg32(2)});
    // One 12 is the struct chunk's header, the other the extension chunk's. This leaf's own header
    // is left for the caller to add.
    leave_with(body + 12 + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kSectorRegistry, arg32(0)}) + 12);
}

// Recurses through the whole subtree. Each plane's write calls it again for its own header, so a
// deep leaf is measured once more for every plane above it.
GUEST_FUNCTION(EngPlaneSectorStreamGetSize, 0x18FB25) {
    constexpr GuestVa self = gva::EngPlaneSectorStreamGetSize;
    frame_enter();
    const GuestVa plane = arg32(0);
    const uint32_t left = child_size(*this, load32(plane + kPlaneLeft), arg32(1), arg32(2), self);
    const uint32_t right = child_size(*this, load32(plane + kPlaneRight), arg32(1), arg32(2), self);
    leave_with(kPlaneChunkBase + left + 12 + right + 12);
}

GUEST_FUNCTION(EngWorldStreamGetSize, 0x18F98E) {
    constexpr GuestVa self = gva::EngWorldStreamGetSize;
    frame_enter();
    const GuestVa world = arg32(0);
    const uint32_t list = call_cdecl(*this, gva::EngMaterialListStreamGetSize, self, {world + kWorldMaterials});
    const uint32_t root = child_size(*this, load32(world + kWorldRoot), world, load32(world + kWorldFlags), self);
    const uint32_t ext = call_cdecl(*this, gva::EngRegistryStreamSize, self, {kWorldRegistry, world});
    // The base has to cover the struct header and the world record, the parts written ahead of the
    // material list.
    leave_with(kWorldChunkBase + list + 12 + root + 12 + ext + 12);
}

// (plane, stream, world, flags) -> plane after its chunk and both subtrees, or 0.
GUEST_FUNCTION(EngPlaneSectorStreamWrite, 0x1900F6) {
    constexpr GuestVa self = gva::EngPlaneSectorStreamWrite;
    frame_enter(kPlaneRecordSize);
    const GuestVa plane = arg32(0), stream = arg32(1), rec = cpu.ebp - kPlaneRecordSize;
    const uint32_t length = call_cdecl(*this, gva::EngPlaneSectorStreamGetSize, self, {plane, arg32(2), arg32(3)});
    if (header(*this, stream, kChunkPlane, length, self) == 0) return leave_with(0);
    if (header(*this, stream, eng_stream::kChunkStruct, kPlaneRecordSize, self) == 0) return leave_with(0);
    store32(rec + 0, load32(plane + kPlaneAxis));
    store32(rec + 4, load32(plane + kPlaneValue));
    // Uses the same test as child_write, so the mark always agrees with the kind of chunk that
    // follows for that child.
    store32(rec + 8, is_leaf(load32(plane + kPlaneLeft)) ? 1 : 0);
    store32(rec + 12, is_leaf(load32(plane + kPlaneRight)) ? 1 : 0);
    store32(rec + 16, load32(plane + kPlaneLeftExtent));
    store32(rec + 20, load32(plane + kPlaneRightExtent));
    // Only the split value and the two extents get the word fix; the axis and the leaf marks are
    // left out. It works on the local record, so the plane itself keeps its values.
    for (uint32_t off : {4u, 16u, 20u}) call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + off, 4});
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kPlaneRecordSize});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, rec, kPlaneRecordSize}) == 0) return leave_with(0);
    // The children must follow in the order of the marks in the record, left first. A failure
    // below ends the write here, with the plane's header and record already in the stream.
    if (child_write(*this, load32(plane + kPlaneLeft), stream, arg32(2), arg32(3), self) == 0) return leave_with(0);
    if (child_write(*this, load32(plane + kPlaneRight), stream, arg32(2), arg32(3), self) == 0) return leave_with(0);
    leave_with(plane);
}

// (sector, stream, world, flags) -> sector after its chunk, or 0; a collision tree larger than
// the 384-byte field cannot be stored and fails the write.
GUEST_FUNCTION(EngWorldSectorStreamWrite, 0x18FDD3) {
    constexpr GuestVa self = gva::EngWorldSectorStreamWrite;
    frame_enter(kSectorRecordSize + kCollisionField);
    const GuestVa sector = arg32(0), stream = arg32(1), world = arg32(2);
    // The collision field lies directly below the record in the frame, which is why the frame
    // reserves the sum of both sizes.
    const GuestVa rec = cpu.ebp - kSectorRecordSize, field = rec - kCollisionField;
    const uint32_t n = load16(sector + kSectorVertices), t = load16(sector + kSectorTriangles);
    const GuestVa tree = load32(sector + kSectorTree);
    const uint32_t tree_bytes = tree != 0 ? collision_bytes(*this, sector, self) : 0;
    // Checked before this leaf's first header goes out, and it also keeps the copy below inside
    // the field. Node 127, the last one the size routine visits, gives 3 * 128 = 384 bytes, an
    // exact fit.
    if (tree_bytes > kCollisionField) return leave_with(0);
    const uint32_t length = call_cdecl(*this, gva::EngWorldSectorStreamGetSize, self, {sector, world, arg32(3)});
    if (header(*this, stream, kChunkLeaf, length, self) == 0) return leave_with(0);
    const uint32_t body = call_cdecl(*this, gva::EngWorldSectorStreamGetStructSize, self, {sector, world, arg32(3)});
    if (header(*this, stream, eng_stream::kChunkStruct, body, self) == 0) return leave_with(0);
    store32(rec + 0, load16(sector + kSectorMaterialBase));
    store32(rec + 4, t);
    store32(rec + 8, n);
    for (uint32_t k = 0; k < 3; ++k) store32(rec + 12 + 4 * k, load32(sector + kSectorMin + 4 * k));
    for (uint32_t k = 0; k < 3; ++k) store32(rec + 24 + 4 * k, load32(sector + kSectorMax + 4 * k));
    store32(rec + 36, tree != 0 ? 1 : 0);
    // Without this store the last word would carry leftover frame bytes into the stream.
    store32(rec + 40, 0);
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 12, 12});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 24, 12});
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kSectorRecordSize});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, rec, kSectorRecordSize}) == 0) return leave_with(0);
    const uint32_t flags = load32(world + kWorldFlags);
    // The tests from here on mirror EngWorldSectorStreamGetStructSize; a new array or condition
    // must be added in both places.
    if ((flags & kFlagPrebuilt) == 0) {
        // With no vertices these arrays measure 0 bytes, so skipping them keeps the length right
        // and leaves their pointers unread.
        if (n > 0) {
            if (call_cdecl(*this, gva::EngStreamWriteWords, self, {stream, load32(sector + kSectorPositions), 12 * n}) == 0)
                return leave_with(0);
            if ((flags & kFlagNormals) &&
                call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(sector + kSectorNormals), 4 * n}) == 0)
                return leave_with(0);
            if ((flags & kFlagColours) &&
                call_cdecl(*this, gva::EngStreamWrite, self, {stream, load32(sector + kSectorColours), 4 * n}) == 0)
                return leave_with(0);
            // The signed comparison makes a negative count write no sets, in step with the size
            // routine.
            for (int32_t i = 0; i < load_s32(world + kWorldSetCount); ++i)
                if (call_cdecl(*this, gva::EngStreamWriteWords, self, {stream, load32(sector + kSectorSets + 4 * static_cast<uint32_t>(i)), 8 * n}) == 0)
                    return leave_with(0);
        }
        if (t > 0 &&
            call_cdecl(*this, gva::EngStreamWriteBytesB, self, {stream, load32(sector + kSectorTriangleArray), 8 * t}) == 0)
            return leave_with(0);
    }
    if (tree != 0) {
        // The whole field is cleared first so that the bytes past the tree go out as zeros: a tree
        // of 20 rounded bytes is followed by 364 of them.
        for (uint32_t i = 0; i < kCollisionField; i += 4) store32(field + i, 0);
        for (uint32_t i = 0; i < tree_bytes; ++i) store8(field + i, load8(tree + i));
        if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, field, kCollisionField}) == 0) return leave_with(0);
    }
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kSectorRegistry, stream, sector}) == 0) return leave_with(0);
    leave_with(sector);
}

// (world, stream) -> world after its whole chunk, or 0 at the first failed write, or before
// writing anything for a tree deeper than the counting walk holds.
GUEST_FUNCTION(EngWorldStreamWrite, 0x18FBD5) {
    constexpr GuestVa self = gva::EngWorldStreamWrite;
    frame_enter(kWorldRecordSize + 4);
    const GuestVa world = arg32(0), stream = arg32(1), rec = cpu.ebp - kWorldRecordSize;
    const uint32_t flags = load32(world + kWorldFlags);
    // Words 7..11 of the record are the totals.
    if (call_cdecl(*this, gva::EngWorldCountSectors, self, {world, rec + 28, rec + 32, rec + 36, rec + 40, rec + 44}) == 0)
        return leave_with(0);
    // The count has already put its totals into the record, at bytes 28 to 47, so the record must
    // not be cleared from here until it is written.
    const uint32_t length = call_cdecl(*this, gva::EngWorldStreamGetSize, self, {world});
    if (header(*this, stream, kChunkWorld, length, self) == 0) return leave_with(0);
    if (header(*this, stream, eng_stream::kChunkStruct, kWorldRecordSize, self) == 0) return leave_with(0);
    store32(rec + 0, is_leaf(load32(world + kWorldRoot)) ? 1 : 0);
    for (uint32_t k = 0; k < 3; ++k) {
        // Each origin float is scaled on its way into the record; the world keeps the unscaled
        // value.
        fld_f32(world + kWorldOrigin + 4 * k);
        fmul(K(kOriginFactor));
        fstp_f32(rec + 4 + 4 * k);
    }
    const GuestVa vector = call_cdecl(*this, gva::EngWorldGetVector, self, {world});
    for (uint32_t k = 0; k < 3; ++k) store32(rec + 16 + 4 * k, load32(vector + 4 * k));
    // The low byte of the set count lands in bits 16 to 23, so a count of 2 adds 0x20000. The
    // combined word goes only into the record; the tree below is written with the world's own
    // flags.
    store32(rec + 48, flags | static_cast<uint32_t>(load8(world + kWorldSetCount)) << 16 | kFlagSplitExtents);
    // The two float triples get the word fix; the root mark, the totals and the flags word do not.
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 4, 12});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 16, 12});
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kWorldRecordSize});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, rec, kWorldRecordSize}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngMaterialListStreamWrite, self, {world + kWorldMaterials, stream}) == 0) return leave_with(0);
    if (child_write(*this, load32(world + kWorldRoot), stream, world, flags, self) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kWorldRegistry, stream, world}) == 0) return leave_with(0);
    leave_with(world);
}
