// The skinning pipeline: one standard render node whose callbacks instance a skinned geometry in
// two vertex streams (the engine's stream 0, and stream 1 of quantised weights and palette
// offsets) and draw it; the vertex declarations of those streams, cached by vertex layout.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)

namespace guest::skin {
namespace {
using namespace ::eng_skin;

// The 8-bit vertex layout key: normals, prelit colours, texture sets (when the geometry has
// texture coordinates), weights per vertex.
uint32_t shader_key(GuestVa geometry, GuestVa skin) {
    const uint32_t flags = load32(geometry + kGeomFlags);
    uint32_t key = (flags & kGeomFlagNormals) ? 1 : 0;
    if (flags & kGeomFlagPrelit) key |= 2;
    if (flags & (kGeomFlagTex1 | kGeomFlagTex2)) key |= (load32(geometry + kGeomTexSetCount) & 7) << 2;
    return (key | (load32(skin + kWeightsPerVertex) << 5)) & 0xFF;
}

// The cached vertex shader of a layout, created on first use; 0 when the library refuses.
GuestVa shader_for(Routine& rt, uint32_t key, GuestVa self) {
    const GuestVa entry = kShaderCache + 4 * key;
    if (load32(entry) != 0) return load32(entry);
    cpu.esp -= 4 * kDeclTokens;
    const GuestVa decl = cpu.esp;
    uint32_t n = 0;
    const auto token = [&](uint32_t t) { store32(decl + 4 * n++, t); };
    token(kTokStream0);
    token(kTokPosition);
    if (key & 1) token(kTokNormal);
    if (key & 2) token(kTokColour);
    for (uint32_t t = 0; t < ((key >> 2) & 7); ++t) token(load32(kTexRegisterTable + 4 * t) | kTokTexCoord);
    token(kTokStream1);
    const uint32_t k = key >> 5;
    token((load32(kWeightTypeTable + 4 * k) << 16) | kTokWeights);
    token((load32(kIndexTypeTable + 4 * k) << 16) | kTokIndices);
    token(kTokEnd);
    const uint32_t failed = call_stdcall(rt, gva::GfxCreateVertexShader, self, {decl, load32(kBaseProgram), entry, 0});
    cpu.esp += 4 * kDeclTokens;
    if (failed != 0) store32(entry, 0);
    return load32(entry);
}

// Stream 1: per vertex k quantised weight bytes, then k u16 register offsets (3 x the palette
// slot of each weight's bone), no padding. A buffer the library refuses leaves the skin without.
// A buffer of an earlier instance of the geometry is released first rather than leaked.
void build_stream(Routine& rt, uint32_t k, GuestVa skin, uint32_t vertices, GuestVa self) {
    if (load32(skin + kStreamBuffer) != 0) call_cdecl(rt, gva::EngSkinReleaseStream, self, {skin});
    store32(skin + kStreamStride, 3 * k);
    const uint32_t size = vertices * 3 * k;
    if (call_stdcall(rt, gva::GfxCreateVertexBuffer, self, {size, 0, 0, 0, skin + kStreamBuffer}) != 0) return;
    cpu.esp -= 4;
    const GuestVa locked = cpu.esp;
    store32(locked, 0);
    call_stdcall(rt, gva::GfxVertexBufferLock, self, {load32(skin + kStreamBuffer), 0, size, locked, 0});
    GuestVa out = load32(locked);
    cpu.esp += 4;
    const GuestVa indices = load32(skin + kBoneIndices), weights = load32(skin + kWeights);
    for (uint32_t v = 0; v < vertices; ++v) {
        for (uint32_t j = 0; j < k; ++j)
            store8(out++, call_cdecl(rt, gva::EngQuantizeWeight, self, {load32(weights + kWeightSize * v + 4 * j)}) & 0xFF);
        for (uint32_t j = 0; j < k; ++j) {
            const uint32_t bone = (load32(indices + kIndexSize * v) >> (8 * j)) & 0xFF;
            store16(out, static_cast<uint16_t>(3 * load32(skin + kBoneToPalette + 4 * bone)));
            out += 2;
        }
    }
}
}  // namespace
}  // namespace guest::skin

// () -> 1, or 0 when the pipeline cannot be made.
GUEST_FUNCTION(EngSkinPipelineSetup, 0xFE116100) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinPipelineSetup;
    call_cdecl(*this, gva::EngSkinShaderCacheClear, self, {});
    call_cdecl(*this, gva::EngSkinResetStateCache, self, {});
    const GuestVa pipeline = call_cdecl(*this, gva::EngPipelineCreate, self, {});
    if (pipeline == 0) {
        cpu.eax = 0;
        return ret();
    }
    if (call_cdecl(*this, gva::EngPipelineLock, self, {pipeline}) == 0) {
        call_cdecl(*this, gva::EngPipelineDestroy, self, {pipeline});
        cpu.eax = 0;
        return ret();
    }
    const GuestVa definition = call_cdecl(*this, gva::EngGetRenderNodeDefinition, self, {});
    call_cdecl(*this, gva::EngPipelineInsertNodes, self, {pipeline, 0, definition, 0});
    store32(kPipeline, call_cdecl(*this, gva::EngPipelineUnlock, self, {pipeline}));
    if (load32(kPipeline) == 0) {
        call_cdecl(*this, gva::EngPipelineDestroy, self, {pipeline});
        cpu.eax = 0;
        return ret();
    }
    const GuestVa node = call_cdecl(*this, gva::EngPipelineFindNode, self, {pipeline, load32(definition), 0, 0});
    call_cdecl(*this, gva::EngRenderNodeSetWord0, self, {node, gva::EngSkinInstance});
    call_cdecl(*this, gva::EngRenderNodeSetWord1, self, {node, gva::EngSkinRefresh});
    call_cdecl(*this, gva::EngRenderNodeSetWord2, self, {node, 0});
    store32(kSavedNodeWord3, call_cdecl(*this, gva::EngRenderNodeGetWord3, self, {node}));
    call_cdecl(*this, gva::EngRenderNodeSetWord3, self, {node, gva::EngSkinDraw});
    cpu.eax = 1;
    ret();
}

// (model, header, refresh) -> 1, or 0 for a geometry that lost its skin (the model is not drawn).
GUEST_FUNCTION(EngSkinInstance, 0xFE116104) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinInstance;
    const GuestVa model = stack_arg32(0), header = stack_arg32(1);
    const uint32_t refresh = stack_arg32(2);
    const GuestVa geometry = load32(model + kModelGeometry);
    const GuestVa skin = skin::geometry_skin(geometry);
    const GuestVa morph = load32(geometry + kGeomMorphTarget);
    call_cdecl(*this, gva::EngRenderInstancedMeshes, self, {header, load32(morph + 20), load32(morph + 24), 0, load32(geometry + kGeomColours),
                            load32(geometry + kGeomTexSetCount), geometry + kGeomTexCoords, refresh});
    if (refresh != 0 || skin == 0) {
        cpu.eax = skin != 0 ? 1 : 0;
        return ret();
    }
    const uint32_t k = load32(skin + kWeightsPerVertex);
    call_cdecl(*this, gva::EngSkinAssignShaders, self, {geometry, skin, header});
    skin::build_stream(*this, k, skin, load32(header + kHdrVertexCount), self);
    cpu.eax = 1;
    ret();
}

// (model, header): stream 0 refilled, stream 1 kept.
GUEST_FUNCTION(EngSkinRefresh, 0xFE116108) {
    cpu.eax = call_cdecl(*this, gva::EngSkinInstance, gva::EngSkinRefresh, {stack_arg32(0), stack_arg32(1), 1});
    ret();
}

// (geometry, skin, header) -> header: every mesh gets the vertex shader of the layout.
GUEST_FUNCTION(EngSkinAssignShaders, 0xFE116110) {
    using namespace eng_skin;
    const GuestVa header = stack_arg32(2);
    const uint32_t key = skin::shader_key(stack_arg32(0), stack_arg32(1));
    for (GuestVa mesh = load32(header + kHdrFirstMesh); mesh < load32(header + kHdrEndMesh); mesh += kMeshSize)
        store32(mesh + kMeshShader, skin::shader_for(*this, key, gva::EngSkinAssignShaders));
    cpu.eax = stack_arg32(2);
    ret();
}
