#pragma once
// The steps of Vec3SubNormalize, which hot callers of other files run in place of their calls
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once. It runs
// Vec3Normalize's steps in place of its call in turn.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/cross_steps.h"
#include "title/math/x87_steps.h"

namespace guest {
void Vec3SubNormalize();

// Vec3SubNormalize(out, a, b): out = a - b component by component, then Vec3Normalize(out).
// Held: the table is known to hold Vec3Normalize and its callees (call_cdecl_held).
template <bool Held>
inline void vec3_sub_normalize_steps_held(Routine& rt) {
    using mathsteps::FrameArgRecord;
    rt.known_frame.enter();
    mathsteps::add_components(rt, FrameArgRecord{rt, 0}, FrameArgRecord{rt, 1}, FrameArgRecord{rt, 2}, 3, true);
    call_cdecl_held<guest::Vec3Normalize, 0, vec3_normalize_steps_held<Held>>(
        std::bool_constant<Held>{}, rt, crosssteps::kVec3Normalize, 0x06E83B, {rt.known_frame.arg32(0)});
    rt.known_frame.leave();
    ret();
}
inline void vec3_sub_normalize_steps(Routine& rt) { vec3_sub_normalize_steps_held<false>(rt); }
}  // namespace guest
