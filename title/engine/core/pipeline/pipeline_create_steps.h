#pragma once
// Steps of the routines that build the engine's own pipelines at module open: a node
// definition from its getter, and a new pipeline marked as the engine's (user word 1) and
// locked for its nodes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"

GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)
GUEST_EXTERN(EngPipelineLock, 0x1B853C)

namespace guest::pipe_create {

inline uint32_t from_getter(Routine& rt, GuestVa getter, GuestVa self) {
    rt.call(getter, self);
    return cpu.eax;
}

// The locked pipeline, or 0 when creating or locking it failed (nothing left behind).
inline GuestVa create_locked(Routine& rt, GuestVa self) {
    const GuestVa p = from_getter(rt, gva::EngPipelineCreate, self);
    if (p == 0) return 0;
    store32(p + eng::pipe::kUserA, 1);
    const GuestVa locked = pipe_steps::call_args(rt, gva::EngPipelineLock, self, p);
    if (locked == 0) pipe_steps::call_args(rt, gva::EngPipelineDestroy, self, p);
    return locked;
}

}  // namespace guest::pipe_create
