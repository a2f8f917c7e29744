// Putting a node onto a link of a built pipeline: the link from A to B becomes A to the new
// node to B and the pipeline is rebuilt. The new node declares every array that A's and B's
// build tables carry, so the data flowing from A to B keeps flowing through it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_edit_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineNodeOutputSlot, 0x1B70B3)
GUEST_EXTERN(EngPipelineAddArrayDecl, 0x1B70FB)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineNodeIndex, 0x1B8F1A)
GUEST_EXTERN(EngPipelineConnect, 0x1B8F9B)
GUEST_EXTERN(EngPipelineDisconnect, 0x1B8FF5)

namespace guest {
namespace {
using namespace pipe_edit;
using pipe_steps::call_args;
using pipe_steps::leave_with;

// Appends the array ids of the node's build table to the list, each once; returns the length.
uint32_t collect_ids(GuestVa pipeline, GuestVa node, GuestVa list, uint32_t length) {
    const GuestVa table = load32(node + kNodeDecls);
    for (uint32_t i = 0; i < load32(pipeline + kArrayCount); ++i) {
        if (load32(table + 4 * i) == 0) continue;
        const uint32_t id = load32(load32(table + 4 * i));
        uint32_t j = 0;
        while (j < length && load32(list + 4 * j) != id) ++j;
        if (j == length) store32(list + 4 * length++, id);
    }
    return length;
}
}  // namespace
}  // namespace guest

// (built pipeline, upstream node A, downstream node B, definition) -> the pipeline rebuilt with
// a node of the definition between A and B, or 0. A failed rebuild destroys the pipeline.
GUEST_FUNCTION(EngPipelineInsertBetween, 0x1B9037) {
    frame_enter(16);
    const GuestVa self = gva::EngPipelineInsertBetween;
    const GuestVa pipeline = arg32(0), def = arg32(3);
    GuestVa a = arg32(1), b = arg32(2);
    const GuestVa new_index = cpu.ebp - 12;
    if (pipeline == 0 || (a == 0 && b == 0) || def == 0) return leave_with(0);
    const uint32_t a_index = a != 0 ? call_args(*this, gva::EngPipelineNodeIndex, self, pipeline, a) : kUnlinked;
    if (a != 0 && a_index == kUnlinked) return leave_with(0);
    if (a == 0 && b != load32(pipeline + kFirst)) return leave_with(0);
    uint32_t b_index = kUnlinked;
    if (b != 0) {
        b_index = call_args(*this, gva::EngPipelineNodeIndex, self, pipeline, b);
        if (b_index == kUnlinked) return leave_with(0);
    } else if (out_count(a) != 0) {
        return leave_with(0);
    }
    uint32_t exit = 0;
    if (a != 0 && b != 0) {
        while (exit < out_count(a) && load32(out_slot(a, exit)) != b_index) ++exit;
        if (exit == out_count(a)) return leave_with(0);
    }
    const uint32_t list_bytes = 8 * load32(pipeline + kArrayCount);
    const GuestVa list = eng_steps::mem_alloc(*this, list_bytes, self);
    if (list == 0) {
        report_out_of_memory(*this, list_bytes, self);
        return leave_with(0);
    }
    uint32_t ids = 0;
    if (a != 0) ids = collect_ids(pipeline, a, list, ids);
    if (b != 0) ids = collect_ids(pipeline, b, list, ids);

    if (call_args(*this, gva::EngPipelineLock, self, pipeline) == 0 ||
        call_args(*this, gva::EngPipelineInsertNodes, self, pipeline, new_index, def, 0) == 0) {
        eng_steps::mem_free(*this, list, self);
        return leave_with(0);
    }
    // Locking may have moved the work buffer: A and B are found again by their indices.
    if (a != 0) a = node_at(pipeline, a_index);
    if (b != 0) b = node_at(pipeline, b_index);
    const GuestVa added = node_at(pipeline, load32(new_index));
    for (uint32_t j = 0; j < ids; ++j)
        call_args(*this, gva::EngPipelineAddArrayDecl, self, pipeline, added, load32(list + 4 * j));
    if (a != 0) {
        const GuestVa slot = call_args(*this, gva::EngPipelineNodeOutputSlot, self, a, exit);
        call_args(*this, gva::EngPipelineDisconnect, self, pipeline, slot, b);
        call_args(*this, gva::EngPipelineConnect, self, pipeline, slot, added);
    }
    if (b != 0) {
        call_args(*this, gva::EngPipelineConnect, self, pipeline,
                  call_args(*this, gva::EngPipelineNodeOutputSlot, self, added, 0), b);
    }
    const uint32_t result = call_args(*this, gva::EngPipelineUnlock, self, pipeline);
    if (result == 0) call_args(*this, gva::EngPipelineDestroy, self, pipeline);
    eng_steps::mem_free(*this, list, self);
    leave_with(result);
}
