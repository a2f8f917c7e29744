#pragma once
// The steps of the cross products and of the normalisation, which hot callers of other files run
// in place of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or
// fake sits at the address. Vec3Cross's, Vec3CrossNormalize's and Vec3Normalize's
// GUEST_FUNCTIONs run the same helpers, so the steps exist once. Each runs its own callees'
// steps in place of their calls in turn.
#include <cstdint>

#include "host/core/translated.h"
#include "title/math/leaf_steps.h"
#include "title/math/sqrt_fast.h"
#include "title/math/x87_steps.h"

namespace guest {
void Vec3Cross();
void Vec3CrossNormalize();
void Vec3Normalize();

namespace crosssteps {
// The callees of these routines.
inline constexpr GuestVa kVec3Copy = 0x04EA68;
inline constexpr GuestVa kVec3Normalize = 0x06E5DD;
// Squared lengths not above it leave the vector as it is.
inline constexpr GuestVa kNormalizeFloor = 0x2311D8;

// The cross product of Vec3Cross and Vec3CrossNormalize: into a local when out is a or b
// (pointer equality only), then copied out through Vec3Copy.
inline void cross_body(Routine& rt, GuestVa copy_return_va) {
    const GuestVa local = cpu.ebp - 12;
    const bool aliased = arg32(0) == arg32(1) || arg32(0) == arg32(2);
    auto dest = [&] { return aliased ? local : arg32(0); };
    auto a = [](uint32_t i) { return loadf32(arg32(1) + i); };
    auto b = [](uint32_t i) { return loadf32(arg32(2) + i); };
    // x = a.y b.z - a.z b.y, y = a.z b.x - a.x b.z, z = a.x b.y - a.y b.x
    leafsteps::diff_of_products(rt, a(4), b(8), a(8), b(4));
    rt.fstp_f32(dest() + 0);
    leafsteps::diff_of_products(rt, a(8), b(0), a(0), b(8));
    rt.fstp_f32(dest() + 4);
    leafsteps::diff_of_products(rt, a(0), b(4), a(4), b(0));
    rt.fstp_f32(dest() + 8);
    if (aliased) {
        push32(local);
        push32(arg32(0));
        rt.call(kVec3Copy, copy_return_va);
        pop_args(8);
    }
}
}  // namespace crosssteps

// Vec3Normalize(v): v scaled by InvSqrtFast of v . v when the unrounded dot product is above
// the floor; equal, below and NaN leave v as it is. The dot product and the inverse square root
// run in place of their calls, so the values stay in host registers throughout.
inline void vec3_normalize_steps(Routine& rt) {
    using mathsteps::ArgRecord;
    frame_enter(4);
    const GuestVa d = cpu.ebp - 4;
    push32(arg32(0));
    push32(arg32(0));
    rt.call_inline<guest::Vec3Dot, 1, vec3_dot_steps>(leafsteps::kVec3Dot, 0x06E5EE);
    pop_args(8);
    rt.fst_f32(d);
    if (rt.fcomp(K(crosssteps::kNormalizeFloor)) & kAbove) {
        push32(load32(d));
        rt.call_inline<guest::InvSqrtFast, 1, inv_sqrt_fast_steps>(gva::InvSqrtFast, 0x06E60A);
        pop_args(4);
        rt.fstp_f32(d);
        mathsteps::scale_by(rt, d, ArgRecord{0}, 3);
    }
    frame_leave();
    ret();
}

// Vec3Cross(out, a, b).
inline void vec3_cross_steps(Routine& rt) {
    frame_enter(12);
    crosssteps::cross_body(rt, 0x06E364);
    frame_leave();
    ret();
}

// Vec3CrossNormalize(out, a, b): the cross product, then Vec3Normalize(out).
inline void vec3_cross_normalize_steps(Routine& rt) {
    frame_enter(12);
    crosssteps::cross_body(rt, 0x06E43E);
    push32(arg32(0));
    rt.call_inline<guest::Vec3Normalize, 0, vec3_normalize_steps>(crosssteps::kVec3Normalize, 0x06E4A7);
    pop_args(4);
    frame_leave();
    ret();
}
}  // namespace guest
