// Where the goal-defending player stands while the ball is away from him: the cover position on
// the bisector of the angle the goal posts subtend from the ball (or its owner), with fixed spots
// while the ball is in the far half or in the corner zone, and the guard spot near the goal.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
// The cover position: the focus held within x limits and z limits, the far-half spot's distance
// from the goal line, the corner spot's (a double), the shrinking of the cover distance near the
// goal, and the divisor that halves the posts' angle.
constexpr GuestVa kMaxX = 0x231FFC, kMinX = 0x2320BC, kMaxZ = 0x232098, kMinZ = 0x232124;
constexpr GuestVa kFarHalfSpot = 0x232268, kCornerSpot = 0x232500, kNearReduction = 0x23207C, kHalving = 0x2311DC;
constexpr float kClampX = 1770.0f, kClampZ = 1050.0f, kCornerZ = 135.0f, kPostZ = 120.0f, kCoverDistance = 180.0f;
// The guard spot: the side spot's distance from the goal line (a double), its distance from the
// long axis, and the stand-off from the goal centre towards the ball.
constexpr GuestVa kGuardSideSpot = 0x2324F8;
constexpr float kGuardZ = 165.0f, kStandOff = 60.0f;

void vec4_set(Routine& rt, GuestVa out, float x, float y, float z, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {out, float_arg(x), float_arg(y), float_arg(z)});
}

// The component at `field` of the focus held to [-limit, limit] by the two title limits: above
// the upper one it becomes +limit, then below the lower one -limit.
void clamp(Routine& rt, GuestVa field, GuestVa upper, GuestVa lower, float limit) {
    rt.fld_f32(field);
    if (rt.fcomp(K(upper)) & kAbove) storef32(field, limit);
    rt.fld_f32(field);
    if (rt.fcomp(K(lower)) & kBelow) storef32(field, -limit);
}
}  // namespace

void keeper::point_along(Routine& rt, GuestVa out, GuestVa from, GuestVa direction, float reach, GuestVa self) {
    call_cdecl(rt, gva::Vec3Normalize, self, {direction});
    call_cdecl(rt, gva::Vec3Scale, self, {out, direction, float_arg(reach)});
    call_cdecl(rt, gva::Vec3Add, self, {out, out, from});
}
}  // namespace guest

// (player): the target point at the cover position for this frame. With the ball in the side's far
// half, the spot on the goal axis; in the corner zone at the player's end, the spot beside the post
// on the ball's side (these two write 1.0 after the target). Otherwise the point on the bisector of
// the posts' angle seen from the focus, 180 out from the goal line (less near the goal).
GUEST_FUNCTION(ComputeGoalCoverTarget, 0x0EE4A5) {
    constexpr GuestVa self = gva::ComputeGoalCoverTarget;
    frame_enter(144);
    const GuestVa focus = cpu.ebp - 16, centre = cpu.ebp - 32, to_centre = cpu.ebp - 48;
    const GuestVa post1 = cpu.ebp - 64, post2 = cpu.ebp - 80, ray1 = cpu.ebp - 96, ray2 = cpu.ebp - 112;
    const GuestVa turned = cpu.ebp - 128, sign = cpu.ebp - 132, half = cpu.ebp - 136;
    const GuestVa cosine = cpu.ebp - 140, sine = cpu.ebp - 144;
    const GuestVa meet = to_centre, away = ray1;  // reused once their first values are spent
    const GuestVa owner = half;
    const GuestVa player = arg32(0);
    storef32(sign, keeper::end_sign(*this, player, self));
    const float goal_x = keeper::kGoalLineX * loadf32(sign);
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0)
        call_cdecl(*this, gva::Vec3Copy, self, {focus, load32(owner) + kPosition});
    else
        call_cdecl(*this, gva::Vec3Copy, self, {focus, call_cdecl(*this, gva::GetBallState, self)});
    clamp(*this, focus + 0, kMaxX, kMinX, kClampX);
    clamp(*this, focus + 8, kMaxZ, kMinZ, kClampZ);
    call_cdecl(*this, gva::GetMatchConstF, self);
    fstp_f32(focus + 4);

    const uint32_t side = load32(player + kSide);
    if (call_cdecl(*this, gva::IsBallInAttackedHalf, self, {side}) == 1) {
        fld(goal_x);
        fld_f32(sign);
        fmul(K(kFarHalfSpot));
        fsubp(1);
        vec4_set(*this, player + kTarget, static_cast<float>(fstp()), 0.0f, 0.0f, self);
    } else if (call_cdecl(*this, gva::IsBallInEndWing, self, {side}) == 1) {
        fld_f32(focus + 8);
        const float z = (fcomp(K(kZero)) & (kBelow | kEqual)) ? -kCornerZ : kCornerZ;
        fld(goal_x);
        fld_f32(sign);
        fmul(KD(kCornerSpot));
        fsubp(1);
        vec4_set(*this, player + kTarget, static_cast<float>(fstp()), 0.0f, z, self);
    } else {
        // The cover distance, shorter when the focus is nearer the goal centre than it.
        float reach = kCoverDistance;
        vec4_set(*this, centre, goal_x, 0.0f, 0.0f, self);
        call_cdecl(*this, gva::Vec3Sub, self, {to_centre, centre, focus});
        call_cdecl(*this, gva::Vec3Length, self, {to_centre});
        if (fcom(kCoverDistance) & kBelow) {
            fsub(K(kNearReduction));
            reach = static_cast<float>(st(0));
        }
        fpop();
        // The posts' rays from the focus, and the second turned by half their angle.
        vec4_set(*this, post1, goal_x, 0.0f, kPostZ * loadf32(sign), self);
        vec4_set(*this, post2, goal_x, 0.0f, -kPostZ * loadf32(sign), self);
        call_cdecl(*this, gva::Vec3Sub, self, {ray1, post1, focus});
        call_cdecl(*this, gva::Vec3Sub, self, {ray2, post2, focus});
        call_cdecl(*this, gva::Vec3AngleBetween, self, {ray1, ray2});
        fdiv(K(kHalving));
        fstp_f32(half);
        call_cdecl(*this, gva::CosFast, self, {load32(half)});
        fstp_f32(cosine);
        call_cdecl(*this, gva::SinFast, self, {load32(half)});
        fstp_f32(sine);
        fld_f32(ray2 + 0);  // x' = x cos - z sin
        fmul(loadf32(cosine));
        fld_f32(ray2 + 8);
        fmul(loadf32(sine));
        fsubp(1);
        fstp_f32(turned + 0);
        storef32(turned + 4, 0.0f);
        fld_f32(ray2 + 0);  // z' = x sin + z cos
        fmul(loadf32(sine));
        fld_f32(ray2 + 8);
        fmul(loadf32(cosine));
        faddp(1);
        fstp_f32(turned + 8);
        // Where the turned ray meets the goal line, and the cover point that far out from it.
        fld_f32(ray2 + 0);
        fdiv(loadf32(turned + 0));
        fmul(loadf32(turned + 8));
        fadd(loadf32(focus + 8));
        vec4_set(*this, meet, goal_x, 0.0f, static_cast<float>(fstp()), self);
        call_cdecl(*this, gva::Vec3Sub, self, {away, focus, meet});
        keeper::point_along(*this, player + kTarget, meet, away, reach, self);
    }
    frame_leave();
    ret();
}

// (player): the target point of a player guarding his goal. With the ball in the corner zone at his
// end, the side spot on the ball's side (z -165 for a ball z at or below zero), the double distance
// towards the middle of the pitch from the goal line; otherwise 60 out from the goal centre towards
// the ball in three dimensions (the centre itself for a ball on it).
GUEST_FUNCTION(SetGoalGuardTarget, 0x0EE1D8) {
    constexpr GuestVa self = gva::SetGoalGuardTarget;
    frame_enter(32);
    const GuestVa ball = cpu.ebp - 16, centre = cpu.ebp - 32;
    const GuestVa player = arg32(0);
    const uint32_t plus_end = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 0 : 1;
    const float goal_x = load32(player + kSide) == plus_end ? keeper::kGoalLineX : -keeper::kGoalLineX;
    call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    if (call_cdecl(*this, gva::IsBallInEndWing, self, {load32(player + kSide)}) == 1) {
        fld_f32(ball + 8);
        const float z = (fcomp(K(kZero)) & (kBelow | kEqual)) ? -kGuardZ : kGuardZ;
        const uint32_t plus_again = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 0 : 1;
        fld(goal_x);
        if (load32(player + kSide) == plus_again)
            fsub(KD(kGuardSideSpot));
        else
            fadd(KD(kGuardSideSpot));
        vec4_set(*this, player + kTarget, static_cast<float>(fstp()), 0.0f, z, self);
    } else {
        vec4_set(*this, centre, goal_x, 0.0f, 0.0f, self);
        call_cdecl(*this, gva::Vec3Sub, self, {ball, ball, centre});
        keeper::point_along(*this, player + kTarget, centre, ball, kStandOff, self);
    }
    frame_leave();
    ret();
}
