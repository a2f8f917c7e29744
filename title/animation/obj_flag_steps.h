#pragma once
// The steps of the game objects' flag test, which hot callers of other files run in place of its
// call (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"

namespace guest {
void ObjTestFlags();

namespace objsteps {
// The object's flag word.
inline constexpr uint32_t kObjFlags = 680;
}  // namespace objsteps

// ObjTestFlags(object, mask): eax = the bits of the mask set in the object's flag word.
inline void obj_test_flags_steps(Routine& rt) {
    KnownFrame& f = rt.known_frame;
    f.enter();
    cpu.eax = load32(f.arg32(0) + objsteps::kObjFlags) & f.arg32(1);
    f.leave();
    ret();
}
}  // namespace guest
