// The world library's default render pipelines: for models, world sectors and materials a
// generic pipeline that prepares vertices for the engine's own lighting, and for models and
// sectors an override pipeline of one render node that draws through the graphics library's
// own lighting. The world module's open builds them all and makes the overrides current (the
// generic one for materials); its close takes them down in reverse order, tolerating slots a
// failed open never filled. The current slots only refer to pipelines: one a caller set stays
// the caller's.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/render/render_names.h"
#include "title/engine/stages/stage_records.h"
#include "title/engine/world/world_pipeline_names.h"

GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)

using namespace eng_world_pipes;

namespace guest {
namespace {
using pipe_steps::call_args;
constexpr GuestVa kGlobals = 0x3F3120;

GuestVa slot(uint32_t field) { return kGlobals + load32(kPipelinePartOffset) + field; }

void run(Routine& rt, GuestVa routine, GuestVa self) { rt.call(routine, self); }

// A pipeline of the world library with the nodes of the getters in order, or 0 when a step
// failed (nothing left behind).
template <size_t N>
GuestVa build(Routine& rt, const GuestVa (&getters)[N], GuestVa self) {
    const GuestVa p = pipe_create::from_getter(rt, gva::EngPipelineCreate, self);
    if (p == 0) return 0;
    store32(p + eng::pipe::kUserA, kOwnerWorldLibrary);
    if (call_args(rt, gva::EngPipelineLock, self, p) != 0) {
        // The node list: (p, 0, definitions..., 0).
        push32(0);
        for (size_t i = N; i-- > 0;) push32(pipe_create::from_getter(rt, getters[i], self));
        push32(0);
        push32(p);
        rt.call(gva::EngPipelineInsertNodes, self);
        pop_args(4 * (N + 3));
        if (cpu.eax != 0 && call_args(rt, gva::EngPipelineUnlock, self, p) != 0) return p;
    }
    call_args(rt, gva::EngPipelineDestroy, self, p);
    return 0;
}

// Builds the pipeline into the kind's own slot; then `current` names the current slot to
// fill, or 0 for an override, which the kind's setter makes current.
template <size_t N>
uint32_t build_into(Routine& rt, const GuestVa (&getters)[N], uint32_t own, uint32_t current, GuestVa setter,
                    GuestVa self) {
    const GuestVa p = build(rt, getters, self);
    if (p == 0) return 0;
    store32(slot(own), p);
    if (current != 0) store32(slot(current), p);
    else
        call_args(rt, setter, self, p);
    return 1;
}

// (pipeline or 0) -> stored: 0 picks the kind's override, else its generic pipeline.
void set_current(uint32_t current, uint32_t override_slot, uint32_t generic) {
    GuestVa p = stack_arg32(0);
    if (p == 0) p = load32(slot(override_slot)) != 0 ? load32(slot(override_slot)) : load32(slot(generic));
    store32(slot(current), p);
    cpu.eax = p;
    ret();
}

void destroy_generic(Routine& rt, uint32_t current, uint32_t generic, GuestVa self) {
    store32(slot(current), 0);
    if (load32(slot(generic)) != 0) {
        call_args(rt, gva::EngPipelineDestroy, self, load32(slot(generic)));
        store32(slot(generic), 0);
    }
    ret();
}

// Withdraws an override: the kind's generic pipeline becomes current before it goes.
GuestVa take_override(Routine& rt, uint32_t override_slot, GuestVa setter, GuestVa self) {
    const GuestVa p = load32(slot(override_slot));
    store32(slot(override_slot), 0);
    call_args(rt, setter, self, 0);
    if (p != 0) call_args(rt, gva::EngPipelineDestroy, self, p);
    return p;
}

void leave(uint32_t eax) {
    cpu.eax = eax;
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngSetDefaultModelPipeline, 0x18F3E0) { set_current(kCurrentModel, kOverrideModel, kGenericModel); }
GUEST_FUNCTION(EngSetDefaultSectorPipeline, 0x18F396) {
    set_current(kCurrentSector, kOverrideSector, kGenericSector);
}
GUEST_FUNCTION(EngSetDefaultMaterialPipeline, 0x18F42A) {
    set_current(kCurrentMaterial, kOverrideMaterial, kGenericMaterial);
}

GUEST_FUNCTION(EngBuildGenericMaterialPipeline, 0x18F5E0) {
    constexpr GuestVa nodes[] = {gva::EngGetPipelineNodeDefA, gva::EngGetPipelineNodeDefB,
                                 gva::EngGetLightingNodeDefinition, gva::EngGetColourPackNodeDef,
                                 gva::EngGetPipelineNodeDefC, gva::EngGetPipelineNodeDefD};
    leave(build_into(*this, nodes, kGenericMaterial, kCurrentMaterial, 0, gva::EngBuildGenericMaterialPipeline));
}
GUEST_FUNCTION(EngBuildGenericModelPipeline, 0x18F699) {
    constexpr GuestVa nodes[] = {gva::EngGetModelInstanceNodeDef, gva::EngGetModelLightsNodeDef,
                                 gva::EngGetMaterialPipelineNodeDef};
    leave(build_into(*this, nodes, kGenericModel, kCurrentModel, 0, gva::EngBuildGenericModelPipeline));
}
GUEST_FUNCTION(EngBuildGenericSectorPipeline, 0x18F740) {
    constexpr GuestVa nodes[] = {gva::EngGetSectorInstanceNodeDef, gva::EngGetSectorLightsNodeDef,
                                 gva::EngGetMaterialPipelineNodeDef};
    leave(build_into(*this, nodes, kGenericSector, kCurrentSector, 0, gva::EngBuildGenericSectorPipeline));
}

GUEST_FUNCTION(EngDestroyGenericMaterialPipeline, 0x18F497) {
    destroy_generic(*this, kCurrentMaterial, kGenericMaterial, gva::EngDestroyGenericMaterialPipeline);
}
GUEST_FUNCTION(EngDestroyGenericModelPipeline, 0x18F4DF) {
    destroy_generic(*this, kCurrentModel, kGenericModel, gva::EngDestroyGenericModelPipeline);
}
GUEST_FUNCTION(EngDestroyGenericSectorPipeline, 0x18F527) {
    destroy_generic(*this, kCurrentSector, kGenericSector, gva::EngDestroyGenericSectorPipeline);
}

GUEST_FUNCTION(EngBuildOverrideModelPipeline, 0x191E0A) {
    constexpr GuestVa self = gva::EngBuildOverrideModelPipeline;
    constexpr GuestVa nodes[] = {gva::EngGetRenderNodeDefinition};
    run(*this, gva::EngVertexShaderCacheInit, self);
    leave(build_into(*this, nodes, kOverrideModel, 0, gva::EngSetDefaultModelPipeline, self));
}
GUEST_FUNCTION(EngBuildOverrideSectorPipeline, 0x191D28) {
    constexpr GuestVa nodes[] = {gva::EngGetSectorRenderNodeDef};
    leave(build_into(*this, nodes, kOverrideSector, 0, gva::EngSetDefaultSectorPipeline,
                     gva::EngBuildOverrideSectorPipeline));
}

GUEST_FUNCTION(EngDestroyOverrideModelPipeline, 0x191EA4) {
    constexpr GuestVa self = gva::EngDestroyOverrideModelPipeline;
    run(*this, gva::EngVertexShaderCacheRelease, self);
    take_override(*this, kOverrideModel, gva::EngSetDefaultModelPipeline, self);
    ret();
}
// Also switches every device light off, with lighting left on.
GUEST_FUNCTION(EngDestroyOverrideSectorPipeline, 0x191DBD) {
    constexpr GuestVa self = gva::EngDestroyOverrideSectorPipeline;
    take_override(*this, kOverrideSector, gva::EngSetDefaultSectorPipeline, self);
    call_args(*this, gva::EngEnableLights, self, 0, 1);
    ret();
}

// () -> 1 with every default built, else 0 with all of them taken down again.
GUEST_FUNCTION(EngWorldModulePipelinesCreate, 0x18F56F) {
    constexpr GuestVa self = gva::EngWorldModulePipelinesCreate;
    constexpr GuestVa steps[] = {gva::EngBuildGenericMaterialPipeline, gva::EngBuildGenericModelPipeline,
                                 gva::EngBuildGenericSectorPipeline, gva::EngBuildOverrideModelPipeline,
                                 gva::EngBuildOverrideSectorPipeline};
    for (GuestVa step : steps) {
        call(step, self);
        if (cpu.eax == 0) {
            call(gva::EngWorldModulePipelinesDestroy, self);
            return leave(0);
        }
    }
    leave(1);
}

GUEST_FUNCTION(EngWorldModulePipelinesDestroy, 0x18F474) {
    constexpr GuestVa self = gva::EngWorldModulePipelinesDestroy;
    constexpr GuestVa steps[] = {gva::EngDestroyOverrideSectorPipeline, gva::EngDestroyOverrideModelPipeline,
                                 gva::EmptyStub, gva::EngDestroyGenericSectorPipeline,
                                 gva::EngDestroyGenericModelPipeline, gva::EngDestroyGenericMaterialPipeline};
    for (GuestVa step : steps) run(*this, step, self);
    ret();
}
