// Locking a render pipeline for editing and building it again. A pipeline owns one work buffer:
// while locked it holds, per position of the node limit M, a node record, a 32-slot output
// block and a work triple; a build packs the output lists into the spare record slots, lets
// the array layout take its tables from the unused output blocks (the scratch area), shrinks
// the buffer to what the build used and initialises the nodes through their definitions. A
// resize moves every pointer into the buffer by one displacement.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/pipeline/pipeline_edit_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineCountArrayIds, 0x1B6A4F)
GUEST_EXTERN(EngPipelineSortNodes, 0x1B7FED)
GUEST_EXTERN(EngPipelineBuild, 0x1C9800)
GUEST_EXTERN(EngPipelineResizeBuffer, 0x1B793A)
GUEST_EXTERN(EngPipelineCopyNodes, 0x1B7C36)
GUEST_EXTERN(EngPipelineTableBytes, 0x1B7F29)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)

namespace guest {
namespace {
using namespace pipe_edit;
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
using pipe_steps::leave_with;

// One built node fewer uses the definition; the last one closes it.
void drop_use(Routine& rt, GuestVa def, GuestVa self) {
    store32(def + kDefUses, load32(def + kDefUses) - 1);
    if (load32(def + kDefUses) == 0 && load32(def + kDefClose) != 0)
        call_indirect_args(rt, load32(def + kDefClose), self, def);
}

// Takes a built node apart: its terminate callback, then its use of the definition.
void take_apart(Routine& rt, GuestVa node, GuestVa self) {
    const GuestVa def = def_of(node);
    if (load32(def + kDefTerm) != 0) call_indirect_args(rt, load32(def + kDefTerm), self, node);
    drop_use(rt, def, self);
}

void shift(GuestVa word, uint32_t delta) {
    if (load32(word) != 0) store32(word, load32(word) + delta);
}

// 40 bytes per node and a word per output.
uint32_t node_bytes(GuestVa pipeline) {
    uint32_t outputs = 0;
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) outputs += out_count(node_at(pipeline, i));
    return kNodeSize * load32(pipeline + kCount) + 4 * outputs;
}
}  // namespace
}  // namespace guest

// (pipeline) -> the pipeline, locked for editing with fixed storage per node, or 0 (out of
// memory). A built pipeline's nodes are taken apart; a locked one is returned as it is.
GUEST_FUNCTION(EngPipelineLock, 0x1B853C) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineLock;
    const GuestVa pipeline = arg32(0);
    if (load32(pipeline + kLocked) != 0) return leave_with(pipeline);
    const uint32_t size = kLockedBytesPerNode * node_limit();
    if (load32(pipeline + kFirst) == 0) {
        const GuestVa buffer = eng_steps::mem_alloc(*this, size, self);
        if (buffer == 0) {
            report_out_of_memory(*this, size, self);
            return leave_with(0);
        }
        store32(pipeline + kWork, buffer);
        store32(pipeline + kFirst, buffer);
        store32(pipeline + kWorkSize, size);
    } else {
        if (load32(pipeline + kWorkSize) < size &&
            call_args(*this, gva::EngPipelineResizeBuffer, self, pipeline, size) == 0)
            return leave_with(0);
        if (call_args(*this, gva::EngPipelineCopyNodes, self, pipeline, pipeline) == 0) return leave_with(0);
    }
    store32(pipeline + kLocked, 1);
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        take_apart(*this, node, self);
        store32(node + kNodeDecls, 0);
    }
    leave_with(pipeline);
}

// (pipeline, bytes) -> 1 with the buffer reallocated and every pointer into it moved, or 0
// (out of memory, nothing changed).
GUEST_FUNCTION(EngPipelineResizeBuffer, 0x1B793A) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineResizeBuffer;
    const GuestVa pipeline = arg32(0);
    const GuestVa old = load32(pipeline + kWork);
    const GuestVa moved = eng_steps::call_slot2(*this, eng::kMemRealloc, old, arg32(1), self);
    if (moved == 0) {
        report_out_of_memory(*this, arg32(1), self);
        return leave_with(0);
    }
    const uint32_t delta = moved - old;
    store32(pipeline + kWork, moved);
    store32(pipeline + kWorkSize, arg32(1));
    store32(pipeline + kFirst, moved);
    shift(pipeline + kArraySet, delta);
    shift(pipeline + kReqTable, delta);
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa node = node_at(pipeline, i);
        for (uint32_t w = kNodeSucc; w <= kNodeWorkRec; w += 4) shift(node + w, delta);
    }
    leave_with(1);
}

// (destination, source) -> 1 with the source's nodes in the destination's locked layout, or 0
// (a private block could not be copied). The definitions are shared, their use counts kept.
// Laying a pipeline over itself keeps its build results and the outputs of its last edit.
GUEST_FUNCTION(EngPipelineCopyNodes, 0x1B7C36) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineCopyNodes;
    const GuestVa dst = arg32(0), src = arg32(1);
    const uint32_t limit = node_limit();
    const GuestVa base = load32(dst + kFirst);
    const uint32_t count = load32(src + kCount);
    if (dst != src) {
        for (uint32_t i = count; i-- > 0;) {
            const GuestVa to = base + kNodeSize * i, from = node_at(src, i);
            copy_words(to, from, kNodeSize);
            clear_words(to + kNodeDecls, 16);
            const uint32_t bytes = load32(to + kNodeBlockSize);
            if (bytes != 0) {
                store32(to + kNodeBlock, eng_steps::mem_alloc(*this, bytes, self));
                if (load32(to + kNodeBlock) == 0) {
                    report_out_of_memory(*this, bytes, self);
                    return leave_with(0);
                }
                call_args(*this, gva::CrtMemcpy, self, load32(to + kNodeBlock), load32(from + kNodeBlock), bytes);
            }
        }
        store32(dst + kCount, count);
    }
    for (uint32_t i = count; i-- > 0;) {
        const GuestVa node = base + kNodeSize * i, block = locked_block(base, limit, i);
        store32(node + kNodeSucc, block);
        const GuestVa from = node_at(src, i);
        if (dst != src && load32(from + kNodeSucc) != 0)
            copy_words(block, load32(from + kNodeSucc), 4 * out_count(from));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa triple = locked_triple(base, limit, i);
        clear_words(triple, kWorkRec);
        store32(base + kNodeSize * i + kNodeWorkRec, triple);
    }
    leave_with(1);
}

// (pipeline) -> the bytes of its node records and packed output lists.
GUEST_FUNCTION(EngPipelineNodeBytes, 0x1B7EDF) {
    frame_enter();
    leave_with(node_bytes(arg32(0)));
}

// (pipeline, array id count N) -> the bytes of the execution tables a build lays out: the
// array set with N records, per node its slot, mask and binding tables, and each definition's
// build data and declaration words.
GUEST_FUNCTION(EngPipelineTableBytes, 0x1B7F29) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    const uint32_t n = arg32(1), count = load32(pipeline + kCount);
    uint32_t bytes = 48 * n + 20 + 4 * count * n + 4 * count * (n + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa def = def_of(node_at(pipeline, i));
        bytes += load32(def + kDefPrivateSize) + 4 * load32(def + kDefDeclCount);
    }
    leave_with(bytes);
}

namespace guest {
namespace {
// After a failed build: the undone nodes taken apart in index order, the buffer grown back to
// the locked size and the nodes laid out again.
void undo_build(Routine& rt, GuestVa pipeline, uint32_t from, GuestVa self) {
    for (uint32_t i = from; i < load32(pipeline + kCount); ++i) take_apart(rt, node_at(pipeline, i), self);
    const uint32_t locked_size = kLockedBytesPerNode * node_limit();
    // A buffer that cannot grow back keeps the built layout rather than be written past its end.
    if (load32(pipeline + kWorkSize) < locked_size &&
        call_args(rt, gva::EngPipelineResizeBuffer, self, pipeline, locked_size) == 0)
        return;
    call_args(rt, gva::EngPipelineCopyNodes, self, pipeline, pipeline);
}
}  // namespace
}  // namespace guest

// (pipeline) -> the pipeline built (ordered, laid out, its nodes initialised), or 0 with the
// pipeline still locked.
GUEST_FUNCTION(EngPipelineUnlock, 0x1B7301) {
    frame_enter(8);
    const GuestVa self = gva::EngPipelineUnlock;
    const GuestVa pipeline = arg32(0);
    if (!editable(*this, pipeline, self)) return leave_with(0);
    const uint32_t count = load32(pipeline + kCount);
    if (count == 0) {
        store32(pipeline + kLocked, 0);
        return leave_with(pipeline);
    }
    if (load32(pipeline + kStartIndex) >= count || def_of(node_at(pipeline, load32(pipeline + kStartIndex))) == 0) {
        report(*this, kErrBadStart, self);
        return leave_with(0);
    }
    const uint32_t limit = node_limit();
    const uint32_t n = call_args(*this, gva::EngPipelineCountArrayIds, self, pipeline);
    const uint32_t needed = 12 * limit + node_bytes(pipeline) + 20 * count + 52 * count * n +
                            call_args(*this, gva::EngPipelineTableBytes, self, pipeline, n);
    const uint32_t size = needed > kLockedBytesPerNode * limit ? needed : kLockedBytesPerNode * limit;
    if (load32(pipeline + kWorkSize) < size &&
        call_args(*this, gva::EngPipelineResizeBuffer, self, pipeline, size) == 0)
        return leave_with(0);
    // The packed output lists go into the spare node-record slots; more would overwrite the
    // output blocks that the next lock reuses.
    const uint32_t total_outputs = (node_bytes(pipeline) - kNodeSize * count) / 4;
    if (total_outputs > 10 * (limit - count)) {
        report_out_of_memory(*this, 4 * total_outputs, self);
        return leave_with(0);
    }
    if (call_args(*this, gva::EngPipelineSortNodes, self, pipeline) == 0) return leave_with(0);

    const GuestVa base = load32(pipeline + kFirst);
    for (uint32_t i = count; i-- > 0;) {
        const GuestVa node = base + kNodeSize * i, triple = base + size - kWorkRec * (count - i);
        copy_words(triple, load32(node + kNodeWorkRec), kWorkRec);
        store32(node + kNodeWorkRec, triple);
    }
    GuestVa cursor = base + kNodeSize * count;
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa node = base + kNodeSize * i;
        const uint32_t c = out_count(node);
        if (c != 0) {
            copy_words(cursor, locked_block(base, limit, i), 4 * c);
            store32(node + kNodeSucc, cursor);
        } else {
            store32(node + kNodeSucc, 0);
        }
        cursor += 4 * c;
        total += c;
    }
    store32(kScratchFloor, base + kNodeSize * limit + kSuccBlock * count + 4 * total);
    store32(kScratchTop, locked_triple(base, limit, 0) - kWorkRec);

    if (call_args(*this, gva::EngPipelineBuild, self, pipeline) != 0) {
        call_args(*this, gva::EngPipelineCopyNodes, self, pipeline, pipeline);
        return leave_with(0);
    }
    if (call_args(*this, gva::EngPipelineResizeBuffer, self, pipeline, load32(kScratchFloor) - base) == 0) {
        call_args(*this, gva::EngPipelineCopyNodes, self, pipeline, pipeline);
        return leave_with(0);
    }
    for (uint32_t i = 0; i < count; ++i) store32(node_at(pipeline, i) + kNodeWorkRec, 0);

    for (uint32_t i = count; i-- > 0;) {
        const GuestVa node = node_at(pipeline, i), def = def_of(node);
        const uint32_t uses = load32(def + kDefUses);
        store32(def + kDefUses, uses + 1);
        bool ok = true;
        if (uses == 0 && load32(def + kDefOpen) != 0 &&
            call_indirect_args(*this, load32(def + kDefOpen), self, def) == 0) {
            store32(def + kDefUses, uses);
            ok = false;
        } else if (load32(def + kDefInit) != 0 && call_indirect_args(*this, load32(def + kDefInit), self, node) == 0) {
            drop_use(*this, def, self);
            ok = false;
        }
        if (!ok) {
            undo_build(*this, pipeline, i + 1, self);
            return leave_with(0);
        }
    }
    for (uint32_t i = count; i-- > 0;) {
        const GuestVa node = node_at(pipeline, i), finish = load32(def_of(node) + kDefFinish);
        if (finish != 0 && call_indirect_args(*this, finish, self, node, pipeline) == 0) {
            undo_build(*this, pipeline, 0, self);
            return leave_with(0);
        }
    }
    store32(pipeline + kLocked, 0);
    leave_with(pipeline);
}

// (built pipeline) -> a new built pipeline with the same nodes, or 0. The copy shares the
// definitions, owns copies of the private blocks and keeps the user words.
GUEST_FUNCTION(EngPipelineCopy, 0x1B871A) {
    frame_enter();
    const GuestVa self = gva::EngPipelineCopy;
    const GuestVa src = arg32(0);
    if (src == 0 || load32(src + kLocked) != 0) return leave_with(0);
    call(gva::EngPipelineCreate, self);
    const GuestVa copy = cpu.eax;
    if (copy == 0) return leave_with(0);
    store32(copy + kUserA, load32(src + kUserA));
    store32(copy + kUserB, load32(src + kUserB));
    if (load32(src + kCount) == 0) return leave_with(copy);
    if (call_args(*this, gva::EngPipelineLock, self, copy) == 0 ||
        call_args(*this, gva::EngPipelineCopyNodes, self, copy, src) == 0 ||
        call_args(*this, gva::EngPipelineUnlock, self, copy) == 0) {
        call_args(*this, gva::EngPipelineDestroy, self, copy);
        return leave_with(0);
    }
    leave_with(copy);
}
