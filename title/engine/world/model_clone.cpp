// Copies of models and groups. A copy shares its source's geometries (one more reference each)
// and gets its own nodes: a group copy copies the hierarchy, and each copied model hangs on the
// copy of its source's node, which the hierarchy copy leaves in the source node's root word.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_steps.h"

using namespace eng_world;

namespace guest {
namespace {
using eng_steps::leave_with;
}  // namespace
}  // namespace guest

// (model) -> a copy on no node and in no group: header bytes, the geometry (referenced), local
// sphere, render callback, pipeline, the morph words and the extension data; or 0.
GUEST_FUNCTION(EngModelClone, 0x180F30) {
    constexpr GuestVa self = gva::EngModelClone;
    frame_enter(4);
    const GuestVa copy = cpu.ebp - 4;
    store32(copy, call_cdecl(*this, gva::EngModelCreate, self, {}));
    if (load32(copy) == 0) return leave_with(0);
    const GuestVa c = load32(copy), src = arg32(0);
    for (uint32_t b = 0; b < 4; ++b) store8(c + b, load8(src + b));
    store32(c + kModelNode, 0);
    call_cdecl(*this, gva::EngModelSetNode, self, {c, 0});
    call_cdecl(*this, gva::EngModelSetGeometry, self, {load32(copy), load32(arg32(0) + kModelGeometry), 0});
    const GuestVa to = load32(copy), from = arg32(0);
    for (uint32_t w = 0; w < 16; w += 4) store32(to + kModelLocalSphere + w, load32(from + kModelLocalSphere + w));
    store32(to + kModelRender, load32(from + kModelRender));
    store32(to + kModelPipeline, load32(from + kModelPipeline));
    for (uint32_t w = kModelMorphFlags; w <= kModelBlendPos; w += 4) store32(to + w, load32(from + w));
    call_cdecl(*this, gva::EngRegistryCopy, self, {kModelRegistry, load32(copy), arg32(0)});
    leave_with(load32(copy));
}

// (group) -> a copy with its own hierarchy and copies of every model, in reverse order; or 0
// with nothing left. The source's root words are restored on every path. A group without a
// root has no hierarchy to copy, and a model without a node has no node copy to hang on: both
// fail the copy.
GUEST_FUNCTION(EngModelGroupClone, 0x181023) {
    constexpr GuestVa self = gva::EngModelGroupClone;
    frame_enter(20);
    const GuestVa ctx = cpu.ebp - 16, group = cpu.ebp - 20;
    if (load32(arg32(0) + kGroupRoot) == 0) return leave_with(0);
    store32(group, call_cdecl(*this, gva::EngModelGroupCreate, self, {}));
    if (load32(group) == 0) return leave_with(0);
    store32(load32(group) + kGroupRoot,
            call_cdecl(*this, gva::EngNodeCloneHierarchy, self, {load32(arg32(0) + kGroupRoot)}));
    if (load32(load32(group) + kGroupRoot) == 0) {
        call_cdecl(*this, gva::EngNodeRestoreRoots, self, {load32(arg32(0) + kGroupRoot)});
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(group)});
        return leave_with(0);
    }
    store32(ctx + kCopySource, arg32(0));
    store32(ctx + kCopyGroup, load32(group));
    store32(ctx + kCopySuccess, 1);
    store32(ctx + kCopyRoot, load32(load32(group) + kGroupRoot));
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {arg32(0), gva::EngModelGroupCloneStep, ctx});
    call_cdecl(*this, gva::EngNodeRestoreRoots, self, {load32(arg32(0) + kGroupRoot)});
    if (load32(ctx + kCopySuccess) != 1) {
        call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(group)});
        return leave_with(0);
    }
    store32(load32(group) + kGroupVisit, load32(arg32(0) + kGroupVisit));
    call_cdecl(*this, gva::EngRegistryCopy, self, {kGroupRegistry, load32(group), arg32(0)});
    leave_with(load32(group));
}

// (source model, context) -> source model, its copy on the copy of its node in the new group;
// 0 ends the walk with the context's success word cleared (no copy, or no node: error (2, 5)).
GUEST_FUNCTION(EngModelGroupCloneStep, 0x1810E7) {
    constexpr GuestVa self = gva::EngModelGroupCloneStep;
    frame_enter(12);
    const GuestVa copy = cpu.ebp - 12;
    store32(copy, call_cdecl(*this, gva::EngModelClone, self, {arg32(0)}));
    if (load32(copy) == 0) {
        store32(arg32(1) + kCopySuccess, 0);
        return leave_with(0);
    }
    if (load32(arg32(0) + kModelNode) == 0) {
        call_cdecl(*this, gva::EngModelDestroy, self, {load32(copy)});
        eng_steps::model_error(*this, cpu.ebp - 8, kErrModelWithoutNode, self);
        store32(arg32(1) + kCopySuccess, 0);
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngModelSetNode, self, {load32(copy), load32(load32(arg32(0) + kModelNode) + kNodeRootWord)});
    call_cdecl(*this, gva::EngModelGroupAddModel, self, {load32(arg32(1) + kCopyGroup), load32(copy)});
    leave_with(arg32(0));
}
