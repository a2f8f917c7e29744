// The instancing nodes: the entry nodes of the generic model and sector pipelines. Each keeps
// the object's instance data (vertices and per-mesh triangle lists in one resource-cache block)
// current and runs the rest of the pipeline once per mesh, handing on four arrays: the mesh's
// vertices and indices (pointing into the block), one lighting object and one render-state
// record.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngPipelineExecSetFromNode, 0x1B610C)
GUEST_EXTERN(EngPipelineArraySetExternal, 0x1B6166)
GUEST_EXTERN(EngMatrixTransform, 0x1A5A4D)  // (matrix, other, mode): mode 2 = matrix x other

using namespace eng_instancing;

namespace guest {
namespace {
using eng::pipe::kArrCursor;
using eng::pipe::kArrData;
using eng::pipe::kArrUsed;
constexpr uint32_t kStride = kVertexSize;
constexpr uint32_t kPostMultiply = 2;
constexpr uint32_t kOne = 0x3F800000;  // 1.0f

enum class Kind { kModel, kSector };

void leave_with(uint32_t eax) {
    cpu.eax = eax;
    frame_leave();
    ret();
}

void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}

// Triangles of the block: the meshes' own counts summed (a list's whole triangles, a strip's
// c - 2), so that a short strip cannot wrap the total.
uint32_t triangle_total(GuestVa header) {
    const bool strips = (load32(header + kHeadFlags) & kHeadStrips) != 0;
    uint32_t total = 0;
    for (uint32_t k = 0; k < load16(header + kHeadMeshCount); ++k) {
        const uint32_t c = load32(header + kHeadEntries + kHeadEntrySize * k + kEntryCount);
        total += strips ? (c >= 3 ? c - 2 : 0) : c / 3;
    }
    return total;
}

uint32_t block_size(uint32_t meshes, uint32_t vertices, uint32_t triangles) {
    return kDataMeshes + kMeshSize * meshes + kVertexSize * vertices + 6 * triangles;
}

GuestVa block_vertices(GuestVa block, uint32_t meshes) { return block + kDataMeshes + kMeshSize * meshes; }

// A cached block serves the header while its serial matches and it was laid out for the same
// meshes, vertices and triangles: its size, and its index area where this header puts it. A
// header can repeat a serial, and refilling a block laid out for another header would write
// past it.
bool block_serves(GuestVa entry, GuestVa header, uint32_t size, uint32_t meshes, uint32_t vertices) {
    const GuestVa block = entry + kEntryData;
    const GuestVa index_area = block_vertices(block, meshes) + kVertexSize * vertices;
    return load32(block + kDataSerial) == load16(header + kHeadSerial) &&
           load32(entry + kEntryPayloadSize) == size && load32(block + kDataMeshes + kMeshIndices) == index_area;
}

// What an object asks of its block: its mesh header (0 while a geometry is locked for new
// triangles, until it is unlocked), mesh count and block size. False when there is nothing to
// instance.
struct Source {
    GuestVa header;
    uint32_t vertex_count, meshes, size;
};
bool read_source(GuestVa header, uint32_t vertex_count, Source& s) {
    if (vertex_count == 0 || header == 0) return false;
    s = {header, vertex_count, load16(header + kHeadMeshCount), 0};
    if (s.meshes == 0) return false;
    s.size = block_size(s.meshes, vertex_count, triangle_total(header));
    return true;
}

// The entry held in `home` while it still serves the source; a stale one is freed and 0
// returned.
GuestVa serving_entry(Routine& rt, GuestVa home, const Source& s, GuestVa self) {
    const GuestVa entry = load32(home);
    if (entry == 0 || block_serves(entry, s.header, s.size, s.meshes, s.vertex_count)) return entry;
    call_cdecl(rt, gva::EngResCacheFree, self, {entry});
    return 0;
}

// A mesh that has vertices and indices, and whose vertices lie inside the block's array (its
// index range comes from data files and may name vertices the source does not have).
bool mesh_runs(GuestVa m, GuestVa vertices, uint32_t vertex_count) {
    const uint32_t count = load32(m + kMeshVertexCount);
    if (count == 0 || load32(m + kMeshIndexCount) == 0) return false;
    const uint32_t first = (load32(m + kMeshFirstVertex) - vertices) / kStride;
    return static_cast<uint64_t>(first) + count <= vertex_count;
}

// The end of a mesh whose arrays could not be made: the set freed unless already released.
void free_live_set(Routine& rt, GuestVa self) {
    const GuestVa pipeline = load32(pipeline_steps::kEngCurrentPipeline);
    if (load_s32(pipeline + pipeline_steps::kPipelineSetState) > pipeline_steps::kSetReleased) {
        store32(pipeline + pipeline_steps::kPipelineSetState, pipeline_steps::kSetTaken);
        call_cdecl(rt, gva::EngPipelineArraysFree, self, {load32(pipeline + pipeline_steps::kPipelineArraySet)});
    }
}

// The lighting object's matrices. A model: +80 its node's world matrix times the view's, +16
// the world matrix itself. A sector (already in world space): +16 the identity, +80 the view's.
void set_matrices(Routine& rt, Kind kind, GuestVa obj, GuestVa object, GuestVa self) {
    const GuestVa view_matrix = load32(kCurrentView) + kViewMatrix;
    if (kind == Kind::kModel) {
        copy_words(obj + kLoCameraMatrix,
                   call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {load32(object + kModelNode)}), kMatrixSize);
        call_cdecl(rt, gva::EngMatrixTransform, self, {obj + kLoCameraMatrix, view_matrix, kPostMultiply});
        copy_words(obj + kLoObjectMatrix,
                   call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {load32(object + kModelNode)}), kMatrixSize);
        return;
    }
    const GuestVa m = obj + kLoObjectMatrix;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t col = 0; col < 3; ++col) store32(m + 16 * row + 4 * col, row == col ? kOne : 0);
    store32(m + kMatrixFlags, load32(m + kMatrixFlags) | kMatrixIdentityFlags);
    copy_words(obj + kLoCameraMatrix, view_matrix, kMatrixSize);
}

void fill_lighting_object(Routine& rt, Kind kind, GuestVa obj, GuestVa m, GuestVa object, uint32_t format,
                          GuestVa self) {
    const GuestVa material = load32(m + kMeshMaterial);
    store32(obj + kLoFormat, format);
    store32(obj + kLoMaterial, material);
    set_matrices(rt, kind, obj, object, self);
    copy_words(obj + kLoSurface, material + kMatSurface, 12);
    store32(obj + kLoTexture, load32(material + kMatTexture));
    store32(obj + kLoColour, load32(material + kMatColour));
    store32(obj + kLoPipeline, load32(material + kMatPipeline));
    store32(obj + kLoKind, kLoKindValue);
    store32(obj + kLoTriangles, load32(m + kMeshIndexCount) / 3);
    store32(obj + kLoVertices, load32(m + kMeshVertexCount));
    store32(obj + kLoWord180, 0);
    store32(obj + kLoLightsOff, 0);
    store32(obj + kLoMeshEntry, load32(m + kMeshEntry));
    store32(obj + kLoObject, object);
}

// The pipeline module's default record, the texture's words for a textured mesh, and the
// translucency bit for a material colour that is not opaque.
void fill_render_state(GuestVa rs, GuestVa obj, uint32_t format) {
    copy_words(rs, kGlobalsBase + load32(kPipelinePartOffset) + kPartDefaultRenderState, kRenderStateSize);
    const GuestVa texture = load32(load32(obj + kLoMaterial) + kMatTexture);
    if ((format & kFormatTextured) && texture != 0) {
        store32(rs + kRsSurface, load32(texture + kTexSurface));
        store32(rs + kRsTexWord88, load32(texture + kTexAddressU));
        store32(rs + kRsTexWord92, load32(texture + kTexAddressV));
        store32(rs + kRsTexWord84, load32(texture + kTexFilter));
    }
}

// One mesh through the rest of the pipeline: its four arrays opened and filled, the run handed
// on through output 0, and the arrays freed when the later nodes have returned. A mesh whose
// arrays cannot be made (no slot, or no arena storage left) is not handed on.
void run_mesh(Routine& rt, Kind kind, GuestVa node, GuestVa m, GuestVa object, uint32_t format, GuestVa self) {
    const GuestVa set = call_cdecl(rt, gva::EngPipelineExecSetFromNode, self, {node});
    GuestVa a[4];
    for (uint32_t s = 0; s < 4; ++s) a[s] = call_cdecl(rt, gva::EngPipelineArrayOpenForWrite, self, {set, s});
    if (a[0] == 0 || a[1] == 0 || a[2] == 0 || a[3] == 0) return free_live_set(rt, self);
    a[kSlotLightingObject] =
        call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {a[kSlotLightingObject], 1, kLightingObjectSize});
    a[kSlotRenderState] =
        call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {a[kSlotRenderState], 1, kRenderStateSize});
    a[kSlotVertices] = call_cdecl(
        rt, gva::EngPipelineArraySetExternal, self,
        {a[kSlotVertices], load32(m + kMeshFirstVertex), load32(m + kMeshStride), load32(m + kMeshVertexCount)});
    a[kSlotIndices] = call_cdecl(rt, gva::EngPipelineArraySetExternal, self,
                                 {a[kSlotIndices], load32(m + kMeshIndices), 2, load32(m + kMeshIndexCount)});
    const GuestVa obj = load32(a[kSlotLightingObject] + kArrCursor), rs = load32(a[kSlotRenderState] + kArrCursor);
    if (load32(a[kSlotLightingObject] + kArrData) == 0 || load32(a[kSlotRenderState] + kArrData) == 0)
        return free_live_set(rt, self);
    fill_lighting_object(rt, kind, obj, m, object, format, self);
    store32(a[kSlotLightingObject] + kArrUsed, load32(a[kSlotLightingObject] + kArrUsed) + 1);
    fill_render_state(rs, obj, format);
    store32(a[kSlotRenderState] + kArrUsed, load32(a[kSlotRenderState] + kArrUsed) + 1);
    if (load8(obj + kLoAlpha) != 0xFF) store32(rs + kRsFlags, load32(rs + kRsFlags) | kRsTranslucent);
    pipeline_steps::forward_to_output(rt, node, 0, self);
}

void run_meshes(Routine& rt, Kind kind, GuestVa node, GuestVa block, const Source& s, GuestVa object, uint32_t format,
                GuestVa self) {
    const GuestVa vertices = block_vertices(block, s.meshes);
    for (uint32_t k = 0; k < s.meshes; ++k) {
        const GuestVa m = block + kDataMeshes + kMeshSize * k;
        if (mesh_runs(m, vertices, s.vertex_count)) run_mesh(rt, kind, node, m, object, format, self);
    }
}

// What a model's lock word asks of a current block. Values 7 and above refill; of 0 to 6 a
// morph change (2 and 4, 6 together) re-blends positions and normals, a triangle change (bit 0)
// refills, and 0 leaves the block as it is.
enum class Update { kNothing, kReblend, kRefill };
Update update_for_lock(uint32_t lock) {
    if (lock >= 7) return Update::kRefill;
    if (lock == 0) return Update::kNothing;
    return (lock & 1) ? Update::kRefill : Update::kReblend;
}

void fill_model_block(Routine& rt, GuestVa block, GuestVa model, GuestVa geometry, const Source& s, GuestVa self) {
    const GuestVa vertices = block_vertices(block, s.meshes), indices = vertices + kVertexSize * s.vertex_count;
    call_cdecl(rt, gva::EngInstanceFillModelVertices, self, {vertices, model, geometry, kStride});
    call_cdecl(rt, gva::EngInstanceBuildMeshes, self, {block + kDataMeshes, s.header, indices, vertices, kStride});
}
}  // namespace
}  // namespace guest

// (node, &run data) -> 1. The model at the data word: its geometry's instance data made current
// (a geometry with one morph target keeps one block for all its models, a morphing model one
// of its own), then every mesh run through the rest of the pipeline. Without a block (the
// cache had no room) nothing is drawn.
GUEST_FUNCTION(EngModelInstanceNodeBody, 0x194D20) {
    constexpr GuestVa self = gva::EngModelInstanceNodeBody;
    frame_enter();
    const GuestVa model = load32(arg32(1)), geometry = load32(model + kModelGeometry);
    Source src;
    if (!read_source(load32(geometry + kGeoMeshHeader), load32(geometry + kGeoVertexCount), src))
        return leave_with(1);
    const uint32_t format = load32(geometry + kGeoFormat);
    const bool shared = load32(geometry + kGeoTargetCount) == 1;
    const GuestVa owner = shared ? geometry : model, home = shared ? geometry + kGeoCacheHome : model + kModelCacheHome;
    GuestVa entry = serving_entry(*this, home, src, self);
    if (entry == 0) {
        entry = call_cdecl(*this, gva::EngResCacheAlloc, self, {owner, home, src.size, 0});
        if (entry == 0) {
            store16(geometry + kGeoLock, 0);
            return leave_with(1);
        }
        store32(entry + kEntryData + kDataSerial, load16(src.header + kHeadSerial));
        fill_model_block(*this, entry + kEntryData, model, geometry, src, self);
    } else {
        uint32_t lock = load16(geometry + kGeoLock);
        call_cdecl(*this, gva::EngResCacheTouch, self, {entry});
        const GuestVa morph = model + kModelMorph;
        if (load32(morph + kMorphFlags) & kMorphChanged) {
            lock |= 6;
            store32(morph + kMorphFlags, load32(morph + kMorphFlags) & ~kMorphChanged);
        }
        switch (update_for_lock(lock)) {
        case Update::kRefill:
            fill_model_block(*this, entry + kEntryData, model, geometry, src, self);
            break;
        case Update::kReblend:
            call_cdecl(*this, gva::EngInstanceBlendMorphTargets, self,
                       {block_vertices(entry + kEntryData, src.meshes), model, geometry, kStride});
            break;
        case Update::kNothing:
            break;
        }
    }
    store16(geometry + kGeoLock, 0);
    run_meshes(*this, Kind::kModel, arg32(0), entry + kEntryData, src, model, format, self);
    leave_with(1);
}

// (node, &run data) -> 1. The same for the world sector at the data word, in the current
// world's format; a sector's block is only ever built or touched.
GUEST_FUNCTION(EngSectorInstanceNodeBody, 0x196090) {
    constexpr GuestVa self = gva::EngSectorInstanceNodeBody;
    frame_enter();
    const GuestVa sector = load32(arg32(1)), world = load32(kCurrentWorld);
    Source src;
    if (!read_source(load32(sector + kSectorMeshHeader), load16(sector + kSectorVertexCount), src))
        return leave_with(1);
    const uint32_t format = load32(world + kWorldFormat);
    const GuestVa home = sector + kSectorCacheHome;
    GuestVa entry = serving_entry(*this, home, src, self);
    if (entry == 0) {
        entry = call_cdecl(*this, gva::EngResCacheAlloc, self, {sector, home, src.size, 0});
        if (entry == 0) return leave_with(1);
        const GuestVa block = entry + kEntryData, vertices = block_vertices(block, src.meshes);
        store32(block + kDataSerial, load16(src.header + kHeadSerial));
        call_cdecl(*this, gva::EngInstanceFillSectorVertices, self, {vertices, world, sector, kStride});
        call_cdecl(*this, gva::EngInstanceBuildSectorMeshes, self,
                   {block + kDataMeshes, src.header, vertices + kVertexSize * src.vertex_count, vertices, kStride});
    } else {
        call_cdecl(*this, gva::EngResCacheTouch, self, {entry});
    }
    run_meshes(*this, Kind::kSector, arg32(0), entry + kEntryData, src, sector, format, self);
    leave_with(1);
}
