#pragma once
// The steps of the matrix library's fixed builders (Mat4Identity and the half turns about x, y
// and z), which hot callers of other files run in place of their calls (call_cdecl_inline,
// title/common/guest_inline_calls.h) while no hook or fake sits at the address. Each routine's
// GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"

namespace guest {
void Mat4Identity();

namespace matrixsteps {
inline constexpr uint32_t kOne = 0x3F800000u, kMinusOne = 0xBF800000u;

// Sixteen immediate stores: diagonal d0, d1, d2, 1.0; zero elsewhere; eax = ecx = edx = out,
// the pointer re-read from its slot for every element. With OutApart the caller has told that the
// matrix lies clear of this frame's words (its saved ebp, return address and argument slot), so
// no store can change the words the Routine keeps of them and none is checked against them.
template <bool OutApart = false>
inline void fixed_builder(Routine& rt, uint32_t d0, uint32_t d1, uint32_t d2) {
    KnownFrame& f = rt.known_frame;
    f.enter();
    const uint32_t diag[4] = {d0, d1, d2, kOne};
    cpu.eax = cpu.ecx = cpu.edx = f.arg32(0);
#pragma GCC unroll 16
    for (uint32_t off = 0; off < 64; off += 4) {
        const uint32_t r = off / 16, c = (off % 16) / 4;
        const GuestVa va = f.arg32(0) + off;
        const uint32_t v = r == c ? diag[r] : 0u;
        if constexpr (OutApart)
            store32(va, v);
        else
            f.store32(va, v);
    }
    f.leave();
    ret();
}
}  // namespace matrixsteps

// Mat4Identity(out).
inline void mat4_identity_steps(Routine& rt) {
    using namespace matrixsteps;
    fixed_builder(rt, kOne, kOne, kOne);
}

// Mat4Identity(out) run in place by a caller whose matrix is a local of its own frame: the matrix
// lies above the caller's esp, the callee's frame below it, so no store reaches that frame.
inline void mat4_identity_steps_into_local(Routine& rt) {
    using namespace matrixsteps;
    fixed_builder<true>(rt, kOne, kOne, kOne);
}
}  // namespace guest
