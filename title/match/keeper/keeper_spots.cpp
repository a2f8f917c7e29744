// The goal-defending player's fixed spots at his end of the pitch, in the goal mouth and on the
// goal line (absolute ones in the shoot-out period), the dive-side flags taken from the
// pad-controlled team-mate, and his turning towards the ball (or its owner) or the far goal.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8;
// The goal-mouth spot 1710 out along x, 30 to the ball's side; the goal-line spot 1770 out.
constexpr float kMouthX = 1710.0f, kMouthZ = 30.0f, kLineX = 1770.0f;
// The shoot-out period and its spots: the attacking side's last player, its other players, and
// everyone of the other side, none of them mirrored by the end sign.
constexpr uint32_t kShootoutPeriod = 4, kShootoutKeeper = 10;
constexpr float kKickerX = 1746.0f, kQueueX = 1800.0f, kShootoutZ = 324.0f;
constexpr uint32_t kFlankBitA = 0x40000, kFlankBitB = 0x20000;
constexpr uint32_t kFaceAnySituation = 5;

void set_target(Routine& rt, GuestVa player, float x, float z, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {player + kTarget, float_arg(x), float_arg(0.0f), float_arg(z)});
}
}  // namespace

float keeper::end_sign(Routine& rt, GuestVa player, GuestVa self) {
    const uint32_t swaps = call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
    return load32(player + kSide) == swaps ? -1.0f : 1.0f;
}
}  // namespace guest

// (player): the spot 1710 out in the goal mouth, 30 to the ball's side of the goal axis (a ball z
// below zero, or not a number, gives the negative side), then the approach and the turn to the
// far goal.
GUEST_FUNCTION(TakeGoalMouthSpot, 0x0EDA2F) {
    constexpr GuestVa self = gva::TakeGoalMouthSpot;
    frame_enter(16);
    const GuestVa ball = cpu.ebp - 16;
    call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    fld_f32(ball + 8);
    const float z = (fcomp(K(kZero)) & (kBelow | kUnordered)) ? -kMouthZ : kMouthZ;
    set_target(*this, arg32(0), kMouthX * keeper::end_sign(*this, arg32(0), self), z, self);
    call_cdecl(*this, gva::ApproachTarget, self, {arg32(0)});
    call_cdecl(*this, gva::FaceFarGoal, self, {arg32(0)});
    frame_leave();
    ret();
}

// (player): the goal-line spot, in the shoot-out period the absolute spots of the kicker's queue
// and of the other side; then the approach, the turn to the ball and the dive-side flags.
GUEST_FUNCTION(TakeGoalLineSpot, 0x0EDAF9) {
    constexpr GuestVa self = gva::TakeGoalLineSpot;
    frame_enter();
    if (call_cdecl(*this, gva::GetMatchPeriod, self) == kShootoutPeriod) {
        if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(arg32(0) + kSide))
            set_target(*this, arg32(0), load32(arg32(0) + kOwnIndex) == kShootoutKeeper ? kKickerX : kQueueX,
                       kShootoutZ, self);
        else
            set_target(*this, arg32(0), kLineX, 0.0f, self);
    } else {
        set_target(*this, arg32(0), kLineX * keeper::end_sign(*this, arg32(0), self), 0.0f, self);
    }
    call_cdecl(*this, gva::ApproachTarget, self, {arg32(0)});
    call_cdecl(*this, gva::FaceBallOrOwner, self, {arg32(0)});
    call_cdecl(*this, gva::SetFlankFlagsFromMate, self, {arg32(0)});
    frame_leave();
    ret();
}

// (player): the flank the pad-controlled team-mate's kept angle points to, as bit 0x40000 or
// 0x20000 of the player's second flag word by the sign of the wrapped angle and the end sign.
// Nothing without such a team-mate or with no angle kept (-999.0). Bits are only ever set.
GUEST_FUNCTION(SetFlankFlagsFromMate, 0x0EDBF0) {
    constexpr GuestVa self = gva::SetFlankFlagsFromMate;
    frame_enter(8);
    const GuestVa mate = cpu.ebp - 4, angle = cpu.ebp - 8;
    store32(mate, call_cdecl(*this, gva::FirstControlledSidePlayer, self, {load32(arg32(0) + kSide)}));
    if (load32(mate) != 0) {
        call_cdecl(*this, gva::GetPlayerF532, self, {load32(mate)});
        fstp_f32(angle);
        if (load32(angle) != kNoAngleBits) {
            call_cdecl(*this, gva::WrapAngle, self, {load32(angle)});
            fstp_f32(angle);
            fld_f32(angle);
            const bool negative = fcomp(K(kZero)) & kBelow;
            const bool toward_plus = keeper::end_sign(*this, arg32(0), self) > 0.0f;
            call_cdecl(*this, gva::ObjSetFlags2, self,
                       {arg32(0), negative == toward_plus ? kFlankBitA : kFlankBitB});
        }
    }
    frame_leave();
    ret();
}

// (player): the goal-line spot as the target, nothing else.
GUEST_FUNCTION(SetGoalLineTarget, 0x0EDCE6) {
    constexpr GuestVa self = gva::SetGoalLineTarget;
    frame_enter();
    set_target(*this, arg32(0), kLineX * keeper::end_sign(*this, arg32(0), self), 0.0f, self);
    frame_leave();
    ret();
}

// (player): the facing towards the ball owner (or the ball without one), but only for a player
// farther from x = 0 than it, or in match situation 5 for any player.
GUEST_FUNCTION(FaceBallOrOwner, 0x0F02A3) {
    constexpr GuestVa self = gva::FaceBallOrOwner;
    frame_enter(44);
    const GuestVa owner = cpu.ebp - 4, focus = cpu.ebp - 20, offset = cpu.ebp - 36;
    const GuestVa focus_x = cpu.ebp - 40, own_x = cpu.ebp - 44;
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0)
        call_cdecl(*this, gva::Vec3Copy, self, {focus, load32(owner) + kPosition});
    else
        call_cdecl(*this, gva::Vec3Copy, self, {focus, call_cdecl(*this, gva::GetBallState, self)});
    call_cdecl(*this, gva::AbsF, self, {load32(focus)});
    fstp_f32(focus_x);
    call_cdecl(*this, gva::AbsF, self, {load32(arg32(0) + kPosX)});
    fstp_f32(own_x);
    fld_f32(own_x);
    const bool nearer = fcomp(loadf32(focus_x)) & (kBelow | kEqual | kUnordered);
    if (!nearer || call_cdecl(*this, gva::GetMatchSituation, self) == kFaceAnySituation) {
        call_cdecl(*this, gva::Vec3Sub, self, {offset, focus, arg32(0) + kPosition});
        call_cdecl(*this, gva::Vec3AngleXZ, self, {offset});
        fstp_f32(arg32(0) + kHeading);
    }
    frame_leave();
    ret();
}

// (player): the facing towards the centre of the far goal.
GUEST_FUNCTION(FaceFarGoal, 0x0F0353) {
    constexpr GuestVa self = gva::FaceFarGoal;
    frame_enter(32);
    const GuestVa goal = cpu.ebp - 16, offset = cpu.ebp - 32;
    const float x = -keeper::kGoalLineX * keeper::end_sign(*this, arg32(0), self);
    call_cdecl(*this, gva::Vec4Set, self, {goal, float_arg(x), float_arg(0.0f), float_arg(0.0f)});
    call_cdecl(*this, gva::Vec3Sub, self, {offset, goal, arg32(0) + kPosition});
    call_cdecl(*this, gva::Vec3AngleXZ, self, {offset});
    fstp_f32(arg32(0) + kHeading);
    frame_leave();
    ret();
}
