#pragma once
// The steps of Vec3SubNormalize, which hot callers of other files run in place of their calls
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once. It runs
// Vec3Normalize's steps in place of its call in turn.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/cross_steps.h"
#include "title/math/x87_steps.h"

namespace guest {
void Vec3SubNormalize();

// Vec3SubNormalize(out, a, b): out = a - b component by component, then Vec3Normalize(out).
inline void vec3_sub_normalize_steps(Routine& rt) {
    using mathsteps::ArgRecord;
    frame_enter();
    mathsteps::add_components(rt, ArgRecord{0}, ArgRecord{1}, ArgRecord{2}, 3, true);
    push32(arg32(0));
    rt.call_inline<guest::Vec3Normalize, 0, vec3_normalize_steps>(crosssteps::kVec3Normalize, 0x06E83B);
    pop_args(4);
    frame_leave();
    ret();
}
}  // namespace guest
