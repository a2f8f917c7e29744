// The default-pipelines module: at engine open it builds the pipelines the immediate 3D batch
// runs (a transform pipeline, a triangle pipeline for primitive slots 1 to 3 and a line
// pipeline for slots 4 and 5), then lets the graphics driver add its direct pipelines, which
// become current. Close destroys the driver's and the default pipelines, never a pipeline a
// caller made current; it is also the clean-up of an open that failed half-way.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/stages/stage_records.h"
#include "title/engine/world/world_pipeline_names.h"

GUEST_EXTERN(EngPipelineNodeFindOutput, 0x1B7029)
GUEST_EXTERN(EngPipelineNodeIfDefined, 0x1B70E1)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineConnect, 0x1B8F9B)
GUEST_EXTERN(EngBuildDefaultTransformPipeline, 0x1B1AAC)
GUEST_EXTERN(EngBuildDefaultPrimitivePipelines, 0x1B1B53)
GUEST_EXTERN(EngBuildTrianglePipeline, 0x1B1C40)
GUEST_EXTERN(EngBuildLinePipeline, 0x1B1D36)
GUEST_EXTERN(EngDestroyDefaultTransformPipeline, 0x1B18B8)
GUEST_EXTERN(EngDestroyDefaultPrimitivePipelines, 0x1B1900)
GUEST_EXTERN(EngDefaultPipelinesClose, 0x1B186F)
// Node definitions' getters.
GUEST_EXTERN(EngGetTransformInputNodeDef, 0x1C6843)
GUEST_EXTERN(EngGetTransformOutputNodeDef, 0x1C6B19)
GUEST_EXTERN(EngGetPrimInputNodeDef, 0x1C6F0F)
GUEST_EXTERN(EngGetTriIndexNodeDef, 0x1C75FF)
GUEST_EXTERN(EngGetLineIndexNodeDef, 0x1C7AA4)
GUEST_EXTERN(EngGetLineTransformNodeDef, 0x1C8EFF)
GUEST_EXTERN(EngGetLineDrawNodeDef, 0x1C92CD)
// The graphics driver's direct pipelines.
GUEST_EXTERN(EngIm3DCreateDirectTransformPipeline, 0x1C61C0)
GUEST_EXTERN(EngIm3DDestroyDirectTransformPipeline, 0x1C62CB)
GUEST_EXTERN(EngIm3DDestroyDirectPrimitivePipeline, 0x1C62F9)
GUEST_EXTERN(EngIm3DCreateDirectPrimitivePipeline, 0x1C6381)

namespace guest {
namespace {
using pipe_steps::call_args;
using pipe_steps::leave_with;
using pipe_create::create_locked;
constexpr auto getter = pipe_create::from_getter;

constexpr GuestVa kPartOffset = 0x3F3040, kOpenCount = 0x3F3044, kPartAddress = 0x3BD878;
constexpr uint32_t kPartBytes = 0x90;
constexpr uint32_t kDefaultTransform = 0x00, kDefaultPrimitive = 0x04, kCurrentTransform = 0x1C,
                   kCurrentPrimitive = 0x20, kDriverTransform = 0x38, kDriverPrimitive = 0x3C;
constexpr uint32_t kSlots = 6;

GuestVa part() { return eng::kGlobals + load32(kPartOffset); }

// The primitive pipelines: the inserted nodes chain themselves; one more link from the node
// named `from` (through its output `exit`) to the node named `to`. The built pipeline, or 0
// with it destroyed.
template <typename... Defs>
GuestVa build_primitive(Routine& rt, GuestVa from, GuestVa to, GuestVa exit, GuestVa self, Defs... getters) {
    const GuestVa p = create_locked(rt, self);
    if (p == 0) return 0;
    const uint32_t defs[] = {getter(rt, getters, self)...};
    push32(0);
    for (size_t i = sizeof...(Defs); i-- > 0;) push32(defs[i]);
    push32(0);
    push32(p);
    rt.call(gva::EngPipelineInsertNodes, self);
    pop_args(4 * (sizeof...(Defs) + 3));
    if (cpu.eax == 0) {
        call_args(rt, gva::EngPipelineDestroy, self, p);
        return 0;
    }
    const GuestVa a = call_args(rt, gva::EngPipelineFindNode, self, p, from, 0, 0);
    const GuestVa b = call_args(rt, gva::EngPipelineFindNode, self, p, to, 0, 0);
    const GuestVa target = call_args(rt, gva::EngPipelineNodeIfDefined, self, b);
    const GuestVa output = call_args(rt, gva::EngPipelineNodeFindOutput, self, a, exit);
    if (call_args(rt, gva::EngPipelineConnect, self, p, output, target) == 0 ||
        call_args(rt, gva::EngPipelineUnlock, self, p) == 0) {
        call_args(rt, gva::EngPipelineDestroy, self, p);
        return 0;
    }
    return p;
}
}  // namespace
}  // namespace guest

// (object, part offset, part size) -> object with the default and direct pipelines built, or 0
// with everything undone.
GUEST_FUNCTION(EngDefaultPipelinesOpen, 0x1B19E7) {
    frame_enter();
    const GuestVa self = gva::EngDefaultPipelinesOpen;
    store32(kPartOffset, arg32(1));
    store32(kPartAddress, eng::kGlobals + arg32(1));
    store32(kOpenCount, load32(kOpenCount) + 1);
    call_args(*this, gva::CrtMemset, self, part(), 0, kPartBytes);
    uint32_t ok = getter(*this, gva::EngBuildDefaultTransformPipeline, self);
    if (ok != 0) ok = getter(*this, gva::EngBuildDefaultPrimitivePipelines, self);
    if (ok != 0) ok = call_args(*this, gva::EngIm3DCreateDirectTransformPipeline, self, part() + kDriverTransform);
    if (ok != 0) ok = call_args(*this, gva::EngIm3DCreateDirectPrimitivePipeline, self, part() + kDriverPrimitive);
    if (ok != 0) return leave_with(arg32(0));
    call_args(*this, gva::EngDefaultPipelinesClose, self, arg32(0), arg32(1), arg32(2));
    leave_with(0);
}

// (object, part offset, part size) -> object, with the driver's and the default pipelines gone.
GUEST_FUNCTION(EngDefaultPipelinesClose, 0x1B186F) {
    frame_enter();
    const GuestVa self = gva::EngDefaultPipelinesClose;
    call_args(*this, gva::EngIm3DDestroyDirectPrimitivePipeline, self, part() + kDriverPrimitive);
    call_args(*this, gva::EngIm3DDestroyDirectTransformPipeline, self, part() + kDriverTransform);
    call(gva::EngDestroyDefaultPrimitivePipelines, self);
    call(gva::EngDestroyDefaultTransformPipeline, self);
    store32(kOpenCount, load32(kOpenCount) - 1);
    leave_with(arg32(0));
}

// () -> 1 with the transform pipeline (input, transform, output) built and current, else 0.
GUEST_FUNCTION(EngBuildDefaultTransformPipeline, 0x1B1AAC) {
    frame_enter();
    const GuestVa self = gva::EngBuildDefaultTransformPipeline;
    const GuestVa p = create_locked(*this, self);
    if (p == 0) return leave_with(0);
    const uint32_t input = getter(*this, gva::EngGetTransformInputNodeDef, self);
    const uint32_t transform = getter(*this, gva::EngGetPipelineNodeDefA, self);
    const uint32_t output = getter(*this, gva::EngGetTransformOutputNodeDef, self);
    if (call_args(*this, gva::EngPipelineInsertNodes, self, p, 0, input, transform, output, 0) == 0 ||
        call_args(*this, gva::EngPipelineUnlock, self, p) == 0) {
        call_args(*this, gva::EngPipelineDestroy, self, p);
        return leave_with(0);
    }
    store32(part() + kDefaultTransform, p);
    store32(part() + kCurrentTransform, p);
    leave_with(1);
}

// () -> the triangle pipeline (input, index list, transform stages of the view), or 0.
GUEST_FUNCTION(EngBuildTrianglePipeline, 0x1B1C40) {
    frame_enter();
    leave_with(build_primitive(*this, 0x3348E0, 0x3348F4, 0x334914, gva::EngBuildTrianglePipeline,
                               gva::EngGetPrimInputNodeDef, gva::EngGetTriIndexNodeDef, gva::EngGetPipelineNodeDefB,
                               gva::EngGetPipelineNodeDefC, gva::EngGetPipelineNodeDefD));
}

// () -> the line pipeline (input, line index list, line transform, line draw), or 0.
GUEST_FUNCTION(EngBuildLinePipeline, 0x1B1D36) {
    frame_enter();
    leave_with(build_primitive(*this, 0x334930, 0x334944, 0x334960, gva::EngBuildLinePipeline,
                               gva::EngGetPrimInputNodeDef, gva::EngGetLineIndexNodeDef,
                               gva::EngGetLineTransformNodeDef, gva::EngGetLineDrawNodeDef));
}

// () -> 1 with the triangle pipeline in slots 1 to 3 and the line pipeline in slots 4 and 5
// (default and current), else 0 with neither left.
GUEST_FUNCTION(EngBuildDefaultPrimitivePipelines, 0x1B1B53) {
    frame_enter();
    const GuestVa self = gva::EngBuildDefaultPrimitivePipelines;
    for (uint32_t i = 0; i < kSlots; ++i) store32(part() + kDefaultPrimitive + 4 * i, 0);
    const GuestVa triangles = getter(*this, gva::EngBuildTrianglePipeline, self);
    const GuestVa lines = getter(*this, gva::EngBuildLinePipeline, self);
    if (triangles != 0 && lines != 0) {
        const GuestVa slots[kSlots] = {triangles, triangles, triangles, lines, lines, 0};
        for (uint32_t i = 0; i < kSlots; ++i) store32(part() + kDefaultPrimitive + 4 * i, slots[i]);
        for (uint32_t i = 0; i < kSlots; ++i) store32(part() + kCurrentPrimitive + 4 * i, slots[i]);
        return leave_with(1);
    }
    if (triangles != 0) call_args(*this, gva::EngPipelineDestroy, self, triangles);
    if (lines != 0) call_args(*this, gva::EngPipelineDestroy, self, lines);
    call(gva::EngDestroyDefaultPrimitivePipelines, self);
    leave_with(0);
}

// (): the current slots 1 to 5 cleared, the triangle and line pipelines destroyed.
GUEST_FUNCTION(EngDestroyDefaultPrimitivePipelines, 0x1B1900) {
    frame_enter();
    const GuestVa self = gva::EngDestroyDefaultPrimitivePipelines;
    const GuestVa p = part();
    for (uint32_t first : {0u, 3u}) {
        const uint32_t count = first == 0 ? 3 : 2;
        for (uint32_t i = first; i < first + count; ++i) store32(p + kCurrentPrimitive + 4 * i, 0);
        if (load32(p + kDefaultPrimitive + 4 * first) != 0)
            call_args(*this, gva::EngPipelineDestroy, self, load32(p + kDefaultPrimitive + 4 * first));
        for (uint32_t i = first; i < first + count; ++i) store32(p + kDefaultPrimitive + 4 * i, 0);
    }
    frame_leave();
    ret();
}

// (): the current transform cleared, the default transform pipeline destroyed.
GUEST_FUNCTION(EngDestroyDefaultTransformPipeline, 0x1B18B8) {
    frame_enter();
    store32(part() + kCurrentTransform, 0);
    if (load32(part() + kDefaultTransform) != 0) {
        call_args(*this, gva::EngPipelineDestroy, gva::EngDestroyDefaultTransformPipeline,
                  load32(part() + kDefaultTransform));
        store32(part() + kDefaultTransform, 0);
    }
    frame_leave();
    ret();
}
