// The ball placed for a restart: at the title world's point (with the whole ball record reset
// and the orbit frames started at a match start), at a corner, in a goal area, where it stands,
// at a spot, at a player's position, on a penalty mark. Each stops the ball, clears its motion,
// the owner (but the corner and the kick-off) and the restart words, sets the restart's phase
// (owner first, then the phase, after the vector steps and before the restart clear) and moves
// the ball node (and at the world point the shadow node) at once, so the ball is drawn there in
// the same frame. A node whose word is 0 is skipped by every member: the scene may not stand.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_scene.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)

// Routines of families beside and above this one.
GUEST_EXTERN(GetTitleWorld, 0x1629B0)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

using namespace match_block;

namespace guest {
namespace {
// The penalty mark's factor to the other end; the world point's offset in the title world.
constexpr GuestVa kOtherEnd = 0x231228;
constexpr uint32_t kWorldPoint = 68;
constexpr float kCornerX = 1789.5f, kCornerZ = 1068.0f, kGoalAreaX = 1620.0f, kGoalAreaZ = 300.0f,
                kPenaltyX = 1440.0f;
constexpr uint32_t kTranslateReplace = 0, kTranslateAdd = 2, kRotateReplace = 0;

// Frame: a local vector and the shadow's axis.
constexpr uint32_t kLocals = 32;
GuestVa local_vec() { return cpu.ebp - 16; }
GuestVa local_axis() { return cpu.ebp - 32; }

void zero_vec(Routine& rt, GuestVa v, GuestVa self) {
    call_cdecl(rt, gva::Vec4Set, self, {v, float_arg(0.0f), float_arg(0.0f), float_arg(0.0f)});
}

// The restart clear: (the previous phase,) the step counts, slots 6 and 7, the words +0x120 and
// +0x128.
void restart_clear(bool previous_phase) {
    if (previous_phase) store32(kPrevMatchPhase, 0);
    storef32(kStepsSinceAction, 0.0f);
    storef32(kPlannedSteps, 0.0f);
    store32(kMatchSlot6, kNoPlayer);
    store32(kMatchSlot7, kNoPlayer);
    store32(kWord120, 0);
    store32(kWord128, 0);
}

// The ball node at vec0: its matrix the identity, then the pure translation to a local copy.
void place_ball_node(Routine& rt, GuestVa self) {
    const GuestVa node = load32(kBallNode);
    if (node == 0) return;
    for (uint32_t c = 0; c < 12; c += 4) store32(local_vec() + c, load32(kVec0 + c));
    ball_scene::write_identity(node + ball_scene::kNodeMatrix);
    call_cdecl(rt, gva::EngNodeTranslate, self, {load32(kBallNode), local_vec(), kTranslateReplace});
}

// The shadow node flat on the ground under vec0: the identity, turned by -90.0 about x, moved to
// (x, 0, z).
void place_shadow_node(Routine& rt, GuestVa self) {
    const GuestVa node = load32(kShadowNode);
    if (node == 0) return;
    store32(local_vec() + 0, load32(kVec0 + 0));
    storef32(local_vec() + 4, 0.0f);
    store32(local_vec() + 8, load32(kVec0 + 8));
    ball_scene::write_identity(node + ball_scene::kNodeMatrix);
    call_cdecl(rt, gva::Vec4Set, self, {local_axis(), float_arg(1.0f), float_arg(0.0f), float_arg(0.0f)});
    call_cdecl(rt, gva::EngNodeRotate, self, {load32(kShadowNode), local_axis(), float_arg(-90.0f), kRotateReplace});
    call_cdecl(rt, gva::EngNodeTranslate, self, {load32(kShadowNode), local_vec(), kTranslateAdd});
}

// vec0.y := R.
void ball_on_ground(Routine& rt, GuestVa self) {
    rt.call(gva::GetMatchConstF, self);
    rt.fstp_f32(kVec0 + 4);
}

// At the world point: vec0 the point lifted by R; vec5, vec2, vec6 = vec0; vec9 and vec4 zero,
// vec8 = vec9; the restart clear with the previous phase; the orbit frames when `reset`; both
// nodes.
void place_at_world_point(Routine& rt, bool reset, GuestVa self) {
    frame_enter(kLocals);
    const GuestVa point = call_cdecl(rt, gva::GetTitleWorld, self) + kWorldPoint;
    if (reset) call_cdecl(rt, gva::ResetBallState, self);
    store32(kVec0 + 0, load32(point + 0));
    rt.call(gva::GetMatchConstF, self);
    rt.fadd(loadf32(point + 4));
    rt.fstp_f32(kVec0 + 4);
    store32(kVec0 + 8, load32(point + 8));
    for (const GuestVa v : {kVec5, kVec2, kVec6}) call_cdecl(rt, gva::Vec3Copy, self, {v, kVec0});
    zero_vec(rt, kVec9, self);
    call_cdecl(rt, gva::Vec3Copy, self, {kVec8, kVec9});
    zero_vec(rt, kVec4, self);
    restart_clear(true);
    if (reset) call_cdecl(rt, gva::InitBallOrbitFrames, self);
    place_ball_node(rt, self);
    place_shadow_node(rt, self);
    frame_leave();
    ret();
}

// The tail of the members that place the ball at vec0 for a set piece: vec5 = vec0, vec9 zero,
// then vec6 or vec4 zero, the owner cleared, the phase, the restart clear, the ball node.
void set_piece_tail(Routine& rt, GuestVa cleared, uint32_t phase, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {kVec5, kVec0});
    zero_vec(rt, kVec9, self);
    zero_vec(rt, cleared, self);
    call_cdecl(rt, gva::SetBallOwner, self, {0});
    call_cdecl(rt, gva::SetMatchPhase, self, {phase});
    restart_clear(false);
    place_ball_node(rt, self);
}

// On a penalty mark, x = 1440 already written: carried to the other end when `other_end`;
// y = R, z = 0; vec4 is the vector cleared, phase 12.
void finish_penalty_mark(Routine& rt, bool other_end, GuestVa self) {
    if (other_end) {
        rt.fld_f32(kVec0 + 0);
        rt.fmul(K(kOtherEnd));
        rt.fstp_f32(kVec0 + 0);
    }
    ball_on_ground(rt, self);
    storef32(kVec0 + 8, 0.0f);
    set_piece_tail(rt, kVec4, 12, self);
}
}  // namespace
}  // namespace guest

// (): free play: phase 2, then ball mode 4.
GUEST_FUNCTION(SetPhase2BallMode4, 0x093950) {
    frame_enter();
    call_cdecl(*this, gva::SetMatchPhase, gva::SetPhase2BallMode4, {2});
    call_cdecl(*this, gva::SetBallMode, gva::SetPhase2BallMode4, {4});
    frame_leave();
    ret();
}

// (): the match start: the ball record reset, the ball at rest on the title world's point, the
// orbit frames started, both nodes placed; the phase word left, the previous phase 0.
GUEST_FUNCTION(ResetMatchStateForMatchStart, 0x093969) {
    guest::place_at_world_point(*this, true, gva::ResetMatchStateForMatchStart);
}

// (): the kick-off: as at the match start without the reset and the orbit frames (the owner
// kept).
GUEST_FUNCTION(ResetMatchStateForKickOff, 0x093ED6) {
    guest::place_at_world_point(*this, false, gva::ResetMatchStateForKickOff);
}

// (quadrant): the corner of the end quadrant (0: -x +z, 1: -x -z, 2: +x +z, any other +x -z),
// phase 8, the owner kept.
GUEST_FUNCTION(PlaceBallAtCorner, 0x0941E3) {
    constexpr GuestVa self = gva::PlaceBallAtCorner;
    frame_enter(guest::kLocals);
    const GuestVa v = guest::local_vec();
    const int32_t quadrant = static_cast<int32_t>(arg32(0));
    const bool minus_x = quadrant == 0 || quadrant == 1, minus_z = !(quadrant == 0 || quadrant == 2);
    storef32(v + 0, minus_x ? -guest::kCornerX : guest::kCornerX);
    call(gva::GetMatchConstF, self);
    fstp_f32(v + 4);
    storef32(v + 8, minus_z ? -guest::kCornerZ : guest::kCornerZ);
    call_cdecl(*this, gva::Vec3Copy, self, {kVec0, v});
    call_cdecl(*this, gva::Vec3Copy, self, {kVec5, v});
    guest::zero_vec(*this, kVec9, self);
    guest::zero_vec(*this, kVec6, self);
    call_cdecl(*this, gva::SetMatchPhase, self, {8});
    guest::restart_clear(false);
    guest::place_ball_node(*this, self);
    frame_leave();
    ret();
}

// (quadrant): the goal area of the end quadrant: x +1620 above quadrant 1 (signed), else -1620;
// z -300 for the quadrants 1 and 3, else +300; phase 9.
GUEST_FUNCTION(PlaceBallForGoalKick, 0x0943BB) {
    constexpr GuestVa self = gva::PlaceBallForGoalKick;
    frame_enter(guest::kLocals);
    const int32_t quadrant = static_cast<int32_t>(arg32(0));
    storef32(kVec0 + 0, quadrant > 1 ? guest::kGoalAreaX : -guest::kGoalAreaX);
    storef32(kVec0 + 8, quadrant == 1 || quadrant == 3 ? -guest::kGoalAreaZ : guest::kGoalAreaZ);
    guest::ball_on_ground(*this, self);
    guest::set_piece_tail(*this, kVec6, 9, self);
    frame_leave();
    ret();
}

// (side, not used): the ball stopped where it is: velocity and target zero, no owner, phase 13;
// the position, vec5 and the nodes unchanged.
GUEST_FUNCTION(StopBallForThrowIn, 0x09457E) {
    constexpr GuestVa self = gva::StopBallForThrowIn;
    frame_enter();
    guest::zero_vec(*this, kVec9, self);
    guest::zero_vec(*this, kVec6, self);
    call_cdecl(*this, gva::SetBallOwner, self, {0});
    call_cdecl(*this, gva::SetMatchPhase, self, {13});
    guest::restart_clear(false);
    frame_leave();
    ret();
}

// (v): at the point v, whose y becomes R first (the caller's vector keeps it); phase 11.
GUEST_FUNCTION(PlaceBallAtPoint, 0x0945F9) {
    constexpr GuestVa self = gva::PlaceBallAtPoint;
    frame_enter(guest::kLocals);
    call(gva::GetMatchConstF, self);
    fstp_f32(arg32(0) + 4);
    call_cdecl(*this, gva::Vec3Copy, self, {kVec0, arg32(0)});
    guest::set_piece_tail(*this, kVec6, 11, self);
    frame_leave();
    ret();
}

// () -> eax: at the position of the player the ball record's +0x130 names, on the ground, phase
// 11; 1. An index that names no player: 0, nothing changed.
GUEST_FUNCTION(PlaceBallForFreeKick, 0x09478F) {
    constexpr GuestVa self = gva::PlaceBallForFreeKick;
    frame_enter(guest::kLocals);
    const GuestVa p = call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetBallWord130, self)});
    if (call_cdecl(*this, gva::IsPlayer, self, {p}) == 0) {
        cpu.eax = 0;
    } else {
        call_cdecl(*this, gva::Vec3Copy, self, {kVec0, p + player_record::kPosition});
        guest::ball_on_ground(*this, self);
        guest::set_piece_tail(*this, kVec6, 11, self);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (end): the penalty mark at x = 1440, or at the other end (1440 k) for end 0; phase 12.
GUEST_FUNCTION(PlaceBallAtShootoutSpot, 0x094969) {
    frame_enter(guest::kLocals);
    storef32(kVec0 + 0, guest::kPenaltyX);
    guest::finish_penalty_mark(*this, arg32(0) == 0, gva::PlaceBallAtShootoutSpot);
    frame_leave();
    ret();
}

// (side): the penalty mark at x = 1440, or 1440 k for the side whose word equals PeriodSwapsEnds()
// made 0 or 1 (the side attacking x = +1800 defends the other end); phase 12.
GUEST_FUNCTION(PlaceBallOnPenaltySpot, 0x094B1A) {
    constexpr GuestVa self = gva::PlaceBallOnPenaltySpot;
    frame_enter(guest::kLocals);
    storef32(kVec0 + 0, guest::kPenaltyX);
    const uint32_t e = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
    guest::finish_penalty_mark(*this, arg32(0) == e, self);
    frame_leave();
    ret();
}
