// How close a point comes to the line, the segment or the ray through a Segment, and whether a
// Capsule touches or crosses a Plane. Answers 0 or 1 in eax; arguments are not written.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geometry.h"
#include "title/math/math_names.h"

GUEST_EXTERN(IsNearZero, 0x068B2F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3SubNormalize, 0x06E7FC)

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;

// The frame the three point tests share: the unit direction, p - A (later p - B), u x w, the
// squared distance from the line and the squared radius.
struct NearFrame {
    GuestVa u, w, c, q, r2, ww;
};

NearFrame near_frame() {
    return {cpu.ebp - 16, cpu.ebp - 32, cpu.ebp - 48, cpu.ebp - 52, cpu.ebp - 56, cpu.ebp - 60};
}
constexpr uint32_t kNearLocals = 60;

// (p, s, r): true when p lies within r of the line through the segment. A segment whose ends
// coincide leaves u zero, so every point passes.
template <class X>
bool line_test(X& x, GuestVa self, const NearFrame& f) {
    const GuestVa p = arg32(0), s = arg32(1);
    call_cdecl(x, gva::Vec3SubNormalize, self, {f.u, s + kSegmentEnd, s + kSegmentStart});
    call_cdecl(x, gva::Vec3Sub, self, {f.w, p, s + kSegmentStart});
    call_cdecl(x, gva::Vec3Cross, self, {f.c, f.u, f.w});
    call_cdecl(x, gva::Vec3Dot, self, {f.c, f.c});
    x.fstp_f32(f.q);
    x.fld_f32(arg_addr(2));
    x.fmul(loadf32(arg_addr(2)));
    x.fstp_f32(f.r2);
    return call_cdecl(x, gva::IsNearZero, self, {load32(f.q), load32(f.r2)}) != 0;
}

// t = w . u < 0: p lies behind the start of w.
template <class X>
bool behind(X& x, GuestVa self, const NearFrame& f) {
    call_cdecl(x, gva::Vec3Dot, self, {f.w, f.u});
    return x.fcomp(K(kZero)) & kBelow;
}

// |w|^2 <= r^2, w . w stored first.
template <class X>
uint32_t within_cap(X& x, GuestVa self, const NearFrame& f) {
    call_cdecl(x, gva::Vec3Dot, self, {f.w, f.w});
    x.fstp_f32(f.ww);
    return call_cdecl(x, gva::IsNearZero, self, {load32(f.ww), load32(f.r2)}) != 0 ? 1 : 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(PointNearLine, 0x0295DF) {
    frame_enter(kNearLocals);
    const NearFrame f = near_frame();
    cpu.eax = line_test(*this, gva::PointNearLine, f) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointNearSegment, 0x02965E) {
    constexpr GuestVa self = gva::PointNearSegment;
    frame_enter(kNearLocals);
    const NearFrame f = near_frame();
    if (!line_test(*this, self, f)) {
        cpu.eax = 0;
    } else if (behind(*this, self, f)) {
        cpu.eax = within_cap(*this, self, f);
    } else {
        call_cdecl(*this, gva::Vec3Sub, self, {f.w, arg32(0), arg32(1) + kSegmentEnd});
        call_cdecl(*this, gva::Vec3Dot, self, {f.w, f.u});
        // Beside the segment (t2 <= 0, or unordered), or beyond B and tested against its cap.
        if (fcomp(K(kZero)) & (kBelow | kEqual | kUnordered))
            cpu.eax = 1;
        else
            cpu.eax = within_cap(*this, self, f);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(PointNearRay, 0x0297A2) {
    constexpr GuestVa self = gva::PointNearRay;
    frame_enter(kNearLocals);
    const NearFrame f = near_frame();
    if (!line_test(*this, self, f))
        cpu.eax = 0;
    else if (behind(*this, self, f))
        cpu.eax = within_cap(*this, self, f);
    else
        cpu.eax = 1;
    frame_leave();
    ret();
}

// Exact for an unbounded plane: the segment's nearest point to it is an end unless it crosses.
GUEST_FUNCTION(PlaneTouchesCapsule, 0x029876) {
    constexpr GuestVa self = gva::PlaneTouchesCapsule;
    frame_enter(24);
    const GuestVa w = cpu.ebp - 16, d1 = cpu.ebp - 20, d2 = cpu.ebp - 24;
    const GuestVa pl = arg32(0), cap = arg32(1);
    // -r <= d and d <= r, each compare failing when unordered.
    auto end_touches = [&](GuestVa d) {
        fld_f32(cap + kCapsuleRadius);
        fchs();
        if (!(fcomp(loadf32(d)) & (kBelow | kEqual))) return false;
        fld_f32(d);
        return (fcomp(loadf32(cap + kCapsuleRadius)) & (kBelow | kEqual)) != 0;
    };
    auto end_distance = [&](GuestVa end, GuestVa d) {
        call_cdecl(*this, gva::Vec3Sub, self, {w, pl + kPlanePoint, end});
        call_cdecl(*this, gva::Vec3Dot, self, {w, pl + kPlaneNormal});
        fstp_f32(d);
    };
    end_distance(cap + kSegmentStart, d1);
    if (end_touches(d1)) {
        cpu.eax = 1;
    } else {
        end_distance(cap + kSegmentEnd, d2);
        if (end_touches(d2)) {
            cpu.eax = 1;
        } else {
            fld_f32(d1);
            fmul(loadf32(d2));
            cpu.eax = (fcomp(K(kZero)) & kBelow) ? 1 : 0;
        }
    }
    frame_leave();
    ret();
}
