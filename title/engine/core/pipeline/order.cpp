// Execution order of a locked pipeline: a depth-first placement from the start node that gives
// a node the next free position once the last of its incoming links has been followed. Nodes
// change places physically (records, output-slot contents and work triples; each position
// keeps its own storage) and every link is renumbered, so afterwards a node's index is its
// position in the run and the start node is node 0. The work triples count incoming links
// (word 0) and the links followed so far (word 1).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_edit_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineCountIncoming, 0x1B8151)
GUEST_EXTERN(EngPipelinePlaceNode, 0x1B824F)

namespace guest {
namespace {
using namespace pipe_edit;
using pipe_steps::call_args;
using pipe_steps::leave_with;

constexpr uint32_t kIncoming = 0, kVisits = 4;
GuestVa triple_of(GuestVa pipeline, uint32_t index) { return load32(node_at(pipeline, index) + kNodeWorkRec); }

void swap_words(GuestVa a, GuestVa b, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) {
        const uint32_t t = load32(a + i);
        store32(a + i, load32(b + i));
        store32(b + i, t);
    }
}

// Positions p and x change nodes; every link to one now names the other.
void exchange(GuestVa pipeline, uint32_t p, uint32_t x) {
    const GuestVa a = node_at(pipeline, p), b = node_at(pipeline, x);
    swap_words(load32(a + kNodeSucc), load32(b + kNodeSucc), kSuccBlock);
    swap_words(load32(a + kNodeWorkRec), load32(b + kNodeWorkRec), kWorkRec);
    for (uint32_t w = 0; w < kNodeSize; w += 4) {
        if (w != kNodeSucc && w != kNodeWorkRec) swap_words(a + w, b + w, 4);
    }
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        for (uint32_t k = 0; k < out_count(node); ++k) {
            const uint32_t t = load32(out_slot(node, k));
            if (t == p)
                store32(out_slot(node, k), x);
            else if (t == x)
                store32(out_slot(node, k), p);
        }
    }
}
}  // namespace
}  // namespace guest

// (pipeline): every node's triple gets its incoming link count and a visit count of 0.
GUEST_FUNCTION(EngPipelineCountIncoming, 0x1B8151) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        if (def_of(node) == 0) continue;
        store32(load32(node + kNodeWorkRec) + kIncoming, 0);
        store32(load32(node + kNodeWorkRec) + kVisits, 0);
    }
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        if (def_of(node) == 0) continue;
        for (uint32_t k = 0; k < out_count(node); ++k) {
            const uint32_t t = load32(out_slot(node, k));
            if (t != kUnlinked) store32(triple_of(pipeline, t) + kIncoming, load32(triple_of(pipeline, t) + kIncoming) + 1);
        }
    }
    frame_leave();
    ret();
}

// (placement record {pipeline, next free position}, node index): places the node at the next
// free position, then follows its links in slot order, placing each target whose last
// incoming link this was.
GUEST_FUNCTION(EngPipelinePlaceNode, 0x1B824F) {
    frame_enter();
    const GuestVa self = gva::EngPipelinePlaceNode;
    const GuestVa placement = arg32(0);
    const GuestVa pipeline = load32(placement);
    const uint32_t p = load32(placement + 4);
    if (p != arg32(1)) exchange(pipeline, p, arg32(1));
    const GuestVa node = node_at(pipeline, p);
    store32(placement + 4, p + 1);
    for (uint32_t k = 0; k < out_count(node); ++k) {
        const uint32_t t = load32(out_slot(node, k));
        if (t == kUnlinked) continue;
        const GuestVa triple = triple_of(pipeline, t);
        store32(triple + kVisits, load32(triple + kVisits) + 1);
        if (load32(triple + kVisits) == load32(triple + kIncoming)) call_args(*this, self, self, placement, t);
    }
    frame_leave();
    ret();
}

// (pipeline) -> the pipeline in execution order with start index 0, or 0: the start node is
// linked to (36), another node is not (34), or some node was not reached through all its
// links (28; the reached part is placed and the start index is 0).
GUEST_FUNCTION(EngPipelineSortNodes, 0x1B7FED) {
    frame_enter(16);
    const GuestVa self = gva::EngPipelineSortNodes;
    const GuestVa pipeline = arg32(0);
    const GuestVa placement = cpu.ebp - 16;
    call_args(*this, gva::EngPipelineCountIncoming, self, pipeline);
    const uint32_t start = load32(pipeline + kStartIndex);
    if (load32(triple_of(pipeline, start) + kIncoming) != 0) {
        report(*this, kErrBadStart, self);
        return leave_with(0);
    }
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        if (i != start && load32(triple_of(pipeline, i) + kIncoming) == 0) {
            report(*this, kErrUnlinked, self);
            return leave_with(0);
        }
    }
    store32(placement, pipeline);
    store32(placement + 4, 0);
    call_args(*this, gva::EngPipelinePlaceNode, self, placement, start);
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa triple = triple_of(pipeline, i);
        if (load32(triple + kIncoming) != load32(triple + kVisits)) {
            store32(pipeline + kStartIndex, 0);
            report(*this, kErrCycle, self);
            return leave_with(0);
        }
    }
    store32(pipeline + kStartIndex, 0);
    leave_with(pipeline);
}
