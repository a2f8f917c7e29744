// Models: one geometry drawn at one node. The module keeps freelists for models and groups and
// reclaims both at its close.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::leave_with;
using eng_steps::model_part;
}  // namespace
}  // namespace guest

// (instance, offset, size) -> instance, the model freelist (20 per block) and the group freelist
// (10 per block) made at the registries' current sizes; 0 with both cleared when either fails.
GUEST_FUNCTION(EngModelModuleOpen, 0x180985) {
    constexpr GuestVa self = gva::EngModelModuleOpen;
    frame_enter();
    store32(kModelPartOffset, arg32(1));
    store32(model_part() + 0, call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kModelRegistry), kModelsPerBlock, 0}));
    if (load32(model_part() + 0) == 0) return leave_with(0);
    store32(model_part() + 4, call_cdecl(*this, gva::EngFreeListCreate, self, {load32(kGroupRegistry), kGroupsPerBlock, 0}));
    if (load32(model_part() + 4) == 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(model_part() + 0)});
        store32(model_part() + 0, 0);
        return leave_with(0);
    }
    store32(kModelOpenCount, load32(kModelOpenCount) + 1);
    leave_with(arg32(0));
}

// (instance, offset, size) -> instance: every group still allocated destroyed (with its models
// and hierarchy), then every model left, then both freelists.
GUEST_FUNCTION(EngModelModuleClose, 0x1808CD) {
    constexpr GuestVa self = gva::EngModelModuleClose;
    frame_enter();
    if (load32(model_part() + 4) != 0)
        call_cdecl(*this, gva::EngFreeListForAll, self, {load32(model_part() + 4), gva::EngModelGroupDestroy, 0});
    if (load32(model_part() + 0) != 0)
        call_cdecl(*this, gva::EngFreeListForAll, self, {load32(model_part() + 0), gva::EngModelDestroy, 0});
    for (uint32_t slot = 0; slot < 8; slot += 4) {
        if (load32(model_part() + slot) != 0) call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(model_part() + slot)});
        store32(model_part() + slot, 0);
    }
    store32(kModelOpenCount, load32(kModelOpenCount) - 1);
    leave_with(arg32(0));
}

// () -> a model on no node, without geometry, drawn by the default render callback, or 0.
GUEST_FUNCTION(EngModelCreate, 0x180C31) {
    constexpr GuestVa self = gva::EngModelCreate;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    store32(slot, call_slot1(*this, eng::kTakeHook, eng_steps::model_freelist(), self));
    const GuestVa m = load32(slot);
    if (m == 0) return leave_with(0);
    store8(m + kModelType, kObjectTypeModel);
    store8(m + 1, 0);
    store8(m + 2, 0);
    store8(m + 3, 0);
    store32(m + kModelNode, 0);
    store32(m + kModelSync, gva::EngModelSync);
    store32(m + kModelInstance, 0);
    store8(m + kModelFlags, kModelDefaultFlags);
    store8(m + kModelFlags3, kModelWorldStale);
    call_cdecl(*this, gva::EngModelSetNode, self, {m, 0});
    store32(m + kModelGeometry, 0);
    for (uint32_t c = 0; c < 32; c += 4) store32(m + kModelLocalSphere + c, 0);
    store32(m + kModelRender, gva::EngModelDefaultRender);
    store16(m + kModelBlendFrom, 0);
    store16(m + kModelBlendTo, 0);
    storef32(m + kModelBlend84, 1.0f);
    storef32(m + kModelBlendScale, 1.0f);
    storef32(m + kModelBlendPos, 0.0f);
    store32(m + kModelMorphFlags, kModelNewMorphFlags);
    store32(m + kModelGroupLink + 0, 0);
    store32(m + kModelGroupLink + 4, 0);
    store32(m + kModelGroup, 0);
    store32(m + kModelPipeline, 0);
    store32(m + kModelSectorLinks + 0, m + kModelSectorLinks);
    store32(m + kModelSectorLinks + 4, m + kModelSectorLinks);
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kModelRegistry, m});
    leave_with(load32(slot));
}

// (model) -> 1: extensions, instance entry and geometry released, off its node, back to the
// freelist. A grouped model stays linked in its group: callers remove it first.
GUEST_FUNCTION(EngModelDestroy, 0x180EC7) {
    constexpr GuestVa self = gva::EngModelDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kModelRegistry, arg32(0)});
    if (load32(arg32(0) + kModelInstance) != 0)
        call_cdecl(*this, gva::EngResCacheFree, self, {load32(arg32(0) + kModelInstance)});
    call_cdecl(*this, gva::EngModelSetGeometry, self, {arg32(0), 0, 0});
    call_cdecl(*this, gva::EngObjectUnlinkFromNode, self, {arg32(0)});
    call_slot2(*this, eng::kReturnHook, eng_steps::model_freelist(), arg32(0), self);
    leave_with(1);
}

// (model, geometry or 0, flags) -> model. The geometry already held changes nothing. A new one
// is referenced before the old one is released; unless flags bit 0 is set its first target's
// sphere becomes the local sphere, and a model on a node in a world has the node marked so that
// its placement is redone. 0 releases the geometry and keeps the last local sphere.
GUEST_FUNCTION(EngModelSetGeometry, 0x180E1A) {
    constexpr GuestVa self = gva::EngModelSetGeometry;
    frame_enter();
    const GuestVa m = arg32(0), g = arg32(1);
    if (load32(m + kModelGeometry) == g) return leave_with(m);
    if (g != 0) call_cdecl(*this, gva::EngGeometryAddRef, self, {g});
    if (load32(arg32(0) + kModelGeometry) != 0)
        call_cdecl(*this, gva::EngGeometryDestroy, self, {load32(arg32(0) + kModelGeometry)});
    store32(arg32(0) + kModelGeometry, arg32(1));
    if ((arg32(2) & 1) == 0) {
        if (arg32(1) != 0) {
            const GuestVa sphere = load32(arg32(1) + kGeoMorphBlock) + kMtSphere;
            for (uint32_t c = 0; c < 16; c += 4) store32(arg32(0) + kModelLocalSphere + c, load32(sphere + c));
        }
        if (load32(arg32(0) + kModelNode) != 0 && call_cdecl(*this, gva::EngModelGetWorld, self, {arg32(0)}) != 0)
            call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(arg32(0) + kModelNode)});
    }
    leave_with(arg32(0));
}

// (model) -> model: the default sync callback; the local sphere refreshed when flagged, the
// world sphere flagged.
GUEST_FUNCTION(EngModelSync, 0x180DD6) {
    frame_enter();
    if (load32(arg32(0) + kModelMorphFlags) & kModelLocalStale)
        call_cdecl(*this, gva::EngModelUpdateLocalBoundingSphere, gva::EngModelSync, {arg32(0)});
    store8(arg32(0) + kModelFlags3, load8(arg32(0) + kModelFlags3) | kModelWorldStale);
    leave_with(arg32(0));
}

// (model) -> model, or 0 when its pipeline (its own, or the library's default model pipeline)
// fails.
GUEST_FUNCTION(EngModelDefaultRender, 0x1804B1) {
    frame_enter(4);
    const GuestVa pipeline = cpu.ebp - 4;
    store32(pipeline, load32(arg32(0) + kModelPipeline));
    if (load32(pipeline) == 0)
        store32(pipeline, load32(eng::kGlobals + load32(kPipelinePartOffset) + kDefaultModelPipeline));
    if (call_cdecl(*this, gva::EngPipelineExecute, gva::EngModelDefaultRender, {load32(pipeline), arg32(0), 1}) == 0)
        return leave_with(0);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngModelSetNode, 0x1829E5) {
    frame_enter();
    call_cdecl(*this, gva::EngObjectSetNode, gva::EngModelSetNode, {arg32(0), arg32(1)});
    store8(arg32(0) + kModelFlags3, load8(arg32(0) + kModelFlags3) | kModelWorldStale);
    leave_with(arg32(0));
}

// (model) -> 1 once its single-target geometry is native: rendered once with the conversion
// flag set, which makes the render code keep the drawable data. 0 for a geometry of several
// targets; 1 at once for one already native.
GUEST_FUNCTION(EngModelInstance, 0x182A0D) {
    constexpr GuestVa self = gva::EngModelInstance;
    frame_enter();
    const GuestVa g = load32(arg32(0) + kModelGeometry);
    if (load32(g + kGeoMorphCount) != 1) return leave_with(0);
    if (load32(g + kGeoFormat) & kFmtNative) return leave_with(1);
    if (load32(g + kGeoInstance) != 0) call_cdecl(*this, gva::EngResCacheFree, self, {load32(g + kGeoInstance)});
    const GuestVa geo = load32(arg32(0) + kModelGeometry);
    store32(geo + kGeoFormat, load32(geo + kGeoFormat) | kFmtConverting);
    push32(arg32(0));
    call_indirect(load32(arg32(0) + kModelRender), self);
    pop_args(4);
    const GuestVa after = load32(arg32(0) + kModelGeometry);
    store32(after + kGeoFormat, (load32(after + kGeoFormat) & ~kFmtConverting) | kFmtNative);
    leave_with(1);
}

GUEST_FUNCTION(EngModelRegisterExtension, 0x182876) {
    eng_steps::add_extension(*this, kModelRegistry, gva::EngModelRegisterExtension);
}
GUEST_FUNCTION(EngModelGroupRegisterExtension, 0x1828A5) {
    eng_steps::add_extension(*this, kGroupRegistry, gva::EngModelGroupRegisterExtension);
}
GUEST_FUNCTION(EngModelRegisterExtStream, 0x1828D4) {
    eng_steps::register_ext_stream(*this, kModelRegistry, gva::EngModelRegisterExtStream);
}
GUEST_FUNCTION(EngModelSetExtCallbackA, 0x1828FF) {
    eng_steps::set_ext_callback_a(*this, kModelRegistry, gva::EngModelSetExtCallbackA);
}
GUEST_FUNCTION(EngModelSetExtCallbackB, 0x182922) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngRegistrySetExtCallbackB, gva::EngModelSetExtCallbackB, {kModelRegistry, arg32(0), arg32(1)}));
}
GUEST_FUNCTION(EngModelGroupRegisterExtStream, 0x182945) {
    eng_steps::register_ext_stream(*this, kGroupRegistry, gva::EngModelGroupRegisterExtStream);
}
GUEST_FUNCTION(EngModelGroupSetExtCallbackA, 0x182970) {
    eng_steps::set_ext_callback_a(*this, kGroupRegistry, gva::EngModelGroupSetExtCallbackA);
}
GUEST_FUNCTION(EngModelGetExtOffset, 0x182993) {
    eng_steps::extension_offset(*this, kModelRegistry, gva::EngModelGetExtOffset);
}
GUEST_FUNCTION(EngModelGroupGetExtOffset, 0x1829B2) {
    eng_steps::extension_offset(*this, kGroupRegistry, gva::EngModelGroupGetExtOffset);
}
