// Where a zone defender stands: the zone point placed from the opposing side's focus player (a
// line along the pitch that follows the focus player by the entry's group, the entry's lateral
// slot across it, bounds per group and a shift along the pitch that grows as the focus player
// comes level), the opponent standing in the elliptical zone round that point whom this entry's
// player is best placed to mark, and a point kept away from the ball. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"
#include "title/math/x87_steps.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)

using namespace motion_fields;

namespace guest {
namespace {
// The title's constants of the zone geometry. The shift along the pitch is the direction times
// a group's shift, the shift scale and the lateral weight; the goal point of the forward group's
// line lies at the shift scale over the goal divisor.
constexpr GuestVa kOne = 0x2311C8, kGoalDivisor = 0x2311DC, kOnBall = 0x231268, kShiftMiddle = 0x23132C,
                  kShiftForward = 0x231AB4, kWeightDivisor = 0x231F60, kShiftScale = 0x231F64, kZoneDepth = 0x231F70,
                  kWeightSlope = 0x231FCC, kBandBase = 0x231FF4, kLowSlope = 0x232020, kShiftBack = 0x2322EC,
                  kShiftOther = 0x2322F0, kForwardWeightSlope = 0x2322F4, kDeepStepBack = 0x2322F8,
                  kLowBase = 0x2322FC, kZoneWidth = 0x232300;
constexpr uint32_t kGroupForward = 1, kGroupMiddle = 2, kPositionWide = 1, kPositionDeep = 6;
constexpr uint32_t kSituationRestartA = 14, kSituationRestartB = 13;
// 1036.7999 (the float below 1036.8) and -251.99997 (not -252.0), as the guest's immediates.
constexpr uint32_t kRestartWidthBits = 0x44819999, kOtherFarLineBits = 0xC37BFFFE;
constexpr uint32_t kNone = 0xFFFFFFFF;

using motion::copy_player_position;

// The match core's side-relative bounds of out.x (max, min) and of out.z (-lo..hi).
void clamp_x(Routine& rt, GuestVa out, float max, float min, GuestVa direction, GuestVa self) {
    call_cdecl(rt, gva::ClampXScaled, self, {out, float_arg(max), float_arg(min), load32(direction)});
}
void clamp_z(Routine& rt, GuestVa out, uint32_t lo, uint32_t hi, GuestVa direction, GuestVa self) {
    call_cdecl(rt, gva::ClampZScaled, self, {out, lo, hi, load32(direction)});
}

// weight = one - (|T.z - out.z| slope) / divisor, 0.0 when below the zero constant.
void lateral_weight(Routine& rt, GuestVa weight, GuestVa focus, GuestVa out, GuestVa slope, GuestVa self) {
    rt.fld_f32(focus + 8);
    rt.fsub(loadf32(out + 8));
    mathsteps::push_st0(rt);
    rt.call(gva::AbsF, self);
    pop_args(4);
    rt.fmul(K(slope));
    rt.fdiv(K(kWeightDivisor));
    rt.fsubr(K(kOne));
    rt.fstp_f32(weight);
    rt.fld_f32(weight);
    if (rt.fcomp(K(kZero)) & kBelow) store32(weight, 0);
}

// st(0) = ((d shift) scale) weight, the shift along the pitch.
void weighted_shift(Routine& rt, GuestVa direction, GuestVa shift, GuestVa weight) {
    rt.fld_f32(direction);
    rt.fmul(K(shift));
    rt.fmul(K(kShiftScale));
    rt.fmul(loadf32(weight));
}

// out.x = out.x + st(0).
void add_to_x(Routine& rt, GuestVa out) {
    rt.fadd(loadf32(out + 0));
    rt.fstp_f32(out + 0);
}
}  // namespace
}  // namespace guest

// (entry, side, focus): the pitch x of the entry's zone line, d (b - a) on the x87 stack. The
// focus player's side-relative x selects the band: below 432 a = low slope (low base - d T.x),
// from 432 to below 900 a = band base - d T.x, beyond it a = 0.0; b is the group's line of the
// band.
GUEST_FUNCTION(ZoneLineX, 0x0BBC05) {
    constexpr GuestVa self = gva::ZoneLineX;
    frame_enter(32);
    const GuestVa focus = cpu.ebp - 16, direction = cpu.ebp - 20, group = cpu.ebp - 24, a = cpu.ebp - 28,
                  b = cpu.ebp - 32;
    copy_player_position(*this, focus, load32(arg32(2) + kEntryPlayer), self);
    store32(direction, load32(arg32(1) + kSideDirection));
    store32(group, load32(arg32(0) + kEntryGroup));
    if (call_cdecl(*this, gva::IsXScaledBelow, self, {focus, float_arg(432.0f), load32(direction)}) != 0) {
        fld_f32(direction);
        fmul(loadf32(focus + 0));
        fsubr(K(kLowBase));
        fmul(K(kLowSlope));
        fstp_f32(a);
        const uint32_t g = load32(group);
        store32(b, float_arg(g == kGroupForward ? -144.0f : g == kGroupMiddle ? 432.0f : -720.0f));
    } else {
        if (call_cdecl(*this, gva::IsXScaledBelow, self, {focus, float_arg(900.0f), load32(direction)}) != 0) {
            fld_f32(direction);
            fmul(loadf32(focus + 0));
            fsubr(K(kBandBase));
            fstp_f32(a);
        } else {
            store32(a, 0);
        }
        const uint32_t g = load32(group);
        store32(b, g == kGroupForward ? float_arg(324.0f) : g == kGroupMiddle ? float_arg(900.0f) : kOtherFarLineBits);
    }
    fld_f32(b);
    fsub(loadf32(a));
    fmul(loadf32(direction));
    frame_leave();
    ret();
}

// (entry, side, focus, out): the entry's zone point. x on the zone line, y 0, z the side's lateral
// base less d times the entry's slot; then by group: the middle group held in -540..900 and
// shifted; the forward group, from position 6 stepped back, held in -1260..0, put on the line
// from the focus player to the goal point of a side playing towards -d when the focus player is
// ahead of it and z held in +-475.2, from any other position held in -1080..180, then shifted;
// the others held in -1476..-180 and shifted (position 1 less a fixed step). In match situations
// 14 and 13 the point is then kept 315 from the ball and its z held in +-1036.7999. Bounds are
// side-relative.
GUEST_FUNCTION(ComputeZonePoint, 0x0BB8CD) {
    constexpr GuestVa self = gva::ComputeZonePoint;
    frame_enter(32);
    const GuestVa focus = cpu.ebp - 16, direction = cpu.ebp - 20, weight = cpu.ebp - 24, slope = cpu.ebp - 28,
                  offset = cpu.ebp - 32;
    copy_player_position(*this, focus, load32(arg32(2) + kEntryPlayer), self);
    store32(direction, load32(arg32(1) + kSideDirection));
    call_cdecl(*this, gva::ZoneLineX, self, {arg32(0), arg32(1), arg32(2)});
    fstp_f32(arg32(3) + 0);
    store32(arg32(3) + 4, 0);
    fld_f32(arg32(0) + kEntryLateral);
    fchs();
    fmul(loadf32(direction));
    fadd(loadf32(arg32(1) + kSideLateralBase));
    fstp_f32(arg32(3) + 8);
    const uint32_t group = load32(arg32(0) + kEntryGroup);
    if (group == kGroupMiddle) {
        clamp_x(*this, arg32(3), 900.0f, -540.0f, direction, self);
        lateral_weight(*this, weight, focus, arg32(3), kWeightSlope, self);
        weighted_shift(*this, direction, kShiftMiddle, weight);
        add_to_x(*this, arg32(3));
    } else if (group == kGroupForward) {
        if (load32(arg32(0) + kEntryPosition) == kPositionDeep) {
            fld_f32(direction);
            fmul(K(kDeepStepBack));
            fmul(K(kShiftScale));
            fsubr(loadf32(arg32(3) + 0));
            fstp_f32(arg32(3) + 0);
            clamp_x(*this, arg32(3), 0.0f, -1260.0f, direction, self);
            if (call_cdecl(*this, gva::IsAheadX, self, {focus, arg32(3), load32(direction)}) != 0) {
                fld_f32(direction);
                fmul(K(kShiftScale));
                fdiv(K(kGoalDivisor));
                fadd(loadf32(focus + 0));
                fdivr(loadf32(focus + 8));
                fstp_f32(slope);
                fld_f32(slope);
                fmul(loadf32(focus + 0));
                fsubr(loadf32(focus + 8));
                fstp_f32(offset);
                fld_f32(slope);
                fmul(loadf32(arg32(3) + 0));
                fadd(loadf32(offset));
                fstp_f32(arg32(3) + 8);
            }
            clamp_z(*this, arg32(3), float_arg(475.2f), float_arg(475.2f), direction, self);
        } else {
            clamp_x(*this, arg32(3), 180.0f, -1080.0f, direction, self);
        }
        lateral_weight(*this, weight, focus, arg32(3), kForwardWeightSlope, self);
        weighted_shift(*this, direction, kShiftForward, weight);
        add_to_x(*this, arg32(3));
    } else {
        clamp_x(*this, arg32(3), -180.0f, -1476.0f, direction, self);
        lateral_weight(*this, weight, focus, arg32(3), kWeightSlope, self);
        weighted_shift(*this, direction, kShiftOther, weight);
        if (load32(arg32(0) + kEntryPosition) == kPositionWide) {
            fld_f32(direction);
            fmul(K(kShiftBack));
            fmul(K(kShiftScale));
            fsubp(1);
        }
        add_to_x(*this, arg32(3));
    }
    if (call_cdecl(*this, gva::GetMatchSituation, self) == kSituationRestartA ||
        call_cdecl(*this, gva::GetMatchSituation, self) == kSituationRestartB) {
        call_cdecl(*this, gva::KeepPointFromBall, self, {arg32(3), float_arg(315.0f)});
        clamp_z(*this, arg32(3), kRestartWidthBits, kRestartWidthBits, direction, self);
    }
    frame_leave();
    ret();
}

// (entry, side, focus, point): eax = the player index of the opponent, other than the focus
// player, who stands strictly inside the ellipse round the point (x half-axis squared the zone
// depth, z the zone width) and is nearest to it, counting only opponents whose cover point (180
// from them towards the goal point of their side) has this entry's player as its side's nearest;
// -1 for none. Ties keep the earlier entry; a squared distance of 3600 squared or more never wins.
GUEST_FUNCTION(FindZoneOpponent, 0x0BBD0C) {
    constexpr GuestVa self = gva::FindZoneOpponent;
    frame_enter(72);
    const GuestVa point = cpu.ebp - 16, opponent = cpu.ebp - 32, cover = cpu.ebp - 48, best = cpu.ebp - 52,
                  best_q = cpu.ebp - 56, e = cpu.ebp - 60, dx = cpu.ebp - 64, dz = cpu.ebp - 68, q = cpu.ebp - 72;
    store32(best, kNone);
    store32(best_q, float_arg(12960000.0f));  // 3600 squared
    call_cdecl(*this, gva::Vec3Copy, self, {point, arg32(3)});
    for (store32(e, load32(load32(arg32(1) + kSideOpponent) + kSideFirstEntry)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        if (load32(e) == arg32(2)) continue;
        copy_player_position(*this, opponent, load32(load32(e) + kEntryPlayer), self);
        fld_f32(opponent + 0);
        fsub(loadf32(point + 0));
        fstp_f32(dx);
        fld_f32(opponent + 8);
        fsub(loadf32(point + 8));
        fstp_f32(dz);
        fld_f32(dx);
        fmul(loadf32(dx));
        fdiv(K(kZoneDepth));
        fld_f32(dz);
        fmul(loadf32(dz));
        fdiv(K(kZoneWidth));
        faddp(1);
        if (!(fcomp(K(kOne)) & kBelow)) continue;
        fld_f32(dx);
        fmul(loadf32(dx));
        fld_f32(dz);
        fmul(loadf32(dz));
        faddp(1);
        fstp_f32(q);
        fld_f32(q);
        if (!(fcomp(loadf32(best_q)) & kBelow)) continue;
        call_cdecl(*this, gva::PointTowardSideGoal, self,
                   {cover, opponent, load32(arg32(1) + kSideOpponent), float_arg(180.0f)});
        if (call_cdecl(*this, gva::NearestSidePlayerToPoint, self, {cover, arg32(1), 0}) ==
            load32(arg32(0) + kEntryPlayer)) {
            store32(best, load32(load32(e) + kEntryPlayer));
            store32(best_q, load32(q));
        }
    }
    cpu.eax = load32(best);
    frame_leave();
    ret();
}

// (point, radius): a point nearer than the radius to the ball in the ground plane is moved out
// along the ground direction from the ball to exactly the radius, its height kept; a point on the
// ball (nearer than the on-ball distance) moves radius - 1 towards the pitch centre. With the ball
// at the pitch centre as well the point stays (the guest normalises a zero vector there).
GUEST_FUNCTION(KeepPointFromBall, 0x0BBE38) {
    constexpr GuestVa self = gva::KeepPointFromBall;
    frame_enter(20);
    const GuestVa away = cpu.ebp - 16, length = cpu.ebp - 20;
    call_cdecl(*this, gva::Vec3Sub, self, {away, arg32(0), call_cdecl(*this, gva::GetBallState, self)});
    store32(away + 4, 0);
    call_cdecl(*this, gva::Vec3Length, self, {away});
    fstp_f32(length);
    fld_f32(length);
    if (fcomp(loadf32(arg_addr(1))) & kBelow) {
        fld_f32(length);
        if (fcomp(K(kOnBall)) & kBelow) {
            call_cdecl(*this, gva::Vec3Copy, self, {away, call_cdecl(*this, gva::GetBallState, self)});
            store32(away + 4, 0);
            fld_f32(away + 0);
            const bool centre_x = fcomp(K(kZero)) & kEqual;
            fld_f32(away + 8);
            const bool centre_z = fcomp(K(kZero)) & kEqual;
            if (centre_x && centre_z) return frame_leave(), ret();
            call_cdecl(*this, gva::Vec3NegateNormalize, self, {away});
            store32(length, float_arg(1.0f));
        }
        fld_f32(arg_addr(1));
        fsub(loadf32(length));
        fdiv(loadf32(length));
        mathsteps::push_st0(*this);
        push32(away);
        push32(arg32(0));
        push32(arg32(0));
        call(gva::Vec3AddScaled, self);
        pop_args(16);
    }
    frame_leave();
    ret();
}
