// Render-state blocks: the default block in the pipeline module's part, blocks made for the
// primitives of a pipeline run, and the capture of the states currently set.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/driver/render_state_block.h"

GUEST_EXTERN(EngRenderStateBlockCapture, 0x1C962A)

namespace guest {
namespace {
using pipe_steps::leave_with;
constexpr GuestVa kPipelinePartOffset = 0x3F3038;
constexpr uint32_t kBlockSize = 48;
constexpr uint32_t kErrNotStarted = 0x80000018;

GuestVa default_block() { return eng::kGlobals + load32(kPipelinePartOffset) + 4; }

// Records {1, code}; the caller returns 0.
void report(Routine& rt, uint32_t code, GuestVa self) { eng_steps::report_error(rt, cpu.ebp - 8, 1, code, 0, 0, self); }

void copy_block(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kBlockSize; i += 4) store32(to + i, load32(from + i));
}

// EngGetRenderState(state, out) -> non-zero when the state could be read.
bool read_state(Routine& rt, uint32_t state, GuestVa out, GuestVa self) {
    return pipe_steps::call_args(rt, gva::EngGetRenderState, self, state, out) != 0;
}
}  // namespace
}  // namespace guest

// (block) -> the block holding the defaults, or 0. Before the device starts only the default
// block itself is accepted, and it gets the built-in values.
GUEST_FUNCTION(EngRenderStateBlockSetDefault, 0x1C93A0) {
    frame_enter(8);
    const GuestVa block = arg32(0);
    if (block == 0) {
        report(*this, eng::kErrBadParameter, gva::EngRenderStateBlockSetDefault);
        return leave_with(0);
    }
    if (load32(eng::kState) == eng::kStateStarted) {
        copy_block(block, default_block());
        return leave_with(block);
    }
    if (block != default_block()) {
        report(*this, kErrNotStarted, gva::EngRenderStateBlockSetDefault);
        return leave_with(0);
    }
    static constexpr uint32_t kBuiltIn[12] = {7, 2, 5, 6, 0, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < 12; ++i) store32(block + 4 * i, kBuiltIn[i]);
    leave_with(block);
}

// () -> the default block while the device is started, else 0.
GUEST_FUNCTION(EngRenderStateBlockGetDefault, 0x1C94D0) {
    frame_enter(8);
    if (load32(eng::kState) != eng::kStateStarted) {
        report(*this, kErrNotStarted, gva::EngRenderStateBlockGetDefault);
        return leave_with(0);
    }
    leave_with(default_block());
}

// (capture flag) -> a new block from the memory table: the current states, or a copy of the
// default block; 0 before the device starts or without memory.
GUEST_FUNCTION(EngRenderStateBlockCreate, 0x1C951A) {
    frame_enter(8);
    if (load32(eng::kState) != eng::kStateStarted) {
        report(*this, kErrNotStarted, gva::EngRenderStateBlockCreate);
        return leave_with(0);
    }
    const GuestVa block = eng_steps::mem_alloc(*this, kBlockSize, gva::EngRenderStateBlockCreate);
    if (block == 0) {
        eng_steps::report_error(*this, cpu.ebp - 8, 1, eng::kErrOutOfMemory, 1, kBlockSize,
                                gva::EngRenderStateBlockCreate);
        return leave_with(0);
    }
    if (arg32(0) != 0) {
        push32(block);
        call(gva::EngRenderStateBlockCapture, gva::EngRenderStateBlockCreate);
        pop_args(4);
    } else {
        copy_block(block, default_block());
    }
    leave_with(block);
}

// (block): back to the memory table.
GUEST_FUNCTION(EngRenderStateBlockDestroy, 0x1C95E2) {
    frame_enter(8);
    if (arg32(0) == 0)
        report(*this, eng::kErrBadParameter, gva::EngRenderStateBlockDestroy);
    else
        eng_steps::mem_free(*this, arg32(0), gva::EngRenderStateBlockDestroy);
    frame_leave();
    ret();
}

// (block) -> the block filled from the states currently set, or 0. A state that cannot be read
// leaves its field as it was.
GUEST_FUNCTION(EngRenderStateBlockCapture, 0x1C962A) {
    frame_enter(12);
    const GuestVa self = gva::EngRenderStateBlockCapture;
    const GuestVa block = arg32(0);
    if (block == 0) {
        report(*this, eng::kErrBadParameter, self);
        return leave_with(0);
    }
    const GuestVa value = cpu.ebp - 12;
    store32(block, 0);
    static constexpr uint32_t kFlagStates[5][2] = {{5, 1}, {6, 2}, {8, 4}, {19, 0x20}, {12, 8}};
    for (const auto& f : kFlagStates) {
        if (read_state(*this, f[0], value, self) && load32(value) != 0) store32(block, load32(block) | f[1]);
    }
    read_state(*this, 7, block + 4, self);
    read_state(*this, 10, block + 8, self);
    read_state(*this, 11, block + 12, self);
    read_state(*this, 1, block + 16, self);
    if (read_state(*this, 2, block + 20, self)) {
        store32(block + 24, load32(block + 20));
    } else {
        read_state(*this, 3, block + 20, self);
        read_state(*this, 4, block + 24, self);
    }
    read_state(*this, 9, block + 28, self);
    read_state(*this, 13, block + 32, self);
    read_state(*this, 16, block + 36, self);
    read_state(*this, 15, block + 40, self);
    read_state(*this, 18, block + 44, self);
    leave_with(block);
}
