// Whether the goal-defending player comes out to block an opposing ball owner near his goal, in
// match phases 3 and 4: by the zone rule, or while the pad-controlled team-mate holds the block
// button. The block state +632 carries the decision from frame to frame; a block aims at the
// owner's expected position or a fixed distance in front of it towards the goal, held within 510
// (a called block) or 390 (the others) of the goal centre. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/match_side.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)

using namespace player_record;

namespace guest {
namespace {
// The block states.
constexpr uint32_t kNoBlock = 0, kZoneBlock = 1, kCalledBlock = 2, kBlocking = 0xFFFFFFFF;
constexpr uint32_t kPhaseA = 3, kPhaseB = 4;
// The block button: the third code of the default row of the button configuration.
constexpr GuestVa kBlockButton = match_side::kButtonCodes + 8;
// Beyond kDropX (|x| of the owner's expected position, truncated) the state is dropped; the
// cone's half-angle of a new zone block; the distance in front of the owner; the lengths beyond
// which a called block and the others are held in.
constexpr GuestVa kDropX = 0x2324F0, kConeAngle = 0x232018, kInFront = 0x231398;
constexpr GuestVa kCalledLimit = 0x2324EC, kOtherLimit = 0x2324E8;
constexpr float kLookAhead = 85.0f, kCalledReach = 510.0f, kOtherReach = 390.0f;
constexpr int32_t kFewMates = 2;

}  // namespace
}  // namespace guest

// (player): eax 1 when the player should run at his target as a block this frame, the target then
// placed; else 0. The rules in order: the owner on the player's side clears the state; a block
// under way goes on; the team-mate's held button calls one (state 2) and its release ends it (one
// more frame); the corner zone forbids one; a zone block lasts while the ball stays in the outer
// box; a new zone block needs the ball in the box, fewer than two team-mates in the owner's cone
// and the owner's expected position within the cone's angle of the goal axis.
GUEST_FUNCTION(DecideBlockOut, 0x0EDDC4) {
    constexpr GuestVa self = gva::DecideBlockOut;
    frame_enter(100);
    const GuestVa projected = cpu.ebp - 16, goal = cpu.ebp - 32, to_goal = cpu.ebp - 48;
    const GuestVa origin = cpu.ebp - 64, axis = cpu.ebp - 80;
    const GuestVa result = cpu.ebp - 84, phase = cpu.ebp - 88, owner = cpu.ebp - 92, mate = cpu.ebp - 96;
    const GuestVa angle = cpu.ebp - 100;
    const GuestVa offset = origin, length = angle;  // reused once their first values are spent
    const GuestVa player = arg32(0);
    const GuestVa state = player + kBlockState;
    store32(result, 0);
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    const float goal_x = keeper::kGoalLineX * keeper::end_sign(*this, player, self);
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) == 0 ||
        call_cdecl(*this, gva::IsBallInAttackedHalf, self, {load32(player + kSide)}) == 1 ||
        (load32(phase) != kPhaseB && load32(phase) != kPhaseA)) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(mate, call_cdecl(*this, gva::FirstControlledSidePlayer, self, {load32(player + kSide)}));

    // The owner's expected position, and the drop of the state when it lies beyond the x limit.
    call_cdecl(*this, gva::Vec3AddScaled, self,
               {projected, load32(owner) + kPosition, load32(owner) + kDirH, float_arg(kLookAhead)});
    call_cdecl(*this, gva::AbsF, self, {load32(projected + 0)});
    call(gva::CrtFloatToInt, self);
    store32(length, cpu.eax);
    fild32(length);
    if (fcomp(K(kDropX)) & kAbove) store32(state, kNoBlock);

    // How far the expected position lies off the goal axis, seen from the goal.
    call_cdecl(*this, gva::Vec4Set, self, {goal, float_arg(goal_x), float_arg(0.0f), float_arg(0.0f)});
    call_cdecl(*this, gva::Vec3Sub, self, {to_goal, goal, projected});
    call_cdecl(*this, gva::Vec4Set, self, {origin, float_arg(0.0f), float_arg(0.0f), float_arg(0.0f)});
    call_cdecl(*this, gva::Vec3Sub, self, {axis, goal, origin});
    call_cdecl(*this, gva::Vec3AngleBetween, self, {to_goal, axis});
    fstp_f32(angle);

    const uint32_t side = load32(player + kSide);
    if (load32(load32(owner) + kSide) == side) {
        store32(state, kNoBlock);
    } else if (load32(state) == kBlocking) {
        store32(result, 1);
    } else {
        const bool has_mate = call_cdecl(*this, gva::IsPlayer, self, {load32(mate)}) != 0;
        const bool held =
            has_mate && call_cdecl(*this, gva::PlayerButtonTestB, self, {load32(mate), load32(kBlockButton)}) != 0;
        if (held) {
            store32(state, kCalledBlock);
            store32(result, 1);
        } else if (has_mate && load32(state) == kCalledBlock) {
            store32(state, kNoBlock);
            store32(result, 1);
        } else if (call_cdecl(*this, gva::IsBallInEndWing, self, {side}) == 1) {
            store32(state, kNoBlock);
        } else if (load32(state) == kZoneBlock) {
            if (call_cdecl(*this, gva::IsBallInOuterEndBox, self, {side}) == 1)
                store32(result, 1);
            else
                store32(state, kNoBlock);
        } else if (static_cast<int32_t>(load32(state)) < static_cast<int32_t>(kZoneBlock)) {
            if (call_cdecl(*this, gva::IsBallInEndBox, self, {side}) == 1 &&
                static_cast<int32_t>(call_cdecl(*this, gva::CountMatesTowardGoal, self, {player})) < kFewMates) {
                fld_f32(angle);
                if (fcomp(K(kConeAngle)) & kBelow) {
                    store32(state, kZoneBlock);
                    store32(result, 1);
                }
            }
        }
    }

    if (load32(result) == 1) {
        if (load32(state) == kBlocking) {
            call_cdecl(*this, gva::Vec3Copy, self, {player + kTarget, projected});
        } else {
            call_cdecl(*this, gva::Vec3Length, self, {to_goal});
            fdivr(K(kInFront));
            fstp_f32(length);
            call_cdecl(*this, gva::Vec3Lerp, self, {player + kTarget, projected, goal, load32(length)});
        }
        call_cdecl(*this, gva::Vec3Sub, self, {offset, player + kTarget, goal});
        call_cdecl(*this, gva::Vec3Length, self, {offset});
        fstp_f32(length);
        const int32_t s = static_cast<int32_t>(load32(state));
        if (s == static_cast<int32_t>(kCalledBlock)) {
            fld_f32(length);
            if (fcomp(K(kCalledLimit)) & kAbove) keeper::point_along(*this, player + kTarget, goal, offset, kCalledReach, self);
        } else if (s < static_cast<int32_t>(kCalledBlock)) {
            fld_f32(length);
            if (fcomp(K(kOtherLimit)) & kAbove) keeper::point_along(*this, player + kTarget, goal, offset, kOtherReach, self);
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
