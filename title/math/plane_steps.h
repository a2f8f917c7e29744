#pragma once
// The steps of PlaneProjectPoint, which hot callers of other files run in place of its call
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/geometry.h"
#include "title/common/held_calls.h"
#include "title/math/leaf_steps.h"

namespace guest {
void PlaneProjectPoint();

namespace planesteps {
// The routine's entry, which its calls push as their return address, and its callees.
inline constexpr GuestVa kPlaneProjectPoint = 0x06B032;
inline constexpr GuestVa kVec3Sub = 0x06E794, kVec3Dot = 0x06E4AE, kVec3Scale = 0x06E672, kVec3Add = 0x06E1C0,
                         kAbsF = 0x068A54;
}  // namespace planesteps

// PlaneProjectPoint(out, point, plane): d = (point - p) . n as stored; out = n d + p and |d|
// left in st(0). The leaves' steps run in place of their calls: alone while the table holds them
// all (held_calls.h), else as written, a hook or fake at a leaf's address called as before.
inline void plane_project_point_steps(Routine& rt) {
    using namespace planesteps;
    constexpr GuestVa self = kPlaneProjectPoint;
    constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, kVec3Sub},
                                       {guest::Vec3Dot, kVec3Dot},
                                       {guest::Vec3Scale, kVec3Scale},
                                       {guest::Vec3Add, kVec3Add},
                                       {guest::AbsF, kAbsF}};
    rt.known_frame.enter(36);
    const GuestVa w = cpu.ebp - 16, s = cpu.ebp - 32, d = cpu.ebp - 36;
    KnownFrame& f = rt.known_frame;
    run_held_steps(kCallees, [&](auto held) {
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, rt, kVec3Sub, self, {w, f.arg32(2) + kPlanePoint, f.arg32(1)});
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, rt, kVec3Dot, self, {w, f.arg32(2) + kPlaneNormal});
        rt.fstp_f32(d);
        call_cdecl_held<guest::Vec3Scale, 0, vec3_scale_steps>(held, rt, kVec3Scale, self,
                                                               {s, f.arg32(2) + kPlaneNormal, load32(d)});
        call_cdecl_held<guest::Vec3Add, 0, vec3_add_steps>(held, rt, kVec3Add, self, {f.arg32(0), s, f.arg32(1)});
        call_cdecl_held<guest::AbsF, 1, abs_f_steps>(held, rt, kAbsF, self, {load32(d)});
    });
    rt.known_frame.leave();
    ret();
}
}  // namespace guest
