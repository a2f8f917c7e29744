// The render pipeline core: the module's arena and record pool, pipeline records, and the run
// that hands the caller's data word to the first node's body. Bodies pass control on to their
// successors themselves; the core only binds the run words and releases the array set at the
// end.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_node_steps.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngArenaCreate, 0x1C60CE)
GUEST_EXTERN(EngArenaDestroy, 0x1C605B)
GUEST_EXTERN(EngArenaReset, 0x1C5FAB)
GUEST_EXTERN(EngRenderStateBlockSetDefault, 0x1C93A0)
GUEST_EXTERN(EngPipelineNodeRelease, 0x1B5D3B)
GUEST_EXTERN(EngPipelineCoreOpen, 0x1B5C69)
GUEST_EXTERN(EngPipelineCoreClose, 0x1B5C10)

namespace guest {
namespace {
using namespace eng::pipe;
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
using pipe_steps::leave_with;

GuestVa pipe_part() { return eng::kGlobals + load32(kPartOffset); }

}  // namespace
}  // namespace guest

// () -> 1 when it opened the core, 0 when it was open already or a resource failed.
GUEST_FUNCTION(EngPipelineCoreOpen, 0x1B5C69) {
    frame_enter();
    if (load32(kOpenFlag) != 0) return leave_with(0);
    store32(kArena, call_args(*this, gva::EngArenaCreate, gva::EngPipelineCoreOpen, load32(kArenaSizeConst)));
    if (load32(kArena) == 0) return leave_with(0);
    push32(4);
    push32(64);
    push32(kRecordSize);
    call(gva::EngFreeListCreate, gva::EngPipelineCoreOpen);
    pop_args(12);
    store32(pipe_part() + kPartFreeList, cpu.eax);
    if (load32(pipe_part() + kPartFreeList) == 0) {
        call_args(*this, gva::EngArenaDestroy, gva::EngPipelineCoreOpen, load32(kArena));
        store32(kArena, 0);
        return leave_with(0);
    }
    store32(pipe_part() + kPartCapacity, load32(kNodeLimitConst));
    call_args(*this, gva::EngRenderStateBlockSetDefault, gva::EngPipelineCoreOpen, pipe_part() + kPartDefaults);
    store32(pipe_part() + kPartWord38, 0);
    store32(pipe_part() + kPartWord34, 0);
    store32(kOpenFlag, 1);
    leave_with(1);
}

// () -> 1. Destroys the pool and the arena when the core is open.
GUEST_FUNCTION(EngPipelineCoreClose, 0x1B5C10) {
    frame_enter();
    if (load32(kOpenFlag) != 0) {
        call_args(*this, gva::EngFreeListDestroy, gva::EngPipelineCoreClose, load32(pipe_part() + kPartFreeList));
        store32(pipe_part() + kPartFreeList, 0);
        call_args(*this, gva::EngArenaDestroy, gva::EngPipelineCoreClose, load32(kArena));
        store32(kArena, 0);
        store32(kOpenFlag, 0);
    }
    leave_with(1);
}

// (object, part offset, part size) -> object, or 0 when the core did not start.
GUEST_FUNCTION(EngPipelineModuleOpen, 0x1B9410) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    call(gva::EngPipelineCoreOpen, gva::EngPipelineModuleOpen);
    leave_with(cpu.eax != 0 ? arg32(0) : 0);
}

// (object, part offset, part size) -> object.
GUEST_FUNCTION(EngPipelineModuleClose, 0x1B942D) {
    frame_enter();
    call(gva::EngPipelineCoreClose, gva::EngPipelineModuleClose);
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngPipelineGetArena, 0x1B6102) {
    cpu.eax = load32(kArena);
    ret();
}

// () -> a new pipeline of 52 zero bytes, or 0 (out of memory).
GUEST_FUNCTION(EngPipelineCreate, 0x1B6839) {
    frame_enter(8);
    const GuestVa pipeline =
        call_slot1(*this, eng::kTakeHook, load32(pipe_part() + kPartFreeList), gva::EngPipelineCreate);
    if (pipeline == 0) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, kRecordSize, gva::EngPipelineCreate);
        return leave_with(0);
    }
    for (uint32_t i = 0; i < kRecordSize; i += 4) store32(pipeline + i, 0);
    leave_with(pipeline);
}

// (pipeline or 0). A built pipeline's entries go first to last; a locked pipeline compacts its
// entries on every release, so they go last to first.
GUEST_FUNCTION(EngPipelineDestroy, 0x1B68AC) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    if (pipeline != 0) {
        const uint32_t count = load32(pipeline + kCount);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t i = load32(pipeline + kLocked) != 0 ? count - 1 - k : k;
            push32(pipeline);
            push32(load32(pipeline + kFirst) + kNodeSize * i);
            call(gva::EngPipelineNodeRelease, gva::EngPipelineDestroy);
            pop_args(8);
        }
        store32(pipeline + kFirst, 0);
        if (load32(pipeline + kWork) != 0) {
            eng_steps::mem_free(*this, load32(pipeline + kWork), gva::EngPipelineDestroy);
            store32(pipeline + kWork, 0);
            store32(pipeline + kWorkSize, 0);
        }
        call_slot2(*this, eng::kReturnHook, load32(pipe_part() + kPartFreeList), pipeline, gva::EngPipelineDestroy);
    }
    frame_leave();
    ret();
}

// (pipeline, data word, flags) -> the pipeline when every body succeeded, else 0. Non-zero
// flags empty the arena first when anything was allocated since its last reset. A pipeline
// without entries, or one that is locked for editing, has no body to run and gives 0.
GUEST_FUNCTION(EngPipelineExecute, 0x1B6749) {
    frame_enter();
    const GuestVa pipeline = arg32(0);
    if (pipeline == 0 || load32(pipeline + kLocked) != 0 || load32(pipeline + kCount) == 0 ||
        load32(pipeline + kFirst) == 0)
        return leave_with(0);
    if (arg32(2) != 0 && load32(load32(kArena) + 24) != 0)
        call_args(*this, gva::EngArenaReset, gva::EngPipelineExecute, load32(kArena));
    store32(kSuccess, 1);
    store32(kCurrent, pipeline);
    store32(kData, arg32(1));
    store32(kRunArena, load32(kArena));
    store32(pipeline + kState, 0);
    const GuestVa first = load32(pipeline + kFirst);
    push32(kData);
    push32(first);
    call_indirect(load32(load32(first + kNodeDef) + kDefBody), gva::EngPipelineExecute);
    pop_args(8);
    if (cpu.eax == 0) store32(kSuccess, 0);
    if (static_cast<int32_t>(load32(pipeline + kState)) > 1) {
        store32(pipeline + kState, 2);
        call_args(*this, gva::EngPipelineArraysFree, gva::EngPipelineExecute, load32(pipeline + kArraySet));
    }
    store32(kCurrent, 0);
    store32(kData, 0);
    store32(kRunArena, 0);
    leave_with(load32(kSuccess) != 0 ? pipeline : 0);
}

// (entry) -> the running pipeline's array set, now bound to the entry's tables.
GUEST_FUNCTION(EngPipelineExecSetFromNode, 0x1B610C) {
    frame_enter();
    const GuestVa entry = arg32(0);
    const GuestVa pipeline = load32(kCurrent);
    store32(pipeline + kState, 2);
    const GuestVa set = load32(pipeline + kArraySet);
    store32(set + kSetSlots, load32(entry + kNodeSlots));
    store32(set + kSetMasks, load32(entry + kNodeMasks));
    store32(set + kSetDecls, load32(entry + kNodeDecls));
    leave_with(set);
}
