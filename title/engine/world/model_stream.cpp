// Model, model-group and geometry-list chunks. A stand-alone model carries its geometry; inside
// a group, models name their node and geometry by index into the group's node list and
// geometry list, so a geometry shared by several models is stored once. Groups are read back
// with their models in reverse order.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::first_link;
using eng_steps::is_head;
using eng_steps::leave_with;
using eng_steps::model_error;
using eng_steps::model_of_link;
using eng_steps::write_header;

constexpr uint32_t kHeader = eng_stream::kHeaderSize;

inline GuestVa list_entry(GuestVa list, uint32_t i) { return load32(list + kArrayList) + 4 * i; }

// A geometry list given up whatever state it is in: its references released, its array freed,
// both words cleared.
void drop_geometry_list(Routine& rt, GuestVa list, GuestVa self) {
    if (load32(list + kArrayCount) != 0)
        call_cdecl(rt, gva::EngGeometryListRelease, self, {list});
    else if (load32(list + kArrayList) != 0)
        eng_steps::mem_free(rt, load32(list + kArrayList), self);
    store32(list + kArrayList, 0);
    store32(list + kArrayCount, 0);
}

// The node array of a read node list given back; an empty list's array too, which the node
// list's own release leaves alone.
void release_node_list(Routine& rt, GuestVa list, GuestVa self) {
    if (load32(list + kArrayCount) != 0)
        call_cdecl(rt, gva::EngNodeListDestroy, self, {list});
    else if (load32(list + kArrayList) != 0)
        eng_steps::mem_free(rt, load32(list + kArrayList), self);
}

// Entry `index` of a node or geometry list named by stored data: false when the list has no such
// entry (a negative count has none).
bool stored_entry(GuestVa list, uint32_t index, uint32_t& entry) {
    const int32_t i = static_cast<int32_t>(index), count = load_s32(list + kArrayCount);
    if (i < 0 || i >= count) return false;
    entry = load32(list_entry(list, static_cast<uint32_t>(i)));
    return true;
}

// A struct chunk of one count word; the stream, or 0.
uint32_t write_count(Routine& rt, GuestVa stream, GuestVa word, uint32_t count, GuestVa self) {
    if (write_header(rt, stream, eng_stream::kChunkStruct, 4, self) == 0) return 0;
    store32(word, count);
    return call_cdecl(rt, gva::EngStreamWrite, self, {stream, word, 4});
}
}  // namespace
}  // namespace guest

// (model) -> its stand-alone chunk's body length: struct, geometry and extension chunks.
GUEST_FUNCTION(EngModelStreamGetSize, 0x181388) {
    constexpr GuestVa self = gva::EngModelStreamGetSize;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4;
    store32(size, kHeader + kModelRecordSize);
    if (load32(arg32(0) + kModelGeometry) != 0)
        store32(size, load32(size) + kHeader +
                          call_cdecl(*this, gva::EngGeometryStreamGetSize, self, {load32(arg32(0) + kModelGeometry)}));
    store32(size, load32(size) + kHeader + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kModelRegistry, arg32(0)}));
    leave_with(load32(size));
}

GUEST_FUNCTION(EngModelStreamGetStructSize, 0x1813D9) {
    cpu.eax = kModelRecordSize;
    ret();
}

// (model) -> its chunk's body length inside a group: struct and extension chunks.
GUEST_FUNCTION(EngModelStreamGetSharedSize, 0x18190D) {
    frame_enter();
    leave_with(kHeader + kModelRecordSize + kHeader +
               call_cdecl(*this, gva::EngRegistryStreamSize, gva::EngModelStreamGetSharedSize, {kModelRegistry, arg32(0)}));
}

// (group) -> its chunk's body length, with the node and geometry lists built for the purpose and
// released again; 0 when they cannot be built (or the group has no root to build from).
GUEST_FUNCTION(EngModelGroupStreamGetSize, 0x1813EB) {
    constexpr GuestVa self = gva::EngModelGroupStreamGetSize;
    frame_enter(32);
    const GuestVa nodes = cpu.ebp - 16, geometries = cpu.ebp - 24, size = cpu.ebp - 28, link = cpu.ebp - 32;
    if (load32(arg32(0) + kGroupRoot) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngNodeListCreate, self, {nodes, load32(arg32(0) + kGroupRoot)}) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngGeometryListCollect, self, {geometries, arg32(0)}) == 0) {
        call_cdecl(*this, gva::EngNodeListDestroy, self, {nodes});
        return leave_with(0);
    }
    store32(size, kHeader + 4);
    store32(size, load32(size) + kHeader + call_cdecl(*this, gva::EngNodeListStreamGetSize, self, {nodes}));
    store32(size, load32(size) + kHeader + call_cdecl(*this, gva::EngGeometryListStreamGetSize, self, {geometries}));
    for (store32(link, first_link(arg32(0))); !is_head(arg32(0), load32(link)); store32(link, load32(load32(link))))
        store32(size, load32(size) + kHeader +
                          call_cdecl(*this, gva::EngModelStreamGetSharedSize, self, {model_of_link(load32(link))}));
    store32(size, load32(size) + kHeader + call_cdecl(*this, gva::EngRegistryStreamSize, self, {kGroupRegistry, arg32(0)}));
    call_cdecl(*this, gva::EngGeometryListRelease, self, {geometries});
    call_cdecl(*this, gva::EngNodeListDestroy, self, {nodes});
    leave_with(load32(size));
}

// (list): every entry released and the array freed; a list of no entries is left alone.
GUEST_FUNCTION(EngGeometryListRelease, 0x1814B0) {
    constexpr GuestVa self = gva::EngGeometryListRelease;
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    if (load32(arg32(0) + kArrayCount) != 0) {
        for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kArrayCount); store32(i, load32(i) + 1))
            call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(list_entry(arg32(0), load32(i)))});
        eng_steps::mem_free(*this, load32(arg32(0) + kArrayList), self);
    }
    leave_with(arg32(0));
}

// (list) -> its chunk's body length: the count's struct chunk and every geometry chunk.
GUEST_FUNCTION(EngGeometryListStreamGetSize, 0x181506) {
    constexpr GuestVa self = gva::EngGeometryListStreamGetSize;
    frame_enter(8);
    const GuestVa size = cpu.ebp - 4, i = cpu.ebp - 8;
    store32(size, kHeader + 4);
    for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kArrayCount); store32(i, load32(i) + 1))
        store32(size, load32(size) + kHeader +
                          call_cdecl(*this, gva::EngGeometryStreamGetSize, self, {load32(list_entry(arg32(0), load32(i)))}));
    leave_with(load32(size));
}

// (list, group) -> list holding the group's distinct geometries in the order their models are
// met, one reference each; 0 with {2, 0x80000013} when the array cannot be had, and 0 with the
// list empty when a model has no geometry to store.
GUEST_FUNCTION(EngGeometryListCollect, 0x18155D) {
    constexpr GuestVa self = gva::EngGeometryListCollect;
    frame_enter(16);
    const GuestVa err = cpu.ebp - 8, n = cpu.ebp - 12, link = cpu.ebp - 16;
    const GuestVa list = arg32(0);
    store32(n, call_cdecl(*this, gva::EngModelGroupGetModelCount, self, {arg32(1)}));
    store32(list + kArrayList, 0);
    if (load_s32(n) > 0) {
        store32(list + kArrayList, eng_steps::mem_alloc(*this, 4 * load32(n), self));
        if (load32(list + kArrayList) == 0) {
            eng_steps::world_error(*this, err, eng::kErrOutOfMemory, 4 * load32(n), self);
            return leave_with(0);
        }
    }
    store32(list + kArrayCount, 0);
    for (store32(link, first_link(arg32(1))); !is_head(arg32(1), load32(link)); store32(link, load32(load32(link)))) {
        const GuestVa g = load32(model_of_link(load32(link)) + kModelGeometry);
        if (g == 0) {
            drop_geometry_list(*this, arg32(0), self);
            return leave_with(0);
        }
        if (call_cdecl(*this, gva::EngGeometryListFind, self, {arg32(0), g, 0}) != 0) continue;
        call_cdecl(*this, gva::EngGeometryAddRef, self, {g});
        store32(list_entry(arg32(0), load32(arg32(0) + kArrayCount)), g);
        store32(arg32(0) + kArrayCount, load32(arg32(0) + kArrayCount) + 1);
    }
    leave_with(arg32(0));
}

// (list, geometry, index out or 0) -> 1 with the first equal entry's index stored, else 0.
GUEST_FUNCTION(EngGeometryListFind, 0x181668) {
    const GuestVa list = stack_arg32(0);
    for (int32_t i = 0; i < load_s32(list + kArrayCount); ++i) {
        if (load32(list_entry(list, static_cast<uint32_t>(i))) != stack_arg32(1)) continue;
        if (stack_arg32(2) != 0) store32(stack_arg32(2), static_cast<uint32_t>(i));
        cpu.eax = 1;
        return ret();
    }
    cpu.eax = 0;
    ret();
}

// (model, stream) -> model, written stand-alone with its geometry; or 0.
GUEST_FUNCTION(EngModelStreamWrite, 0x18170D) {
    frame_enter(kCtxSize);
    const GuestVa ctx = cpu.ebp - kCtxSize;
    for (uint32_t w = 0; w < kCtxSize; w += 4) store32(ctx + w, 0);
    store32(ctx + kCtxStream, arg32(1));
    store32(ctx + kCtxSuccess, 1);
    leave_with(call_cdecl(*this, gva::EngModelStreamWriteEx, gva::EngModelStreamWrite, {arg32(0), ctx}));
}

// (model, context) -> model, written with node and geometry indexes when the context has those
// lists, else with its geometry; 0 with the context's success word cleared on any failure
// (which also ends a walk using this as its callback). A model without a geometry has nothing to
// store and fails.
GUEST_FUNCTION(EngModelStreamWriteEx, 0x181742) {
    constexpr GuestVa self = gva::EngModelStreamWriteEx;
    frame_enter(24);
    const GuestVa record = cpu.ebp - 24;
    const GuestVa m = arg32(0), ctx = arg32(1), stream = load32(ctx + kCtxStream);
    auto fail = [&] {
        store32(arg32(1) + kCtxSuccess, 0);
        leave_with(0);
    };
    if (load32(m + kModelGeometry) == 0) return fail();
    const bool shared = load32(ctx + kCtxGeometries + kArrayCount) != 0;
    const uint32_t length = call_cdecl(*this, shared ? gva::EngModelStreamGetSharedSize : gva::EngModelStreamGetSize, self, {m});
    if (write_header(*this, stream, kChunkModel, length, self) == 0 ||
        write_header(*this, stream, eng_stream::kChunkStruct, kModelRecordSize, self) == 0)
        return fail();
    store32(record + kRecNodeIndex, 0);
    store32(record + kRecGeometryIndex, 0);
    store32(record + kRecFlags, load8(arg32(0) + kModelFlags));
    store32(record + 12, 0);
    if (load32(arg32(1) + kCtxNodes + kArrayCount) != 0 &&
        call_cdecl(*this, gva::EngNodeListFindIndex, self, {arg32(1) + kCtxNodes, load32(arg32(0) + kModelNode), record + kRecNodeIndex}) == 0)
        return fail();
    if (shared && call_cdecl(*this, gva::EngGeometryListFind, self, {arg32(1) + kCtxGeometries, load32(arg32(0) + kModelGeometry),
                                                          record + kRecGeometryIndex}) == 0)
        return fail();
    call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kModelRecordSize});
    if (call_cdecl(*this, gva::EngStreamWrite, self, {stream, record, kModelRecordSize}) == 0) return fail();
    if (!shared && call_cdecl(*this, gva::EngGeometryStreamWrite, self, {load32(arg32(0) + kModelGeometry), stream}) == 0)
        return fail();
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kModelRegistry, stream, arg32(0)}) == 0) return fail();
    leave_with(arg32(0));
}

// (group, stream) -> group: the count, the node list, the geometry list, each model in list
// order and the extension chunk; 0 at the first failure (also for a group without a root),
// both lists released on every path that built them.
GUEST_FUNCTION(EngModelGroupStreamWrite, 0x181950) {
    constexpr GuestVa self = gva::EngModelGroupStreamWrite;
    frame_enter(36);
    const GuestVa ctx = cpu.ebp - 32, word = cpu.ebp - 36;
    const GuestVa group = arg32(0), stream = arg32(1);
    if (load32(group + kGroupRoot) == 0) return leave_with(0);
    if (write_header(*this, stream, kChunkModelGroup, call_cdecl(*this, gva::EngModelGroupStreamGetSize, self, {group}), self) == 0)
        return leave_with(0);
    if (write_count(*this, stream, word, call_cdecl(*this, gva::EngModelGroupGetModelCount, self, {group}), self) == 0)
        return leave_with(0);
    for (uint32_t w = 0; w < kCtxSize; w += 4) store32(ctx + w, 0);
    store32(ctx + kCtxStream, arg32(1));
    store32(ctx + kCtxSuccess, 1);
    const GuestVa nodes = ctx + kCtxNodes, geometries = ctx + kCtxGeometries;
    if (call_cdecl(*this, gva::EngNodeListCreate, self, {nodes, load32(arg32(0) + kGroupRoot)}) == 0) return leave_with(0);
    auto fail = [&] {
        call_cdecl(*this, gva::EngNodeListDestroy, self, {nodes});
        leave_with(0);
    };
    if (call_cdecl(*this, gva::EngNodeListStreamWrite, self, {nodes, arg32(1)}) == 0) return fail();
    if (call_cdecl(*this, gva::EngGeometryListCollect, self, {geometries, arg32(0)}) == 0) return fail();
    if (call_cdecl(*this, gva::EngGeometryListStreamWrite, self, {geometries, arg32(1)}) == 0) {
        call_cdecl(*this, gva::EngGeometryListRelease, self, {geometries});
        return fail();
    }
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {arg32(0), gva::EngModelStreamWriteEx, ctx});
    call_cdecl(*this, gva::EngGeometryListRelease, self, {geometries});
    call_cdecl(*this, gva::EngNodeListDestroy, self, {nodes});
    if (load32(ctx + kCtxSuccess) == 0) return leave_with(0);
    if (call_cdecl(*this, gva::EngRegistryStreamWrite, self, {kGroupRegistry, arg32(1), arg32(0)}) == 0) return leave_with(0);
    leave_with(arg32(0));
}

// (list, stream) -> list: the count, then each geometry's chunk; or 0.
GUEST_FUNCTION(EngGeometryListStreamWrite, 0x181AD8) {
    constexpr GuestVa self = gva::EngGeometryListStreamWrite;
    frame_enter(8);
    const GuestVa word = cpu.ebp - 4, i = cpu.ebp - 8;
    const GuestVa list = arg32(0), stream = arg32(1);
    if (write_header(*this, stream, kChunkGeometryList, call_cdecl(*this, gva::EngGeometryListStreamGetSize, self, {list}), self) ==
            0 ||
        write_count(*this, stream, word, load32(list + kArrayCount), self) == 0)
        return leave_with(0);
    for (store32(i, 0); load_s32(i) < load_s32(arg32(0) + kArrayCount); store32(i, load32(i) + 1))
        if (call_cdecl(*this, gva::EngGeometryStreamWrite, self, {load32(list_entry(arg32(0), load32(i))), arg32(1)}) == 0)
            return leave_with(0);
    leave_with(arg32(0));
}

// (stream) -> a stand-alone model with its own geometry, or 0.
GUEST_FUNCTION(EngModelStreamRead, 0x181BAD) {
    frame_enter(16);
    const GuestVa lists = cpu.ebp - 16;
    for (uint32_t w = 0; w < 16; w += 4) store32(lists + w, 0);
    leave_with(call_cdecl(*this, gva::EngModelStreamReadEx, gva::EngModelStreamRead, {arg32(0), lists, lists + 8}));
}

// (stream, node list, geometry list) -> a new model, or 0 with (2, 0x8000001A) and nothing left.
// A struct chunk longer than 16 bytes is read as 16 and skipped to its end; node and geometry
// indexes outside their lists fail the read. When the extensions asked for it, the extension
// named gives the model its pipeline back through its callback B.
GUEST_FUNCTION(EngModelStreamReadEx, 0x181BD9) {
    constexpr GuestVa self = gva::EngModelStreamReadEx;
    frame_enter(36);
    const GuestVa err = cpu.ebp - 8, record = cpu.ebp - 24, length = cpu.ebp - 28, model = cpu.ebp - 32,
                  geometry = cpu.ebp - 36;
    if (!eng_steps::read_struct_record(*this, arg32(0), record, kModelRecordSize, length, self)) {
        model_error(*this, err, kErrMissingChunk, self);
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngMemKeepOrder, self, {record, kModelRecordSize});
    store32(model, call_cdecl(*this, gva::EngModelCreate, self, {}));
    if (load32(model) == 0) return leave_with(0);
    auto fail = [&] {
        call_cdecl(*this, gva::EngModelDestroy, self, {load32(model)});
        model_error(*this, err, kErrMissingChunk, self);
        leave_with(0);
    };
    store8(load32(model) + kModelFlags, load8(record + kRecFlags));
    uint32_t entry = 0;
    if (load32(arg32(1) + kArrayCount) != 0) {
        if (!stored_entry(arg32(1), load32(record + kRecNodeIndex), entry)) return fail();
        call_cdecl(*this, gva::EngModelSetNode, self, {load32(model), entry});
    }
    if (load32(arg32(2) + kArrayCount) != 0) {
        if (!stored_entry(arg32(2), load32(record + kRecGeometryIndex), entry)) return fail();
        call_cdecl(*this, gva::EngModelSetGeometry, self, {load32(model), entry, 0});
    } else {
        if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), kChunkGeometry, 0, 0}) == 0) return fail();
        store32(geometry, call_cdecl(*this, gva::EngGeometryStreamRead, self, {arg32(0)}));
        if (load32(geometry) == 0) return fail();
        call_cdecl(*this, gva::EngModelSetGeometry, self, {load32(model), load32(geometry), 0});
        call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(geometry)});
    }
    store32(kPostReadId, 0);
    store32(kPostReadArgument, 0);
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kModelRegistry, arg32(0), load32(model)}) == 0) return fail();
    if (load32(kPostReadId) != 0)
        call_cdecl(*this, gva::EngRegistryCallExtCallbackB, self, {kModelRegistry, load32(kPostReadId), load32(model), load32(kPostReadArgument)});
    leave_with(load32(model));
}

// (stream) -> a new group with its hierarchy (the node list's first entry as root; none for an
// empty list), its geometries and its models; or 0 with (2, 0x8000001A) and nothing left: no
// group, model, geometry or node that the read made.
GUEST_FUNCTION(EngModelGroupStreamRead, 0x1820FA) {
    constexpr GuestVa self = gva::EngModelGroupStreamRead;
    frame_enter(40);
    const GuestVa err = cpu.ebp - 8, count = cpu.ebp - 12, nodes = cpu.ebp - 20, geometries = cpu.ebp - 28,
                  group = cpu.ebp - 32, i = cpu.ebp - 36, model = cpu.ebp - 40;
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkStruct, 0, 0}) == 0 ||
        call_cdecl(*this, gva::EngStreamReadExact, self, {arg32(0), count, 4}) == 0) {
        model_error(*this, err, kErrMissingChunk, self);
        return leave_with(0);
    }
    store32(group, call_cdecl(*this, gva::EngModelGroupCreate, self, {}));
    if (load32(group) == 0) return leave_with(0);
    for (uint32_t w = 0; w < 8; w += 4) store32(nodes + w, 0), store32(geometries + w, 0);
    // The group is destroyed without a root (taking its models with it), then every tree the
    // node list holds.
    auto fail = [&] {
        model_error(*this, err, kErrMissingChunk, self);
        store32(load32(group) + kGroupRoot, 0);
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(group)});
        drop_geometry_list(*this, geometries, self);
        for (store32(i, 0); load_s32(i) < load_s32(nodes + kArrayCount); store32(i, load32(i) + 1)) {
            const GuestVa node = load32(list_entry(nodes, load32(i)));
            if (load32(node + 4) == 0) call_cdecl(*this, gva::EngNodeDestroyHierarchy, self, {node});
        }
        release_node_list(*this, nodes, self);
        leave_with(0);
    };
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), kChunkNodeList, 0, 0}) == 0) return fail();
    if (call_cdecl(*this, gva::EngNodeListStreamRead, self, {arg32(0), nodes}) == 0) {
        // What a failed node-list read leaves in the record is not ours to free.
        store32(nodes + kArrayList, 0);
        store32(nodes + kArrayCount, 0);
        return fail();
    }
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), kChunkGeometryList, 0, 0}) == 0) return fail();
    if (call_cdecl(*this, gva::EngGeometryListStreamRead, self, {arg32(0), geometries}) == 0) return fail();
    store32(load32(group) + kGroupRoot, load_s32(nodes + kArrayCount) > 0 ? load32(list_entry(nodes, 0)) : 0);
    if (load_s32(count) < 0) return fail();
    for (store32(i, 0); load_s32(i) < load_s32(count); store32(i, load32(i) + 1)) {
        if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), kChunkModel, 0, 0}) == 0) return fail();
        store32(model, call_cdecl(*this, gva::EngModelStreamReadEx, self, {arg32(0), nodes, geometries}));
        if (load32(model) == 0) return fail();
        call_cdecl(*this, gva::EngModelGroupAddModel, self, {load32(group), load32(model)});
    }
    drop_geometry_list(*this, geometries, self);
    release_node_list(*this, nodes, self);
    if (call_cdecl(*this, gva::EngRegistryStreamRead, self, {kGroupRegistry, arg32(0), load32(group)}) == 0) {
        model_error(*this, err, kErrMissingChunk, self);
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(group)});
        return leave_with(0);
    }
    leave_with(load32(group));
}

// (stream, list) -> list filled with the geometries of a geometry-list chunk, each holding the
// reference its reading gave; 0 with the list empty and everything read released (a negative
// count too).
GUEST_FUNCTION(EngGeometryListStreamRead, 0x18265C) {
    constexpr GuestVa self = gva::EngGeometryListStreamRead;
    frame_enter(16);
    const GuestVa err = cpu.ebp - 8, count = cpu.ebp - 12, i = cpu.ebp - 16;
    const GuestVa list = arg32(1);
    store32(list + kArrayList, 0);
    store32(list + kArrayCount, 0);
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), eng_stream::kChunkStruct, 0, 0}) == 0 ||
        call_cdecl(*this, gva::EngStreamReadExact, self, {arg32(0), count, 4}) == 0 || load_s32(count) < 0)
        return leave_with(0);
    if (load_s32(count) > 0) {
        const uint64_t bytes = 4 * uint64_t{load32(count)};
        if (bytes <= 0xFFFFFFFFu)
            store32(list + kArrayList, eng_steps::mem_alloc(*this, static_cast<uint32_t>(bytes), self));
        if (load32(list + kArrayList) == 0) {
            eng_steps::world_error(*this, err, eng::kErrOutOfMemory, static_cast<uint32_t>(bytes), self);
            return leave_with(0);
        }
    }
    for (store32(i, 0); load_s32(i) < load_s32(count); store32(i, load32(i) + 1)) {
        uint32_t g = 0;
        if (call_cdecl(*this, gva::EngStreamFindChunk, self, {arg32(0), kChunkGeometry, 0, 0}) != 0)
            g = call_cdecl(*this, gva::EngGeometryStreamRead, self, {arg32(0)});
        if (g == 0) {
            drop_geometry_list(*this, arg32(1), self);
            return leave_with(0);
        }
        store32(list_entry(arg32(1), load32(i)), g);
        store32(arg32(1) + kArrayCount, load32(i) + 1);
    }
    leave_with(arg32(1));
}

// (stream, buffer, size out) -> buffer holding the group's model count, the stream after the
// count's struct chunk and 12 + its length in *size out; or 0.
GUEST_FUNCTION(EngModelGroupStreamReadCount, 0x1827E9) {
    frame_enter(4);
    const GuestVa length = cpu.ebp - 4;
    if (!eng_steps::read_struct_record(*this, arg32(0), arg32(1), 4, length, gva::EngModelGroupStreamReadCount))
        return leave_with(0);
    store32(arg32(2), load32(length) + kHeader);
    leave_with(arg32(1));
}
