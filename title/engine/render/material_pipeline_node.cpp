// The material-pipeline node: hands the running mesh's arrays to the pipeline of its material
// (or the world library's current material pipeline) and runs that pipeline to its end.
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/render/lighting_names.h"

GUEST_EXTERN(EngPipelineArraysHandOver, 0x1BF1E0)  // (from pipeline, to pipeline)

namespace {
// The current material pipeline: word +0x48 of the pipeline module's part.
constexpr uint32_t kPartCurrentMaterialPipeline = 0x48;
}  // namespace

// () -> the material-pipeline node's definition.
GUEST_FUNCTION(EngGetMaterialPipelineNodeDef, 0x196082) {
    cpu.eax = eng_lighting::kMaterialPipelineNodeDef;
    ret();
}

// (node, &run data) -> 1.
GUEST_FUNCTION(EngMaterialPipelineNodeBody, 0x195EA0) {
    using namespace eng::pipe;
    using namespace guest::pipeline_steps;
    constexpr GuestVa self = gva::EngMaterialPipelineNodeBody;
    frame_enter();
    const GuestVa pipeline = load32(kCurrent);
    const GuestVa set = take_array_set();
    const GuestVa record = set != 0 ? open_array_for_read(set, eng_lighting::kSlotObject) : 0;
    const GuestVa object = record != 0 ? load32(record + kArrCursor) : 0;
    GuestVa sub = object != 0 ? load32(object + eng_instancing::kLoPipeline) : 0;
    if (sub == 0) sub = load32(eng::kGlobals + load32(kPartOffset) + kPartCurrentMaterialPipeline);
    if (sub == 0) {
        // Neither the material nor the module names a pipeline: the run's arrays are freed and
        // nothing runs in place of pipeline 0.
        if (load_s32(pipeline + kState) > kSetReleased) {
            store32(pipeline + kState, kSetTaken);
            call_cdecl(*this, gva::EngPipelineArraysFree, self, {load32(pipeline + kArraySet)});
        }
    } else {
        if (load32(kSuccess) != 0) {
            const GuestVa saved = pipeline;
            call_cdecl(*this, gva::EngPipelineArraysHandOver, self, {saved, sub});
            store32(kCurrent, sub);
            const GuestVa first = load32(sub + kFirst);
            push32(kData);
            push32(first);
            call_indirect(load32(load32(first + kNodeDef) + kDefBody), self);
            pop_args(8);
            if (cpu.eax == 0) store32(kSuccess, 0);
            store32(kCurrent, saved);
        }
        if (load_s32(sub + kState) >= kSetTaken) {
            store32(sub + kState, kSetTaken);
            call_cdecl(*this, gva::EngPipelineArraysFree, self, {load32(sub + kArraySet)});
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
