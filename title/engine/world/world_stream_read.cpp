// Reading a world chunk: the world record, its material list, the sector tree and the extension
// chunks, built in one memory block sized from the record's totals. Every record and array is
// taken from the block in stream order, and every take is checked against the block's end, so a
// stream whose sectors need more than its totals announce fails instead of running past it. A
// failed read releases what it made (material references, extension data) before the block goes.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_stream_names.h"
#include "title/engine/world/world_tree_steps.h"

using namespace eng_world_stream;

namespace guest {
namespace {
using eng_steps::leave_with;

// The texture coordinate set count the format flags give: bits 16..23, else two or one set by
// the older flags.
uint32_t set_count(uint32_t flags) {
    if (flags & kSetCountMask) return (flags & kSetCountMask) >> 16;
    if (flags & kFlagTwoSets) return 2;
    return (flags & kFlagOneSet) ? 1 : 0;
}

// The block size for the world record at `rec`, or false when it does not fit 32 bits.
bool block_size(GuestVa rec, uint32_t& size) {
    const uint32_t flags = load32(rec + 48), n = load32(rec + 32), t = load32(rec + 28);
    uint32_t term = 0;
    bool over = __builtin_add_overflow(load32(kWorldRegistry), 0u, &size);
    over |= __builtin_mul_overflow(24u, load32(rec + 36), &term) || __builtin_add_overflow(size, term, &size);
    over |= __builtin_mul_overflow(load32(kSectorRegistry), load32(rec + 40), &term) ||
            __builtin_add_overflow(size, term, &size);
    if ((flags & kFlagPrebuilt) == 0) {
        uint32_t per_vertex = 12 + 8 * set_count(flags);
        if (flags & kFlagNormals) per_vertex += 4;
        if (flags & kFlagColours) per_vertex += 4;
        over |= __builtin_mul_overflow(per_vertex, n, &term) || __builtin_add_overflow(size, term, &size);
        over |= __builtin_mul_overflow(8u, t, &term) || __builtin_add_overflow(size, term, &size);
    }
    over |= __builtin_add_overflow(size, load32(rec + 44), &size);
    return !over;
}

void zero_bytes(GuestVa at, uint32_t bytes) {
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) store32(at + i, 0);
    for (; i < bytes; ++i) store8(at + i, 0);
}

// `bytes` taken from the block, or 0 with the out-of-memory error recorded through `record`.
GuestVa take(Routine& rt, GuestVa state, uint32_t bytes, GuestVa record, GuestVa self) {
    const GuestVa at = call_cdecl(rt, gva::EngWorldBlockTake, self, {state, bytes});
    if (at == 0) eng_steps::world_error(rt, record, eng::kErrOutOfMemory, bytes, self);
    return at;
}

// A collision tree whose walk from node 1 reaches node 128 or beyond cannot lie in its field.
bool tree_fits_field(GuestVa field) {
    bool reached[kCollisionLastNode + 1] = {};
    reached[1] = true;
    for (uint32_t node = 1; node <= kCollisionLastNode; ++node) {
        if (!reached[node] || (load8(field + 3 * node) & 0x80) == 0) continue;
        if (2 * node + 1 > kCollisionLastNode) return false;
        reached[2 * node] = reached[2 * node + 1] = true;
    }
    return true;
}

// A child chunk found and read by the routine of its kind; the child, or 0.
GuestVa read_child(Routine& rt, GuestVa stream, GuestVa state, GuestVa world, uint32_t flags, bool leaf, GuestVa self) {
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, leaf ? kChunkLeaf : kChunkPlane, 0, 0}) == 0) return 0;
    return call_cdecl(rt, leaf ? gva::EngWorldSectorStreamRead : gva::EngPlaneSectorStreamRead, self, {stream, state, world, flags});
}

// The object's extension chunk read after its extension constructors ran, then the follow-up
// the pipeline-reference extension asked for. false when the chunk could not be read.
bool read_extensions(Routine& rt, GuestVa registry, GuestVa object, GuestVa stream, GuestVa follow_id, GuestVa follow_arg,
                     GuestVa self) {
    call_cdecl(rt, gva::EngRegistryConstruct, self, {registry, object});
    store32(follow_id, 0);
    store32(follow_arg, 0);
    if (call_cdecl(rt, gva::EngRegistryStreamRead, self, {registry, stream, object}) == 0) return false;
    if (load32(follow_id) != 0)
        call_cdecl(rt, gva::EngRegistryCallExtCallbackB, self, {registry, load32(follow_id), object, load32(follow_arg)});
    return true;
}
}  // namespace
}  // namespace guest

// (reader state, bytes) -> the cursor, advanced by bytes; 0 when they would pass the block's end.
GUEST_FUNCTION(EngWorldBlockTake, 0x191191) {
    const GuestVa state = stack_arg32(0);
    const uint32_t bytes = stack_arg32(1), cursor = load32(state + kReadCursor);
    if (bytes > load32(state + kReadEnd) - cursor) {
        cpu.eax = 0;
        return ret();
    }
    store32(state + kReadCursor, cursor + bytes);
    cpu.eax = cursor;
    ret();
}

// (stream, reader state, world, flags) -> the leaf after its chunk, or 0. A failure after its
// extensions were constructed releases them again.
GUEST_FUNCTION(EngWorldSectorStreamRead, 0x190AB1) {
    constexpr GuestVa self = gva::EngWorldSectorStreamRead;
    frame_enter(kSectorRecordSize + kCollisionField);
    const GuestVa stream = arg32(0), state = arg32(1), world = arg32(2);
    const GuestVa rec = cpu.ebp - kSectorRecordSize, field = rec - kCollisionField;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, eng_stream::kChunkStruct, 0, 0}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngStreamRead, self, {stream, rec, kSectorRecordSize}) != kSectorRecordSize)
        return leave_with(0);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kSectorRecordSize});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 12, 12});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 24, 12});
    const uint32_t t = load32(rec + 4), n = load32(rec + 8);
    // The sector keeps its counts in 16 bits.
    if (n > kMaxCount16 || t > kMaxCount16) return leave_with(0);
    const GuestVa s = take(*this, state, load32(kSectorRegistry), rec, self);
    if (s == 0) return leave_with(0);
    store32(s + kSectorType, 0xFFFFFFFFu);
    for (uint32_t k = 0; k < 12; k += 4) store32(s + kSectorMin + k, load32(rec + 12 + k));
    for (uint32_t k = 0; k < 12; k += 4) store32(s + kSectorMax + k, load32(rec + 24 + k));
    store16(s + kSectorMaterialBase, static_cast<uint16_t>(load32(rec + 0)));
    store16(s + kSectorTriangles, static_cast<uint16_t>(t));
    store16(s + kSectorVertices, static_cast<uint16_t>(n));
    for (uint32_t w : {kSectorTriangleArray, kSectorPositions, kSectorColours, kSectorNormals}) store32(s + w, 0);
    for (uint32_t i = 0; i < kMaxTexSets; ++i) store32(s + kSectorSets + 4 * i, 0);
    for (uint32_t w : {eng_world::kSecPackedTree, eng_world::kSecPipeline, eng_world::kSecCache,
                       eng_world::kSecMeshHeader})
        store32(s + w, 0);
    for (uint32_t head : {eng_world::kSecModelsFlagged, eng_world::kSecModels, eng_world::kSecLights})
        eng_steps::list_make_empty(s + head);

    const uint32_t flags = load32(world + kWorldFlags);
    if ((flags & kFlagPrebuilt) == 0) {
        if (n > 0) {
            GuestVa a = take(*this, state, 12 * n, rec, self);
            if (a == 0) return leave_with(0);
            store32(s + kSectorPositions, a);
            if (call_cdecl(*this, gva::EngStreamReadWords, self, {stream, a, 12 * n}) == 0) return leave_with(0);
            for (auto [flag, slot] : {std::pair{kFlagNormals, kSectorNormals}, std::pair{kFlagColours, kSectorColours}}) {
                if ((flags & flag) == 0) continue;
                if ((a = take(*this, state, 4 * n, rec, self)) == 0) return leave_with(0);
                store32(s + slot, a);
                if (call_cdecl(*this, gva::EngStreamRead, self, {stream, a, 4 * n}) != 4 * n) return leave_with(0);
            }
            for (int32_t i = 0; i < load_s32(world + kWorldSetCount); ++i) {
                if ((a = take(*this, state, 8 * n, rec, self)) == 0) return leave_with(0);
                store32(s + kSectorSets + 4 * static_cast<uint32_t>(i), a);
                if (call_cdecl(*this, gva::EngStreamReadWords, self, {stream, a, 8 * n}) == 0) return leave_with(0);
            }
        }
        if (t > 0) {
            const GuestVa a = take(*this, state, 8 * t, rec, self);
            if (a == 0) return leave_with(0);
            store32(s + kSectorTriangleArray, a);
            if (call_cdecl(*this, gva::EngStreamRead, self, {stream, a, 8 * t}) != 8 * t) return leave_with(0);
            call_cdecl(*this, gva::EngMemKeepOrder, self, {a, 8 * t});
        }
    }
    if (load32(rec + 36) != 0) {
        if (call_cdecl(*this, gva::EngStreamRead, self, {stream, field, kCollisionField}) != kCollisionField)
            return leave_with(0);
        if (!tree_fits_field(field)) return leave_with(0);
        const uint32_t size = (call_cdecl(*this, gva::EngPackedTreeSize, self, {field}) + 3) & ~3u;
        const GuestVa tree = take(*this, state, size, rec, self);
        if (tree == 0) return leave_with(0);
        store32(s + kSectorTree, tree);
        for (uint32_t i = 0; i < size; ++i) store8(tree + i, load8(field + i));
    } else {
        store32(s + kSectorTree, 0);
    }
    if (!read_extensions(*this, kSectorRegistry, s, stream, kSectorFollowId, kSectorFollowArg, self)) {
        call_cdecl(*this, gva::EngWorldTreeDestruct, self, {s});
        return leave_with(0);
    }
    // A pre-built sector carries no triangle arrays to build meshes from: it keeps the mesh
    // header its extension gave, or gets the empty one.
    if ((flags & kFlagPrebuilt) && load32(s + eng_world::kSecMeshHeader) == 0)
        store32(s + eng_world::kSecMeshHeader, eng_world::kMeshHeaderEmpty);
    leave_with(s);
}

// (stream, reader state, world, flags) -> the plane sector after its chunk and both subtrees, or
// 0 with its left subtree released when the right one fails. Planes nest at most 63 deep, as
// many pending subtrees as the engine's tree walks keep.
GUEST_FUNCTION(EngPlaneSectorStreamRead, 0x19127F) {
    constexpr GuestVa self = gva::EngPlaneSectorStreamRead;
    frame_enter(kPlaneRecordSize + 4);
    const GuestVa stream = arg32(0), state = arg32(1), rec = cpu.ebp - kPlaneRecordSize, length = rec - 4;
    const uint32_t flags = arg32(3);
    if (!eng_steps::read_struct_record(*this, stream, rec, kPlaneRecordSize, length, self)) return leave_with(0);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kPlaneRecordSize});
    for (uint32_t off : {4u, 16u, 20u}) call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + off, 4});
    // Tree walks read the coordinate at the axis offset, and a negative axis would mark a leaf.
    const uint32_t axis = load32(rec + 0);
    if (axis != 0 && axis != 4 && axis != 8) return leave_with(0);
    const uint32_t depth = load32(state + kReadDepth);
    if (depth >= kMaxPlaneDepth) return leave_with(0);
    const GuestVa p = take(*this, state, kPlaneRecordSize, rec, self);
    if (p == 0) return leave_with(0);
    store32(p + kPlaneAxis, axis);
    store32(p + kPlaneValue, load32(rec + 4));
    const bool split = (flags & kFlagSplitExtents) != 0;
    store32(p + kPlaneLeftExtent, load32(rec + (split ? 16 : 4)));
    store32(p + kPlaneRightExtent, load32(rec + (split ? 20 : 4)));
    store32(state + kReadDepth, depth + 1);
    const GuestVa left = read_child(*this, stream, state, arg32(2), flags, load32(rec + 8) != 0, self);
    store32(p + kPlaneLeft, left);
    if (left == 0) return leave_with(0);
    const GuestVa right = read_child(*this, stream, state, arg32(2), flags, load32(rec + 12) != 0, self);
    store32(p + kPlaneRight, right);
    if (right == 0) {
        call_cdecl(*this, gva::EngWorldTreeDestruct, self, {left});
        return leave_with(0);
    }
    store32(state + kReadDepth, depth);
    leave_with(p);
}

// (stream) -> the world read from a world chunk's contents, as one block, or 0.
GUEST_FUNCTION(EngWorldStreamRead, 0x1903BF) {
    constexpr GuestVa self = gva::EngWorldStreamRead;
    frame_enter(kWorldRecordSize + kReadStateSize + 4);
    const GuestVa stream = arg32(0), rec = cpu.ebp - kWorldRecordSize, state = rec - kReadStateSize,
                  length = state - 4;
    if (!eng_steps::read_struct_record(*this, stream, rec, kWorldRecordSize, length, self)) return leave_with(0);
    call_cdecl(*this, gva::EngMemKeepOrder, self, {rec, kWorldRecordSize});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 4, 12});
    call_cdecl(*this, gva::EngMemFixWordOrder, self, {rec + 16, 12});
    const uint32_t flags = load32(rec + 48);
    // A sector has eight set pointers.
    if (set_count(flags) > kMaxTexSets) return leave_with(0);
    uint32_t size = 0;
    if (!block_size(rec, size)) return leave_with(0);
    const GuestVa w = eng_steps::mem_alloc(*this, size, self);
    if (w == 0) {
        eng_steps::world_error(*this, rec, eng::kErrOutOfMemory, size, self);
        return leave_with(0);
    }
    zero_bytes(w, size);
    store32(state + kReadCursor, w + load32(kWorldRegistry));
    store32(state + kReadEnd, w + size);
    store32(state + kReadDepth, 0);

    for (uint32_t i = 0; i < 4; ++i) store8(w + i, i == 0 ? eng_world::kObjectTypeWorld : 0);
    store32(w + eng_world::kWorldNodeWord, 0);
    store8(w + eng_world::kWorldPrivate, eng_world::kWorldSingleBlock);
    call_cdecl(*this, gva::EngWorldListAdd, self, {w, size});
    store32(w + kWorldFlags, flags);
    store32(w + eng_world::kWorldOrder, 2);
    call_cdecl(*this, gva::EngWorldSetVector, self, {w, rec + 16});
    for (uint32_t k = 0; k < 3; ++k) {
        fld_f32(rec + 4 + 4 * k);
        fmul(K(kOriginFactor));
        fstp_f32(w + kWorldOrigin + 4 * k);
    }
    store32(w + kWorldSetCount, set_count(flags));
    store32(w + kWorldRoot, 0);
    store32(w + eng_world::kWorldPipeline, 0);

    bool ok = call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, 8, 0, 0}) != 0 &&
              call_cdecl(*this, gva::EngMaterialListStreamRead, self, {stream, w + kWorldMaterials}) != 0;
    GuestVa root = 0;
    if (ok) root = read_child(*this, stream, state, w, flags, load32(rec + 0) != 0, self);
    store32(w + kWorldRoot, root);
    if (root != 0) {
        store32(w + eng_world::kWorldGroupCount, 0);
        store32(w + eng_world::kWorldGroupCursor, w + eng_world::kWorldGroups);
        for (uint32_t head : {eng_world::kWorldGroups, eng_world::kWorldLocalLights, eng_world::kWorldGlobalLights})
            eng_steps::list_make_empty(w + head);
        call_cdecl(*this, gva::EngWorldCalcGeometryBox, self, {w, w + eng_world::kWorldBox});
        call_cdecl(*this, gva::EngWorldUpdateCellBoxes, self, {w});
        call_cdecl(*this, gva::EngWorldSetSectorRenderCallback, self, {w, 0});
        if (read_extensions(*this, kWorldRegistry, w, stream, kWorldFollowId, kWorldFollowArg, self)) {
            if (call_cdecl(*this, gva::EngWorldBuildMeshes, self, {w}) != 0) return leave_with(w);
            call_cdecl(*this, gva::EngWorldDestroy, self, {w});
            return leave_with(0);
        }
        call_cdecl(*this, gva::EngRegistryDestruct, self, {kWorldRegistry, w});
        call_cdecl(*this, gva::EngWorldTreeDestruct, self, {root});
    }
    // Nothing made in the block may outlive it.
    call_cdecl(*this, gva::EngMaterialListDeinit, self, {w + kWorldMaterials});
    call_cdecl(*this, gva::EngWorldListRemove, self, {w});
    eng_steps::mem_free(*this, w, self);
    leave_with(0);
}
