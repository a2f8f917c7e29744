// The graphics driver's direct pipelines, which the default-pipelines module makes current at
// open: a transform pipeline of transform input and output only (the output declaring four
// arrays of its own), and one primitive pipeline of primitive input and the draw node that
// serves every primitive type. A build that fails after its lock gives the locked pipeline
// back instead of losing it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineNodeFindOutput, 0x1B7029)
GUEST_EXTERN(EngPipelineNodeIfDefined, 0x1B70E1)
GUEST_EXTERN(EngPipelineAddArrayDecl, 0x1B70FB)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineConnect, 0x1B8F9B)
GUEST_EXTERN(EngIm3DSetTransformPipeline, 0x1B13EE)
GUEST_EXTERN(EngIm3DSetPrimitivePipeline, 0x1B1453)
GUEST_EXTERN(EngGetTransformInputNodeDef, 0x1C6843)
GUEST_EXTERN(EngGetTransformOutputNodeDef, 0x1C6B19)
GUEST_EXTERN(EngGetPrimInputNodeDef, 0x1C6F0F)
GUEST_EXTERN(EngGetPipelineNodeDefE, 0x1CD95A)

namespace guest {
namespace {
using pipe_steps::call_args;
using pipe_steps::leave_with;
using pipe_create::create_locked;
constexpr auto getter = pipe_create::from_getter;

// Array descriptors the direct transform output declares.
constexpr GuestVa kOutputArrays[] = {0x334D84, 0x334E20, 0x334E40, 0x334E5C};
// Stage and exit names of the direct primitive pipeline.
constexpr GuestVa kInputName = 0x3350C4, kDrawName = 0x3350D8, kExitName = 0x3350F0;
// The primitive types, in the order their slots take the pipeline.
constexpr uint32_t kTypes[] = {3, 5, 4, 1, 2};
constexpr uint32_t kPrimitiveWords = 5;



// Unlocks what the edits gave (0 after a failed insertion); a failed build destroys the
// created pipeline. The built pipeline, or 0.
GuestVa finish(Routine& rt, GuestVa edited, GuestVa p, GuestVa self) {
    const GuestVa built = call_args(rt, gva::EngPipelineUnlock, self, edited);
    if (built == 0) call_args(rt, gva::EngPipelineDestroy, self, p);
    return built;
}
}  // namespace
}  // namespace guest

// (address of the direct transform word) -> 1 with the pipeline built and current, else 0.
GUEST_FUNCTION(EngIm3DCreateDirectTransformPipeline, 0x1C61C0) {
    frame_enter();
    const GuestVa self = gva::EngIm3DCreateDirectTransformPipeline;
    const GuestVa p = create_locked(*this, self);
    if (p == 0) return leave_with(0);
    const uint32_t input = getter(*this, gva::EngGetTransformInputNodeDef, self);
    const uint32_t output = getter(*this, gva::EngGetTransformOutputNodeDef, self);
    const GuestVa l = call_args(*this, gva::EngPipelineInsertNodes, self, p, 0, input, output, 0);
    const GuestVa stage = call_args(*this, gva::EngPipelineFindNode, self, l, load32(output), 0, 0);
    for (GuestVa array : kOutputArrays) call_args(*this, gva::EngPipelineAddArrayDecl, self, l, stage, array);
    const GuestVa built = finish(*this, l, p, self);
    if (built == 0) return leave_with(0);
    store32(arg32(0), built);
    call_args(*this, gva::EngIm3DSetTransformPipeline, self, built);
    leave_with(1);
}

// (address of the direct transform word): the current transform back to the driver's or the
// default, the direct pipeline destroyed.
GUEST_FUNCTION(EngIm3DDestroyDirectTransformPipeline, 0x1C62CB) {
    frame_enter();
    const GuestVa self = gva::EngIm3DDestroyDirectTransformPipeline;
    call_args(*this, gva::EngIm3DSetTransformPipeline, self, 0);
    if (load32(arg32(0)) != 0) {
        call_args(*this, gva::EngPipelineDestroy, self, load32(arg32(0)));
        store32(arg32(0), 0);
    }
    frame_leave();
    ret();
}

// (address of the five direct primitive words): every type's slot restored, the shared
// pipeline destroyed once, the words cleared.
GUEST_FUNCTION(EngIm3DDestroyDirectPrimitivePipeline, 0x1C62F9) {
    frame_enter();
    const GuestVa self = gva::EngIm3DDestroyDirectPrimitivePipeline;
    for (uint32_t type : kTypes) call_args(*this, gva::EngIm3DSetPrimitivePipeline, self, 0, type);
    if (load32(arg32(0)) != 0) call_args(*this, gva::EngPipelineDestroy, self, load32(arg32(0)));
    for (uint32_t i = 0; i < kPrimitiveWords; ++i) store32(arg32(0) + 4 * i, 0);
    frame_leave();
    ret();
}

// (address of the five direct primitive words) -> 1 with the pipeline built and current for
// every primitive type, else 0.
GUEST_FUNCTION(EngIm3DCreateDirectPrimitivePipeline, 0x1C6381) {
    frame_enter();
    const GuestVa self = gva::EngIm3DCreateDirectPrimitivePipeline;
    const GuestVa p = create_locked(*this, self);
    if (p == 0) return leave_with(0);
    const uint32_t input = getter(*this, gva::EngGetPrimInputNodeDef, self);
    const uint32_t draw = getter(*this, gva::EngGetPipelineNodeDefE, self);
    const GuestVa l = call_args(*this, gva::EngPipelineInsertNodes, self, p, 0, input, draw, 0);
    const GuestVa a = call_args(*this, gva::EngPipelineFindNode, self, l, kInputName, 0, 0);
    const GuestVa b = call_args(*this, gva::EngPipelineFindNode, self, l, kDrawName, 0, 0);
    const GuestVa target = call_args(*this, gva::EngPipelineNodeIfDefined, self, b);
    const GuestVa exit = call_args(*this, gva::EngPipelineNodeFindOutput, self, a, kExitName);
    call_args(*this, gva::EngPipelineConnect, self, l, exit, target);
    const GuestVa built = finish(*this, l, p, self);
    if (built == 0) return leave_with(0);
    for (uint32_t i = 0; i < kPrimitiveWords; ++i) store32(arg32(0) + 4 * i, built);
    for (uint32_t type : kTypes) call_args(*this, gva::EngIm3DSetPrimitivePipeline, self, built, type);
    leave_with(1);
}
