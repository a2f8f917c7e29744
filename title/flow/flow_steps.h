#pragma once
// The steps of the frame-step and frame-rate getters, which hot callers of other files run in
// place of their calls (call_inline) while no hook or fake sits at the address. Each getter's
// GUEST_FUNCTION runs the same helper, so the steps exist once.
#include "host/core/translated.h"
#include "title/flow/flow_accessors.h"
#include "title/flow/flow_block.h"

namespace guest {
void GetFrameRateScale();
void GetFrameStep();

// GetFrameStep(), GetFrameRateScale(): the float word on the x87 stack.
inline void get_frame_step_steps(Routine& rt) { get_float(rt, flow_block::kFrameStep); }
inline void get_frame_rate_scale_steps(Routine& rt) { get_float(rt, flow_block::kFrameRateScale); }
}  // namespace guest
