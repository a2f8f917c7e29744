// The run's array set as it passes from stage to stage: forwarding through one exit (the
// records that do not continue through it give their storage back), the release at the end of
// a run, and the hand-over of the live arrays to another pipeline. A record whose binding is 0
// carries nothing in this run and is left alone; external storage is never returned.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngArenaFree, 0x1C5540)
GUEST_EXTERN(EngPipelineArraysMove, 0x1BF265)

namespace guest {
namespace {
using namespace eng::pipe;
using pipe_steps::call_args;
using pipe_steps::leave_with;

constexpr uint32_t kStageBindings = kNodeDecls, kStageMasks = kNodeMasks, kStageSlots = kNodeSlots;
constexpr uint32_t kReqDef = 0, kReqRecord = 8, kReqSize = 12;

GuestVa record_of(GuestVa set, uint32_t index) { return set + kSetArrays + kArraySize * index; }

void release_record(Routine& rt, GuestVa array, GuestVa self) {
    if (load32(array + kArrDecl) == 0) return;
    if (load32(array + kArrData) != 0 && (load16(array + kArrFlags) & kArrExternal) == 0)
        call_args(rt, gva::EngArenaFree, self, load32(kArena), load32(array + kArrData));
    store32(array + kArrFlags, 0);  // flags and stride
    store32(array + kArrData, 0);
    store32(array + kArrCapacity, 0);
    store32(array + kArrUsed, 0);
    store32(array + kArrDecl, 0);
}

// The set now serves the stage's tables.
void point_at(GuestVa set, GuestVa stage) {
    store32(set + kSetSlots, load32(stage + kStageSlots));
    store32(set + kSetMasks, load32(stage + kStageMasks));
    store32(set + kSetDecls, load32(stage + kStageBindings));
}
}  // namespace
}  // namespace guest

// (pipeline, running stage, exit) -> the stage the exit leads to, or 0 when it leads nowhere.
// A live set gives back the records that do not continue through the exit and becomes pending
// for the next stage.
GUEST_FUNCTION(EngPipelineArraysReleaseUnused, 0x1BF363) {
    frame_enter();
    const GuestVa self = gva::EngPipelineArraysReleaseUnused;
    const GuestVa pipeline = arg32(0), stage = arg32(1);
    const uint32_t exit = arg32(2);
    const int32_t next = load_s32(load32(stage + kNodeSucc) + 4 * exit);
    if (next == -1) return leave_with(0);
    const GuestVa next_stage = load32(pipeline + kFirst) + kNodeSize * static_cast<uint32_t>(next);
    if (load_s32(pipeline + kState) > 1) {
        const uint32_t bit = 1u << (exit & 31);
        const GuestVa set = load32(pipeline + kArraySet);
        const GuestVa masks = load32(set + kSetMasks);
        if ((load32(masks) & bit) == 0) {
            for (uint32_t k = load16(set + kSetCount); k >= 1; --k) {
                if ((load32(masks + 4 * k) & bit) == 0) release_record(*this, record_of(set, k - 1), self);
            }
        }
        point_at(set, next_stage);
        store32(pipeline + kState, 3);
    }
    leave_with(next_stage);
}

// (set): every record released, the owning pipeline's set state 1.
GUEST_FUNCTION(EngPipelineArraysFree, 0x1BF51E) {
    frame_enter();
    const GuestVa set = arg32(0);
    store32(load32(set + kSetPipeline) + kState, 1);
    for (uint32_t i = 0; i < load16(set + kSetCount); ++i)
        release_record(*this, record_of(set, i), gva::EngPipelineArraysFree);
    store16(set + kSetCleared, 0);
    frame_leave();
    ret();
}

// (destination set, destination pipeline, source set): each array the destination requires
// moves over from the first source record bound to its definition; the source record keeps
// no data, so releasing the source set leaves the moved storage alone.
GUEST_FUNCTION(EngPipelineArraysMove, 0x1BF265) {
    frame_enter();
    const GuestVa dst_set = arg32(0), dst = arg32(1), src_set = arg32(2);
    for (uint32_t k = 0; k < load32(dst + kReqCount); ++k) {
        const GuestVa req = load32(dst + kReqTable) + kReqSize * k;
        for (uint32_t j = 0; j < load16(src_set + kSetCount); ++j) {
            const GuestVa from = record_of(src_set, j);
            const GuestVa binding = load32(from + kArrDecl);
            if (binding == 0 || load32(binding) != load32(req + kReqDef)) continue;
            if (load32(from + kArrData) != 0) {
                const GuestVa to = record_of(dst_set, load32(req + kReqRecord));
                for (uint32_t w = 0; w < kArraySize; w += 4) store32(to + w, load32(from + w));
                const GuestVa entry = load32(dst + kFirst);
                store32(to + kArrDecl, load32(load32(entry + kStageBindings) + 4 * load32(req + kReqRecord)));
                store32(from + kArrData, 0);
            }
            break;
        }
    }
    frame_leave();
    ret();
}

// (source pipeline, destination pipeline): a live source set passes the arrays the destination
// requires to the destination's set, which becomes pending at its entry stage; the rest of
// the source set is released. The caller then runs the destination's entry stage.
GUEST_FUNCTION(EngPipelineArraysHandOver, 0x1BF1E0) {
    frame_enter();
    const GuestVa self = gva::EngPipelineArraysHandOver;
    const GuestVa src = arg32(0), dst = arg32(1);
    if (load_s32(src + kState) > 1) {
        call_args(*this, gva::EngPipelineArraysMove, self, load32(dst + kArraySet), dst, load32(src + kArraySet));
        call_args(*this, gva::EngPipelineArraysFree, self, load32(src + kArraySet));
        point_at(load32(dst + kArraySet), load32(dst + kFirst));
        store32(dst + kState, 3);
    }
    frame_leave();
    ret();
}
