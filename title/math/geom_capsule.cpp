// Containment in a Capsule read as a flat-ended cylinder or as a capsule with a tolerance. Both
// read only the first point of their first argument, so any record that starts with one serves.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
constexpr GuestVa kAxisLo = 0x231264;  // allowance before the start plane
constexpr GuestVa kAxisHi = 0x231268;  // degenerate-axis floor and allowance beyond the end plane
constexpr uint32_t kOnAxisTolBits = 0x3C23D70Au;  // 0.01

struct AxisFrame {
    GuestVa dir, w, c, v, q, c2, dist, bound;
};
constexpr uint32_t kAxisLocals = 92;
AxisFrame axis_frame() {
    return {cpu.ebp - 16, cpu.ebp - 32, cpu.ebp - 48, cpu.ebp - 64,
            cpu.ebp - 80, cpu.ebp - 84, cpu.ebp - 88, cpu.ebp - 92};
}

// W = p - P0, C = Dir x W with Dir still unnormalised, c2 = C . C, then Dir normalised; true when
// p lies on the axis line by the squared measure.
template <class X>
bool on_axis(X& x, GuestVa self, const AxisFrame& f) {
    const GuestVa p = arg32(0), shape = arg32(1);
    call_cdecl(x, gva::Vec3Sub, self, {f.w, p, shape + kSegmentStart});
    call_cdecl(x, gva::Vec3Cross, self, {f.c, f.dir, f.w});
    call_cdecl(x, gva::Vec3Dot, self, {f.c, f.c});
    x.fstp_f32(f.c2);
    call_cdecl(x, gva::Vec3Normalize, self, {f.dir});
    return call_cdecl(x, gva::IsNearZero, self, {load32(f.c2), kOnAxisTolBits}) != 0;
}

// Q = C x Dir normalised, the way from the axis towards p; dist = Q . W; IsNearZero(dist, bound).
template <class X>
uint32_t beside_axis(X& x, GuestVa self, const AxisFrame& f) {
    call_cdecl(x, gva::Vec3Cross, self, {f.q, f.c, f.dir});
    call_cdecl(x, gva::Vec3Normalize, self, {f.q});
    call_cdecl(x, gva::Vec3Dot, self, {f.q, f.w});
    x.fstp_f32(f.dist);
    return call_cdecl(x, gva::IsNearZero, self, {load32(f.dist), load32(f.bound)}) != 0 ? 1 : 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PointInCylinder, 0x02B83C) {
    constexpr GuestVa self = gva::PointInCylinder;
    frame_enter(kAxisLocals);
    const AxisFrame f = axis_frame();
    const GuestVa p = arg32(0), shape = arg32(1);
    uint32_t answer = 0;
    call_cdecl(*this, gva::Vec3Sub, self, {f.dir, shape + kSegmentEnd, shape + kSegmentStart});
    call_cdecl(*this, gva::Vec3Dot, self, {f.dir, f.dir});
    if (!(fcomp(K(kAxisHi)) & kBelow)) {
        const bool axis = on_axis(*this, self, f);
        call_cdecl(*this, gva::Vec3Sub, self, {f.v, p, shape + kSegmentEnd});
        call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.dir});
        if (!(fcomp(K(kAxisLo)) & kBelow)) {
            call_cdecl(*this, gva::Vec3Dot, self, {f.v, f.dir});
            const X87Outcome end = fcomp(K(kAxisHi));
            if (axis) {
                answer = (end & kAbove) ? 0 : 1;
            } else if (!(end & kAbove)) {
                store32(f.bound, load32(shape + kCapsuleRadius));
                answer = beside_axis(*this, self, f);
            }
        }
    }
    cpu.eax = answer;
    frame_leave();
    ret();
}

// The ends take the tolerance differently: behind P0 the squared distance must be at most
// r*r - tol, beyond P1 at most r*r + tol, and the side allows r + tol. A zero axis has no guard:
// the on-axis case answers 1 for every point while r + tol >= 0.
GUEST_FUNCTION(PointInCapsule, 0x02B9F2) {
    constexpr GuestVa self = gva::PointInCapsule;
    frame_enter(kAxisLocals);
    const AxisFrame f = axis_frame();
    const GuestVa p = arg32(0), shape = arg32(1), tol = arg_addr(2);
    const GuestVa r = shape + kCapsuleRadius;
    auto done = [&](uint32_t answer) {
        cpu.eax = answer;
        frame_leave();
        ret();
    };
    call_cdecl(*this, gva::Vec3Sub, self, {f.dir, shape + kSegmentEnd, shape + kSegmentStart});
    const bool axis = on_axis(*this, self, f);
    call_cdecl(*this, gva::Vec3Sub, self, {f.v, p, shape + kSegmentEnd});

    // Start region: t + tol < -r refuses; -r <= t < 0 is the sphere about P0.
    call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.dir});
    fadd(loadf32(tol));
    fld_f32(r);
    fchs();
    if (fcompp() & kAbove) return done(0);
    call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.dir});
    fld_f32(r);
    fchs();
    if (fcompp() & (kBelow | kEqual)) {
        call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.dir});
        if (fcomp(K(kZero)) & kBelow) {
            call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.w});
            fadd(loadf32(tol));
            fld_f32(r);
            fmul(loadf32(r));
            return done((fcompp() & (kAbove | kEqual)) ? 1 : 0);
        }
    }

    // End region: t2 > r + tol refuses; 0 < t2 <= r is the sphere about P1.
    call_cdecl(*this, gva::Vec3Dot, self, {f.v, f.dir});
    fld_f32(r);
    fadd(loadf32(tol));
    if (fcompp() & kBelow) return done(0);
    call_cdecl(*this, gva::Vec3Dot, self, {f.v, f.dir});
    if (fcomp(loadf32(r)) & (kBelow | kEqual)) {
        call_cdecl(*this, gva::Vec3Dot, self, {f.v, f.dir});
        if (fcomp(K(kZero)) & kAbove) {
            call_cdecl(*this, gva::Vec3Dot, self, {f.v, f.v});
            fld_f32(r);
            fmul(loadf32(r));
            fadd(loadf32(tol));
            return done((fcompp() & (kAbove | kEqual)) ? 1 : 0);
        }
    }

    if (axis) return done(1);
    fld_f32(r);
    fadd(loadf32(tol));
    fstp_f32(f.bound);
    done(beside_axis(*this, self, f));
}
