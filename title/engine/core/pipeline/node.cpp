// Operations on single node entries of a render pipeline: release (how entries leave a pipeline,
// both when it is destroyed and while it is edited), successor walks, output and slot lookups,
// the definition's control routine, an entry's own block, and the counting of array
// identifiers for the build.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

namespace guest {
namespace {
using namespace eng::pipe;
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
using pipe_steps::leave_with;

void free_own_block(Routine& rt, GuestVa entry, GuestVa self) {
    if (load32(entry + kNodeBlock) != 0) {
        eng_steps::mem_free(rt, load32(entry + kNodeBlock), self);
        store32(entry + kNodeBlock, 0);
        store32(entry + kNodeBlockSize, 0);
    }
}

void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (entry, pipeline) -> entry. In a built pipeline the entry's term and, with its last use, the
// definition's close run and the entry is cleared in place; in a locked pipeline no routine
// runs and the later entries, their successor blocks and work records move down one place.
GUEST_FUNCTION(EngPipelineNodeRelease, 0x1B5D3B) {
    frame_enter();
    const GuestVa self = gva::EngPipelineNodeRelease;
    const GuestVa entry = arg32(0), pipeline = arg32(1);
    const GuestVa def = load32(entry + kNodeDef);
    if (load32(pipeline + kLocked) == 0) {
        if (load32(def + kDefTerm) != 0) call_indirect_args(*this, load32(def + kDefTerm), self, entry);
        store32(def + kDefUses, load32(def + kDefUses) - 1);
        if (load32(def + kDefUses) == 0) {
            if (load32(def + kDefClose) != 0) call_indirect_args(*this, load32(def + kDefClose), self, def);
            if (load32(def + kDefAllocated) != 0) {
                eng_steps::mem_free(*this, def, self);
                store32(entry + kNodeDef, 0);
            }
        }
        free_own_block(*this, entry, self);
        for (uint32_t i = 0; i < kNodeSize; i += 4) store32(entry + i, 0);
        store32(pipeline + kCount, load32(pipeline + kCount) - 1);
        return leave_with(entry);
    }
    free_own_block(*this, entry, self);
    if (def != 0 && load32(def + kDefUses) == 0 && load32(def + kDefAllocated) != 0) {
        eng_steps::mem_free(*this, def, self);
        store32(entry + kNodeDef, 0);
    }
    const GuestVa base = load32(pipeline + kFirst);
    const uint32_t capacity = load32(eng::kGlobals + load32(kPartOffset) + kPartCapacity);
    const uint32_t index = (entry - base) / kNodeSize;
    const uint32_t count = load32(pipeline + kCount);
    if (index < count - 1) {
        const GuestVa blocks = base + kNodeSize * capacity;
        const GuestVa records = blocks + kSuccBlock * capacity;
        for (uint32_t i = index; i < count - 1; ++i)
            copy_words(blocks + kSuccBlock * i, blocks + kSuccBlock * (i + 1), kSuccBlock);
        for (uint32_t i = index; i < count - 1; ++i)
            copy_words(records + kWorkRec * i, records + kWorkRec * (i + 1), kWorkRec);
        for (uint32_t i = index; i < count - 1; ++i) {
            const GuestVa moved = base + kNodeSize * i;
            copy_words(moved, moved + kNodeSize, kNodeSize);
            store32(moved + kNodeSucc, load32(moved + kNodeSucc) - kSuccBlock);
            store32(moved + kNodeWorkRec, load32(moved + kNodeWorkRec) - kWorkRec);
        }
    }
    for (uint32_t i = 0; i < count - 1; ++i) {
        const GuestVa e = base + kNodeSize * i;
        for (uint32_t k = 0; k < load32(e + kNodeOutCount); ++k) {
            const GuestVa word = load32(e + kNodeSucc) + 4 * k;
            const int32_t succ = static_cast<int32_t>(load32(word));
            if (succ == static_cast<int32_t>(index))
                store32(word, 0xFFFFFFFF);
            else if (succ > static_cast<int32_t>(index))
                store32(word, succ - 1);
        }
    }
    store32(pipeline + kCount, count - 1);
    leave_with(entry);
}

// (entry, a, b, c) -> the definition's control result; 0 without one, -1 without an entry.
GUEST_FUNCTION(EngPipelineNodeControl, 0x1B6506) {
    frame_enter();
    const GuestVa entry = arg32(0);
    if (entry == 0) return leave_with(0xFFFFFFFF);
    const GuestVa control = load32(load32(entry + kNodeDef) + kDefControl);
    if (control == 0) return leave_with(0);
    leave_with(call_indirect_args(*this, control, gva::EngPipelineNodeControl, entry, arg32(1), arg32(2), arg32(3)));
}

// (entry, pipeline, visit, user) -> entry, or 0 for invalid arguments. visit(entry, successor,
// user) runs for each connected output until it returns 0.
GUEST_FUNCTION(EngPipelineNodeForEachSuccessor, 0x1B654C) {
    frame_enter();
    const GuestVa entry = arg32(0), pipeline = arg32(1), visit = arg32(2);
    if (entry == 0 || pipeline == 0) return leave_with(0);
    const GuestVa first = load32(pipeline + kFirst);
    if (entry < first || entry >= first + kNodeSize * load32(pipeline + kCount) || visit == 0) return leave_with(0);
    for (uint32_t k = 0; k < load32(entry + kNodeOutCount); ++k) {
        const uint32_t succ = load32(load32(entry + kNodeSucc) + 4 * k);
        if (succ < load32(pipeline + kCount)) {
            const GuestVa target = load32(pipeline + kFirst) + kNodeSize * succ;
            if (call_indirect_args(*this, visit, gva::EngPipelineNodeForEachSuccessor, entry, target, arg32(3)) == 0)
                break;
        }
    }
    leave_with(entry);
}

// (entry, slot) -> the declaration of the slot's array, or 0.
GUEST_FUNCTION(EngPipelineNodeGetSlotDecl, 0x1B666E) {
    frame_enter();
    const GuestVa entry = arg32(0);
    const uint32_t slot = arg32(1);
    if (entry == 0 || slot >= load32(load32(entry + kNodeDef) + kDefDeclCount)) return leave_with(0);
    const uint32_t index = load32(load32(entry + kNodeSlots) + 4 * slot);
    if (index == 0xFFFFFFFF) return leave_with(0);
    leave_with(load32(load32(entry + kNodeDecls) + 4 * index));
}

// (entry, name) -> the successor word of the first output with exactly that name, or 0.
GUEST_FUNCTION(EngPipelineNodeFindOutput, 0x1B7029) {
    frame_enter();
    const GuestVa entry = arg32(0), name = arg32(1);
    if (entry == 0 || load32(entry + kNodeDef) == 0 || name == 0) return leave_with(0);
    const GuestVa def = load32(entry + kNodeDef);
    for (uint32_t k = 0; k < load32(def + kDefOutCount); ++k) {
        const GuestVa out_name = load32(load32(def + kDefOuts) + 12 * k);
        if (call_args(*this, gva::CrtStrcmp, gva::EngPipelineNodeFindOutput, out_name, name) == 0)
            return leave_with(load32(entry + kNodeSucc) + 4 * k);
    }
    leave_with(0);
}

// (entry, k) -> output k's successor word, or 0.
GUEST_FUNCTION(EngPipelineNodeOutputSlot, 0x1B70B3) {
    frame_enter();
    const GuestVa entry = arg32(0);
    if (entry == 0 || load32(entry + kNodeDef) == 0 || arg32(1) >= load32(entry + kNodeOutCount))
        return leave_with(0);
    leave_with(load32(entry + kNodeSucc) + 4 * arg32(1));
}

GUEST_FUNCTION(EngPipelineNodeIfDefined, 0x1B70E1) {
    frame_enter();
    const GuestVa entry = arg32(0);
    leave_with(entry != 0 && load32(entry + kNodeDef) != 0 ? entry : 0);
}

// (entry, bytes) -> the entry's new own block (the old one freed), or 0 (out of memory).
GUEST_FUNCTION(EngPipelineNodeAllocPrivate, 0x1B7263) {
    frame_enter(8);
    const GuestVa entry = arg32(0);
    free_own_block(*this, entry, gva::EngPipelineNodeAllocPrivate);
    store32(entry + kNodeBlock, eng_steps::mem_alloc(*this, arg32(1), gva::EngPipelineNodeAllocPrivate));
    if (load32(entry + kNodeBlock) == 0) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, arg32(1),
                                gva::EngPipelineNodeAllocPrivate);
        return leave_with(0);
    }
    store32(entry + kNodeBlockSize, arg32(1));
    leave_with(load32(entry + kNodeBlock));
}

// (pipeline) -> the number of distinct array identifiers of all entries' declarations, found
// by repeated minimum search; 0 and 0xFFFFFFFF are never counted.
GUEST_FUNCTION(EngPipelineCountArrayIds, 0x1B6A4F) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    uint32_t count = 0, previous = 0;
    for (;;) {
        uint32_t minimum = 0xFFFFFFFF;
        for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
            const GuestVa def = load32(load32(pipeline + kFirst) + kNodeSize * i + kNodeDef);
            for (uint32_t d = 0; d < load32(def + kDefDeclCount); ++d) {
                const uint32_t id = load32(load32(def + kDefDecls) + 12 * d);
                if (id > previous && id < minimum) minimum = id;
            }
        }
        if (minimum == 0xFFFFFFFF) break;
        ++count;
        previous = minimum;
    }
    leave_with(count);
}

// (pipeline): reads the guard word past each private record; a debugging aid that changes
// nothing.
GUEST_FUNCTION(EngPipelineCheckGuards, 0x1B65F0) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    for (uint32_t i = 0; i < load32(pipeline + kCount); ++i) {
        const GuestVa e = load32(pipeline + kFirst) + kNodeSize * i;
        if (load32(e + kNodePrivate) != 0)
            (void)load32(load32(e + kNodePrivate) + ((load32(load32(e + kNodeDef) + kDefPrivateSize) + 3) & ~3u));
    }
    frame_leave();
    ret();
}

namespace guest {
namespace {
void word_get(uint32_t offset) {
    frame_enter();
    leave_with(arg32(0) == 0 ? 0xFFFFFFFF : load32(arg32(0) + offset));
}
void word_set(uint32_t offset) {
    frame_enter();
    if (arg32(0) != 0) store32(arg32(0) + offset, arg32(1));
    leave_with(arg32(0));
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngRecordWord4Get, 0x1B66B9) { word_get(4); }
GUEST_FUNCTION(EngRecordWord4Set, 0x1B66DA) { word_set(4); }
GUEST_FUNCTION(EngRecordWord24Get, 0x1B6701) { word_get(24); }
GUEST_FUNCTION(EngRecordWord24Set, 0x1B6722) { word_set(24); }
