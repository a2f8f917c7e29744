// Editing a locked render pipeline: nodes made from definitions are appended at the end of the
// node array (with the output block and work triple of their position), found by their
// definition's name, replaced, removed and linked through their output slots. A slot holds
// the index of the node it feeds, or -1.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_edit_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineNodeRelease, 0x1B5D3B)
GUEST_EXTERN(EngPipelineNodeOutputSlot, 0x1B70B3)
GUEST_EXTERN(EngPipelineGetNode, 0x1B88A0)
GUEST_EXTERN(EngPipelineAppendNode, 0x1B8AF3)
GUEST_EXTERN(EngPipelineNodeIndex, 0x1B8F1A)
GUEST_EXTERN(EngPipelineConnect, 0x1B8F9B)

namespace guest {
namespace {
using namespace pipe_edit;
using pipe_steps::call_args;
using pipe_steps::leave_with;

bool locked(GuestVa pipeline) { return pipeline != 0 && load32(pipeline + kLocked) != 0; }
bool valid_node(GuestVa node) { return node != 0 && def_of(node) != 0; }

void remove_node(Routine& rt, GuestVa pipeline, GuestVa node, GuestVa self) {
    call_args(rt, gva::EngPipelineNodeRelease, self, node, pipeline);
}
}  // namespace
}  // namespace guest

// (pipeline, name, node to search after or 0, word for the remaining count or 0) -> the next
// node whose definition has that name, or 0. The remaining count includes the found node; -1
// when none is found.
GUEST_FUNCTION(EngPipelineFindNode, 0x1B87B6) {
    frame_enter();
    const GuestVa self = gva::EngPipelineFindNode;
    const GuestVa pipeline = arg32(0), name = arg32(1), after = arg32(2), out = arg32(3);
    if (pipeline != 0 && name != 0 && load32(pipeline + kCount) != 0) {
        GuestVa cursor = load32(pipeline + kFirst);
        int32_t remaining = static_cast<int32_t>(load32(pipeline + kCount));
        if (after != 0) {
            while (cursor != after && remaining > 0) {
                cursor += kNodeSize;
                --remaining;
            }
            cursor += kNodeSize;
            --remaining;
        }
        for (; remaining > 0; cursor += kNodeSize, --remaining) {
            const GuestVa def = def_of(cursor);
            if (def != 0 && eng_steps::call_slot2(*this, eng::kStrCompare, load32(def + kDefName), name, self) == 0) {
                if (out != 0) store32(out, static_cast<uint32_t>(remaining));
                return leave_with(cursor);
            }
        }
    }
    if (out != 0) store32(out, kUnlinked);
    leave_with(0);
}

// (pipeline, index) -> the node record, or 0.
GUEST_FUNCTION(EngPipelineGetNode, 0x1B88A0) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    if (pipeline == 0 || arg32(1) >= load32(pipeline + kCount)) return leave_with(0);
    leave_with(node_at(pipeline, arg32(1)));
}

// (pipeline, word for the first new index or 0, definition, ..., 0) -> the pipeline with a new
// node per definition, each feeding the next through its output 0, or 0 with none of them
// left.
GUEST_FUNCTION(EngPipelineInsertNodes, 0x1B88D4) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineInsertNodes;
    const GuestVa pipeline = arg32(0);
    if (!editable(*this, pipeline, self)) return leave_with(0);
    uint32_t n = 0;
    while (arg32(2 + n) != 0) ++n;
    if (n == 0) return leave_with(0);
    if (load32(pipeline + kCount) + n > node_limit()) {
        report(*this, kErrNodeLimit, self);
        return leave_with(0);
    }
    const uint32_t first = load32(pipeline + kCount);
    for (uint32_t j = 0; j < n; ++j) {
        const GuestVa node = node_at(pipeline, first + j);
        bool ok = call_args(*this, gva::EngPipelineAppendNode, self, pipeline, node, arg32(2 + j)) != 0;
        if (ok && j != 0) {
            const GuestVa slot = call_args(*this, gva::EngPipelineNodeOutputSlot, self, node - kNodeSize, 0);
            ok = call_args(*this, gva::EngPipelineConnect, self, pipeline, slot, node) != 0;
            if (!ok) remove_node(*this, pipeline, node, self);
        }
        if (!ok) {
            for (uint32_t k = j; k-- > 0;) remove_node(*this, pipeline, node_at(pipeline, first + k), self);
            return leave_with(0);
        }
    }
    if (arg32(1) != 0) store32(arg32(1), first);
    leave_with(pipeline);
}

// (pipeline, the record at position count, definition) -> 1 with a node of the definition
// there, its outputs unconnected; 0 (the record cleared) when the definition has too many
// outputs or declarations. Every failed check is reported; the first error stays.
GUEST_FUNCTION(EngPipelineAppendNode, 0x1B8AF3) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineAppendNode;
    const GuestVa pipeline = arg32(0), node = arg32(1), def = arg32(2);
    uint32_t ok = 1;
    clear_words(node, kNodeSize);
    if (load32(def + kDefOutCount) > kMaxOutputs) {
        report(*this, kErrTooManyOutputs, self);
        ok = 0;
    }
    if (load32(def + kDefDeclCount) > kMaxDecls) {
        report(*this, kErrTooManyDecls, self);
        ok = 0;
    }
    if (load32(def + kDefOutCount) >= node_limit()) {
        report(*this, kErrNodeLimit, self);
        ok = 0;
    }
    if (ok != 0) {
        const GuestVa base = load32(pipeline + kFirst);
        const uint32_t limit = node_limit(), count = load32(pipeline + kCount);
        const GuestVa block = locked_block(base, limit, count), triple = locked_triple(base, limit, count);
        store32(node + kNodeSucc, block);
        for (uint32_t k = 0; k < load32(def + kDefOutCount); ++k) store32(block + 4 * k, kUnlinked);
        store32(node + kNodeOutCount, load32(def + kDefOutCount));
        store32(node + kNodeWorkRec, triple);
        clear_words(triple, kWorkRec);
        store32(node + kNodeBlock, 0);
        store32(node + kNodeBlockSize, 0);
        store32(node + kNodeDef, def);
        store32(pipeline + kCount, count + 1);
    }
    leave_with(ok);
}

// (pipeline, node, definition) -> the pipeline with the node replaced by one of the definition
// (the first outputs kept as far as both have them, links to the old node moved to it), or 0.
// The replacement is appended before the old node goes, so it needs a free position.
GUEST_FUNCTION(EngPipelineReplaceNode, 0x1B8CCE) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineReplaceNode;
    const GuestVa pipeline = arg32(0), old = arg32(1), def = arg32(2);
    if (!locked(pipeline) || !valid_node(old) || def == 0) return leave_with(0);
    const uint32_t count = load32(pipeline + kCount);
    if (count >= node_limit()) {
        report(*this, kErrNodeLimit, self);
        return leave_with(0);
    }
    const GuestVa added = node_at(pipeline, count);
    if (call_args(*this, gva::EngPipelineAppendNode, self, pipeline, added, def) == 0) return leave_with(0);
    const uint32_t kept = out_count(old) < out_count(added) ? out_count(old) : out_count(added);
    for (uint32_t k = 0; k < kept; ++k) store32(out_slot(added, k), load32(out_slot(old, k)));
    const uint32_t from = (old - load32(pipeline + kFirst)) / kNodeSize;
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        for (uint32_t k = 0; k < out_count(node); ++k) {
            if (load32(out_slot(node, k)) == from) store32(out_slot(node, k), count);
        }
    }
    remove_node(*this, pipeline, old, self);
    leave_with(pipeline);
}

// (pipeline, node) -> the pipeline without the node (later nodes move down, links to it are
// cut), or 0. The start index stays as it was.
GUEST_FUNCTION(EngPipelineRemoveNode, 0x1B8E74) {
    frame_enter();
    const GuestVa pipeline = arg32(0), node = arg32(1);
    if (!locked(pipeline) || !valid_node(node)) return leave_with(0);
    remove_node(*this, pipeline, node, gva::EngPipelineRemoveNode);
    leave_with(pipeline);
}

// (pipeline, node) -> the pipeline with the node as its start node, or 0.
GUEST_FUNCTION(EngPipelineSetStartNode, 0x1B8ECD) {
    frame_enter();
    const GuestVa pipeline = arg32(0), node = arg32(1);
    if (!locked(pipeline) || !valid_node(node)) return leave_with(0);
    const uint32_t index = call_args(*this, gva::EngPipelineNodeIndex, gva::EngPipelineSetStartNode, pipeline, node);
    if (index == kUnlinked) return leave_with(0);
    store32(pipeline + kStartIndex, index);
    leave_with(pipeline);
}

// (pipeline) -> the start node of a locked pipeline, or 0.
GUEST_FUNCTION(EngPipelineGetStartNode, 0x1B8F5C) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    if (!locked(pipeline) || load32(pipeline + kStartIndex) == kUnlinked) return leave_with(0);
    leave_with(call_args(*this, gva::EngPipelineGetNode, gva::EngPipelineGetStartNode, pipeline,
                         load32(pipeline + kStartIndex)));
}

// (pipeline, node) -> the node's index, or -1 when it is not one of the pipeline's records.
GUEST_FUNCTION(EngPipelineNodeIndex, 0x1B8F1A) {
    frame_enter();
    const GuestVa pipeline = arg32(0), node = arg32(1);
    const GuestVa base = load32(pipeline + kFirst);
    const int32_t i = static_cast<int32_t>(node - base) / static_cast<int32_t>(kNodeSize);
    if (base + kNodeSize * static_cast<uint32_t>(i) == node && static_cast<uint32_t>(i) < load32(pipeline + kCount))
        return leave_with(static_cast<uint32_t>(i));
    leave_with(kUnlinked);
}

// (pipeline, output slot, node) -> the pipeline with the unconnected slot feeding the node, or
// 0. A connected slot is never overwritten.
GUEST_FUNCTION(EngPipelineConnect, 0x1B8F9B) {
    frame_enter();
    const GuestVa pipeline = arg32(0), slot = arg32(1), node = arg32(2);
    if (!locked(pipeline) || slot == 0 || load32(slot) != kUnlinked || !valid_node(node)) return leave_with(0);
    const uint32_t index = call_args(*this, gva::EngPipelineNodeIndex, gva::EngPipelineConnect, pipeline, node);
    if (index == kUnlinked) return leave_with(0);
    store32(slot, index);
    leave_with(pipeline);
}

// (pipeline, output slot, node) -> the pipeline with the slot unconnected, or 0 when the slot
// does not feed that node.
GUEST_FUNCTION(EngPipelineDisconnect, 0x1B8FF5) {
    frame_enter();
    const GuestVa pipeline = arg32(0), slot = arg32(1), node = arg32(2);
    if (!locked(pipeline) || slot == 0 || node == 0 || load32(pipeline + kFirst) + kNodeSize * load32(slot) != node)
        return leave_with(0);
    store32(slot, kUnlinked);
    leave_with(pipeline);
}
