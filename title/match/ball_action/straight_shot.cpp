// Target 0x090136 of the ball action routine: the straight shot. A shot target routine picks the
// point at the goal (the plain shot for kind 16, the zone shot otherwise), a far point is pulled
// toward the ball, the speed follows the kind, the flight takes a whole number of steps N and the
// ball flies a gravity arc without side spin; then the counters, the spin and the launch copy.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The game flow's frame step, a family above this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kLongShot = 0x231FFC, kLongPull = 0x231FF8, kFarShot = 0x231FF4, kPlainSpeed = 0x231FF0,
                  kZoneSpeed = 0x231FEC, kOtherSpeed = 0x231FE8, kGravity = 0x23202C, kGravityWeight = 0x23120C;
constexpr uint32_t kLongLengthBits = 0x43610000, kFarLengthBits = 0x44610000;  // 225.0, 900.0
constexpr uint32_t kPlainKind = 16, kZoneKind = 2;
}  // namespace

void ball_action::straight_shot(Routine& rt, const Frame& f) {
    const GuestVa d = f.local(0), v = f.local(16), len = f.local(32), t = f.local(36), s = f.local(40),
                  q = f.local(44), n = f.local(48), g = f.local(52);
    const uint32_t kind = f.kind;
    call_cdecl(rt, kind == kPlainKind ? gva::ChooseShotTarget : gva::ChooseZoneShotTarget, f.self, {f.player});
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
    call_cdecl(rt, gva::Vec3Length, f.self, {d});
    rt.fstp_f32(len);
    // A far target is pulled toward the ball; L becomes the immediate, not the pulled distance.
    const auto pull = [&](GuestVa to, uint32_t length_bits) {
        rt.fld_f32(to);
        rt.fdiv(loadf32(len));
        rt.fstp_f32(t);
        call_cdecl(rt, gva::Vec3Lerp, f.self, {kVec6, kVec0, kVec6, load32(t)});
        call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
        store32(len, length_bits);
    };
    rt.fld_f32(len);
    if (rt.fcomp(K(kLongShot)) == kAbove) {
        pull(kLongPull, kLongLengthBits);
    } else {
        rt.fld_f32(len);
        if (rt.fcomp(K(kFarShot)) == kAbove) pull(kFarShot, kFarLengthBits);
    }
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kind == kPlainKind ? kPlainSpeed : kind == kZoneKind ? kZoneSpeed : kOtherSpeed));
    rt.fstp_f32(s);
    rt.fld_f32(len);
    rt.fdiv(loadf32(s));
    rt.fstp_f32(q);
    push32(load32(q));
    rt.call(gva::RoundToInt, f.self);
    pop_args(4);
    rt.fstp_f32(n);
    // z = Dz / L s
    rt.fld_f32(d + 8);
    rt.fdiv(loadf32(len));
    rt.fmul(loadf32(s));
    rt.fstp_f32(v + 8);
    // y = Dy / N - step g K' N, g = step K kept, Dy / N on the stack
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kGravity));
    rt.fstp_f32(g);
    rt.fld_f32(d + 4);
    rt.fdiv(loadf32(n));
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(loadf32(g));
    rt.fmul(K(kGravityWeight));
    rt.fmul(loadf32(n));
    rt.fsubp(1);
    rt.fstp_f32(v + 4);
    // x = Dx / L s
    rt.fld_f32(d + 0);
    rt.fdiv(loadf32(len));
    rt.fmul(loadf32(s));
    rt.fstp_f32(v + 0);
    // A target on the ball or a flight of no step leaves the ball at rest: the divisions would give
    // velocities that are not finite, which the flight code spreads into the ball's position.
    if (loadf32(len) == 0.0f || loadf32(n) == 0.0f) {
        for (uint32_t c = 0; c < 12; c += 4) store32(v + c, 0);
    }
    launch_counted(rt, f, v, n);
}

void ball_action::launch_counted(Routine& rt, const Frame& f, GuestVa xyz, GuestVa n) {
    call_cdecl(rt, gva::Vec4Set, f.self, {kVec9, load32(xyz + 0), load32(xyz + 4), load32(xyz + 8)});
    call_cdecl(rt, gva::SetBallWord120, f.self, {0});
    call_cdecl(rt, gva::SetBallFC4, f.self, {0});
    call_cdecl(rt, gva::SetBallFC8, f.self, {load32(n)});
    call_cdecl(rt, gva::UpdateBallSpin, f.self);
    call_cdecl(rt, gva::Vec3Copy, f.self, {kVec8, kVec9});
}
}  // namespace guest
