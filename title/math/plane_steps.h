#pragma once
// The steps of PlaneProjectPoint, which hot callers of other files run in place of its call
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <bit>
#include <cstdint>
#include <type_traits>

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
// all (held_calls.h, Held true), else as written, a hook or fake at a leaf's address called as
// before.
inline constexpr HeldCallee kPlaneProjectPointCallees[] = {{guest::Vec3Sub, planesteps::kVec3Sub},
                                                           {guest::Vec3Dot, planesteps::kVec3Dot},
                                                           {guest::Vec3Scale, planesteps::kVec3Scale},
                                                           {guest::Vec3Add, planesteps::kVec3Add},
                                                           {guest::AbsF, planesteps::kAbsF}};
// Whether out's twelve bytes lie clear of the frame of Vec3Add's call (its saved ebp, return
// address and three argument slots, just below this routine's locals), at the entry (esp at the
// return address, out above it): the held form then runs Vec3Add's steps unchecked against it.
inline bool plane_project_out_clear() {
    const GuestVa add_frame = cpu.esp - 60;
    return load32(cpu.esp + 4) - add_frame + 11 >= 20 + 11;
}

// Held: the table holds every callee and out lies clear of Vec3Add's frame (both tested before).
template <bool Held>
inline void plane_project_point_form(Routine& rt, std::bool_constant<Held> held) {
    using namespace planesteps;
    constexpr GuestVa self = kPlaneProjectPoint;
    rt.known_frame.enter(36);
    const GuestVa w = cpu.ebp - 16, s = cpu.ebp - 32, d = cpu.ebp - 36;
    KnownFrame& f = rt.known_frame;
    // Held, only the leaves' steps run here, and they write the two local vectors (the
    // _into_local steps), out and their own frames below this one, never an argument slot or d:
    // the plane's word (read for the last time before out is written) is taken as loaded and d
    // as stored, where the guest reads them.
    const GuestVa plane0 = f.arg32(2);
    auto plane = [&] { return Held ? plane0 : f.arg32(2); };
    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(held, rt, kVec3Sub, self, {w, plane0 + kPlanePoint, f.arg32(1)});
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, rt, kVec3Dot, self, {w, plane() + kPlaneNormal});
    const uint32_t dv = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
    rt.fstp_f32(d);
    auto dword = [&] { return Held ? dv : load32(d); };
    call_cdecl_held<guest::Vec3Scale, 0, vec3_scale_steps_into_local>(held, rt, kVec3Scale, self,
                                                                      {s, plane() + kPlaneNormal, dword()});
    if constexpr (Held)
        call_cdecl_held<guest::Vec3Add, 0, vec3_add_steps_clear_of_frame>(held, rt, kVec3Add, self,
                                                                          {f.arg32(0), s, f.arg32(1)});
    else
        call_cdecl_held<guest::Vec3Add, 0, vec3_add_steps>(held, rt, kVec3Add, self, {f.arg32(0), s, f.arg32(1)});
    call_cdecl_held<guest::AbsF, 1, abs_f_steps>(held, rt, kAbsF, self, {dword()});
    rt.known_frame.leave();
    ret();
}

// Both forms behind the one test, the held one once for each kind of precision control (as
// run_held_steps compiles it).
inline void plane_project_point_steps(Routine& rt) {
    if (!all_held(kPlaneProjectPointCallees) || !plane_project_out_clear()) {
        plane_project_point_form(rt, std::false_type{});
    } else {
        assume_all_held(kPlaneProjectPointCallees);
        if ((cpu.x87_control & 0x300) == 0)
            plane_project_point_form(rt, std::true_type{});
        else
            plane_project_point_form(rt, std::true_type{});
    }
}
}  // namespace guest
