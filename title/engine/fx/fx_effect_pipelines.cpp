// The effect module's drawing side: one model and one world-sector pipeline, each a single
// render node whose draw-all callback becomes the effect draw and whose instancing callback is
// wrapped so that meshes with an offset layer (types 1 and 3) get an extra vertex stream of
// 8 bytes per vertex; and the two vertex shaders the effect draws choose from.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/render/render_names.h"

GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)

namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

constexpr uint32_t kPipelineModule = 44;

// A locked pipeline of one node of the definition, built, with the module's id; 0 when any step
// fails (the pipeline is then destroyed, so no half-built pipeline is handed out).
GuestVa create_pipeline(Routine& rt, GuestVa definition, GuestVa self) {
    const GuestVa p = call_args(rt, gva::EngPipelineCreate, self);
    if (p == 0) return 0;
    store32(p + kPipelineModule, kModuleId);
    const GuestVa q = call_args(rt, gva::EngPipelineLock, self, p);
    if (q != 0 && call_args(rt, gva::EngPipelineInsertNodes, self, q, 0, definition, 0) != 0 &&
        call_args(rt, gva::EngPipelineUnlock, self, q) != 0)
        return p;
    call_args(rt, gva::EngPipelineDestroy, self, p);
    return 0;
}

// Finds the pipeline's node of the definition and puts the module's callbacks in it, keeping the
// node's previous instancing callback; false when there is no such node.
bool install_callbacks(Routine& rt, GuestVa pipeline, GuestVa definition_name, GuestVa instance, GuestVa previous_word,
                       GuestVa self) {
    const GuestVa node = call_args(rt, gva::EngPipelineFindNode, self, pipeline, definition_name, 0);
    if (node == 0) return false;
    store32(previous_word, call_args(rt, gva::EngRenderNodeGetWord0, self, node));
    call_args(rt, gva::EngRenderNodeSetWord0, self, node, instance);
    call_args(rt, gva::EngRenderNodeSetWord3, self, node, gva::EngEffectRenderCallback);
    return true;
}

// The library's routines remove their own arguments.
void create_shader(Routine& rt, GuestVa declaration, GuestVa handle, GuestVa self) {
    push32(0);
    push32(handle);
    push32(0);
    push32(declaration);
    rt.call(gva::GfxCreateVertexShader, self);
}

void set_pipeline_word(uint32_t word, GuestVa pipeline) {
    store32(stack_arg32(0) + word, load32(pipeline));
    cpu.eax = stack_arg32(0);
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngEffectCreateModelPipeline, 0x19AFAB) {
    constexpr GuestVa self = gva::EngEffectCreateModelPipeline;
    const GuestVa definition = guest::pipe_steps::call_args(*this, gva::EngGetRenderNodeDefinition, self);
    cpu.eax = guest::create_pipeline(*this, definition, self);
    ret();
}

GUEST_FUNCTION(EngEffectCreateSectorPipeline, 0x19B023) {
    cpu.eax = guest::create_pipeline(*this, eng_render::kSectorRenderNodeDef, gva::EngEffectCreateSectorPipeline);
    ret();
}

// () -> 1, or 0 when a pipeline or its node is missing; what was built stays in its static for
// the release.
GUEST_FUNCTION(EngEffectCreatePipelines, 0x19B09B) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectCreatePipelines;
    cpu.eax = 0;
    store32(kModelPipeline, call_args(*this, gva::EngEffectCreateModelPipeline, self));
    if (load32(kModelPipeline) == 0) return cpu.eax = 0, ret();
    const GuestVa definition = call_args(*this, gva::EngGetRenderNodeDefinition, self);
    if (!install_callbacks(*this, load32(kModelPipeline), load32(definition + kNodeDefName),
                           gva::EngEffectModelInstanceCallback, kModelPrevFill, self))
        return cpu.eax = 0, ret();
    store32(kSectorPipeline, call_args(*this, gva::EngEffectCreateSectorPipeline, self));
    if (load32(kSectorPipeline) == 0) return cpu.eax = 0, ret();
    if (!install_callbacks(*this, load32(kSectorPipeline), load32(eng_render::kSectorRenderNodeDef + kNodeDefName),
                           gva::EngEffectSectorInstanceCallback, kSectorPrevFill, self))
        return cpu.eax = 0, ret();
    create_shader(*this, kShaderDeclA, kShaderA, self);
    create_shader(*this, kShaderDeclB, kShaderB, self);
    cpu.eax = 1;
    ret();
}

GUEST_FUNCTION(EngEffectModelInstanceCallback, 0x19B192) {
    using guest::pipe_steps::call_args;
    cpu.eax = call_args(*this, gva::EngEffectInstanceStreams, gva::EngEffectModelInstanceCallback, stack_arg32(0),
                        stack_arg32(1), stack_arg32(2), load32(eng_effect::kModelPrevFill));
    ret();
}

GUEST_FUNCTION(EngEffectSectorInstanceCallback, 0x19B290) {
    using guest::pipe_steps::call_args;
    cpu.eax = call_args(*this, gva::EngEffectInstanceStreams, gva::EngEffectSectorInstanceCallback, stack_arg32(0),
                        stack_arg32(1), stack_arg32(2), load32(eng_effect::kSectorPrevFill));
    ret();
}

// (object, block, flag, previous fill) -> 1, or 0 when the previous fill or a buffer fails.
// Each mesh with an offset layer gets a stream over the block's vertices up to its last one; a
// buffer the slot held from an earlier instancing is released first.
GUEST_FUNCTION(EngEffectInstanceStreams, 0x19B1B1) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectInstanceStreams;
    frame_enter();
    if (guest::pipe_steps::call_indirect_args(*this, arg32(3), self, arg32(0), arg32(1), arg32(2)) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa block = arg32(1);
    for (GuestVa m = load32(block + kBlockFirstMesh); m < load32(block + kBlockEndMesh); m += kMeshSize) {
        const GuestVa record = load32(load32(m + kMeshMaterial) + load32(kMaterialExt));
        if (record == 0) continue;
        const uint32_t type = load32(record + kType);
        if (type != 1 && type != 3) continue;
        store32(record + kK1Shader, load32(kShaderA));
        const uint32_t length = (load32(m + kMeshFirst) + load32(m + kMeshCount)) * kExtraStride;
        store32(record + kK1Stride, kExtraStride);
        if (const GuestVa old = load32(record + kK1Buffer); old != 0) {
            store32(record + kK1Buffer, 0);
            push32(old);
            call(gva::GfxResourceRelease, self);
        }
        push32(record + kK1Buffer);
        push32(0);
        push32(0);
        push32(0);
        push32(length);
        call(gva::GfxCreateVertexBuffer, self);
        if (cpu.eax != 0) {
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(EngEffectReleasePipelines, 0x19B2AF) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectReleasePipelines;
    push32(load32(kShaderB));
    call(gva::GfxDeleteVertexShader, self);
    push32(load32(kShaderA));
    call(gva::GfxDeleteVertexShader, self);
    for (GuestVa word : {kModelPipeline, kSectorPipeline}) {
        if (load32(word) == 0) continue;
        guest::pipe_steps::call_args(*this, gva::EngPipelineDestroy, self, load32(word));
        store32(word, 0);
    }
    cpu.eax = 1;
    ret();
}

GUEST_FUNCTION(EngEffectSetSectorPipeline, 0x19B313) {
    guest::set_pipeline_word(eng_effect::kSectorPipelineWord, eng_effect::kSectorPipeline);
}

GUEST_FUNCTION(EngEffectSetModelPipeline, 0x19B34C) {
    guest::set_pipeline_word(eng_effect::kModelPipelineWord, eng_effect::kModelPipeline);
}

GUEST_FUNCTION(EngEffectGetPipeline, 0x19B360) {
    const uint32_t kind = stack_arg32(0);
    cpu.eax = kind == 1 ? load32(eng_effect::kModelPipeline) : kind == 2 ? load32(eng_effect::kSectorPipeline) : 0;
    ret();
}

GUEST_FUNCTION(EngEffectGetModelPipeline, 0x198E60) {
    cpu.eax = load32(eng_effect::kModelPipeline);
    ret();
}

// Word-order conversions, identities on this console.
GUEST_FUNCTION(EngEffectWordIdentity, 0x19B32A, 0x19B332, 0x19B33A) {
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngEffectMaskedTextureEntry, 0x1993A9) {
    cpu.eax = guest::pipe_steps::call_args(*this, gva::EngEffectBuildMaskedTexture, gva::EngEffectMaskedTextureEntry,
                                           stack_arg32(0), stack_arg32(1));
    ret();
}
