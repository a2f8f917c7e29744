#pragma once
// The steps every node body of a render pipeline takes on the run's array set: take the set the
// previous stage left pending, open an array for reading, and forward the set through an exit
// to the next stage (which runs nested, before the forward returns).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/pipeline/pipeline.h"

GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

namespace guest::pipeline_steps {

// The run words and record offsets, as the pipeline routines lay them out.
inline constexpr GuestVa kEngCurrentPipeline = eng::pipe::kCurrent;
inline constexpr GuestVa kEngPipelineRunning = eng::pipe::kSuccess;
inline constexpr GuestVa kEngPipelineData = eng::pipe::kData;  // a body's second argument
// The pipeline's +20 holds the address of its array set.
inline constexpr uint32_t kPipelineSetState = eng::pipe::kState, kPipelineArraySet = eng::pipe::kArraySet;
enum ArraySetState : int32_t { kSetReleased = 1, kSetTaken = 2, kSetPending = 3 };
// The set's slot table holds a record index per slot, -1 for none.
inline constexpr uint32_t kSetSlotTable = eng::pipe::kSetSlots, kSetRecords = eng::pipe::kSetArrays,
                          kArrayRecordBytes = eng::pipe::kArraySize;
inline constexpr uint32_t kArrayData = eng::pipe::kArrData, kArrayCursor = eng::pipe::kArrCursor,
                          kArrayUsed = eng::pipe::kArrUsed;

// The pending set of the current pipeline, now taken; 0 when none is pending.
inline GuestVa take_array_set() {
    const GuestVa pipeline = load32(kEngCurrentPipeline);
    if (load_s32(pipeline + kPipelineSetState) != kSetPending) return 0;
    store32(pipeline + kPipelineSetState, kSetTaken);
    return load32(pipeline + kPipelineArraySet);
}

// The array record serving `slot`, its cursor back at its data; 0 when the slot has none.
inline GuestVa open_array_for_read(GuestVa set, uint32_t slot) {
    const int32_t index = load_s32(load32(set + kSetSlotTable) + 4 * slot);
    if (index == -1) return 0;
    const GuestVa array = set + kSetRecords + kArrayRecordBytes * static_cast<uint32_t>(index);
    store32(array + kArrayCursor, load32(array + kArrayData));
    return array;
}

// Runs the stage behind `exit` while the run goes on (its failure ends the run), then frees a
// set that nothing downstream released. The body returns 1 afterwards.
inline void forward_to_output(Routine& rt, GuestVa stage, uint32_t exit, GuestVa self) {
    const GuestVa pipeline = load32(kEngCurrentPipeline);
    if (load32(kEngPipelineRunning) != 0) {
        call_cdecl(rt, gva::EngPipelineArraysReleaseUnused, self, {pipeline, stage, exit});
        const GuestVa next = cpu.eax;
        if (next != 0) {
            push32(kEngPipelineData);
            push32(next);
            rt.call_indirect(load32(load32(next) + 4), self);
            pop_args(8);
            if (cpu.eax == 0) store32(kEngPipelineRunning, 0);
        }
    }
    if (load_s32(pipeline + kPipelineSetState) > kSetReleased) {
        store32(pipeline + kPipelineSetState, kSetTaken);
        call_cdecl(rt, gva::EngPipelineArraysFree, self, {load32(pipeline + kPipelineArraySet)});
    }
}

}  // namespace guest::pipeline_steps
