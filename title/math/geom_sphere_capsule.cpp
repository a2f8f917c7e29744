// Whether a Sphere touches a Capsule: the exact test, and the clipped one the player contacts
// use, whose reach beyond the capsule's ends is the sphere's radius alone.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/cross_steps.h"
#include "title/math/geom_held_words.h"
#include "title/math/geometry.h"
#include "title/common/held_calls.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/scalar_steps.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr uint32_t kOnAxisTolBits = 0x3C23D70Au;  // 0.01

// (sphere, capsule). The distance tests use R = rK + rS; the limits along the axis use the reach
// L, rS + rK for the exact test and rS for the clipped one. An A = B capsule leaves u zero and
// answers 1 for any sphere with L >= 0. Held, only the callees' steps run here, so the saved ebp
// and the scalar locals (no callee is handed their addresses) are taken from host copies
// (geom_held_words.h).
template <bool kClipped, bool kHeld, class X>
void sphere_touches_capsule_steps(X& x, GuestVa self) {
    constexpr std::bool_constant<kHeld> held{};
    HeldSavedEbp<kHeld> frame;
    frame.enter(128);
    const GuestVa u = cpu.ebp - 24, w = cpu.ebp - 40, v = cpu.ebp - 56, xp = cpu.ebp - 72, n = cpu.ebp - 88,
                  e = cpu.ebp - 104;
    FrameWord<kHeld> rs(cpu.ebp - 4), rk(cpu.ebp - 8), q(cpu.ebp - 108), d2(cpu.ebp - 112), h(cpu.ebp - 116),
        bound(cpu.ebp - 120);
    const GuestVa c = arg32(0) + kSphereCentre, cap = arg32(1);
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame.leave();
        ret();
    };
    // Pushes L, or -L.
    auto reach = [&](bool negated) {
        rs.fld(x);
        if (!kClipped) x.fadd(rk.f32());
        if (negated) x.fchs();
    };
    // Pushes s0 = u . W, or s1 = u . V.
    auto along = [&](GuestVa from) { call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, x, gva::Vec3Dot, self, {u, from}); };
    // IsNearZero(|c - end|^2, R * R) as 0 or 1.
    auto cap_answer = [&](GuestVa end) {
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {e, c, end});
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, x, gva::Vec3Dot, self, {e, e});
        d2.fstp(x);
        rk.fld(x);
        x.fadd(rs.f32());
        rk.fld(x);
        x.fadd(rs.f32());
        x.fmulp(1);
        bound.fstp(x);
        return call_cdecl_held<guest::IsNearZero, 0, is_near_zero_steps>(held, x, gva::IsNearZero, self, {d2.load(), bound.load()}) != 0 ? 1u : 0u;
    };

    rs.store(load32(arg32(0) + kSphereRadius));
    rk.store(load32(cap + kCapsuleRadius));
    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {u, cap + kSegmentEnd, cap + kSegmentStart});
    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {w, c, cap + kSegmentStart});
    call_cdecl_held<guest::Vec3Cross, 0, vec3_cross_steps_held<kHeld>>(held, x, gva::Vec3Cross, self, {xp, u, w});
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, x, gva::Vec3Dot, self, {xp, xp});
    q.fstp(x);
    call_cdecl_held<guest::Vec3Normalize, 0, vec3_normalize_steps_held<kHeld>>(held, x, gva::Vec3Normalize, self, {u});

    if (call_cdecl_held<guest::IsNearZero, 0, is_near_zero_steps>(held, x, gva::IsNearZero, self, {q.load(), kOnAxisTolBits}) != 0) {
        // On the axis line: only the limits along the axis count; unordered goes on to 1.
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {v, c, cap + kSegmentEnd});
        along(w);
        reach(true);
        if (x.fcompp() & kAbove) return done(0);
        along(v);
        reach(false);
        return done((x.fcompp() & kBelow) ? 0 : 1);
    }

    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, x, gva::Vec3Sub, self, {v, c, cap + kSegmentEnd});
    // Start region: -L <= s0 < 0.
    along(w);
    reach(true);
    if (x.fcompp() & (kBelow | kEqual)) {
        along(w);
        if (x.fcomp(K(kZero)) & kBelow) return done(cap_answer(cap + kSegmentStart));
    }
    // End region: 0 < s1 <= L.
    along(v);
    reach(false);
    if (x.fcompp() & (kAbove | kEqual)) {
        along(v);
        if (x.fcomp(K(kZero)) & kAbove) return done(cap_answer(cap + kSegmentEnd));
    }
    // Beyond the limits.
    along(w);
    reach(true);
    if (x.fcompp() & kAbove) return done(0);
    along(v);
    reach(false);
    if (x.fcompp() & kBelow) return done(0);
    // Beside the segment: the distance from the axis against R.
    call_cdecl_held<guest::Vec3Cross, 0, vec3_cross_steps_held<kHeld>>(held, x, gva::Vec3Cross, self, {n, xp, u});
    call_cdecl_held<guest::Vec3Normalize, 0, vec3_normalize_steps_held<kHeld>>(held, x, gva::Vec3Normalize, self, {n});
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, x, gva::Vec3Dot, self, {n, w});
    h.fstp(x);
    rk.fld(x);
    x.fadd(rs.f32());
    bound.fstp(x);
    done(call_cdecl_held<guest::IsNearZero, 0, is_near_zero_steps>(held, x, gva::IsNearZero, self, {h.load(), bound.load()}) != 0 ? 1 : 0);
}

// Every call runs its callee's steps in place: alone while the table holds them all
// (held_calls.h; one load while no row slot is replaced, each in-place call, the callees' own
// included, restating its slot), else as written.
constexpr HeldCallee kCapsuleCallees[] = {
    {guest::Vec3Sub, gva::Vec3Sub},     {guest::Vec3Cross, gva::Vec3Cross},
    {guest::Vec3Copy, gva::Vec3Copy},   {guest::Vec3Dot, gva::Vec3Dot},
    {guest::Vec3Normalize, gva::Vec3Normalize}, {guest::InvSqrtFast, gva::InvSqrtFast},
    {guest::IsNearZero, gva::IsNearZero},
};
template <bool kClipped, class X>
void sphere_touches_capsule(X& x, GuestVa self) {
    run_held_steps(all_held_or_intact(kCapsuleCallees), kCapsuleCallees,
                   [&](auto held) { sphere_touches_capsule_steps<kClipped, decltype(held)::value>(x, self); });
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SphereTouchesCapsule, 0x02B28F) {
    sphere_touches_capsule<false>(*this, gva::SphereTouchesCapsule);
}

GUEST_FUNCTION(SphereTouchesCapsuleClipped, 0x02B570) {
    sphere_touches_capsule<true>(*this, gva::SphereTouchesCapsuleClipped);
}
