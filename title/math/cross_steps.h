#pragma once
// The steps of the cross products and of the normalisation, which hot callers of other files run
// in place of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or
// fake sits at the address. Vec3Cross's, Vec3CrossNormalize's and Vec3Normalize's
// GUEST_FUNCTIONs run the same helpers, so the steps exist once. Each runs its own callees'
// steps in place of their calls in turn.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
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
// Where Vec3CrossNormalize's call of Vec3Normalize, and Vec3Normalize's calls, return.
inline constexpr GuestVa kCrossNormalizeReturn = 0x06E4A7, kNormalizeDotReturn = 0x06E5EE,
                         kNormalizeInvSqrtReturn = 0x06E60A;
// Squared lengths not above it leave the vector as it is.
inline constexpr GuestVa kNormalizeFloor = 0x2311D8;

// The cross product of Vec3Cross and Vec3CrossNormalize: into a local when out is a or b
// (pointer equality only), then copied out through Vec3Copy, whose steps run in place of its call.
// OutClear: the caller has told that out lies clear of this frame (see vec3_add_steps_into_local),
// and the local lies below the frame's ebp, so no store of the product reaches the frame's words.
// Held: the table is known to hold Vec3Copy (call_cdecl_held).
template <bool OutClear = false, bool Held = false>
inline void cross_body(Routine& rt, GuestVa copy_return_va) {
    const GuestVa local = cpu.ebp - 12;
    KnownFrame& f = rt.known_frame;
    const bool aliased = f.arg32(0) == f.arg32(1) || f.arg32(0) == f.arg32(2);
    auto dest = [&] { return aliased ? local : f.arg32(0); };
    auto a = [&](uint32_t i) { return loadf32(f.arg32(1) + i); };
    auto b = [&](uint32_t i) { return loadf32(f.arg32(2) + i); };
    // x = a.y b.z - a.z b.y, y = a.z b.x - a.x b.z, z = a.x b.y - a.y b.x
    auto fstp = [&](GuestVa va) {
        if constexpr (OutClear)
            leafsteps::fstp_f32_clear_of_frame(rt, va);
        else
            rt.fstp_f32(va);
    };
    leafsteps::diff_of_products(rt, a(4), b(8), a(8), b(4));
    fstp(dest() + 0);
    leafsteps::diff_of_products(rt, a(8), b(0), a(0), b(8));
    fstp(dest() + 4);
    leafsteps::diff_of_products(rt, a(0), b(4), a(4), b(0));
    fstp(dest() + 8);
    if (aliased)
        call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(std::bool_constant<Held>{}, rt, kVec3Copy, copy_return_va,
                                                            {f.arg32(0), local});
}
}  // namespace crosssteps

// Vec3Normalize(v): v scaled by InvSqrtFast of v . v when the unrounded dot product is above
// the floor; equal, below and NaN leave v as it is. The dot product and the inverse square root
// run in place of their calls, so the values stay in host registers throughout. The local d is
// read back only by these steps, each time right after they stored it (the inverse square root
// is handed its value, not its address, and runs before the store it is read from), so the
// reads take the value stored. Held: the table is known to hold both callees (call_cdecl_held).
template <bool Held>
inline void vec3_normalize_steps_held(Routine& rt) {
    constexpr std::bool_constant<Held> held{};
    rt.known_frame.enter(4);
    const GuestVa d = cpu.ebp - 4;
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, rt, leafsteps::kVec3Dot, crosssteps::kNormalizeDotReturn,
                                                       {rt.known_frame.arg32(0), rt.known_frame.arg32(0)});
    const float dot = static_cast<float>(rt.st(0));
    rt.fst_f32(d);
    if (rt.fcomp(K(crosssteps::kNormalizeFloor)) & kAbove) {
        call_cdecl_held<guest::InvSqrtFast, 1, inv_sqrt_fast_steps>(held, rt, gva::InvSqrtFast, crosssteps::kNormalizeInvSqrtReturn,
                                                                    {std::bit_cast<uint32_t>(dot)});
        const float factor = static_cast<float>(rt.st(0));
        rt.fstp_f32(d);
        // v.i = d v.i, in order.
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 12; i += 4) {
            rt.fld(GuestF32(factor));
            rt.fmul(loadf32(rt.known_frame.arg32(0) + i));
            rt.fstp_f32(rt.known_frame.arg32(0) + i);
        }
    }
    rt.known_frame.leave();
    ret();
}
inline void vec3_normalize_steps(Routine& rt) { vec3_normalize_steps_held<false>(rt); }

// Vec3Cross(out, a, b).
template <bool Held>
inline void vec3_cross_steps_held(Routine& rt) {
    rt.known_frame.enter(12);
    crosssteps::cross_body<false, Held>(rt, 0x06E364);
    rt.known_frame.leave();
    ret();
}
inline void vec3_cross_steps(Routine& rt) { vec3_cross_steps_held<false>(rt); }
// Vec3Cross(out, a, b) run in place by a caller whose out is a local of its own frame.
inline void vec3_cross_steps_into_local(Routine& rt) {
    rt.known_frame.enter(12);
    crosssteps::cross_body<true>(rt, 0x06E364);
    rt.known_frame.leave();
    ret();
}

// Vec3CrossNormalize(out, a, b): the cross product, then Vec3Normalize(out).
inline void vec3_cross_normalize_steps(Routine& rt) {
    rt.known_frame.enter(12);
    crosssteps::cross_body(rt, 0x06E43E);
    call_cdecl_inline<guest::Vec3Normalize, 0, vec3_normalize_steps>(rt, crosssteps::kVec3Normalize, crosssteps::kCrossNormalizeReturn,
                                                                     {rt.known_frame.arg32(0)});
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
