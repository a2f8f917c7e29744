// How the goal-defending player steers towards his target point: the steering mode and heading
// goal the match movement code follows, the arrival test and the reset of the steering marks;
// whether an opposing owner is close or the ball within reach; and the two states a player takes
// after a goal, guarded by the first bit of his flag word. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace player_record;

namespace guest {
namespace {
// At or below kArrival the player has arrived; kFar is the one threshold of the plain and the
// checked approach; the graded approach takes mode 3, 1 or 4 beyond kGraded3, kGraded1, kGraded4.
constexpr GuestVa kArrival = 0x2313B4, kFar = 0x232320;
constexpr GuestVa kGraded3 = 0x232508, kGraded1 = 0x232338, kGraded4 = 0x231398;
constexpr uint32_t kModeArrived = 0, kModeNear = 1, kModeRun = 3, kModeFar = 4;
// The reaction after a conceded goal: rows {weight, state} ended by the state -1.
constexpr GuestVa kConcededStates = 0x294728;
constexpr uint32_t kRowBytes = 8, kEndOfTable = 0xFFFFFFFF;
constexpr uint32_t kGuardBit = 0x1, kScorerState = 294;
// The reach of the ball and the nearness of an opposing owner.
constexpr GuestVa kOwnerNear = 0x232338;
constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
constexpr uint32_t kReachPhaseVec6 = 3, kReachPhaseOwner = 4, kReachPhaseSlot6 = 5;

// The steps every approach starts with: the position with the target's height in `ground`, the
// ground offset to the target in `offset`, its length stored as a float in `dist`.
void measure(Routine& rt, GuestVa player, GuestVa ground, GuestVa offset, GuestVa dist, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {ground, player + kPosition});
    store32(ground + 4, load32(player + kTarget + 4));
    call_cdecl(rt, gva::Vec3Sub, self, {offset, player + kTarget, ground});
    call_cdecl(rt, gva::Vec3Length, self, {offset});
    rt.fstp_f32(dist);
}

void set_heading(Routine& rt, GuestVa player, GuestVa offset, GuestVa self) {
    call_cdecl(rt, gva::Vec3AngleXZ, self, {offset});
    rt.fstp_f32(player + kMoveHeading);
}

// Mode 0 and the marks reset: the player has arrived.
void arrive(Routine& rt, GuestVa player, GuestVa self) {
    store32(player + kSteerMode, kModeArrived);
    call_cdecl(rt, gva::ResetPlayerMarks, self, {player});
}

bool at_or_below(Routine& rt, GuestVa dist, GuestVa limit) {
    rt.fld_f32(dist);
    return rt.fcomp(K(limit)) & (kBelow | kEqual);
}
bool at_or_above(Routine& rt, GuestVa dist, GuestVa limit) {
    rt.fld_f32(dist);
    return rt.fcomp(K(limit)) & (kAbove | kEqual);
}
bool above(Routine& rt, GuestVa dist, GuestVa limit) {
    rt.fld_f32(dist);
    return rt.fcomp(K(limit)) & kAbove;
}

// Mode 3 towards the target when it lies at or beyond the far threshold.
void run_if_far(Routine& rt, GuestVa player, GuestVa offset, GuestVa dist, GuestVa self) {
    if (at_or_above(rt, dist, kFar)) {
        store32(player + kSteerMode, kModeRun);
        set_heading(rt, player, offset, self);
    }
}

// SetPlayerState(player, state, 0, 0, 1): no force, no hold, the flag word reset with a change.
void set_state(Routine& rt, GuestVa player, uint32_t state, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {player, state, 0, 0, 1});
}
}  // namespace
}  // namespace guest

// (player): at or below the arrival radius mode 0 and the marks reset; at or beyond the far
// threshold mode 3 towards the target; between them mode and heading stay.
GUEST_FUNCTION(ApproachTarget, 0x0EE95F) {
    constexpr GuestVa self = gva::ApproachTarget;
    frame_enter(36);
    const GuestVa ground = cpu.ebp - 16, offset = cpu.ebp - 32, dist = cpu.ebp - 36;
    measure(*this, arg32(0), ground, offset, dist, self);
    if (at_or_below(*this, dist, kArrival)) {
        arrive(*this, arg32(0), self);
    } else {
        run_if_far(*this, arg32(0), offset, dist, self);
    }
    frame_leave();
    ret();
}

// (player): eax 1 when the player arrives this call. Otherwise a player in mode 1 or 3 keeps it;
// any other takes the first of 3, 1, 4 whose threshold the distance exceeds, else keeps his mode;
// the heading goal is set either way.
GUEST_FUNCTION(ApproachTargetGraded, 0x0EEA10) {
    constexpr GuestVa self = gva::ApproachTargetGraded;
    frame_enter(36);
    const GuestVa ground = cpu.ebp - 16, offset = cpu.ebp - 32, dist = cpu.ebp - 36;
    measure(*this, arg32(0), ground, offset, dist, self);
    if (at_or_below(*this, dist, kArrival)) {
        arrive(*this, arg32(0), self);
        cpu.eax = 1;
    } else {
        const GuestVa mode = arg32(0) + kSteerMode;
        if (above(*this, dist, kGraded3) && load32(mode) != kModeNear) {
            store32(mode, kModeRun);
        } else if (above(*this, dist, kGraded1) && load32(mode) != kModeRun) {
            store32(mode, kModeNear);
        } else if (above(*this, dist, kGraded4) && load32(mode) != kModeNear && load32(mode) != kModeRun) {
            store32(mode, kModeFar);
        }
        set_heading(*this, arg32(0), offset, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (player, keepGoing): as ApproachTarget, except that with keepGoing non-zero the player never
// stops; eax 1 when he arrives this call.
GUEST_FUNCTION(ApproachTargetChecked, 0x0EEB87) {
    constexpr GuestVa self = gva::ApproachTargetChecked;
    frame_enter(36);
    const GuestVa ground = cpu.ebp - 16, offset = cpu.ebp - 32, dist = cpu.ebp - 36;
    measure(*this, arg32(0), ground, offset, dist, self);
    if (at_or_below(*this, dist, kArrival) && arg32(1) == 0) {
        arrive(*this, arg32(0), self);
        cpu.eax = 1;
    } else {
        run_if_far(*this, arg32(0), offset, dist, self);
        cpu.eax = 0;
    }
    frame_leave();
    ret();
}

// (player): mode 3 towards the target whatever the distance; eax 0, never arrived.
GUEST_FUNCTION(RunToTarget, 0x0EEED6) {
    constexpr GuestVa self = gva::RunToTarget;
    frame_enter(36);
    const GuestVa ground = cpu.ebp - 16, offset = cpu.ebp - 32, dist = cpu.ebp - 36;
    measure(*this, arg32(0), ground, offset, dist, self);
    store32(arg32(0) + kSteerMode, kModeRun);
    set_heading(*this, arg32(0), offset, self);
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (player): no heading goal, no mark, mode 0. The object set-up calls the second copy.
GUEST_FUNCTION(ResetPlayerMarks, 0x0F0277, 0x12F8BE) {
    frame_enter();
    store32(arg32(0) + kMoveHeading, kNoAngleBits);
    store32(arg32(0) + kMarkB, kNoAngleBits);
    store32(arg32(0) + kSteerMode, kModeArrived);
    frame_leave();
    ret();
}

// (player): eax 1 when an opponent holds the ball with bit 0x200000 or 0x80 of his flag word set
// and stands strictly nearer than the nearness radius (in three dimensions), else 0.
GUEST_FUNCTION(OpposingOwnerNear, 0x0EEF56) {
    constexpr GuestVa self = gva::OpposingOwnerNear;
    frame_enter(20);
    const GuestVa owner = cpu.ebp - 4, offset = cpu.ebp - 20;
    uint32_t near = 0;
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) != 0 &&
        load32(load32(owner) + kSide) != load32(arg32(0) + kSide) &&
        (call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), 0x200000}) != 0 ||
         call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner), 0x80}) != 0)) {
        call_cdecl(*this, gva::Vec3Sub, self, {offset, load32(owner) + kPosition, arg32(0) + kPosition});
        call_cdecl(*this, gva::Vec3Length, self, {offset});
        near = (fcomp(K(kOwnerNear)) & kBelow) ? 1 : 0;
    }
    cpu.eax = near;
    frame_leave();
    ret();
}

// (player): eax 1 when the ball, or the point that stands for it, lies within the player's reach
// in three dimensions: BallState vector 6 within 70.0 in phase 3, the owner within 51.0 in phase 4,
// the ball within 51.0 otherwise. 0 when a team-mate holds the ball, when in phase 5 slot 6 holds a
// team-mate, and in phase 4 without an owner (there is no position to measure from).
GUEST_FUNCTION(BallWithinReach, 0x0EF012) {
    constexpr GuestVa self = gva::BallWithinReach;
    frame_enter(32);
    const GuestVa phase = cpu.ebp - 4, owner = cpu.ebp - 8, has_owner = cpu.ebp - 12, point = cpu.ebp - 16;
    const GuestVa offset = cpu.ebp - 32;
    uint32_t within = 0;
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(has_owner, call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}));
    bool out = load32(has_owner) != 0 && load32(load32(owner) + kSide) == load32(arg32(0) + kSide);
    if (!out && call_cdecl(*this, gva::GetMatchSlot6, self) != kNoPlayer && load32(phase) == kReachPhaseSlot6) {
        const GuestVa slot6 = call_cdecl(*this, gva::GetMatchSlot6Player, self);
        out = call_cdecl(*this, gva::GetPlayerSide, self, {slot6}) == load32(arg32(0) + kSide);
    }
    if (!out) {
        float limit = 51.0f;
        if (load32(phase) == kReachPhaseVec6) {
            store32(point, call_cdecl(*this, gva::GetBallVec6, self));
            limit = 70.0f;
        } else if (load32(phase) == kReachPhaseOwner) {
            out = load32(has_owner) == 0;
            store32(point, load32(owner) + kPosition);
        } else {
            store32(point, call_cdecl(*this, gva::GetBallState, self));
        }
        if (!out) {
            call_cdecl(*this, gva::Vec3Sub, self, {offset, load32(point), arg32(0) + kPosition});
            call_cdecl(*this, gva::Vec3Length, self, {offset});
            within = (fcomp(limit) & (kBelow | kEqual)) ? 1 : 0;
        }
    }
    cpu.eax = within;
    frame_leave();
    ret();
}

// (player): unless the guard bit is set, the fixed state of the side that scored last. The bit is
// not set here, so the call repeats; SetPlayerState leaves a player already in the state alone.
GUEST_FUNCTION(SetState294UnlessFlagged, 0x0EF6CB) {
    constexpr GuestVa self = gva::SetState294UnlessFlagged;
    frame_enter();
    if (call_cdecl(*this, gva::ObjTestFlags, self, {arg32(0), kGuardBit}) == 0)
        set_state(*this, arg32(0), kScorerState, self);
    frame_leave();
    ret();
}

// (player): once per cleared guard bit, a state drawn from the conceded-goal table by weight, then
// the guard bit set. A table whose weights before its end do not add up to a positive total
// changes nothing and draws nothing: the walk would pass the end of the table.
GUEST_FUNCTION(PickConcededStateOnce, 0x0EF6F9) {
    constexpr GuestVa self = gva::PickConcededStateOnce;
    frame_enter(12);
    const GuestVa total = cpu.ebp - 4, draw = cpu.ebp - 8, row = cpu.ebp - 12;
    if (call_cdecl(*this, gva::ObjTestFlags, self, {arg32(0), kGuardBit}) == 0) {
        store32(total, 0);
        for (store32(row, 0); load32(kConcededStates + kRowBytes * load32(row) + 4) != kEndOfTable;
             store32(row, load32(row) + 1))
            store32(total, load32(total) + load32(kConcededStates + kRowBytes * load32(row)));
        if (static_cast<int32_t>(load32(total)) > 0) {
            store32(draw, call_cdecl(*this, gva::RandomBelow, self, {load32(total)}) + 1);
            for (store32(row, kNoPlayer); static_cast<int32_t>(load32(draw)) > 0;) {
                store32(row, load32(row) + 1);
                store32(draw, load32(draw) - load32(kConcededStates + kRowBytes * load32(row)));
            }
            set_state(*this, arg32(0), load32(kConcededStates + kRowBytes * load32(row) + 4), self);
            call_cdecl(*this, gva::ObjSetFlags, self, {arg32(0), kGuardBit});
        }
    }
    frame_leave();
    ret();
}
