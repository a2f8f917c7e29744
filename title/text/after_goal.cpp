// The players' behaviours after a goal: the side that scored last celebrates (the player of
// match slot 7 runs to the goal line or strikes a pose, team-mates cheer or take their line-up
// spots), the other side walks back to its start positions. They set targets, headings, step
// vectors, flags and animation states; the player motion code moves the players.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetLastScoringSide, 0x0EA760)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(ObjTestFlags, 0x0167C0)
GUEST_EXTERN(ObjTestFlags2, 0x08AF80)
GUEST_EXTERN(SetPlayerF520, 0x08AFC0)
GUEST_EXTERN(ObjSetFlags, 0x0DC950)
GUEST_EXTERN(SetPlayerHeading, 0x0DD189)
GUEST_EXTERN(SetPlayerState, 0x0DDE1E)
GUEST_EXTERN(PickPairedStates, 0x0DA97C)
GUEST_EXTERN(Vec3SignedAngle, 0x160B93)

namespace guest {
namespace {
// PlayerRecord fields.
constexpr uint32_t kOwnIndex = 0, kPosition = 236, kTarget = 268, kStep = 284, kHeading = 320, kSpeed = 516,
                   kSide = 688;
constexpr uint32_t kDone = 0x1, kNoCelebration = 0x8, kNoPairedStates = 0x100000, kNoWalkState = 0x20000000;
constexpr uint32_t kSideSize = 11;
// Tables: start positions (20 bytes, x and z), line-up spots (24 bytes, x and z).
constexpr GuestVa kStartPositions = 0x28C730, kLineUpA = 0x28CF18, kLineUpB = 0x28D128;
constexpr uint32_t kStartBytes = 20, kSpotBytes = 24;
constexpr GuestVa kZero = 0x2311D8, kSignFactor = 0x231228, kRunSpeed = 0x2323A4, kWalkSpeed = 0x2311C8,
                  kArrivalRadius = 0x232414;
constexpr uint32_t kGoalLineX = 0xC4E10000, kFacing = 0xC2B40000, kNoAngle = 0xC479C000;   // -1800, -90, -999
constexpr uint32_t kZeroTolerance = 0x38D1B717;   // 0.0001
// States.
constexpr uint32_t kStanding = 16, kArrived = 296, kPoseA = 297, kPoseB = 298;
constexpr uint32_t kWalkStates[kSideSize] = {283, 284, 284, 283, 283, 284, 284, 283, 283, 284, 284};

// The value in st(0) pushed as a float argument (sub esp, 4; fstp dword [esp]).
void push_st0(Routine& rt) {
    push32(0);
    rt.fstp_f32(cpu.esp);
}

void set_state(Routine& rt, GuestVa player, uint32_t state, uint32_t force, GuestVa self) {
    call_cdecl(rt, gva::SetPlayerState, self, {player, state, force, 0, 1});
}

bool flags_clear(Routine& rt, GuestVa player, uint32_t mask, GuestVa self) {
    return call_cdecl(rt, gva::ObjTestFlags, self, {player, mask}) == 0;
}

// The heading along d (wrapped), as the player's heading.
void face_along(Routine& rt, GuestVa player, GuestVa d, GuestVa self) {
    call_cdecl(rt, gva::Vec3AngleXZ, self, {d});
    push_st0(rt);
    rt.call(gva::WrapAngle, self);
    pop_args(4);
    push_st0(rt);
    push32(player);
    rt.call(gva::SetPlayerHeading, self);
    pop_args(8);
}

// The signed angle between position and target into +520.
void store_signed_angle(Routine& rt, GuestVa player, GuestVa self) {
    call_cdecl(rt, gva::Vec3SignedAngle, self, {player + kPosition, player + kTarget});
    push_st0(rt);
    push32(player);
    rt.call(gva::SetPlayerF520, self);
    pop_args(8);
}

// Towards a target: heading along d, the target copied, the angle (-999 when position or target
// is zero within the tolerance).
void steer(Routine& rt, GuestVa player, GuestVa target, GuestVa d, GuestVa self) {
    face_along(rt, player, d, self);
    call_cdecl(rt, gva::Vec3Copy, self, {player + kTarget, target});
    if (call_cdecl(rt, gva::Vec3IsZero, self, {player + kPosition, kZeroTolerance}) != 0 ||
        call_cdecl(rt, gva::Vec3IsZero, self, {player + kTarget, kZeroTolerance}) != 0) {
        call_cdecl(rt, gva::SetPlayerF520, self, {player, kNoAngle});
    } else {
        store_signed_angle(rt, player, self);
    }
}

// The step vector: d scaled by the frame step times the speed factor at `speed`.
void scale_by_frame_step(Routine& rt, GuestVa out, GuestVa d, GuestVa speed, GuestVa self) {
    rt.call(gva::GetFrameStep, self);
    rt.fmul(K(speed));
    push_st0(rt);
    push32(d);
    push32(out);
    rt.call(gva::Vec3Scale, self);
    pop_args(12);
}

// The distance from the position to t, below the arrival radius (NaN is not below).
bool arrived(Routine& rt, GuestVa player, GuestVa t, GuestVa scratch, GuestVa self) {
    call_cdecl(rt, gva::Vec3Sub, self, {scratch, player + kPosition, t});
    call_cdecl(rt, gva::Vec3Length, self, {scratch});
    return rt.fcomp(K(kArrivalRadius)) == kBelow;
}

// The run to the goal line: target (-1800, 0, 0, 1), mirrored when the ball is in the other half.
void scorer_run(Routine& rt, GuestVa player, GuestVa ball, GuestVa t, GuestVa d, GuestVa self) {
    store32(t + 0, kGoalLineX);
    store32(t + 4, 0);
    store32(t + 8, 0);
    rt.fld_f32(ball);
    if (rt.fcomp(K(kZero)) == kBelow) {
        rt.fld_f32(t);
        rt.fmul(K(kSignFactor));
        rt.fstp_f32(t);
    }
    call_cdecl(rt, gva::Vec4Set, self, {player + kTarget, load32(t), load32(t + 4), load32(t + 8)});
    store_signed_angle(rt, player, self);
    call_cdecl(rt, gva::Vec3Sub, self, {d, t, player + kPosition});
    call_cdecl(rt, gva::Vec3Normalize, self, {d});
    call_cdecl(rt, gva::Vec3Copy, self, {player + kStep, d});
    scale_by_frame_step(rt, player + kStep, player + kStep, kRunSpeed, self);
    face_along(rt, player, d, self);
}

// The celebration of the scoring side (unless the player's bit 0x8 is set), or the walk back of
// the other side. `slot7` is what the player of slot 7 does; it answers whether bit 0x1 follows.
template <class Slot7>
void after_goal(Routine& rt, GuestVa player, bool cheer_sets_done, Slot7 slot7, GuestVa self) {
    if (load32(player + kSide) == call_cdecl(rt, gva::GetLastScoringSide, self, {})) {
        if (call_cdecl(rt, gva::ObjTestFlags2, self, {player, kNoCelebration}) != 0) return;
        const uint32_t s = call_cdecl(rt, gva::GetMatchSlot7, self, {});
        bool done = cheer_sets_done;
        if (s == 0xFFFFFFFF || load32(player + kOwnIndex) != s) {
            call_cdecl(rt, gva::PickCheerState, self, {player});
        } else if (call_cdecl(rt, gva::IsPlayer, self, {call_cdecl(rt, gva::GetPlayer, self, {s})}) != 0) {
            done = slot7();
        } else {
            call_cdecl(rt, gva::PickCheerState, self, {player});
        }
        if (done) call_cdecl(rt, gva::ObjSetFlags, self, {player, kDone});
    } else {
        call_cdecl(rt, gva::WalkBackToSetupPosition, self, {player});
    }
}

// The slot-7 player's pose, bit 0x1 after it; team-mates cheer.
void scorer_pose(Routine& rt, GuestVa player, uint32_t state, GuestVa self) {
    after_goal(rt, player, false, [&] {
        set_state(rt, player, state, 1, self);
        return true;
    }, self);
}

// The line-ups: the scoring side to its spots (paired states first), the other side back.
void line_up(Routine& rt, GuestVa player, uint32_t mode, GuestVa self) {
    if (load32(player + kSide) == call_cdecl(rt, gva::GetLastScoringSide, self, {})) {
        if (flags_clear(rt, player, kNoPairedStates, self) && flags_clear(rt, player, kDone, self))
            call_cdecl(rt, gva::PickPairedStates, self, {player});
        call_cdecl(rt, gva::MoveToLineUpPosition, self, {player, mode});
    } else {
        if (flags_clear(rt, player, kDone, self) && flags_clear(rt, player, kNoWalkState, self)) {
            call_cdecl(rt, gva::SetWalkBackState, self, {player});
            call_cdecl(rt, gva::ObjSetFlags, self, {player, kDone});
        }
        call_cdecl(rt, gva::WalkBackToSetupPosition, self, {player});
    }
}
}  // namespace
}  // namespace guest

// (player): the slot-7 player's run; the scoring side cheers, the slot-7 player takes the paired
// states and runs again; the other side walks back.
GUEST_FUNCTION(AfterGoalScorerRun, 0x0DFBAE) {
    constexpr GuestVa self = gva::AfterGoalScorerRun;
    frame_enter(24);
    const GuestVa t = cpu.ebp - 12, d = cpu.ebp - 24;
    const GuestVa player = arg32(0);
    const GuestVa ball = call_cdecl(*this, gva::GetBallState, self, {});
    if (load32(player + kOwnIndex) == call_cdecl(*this, gva::GetMatchSlot7, self, {}) &&
        call_cdecl(*this, gva::ObjTestFlags2, self, {player, kNoCelebration}) == 0)
        scorer_run(*this, player, ball, t, d, self);
    after_goal(*this, player, true, [&] {
        call_cdecl(*this, gva::PickPairedStates, self, {player});
        scorer_run(*this, player, ball, t, d, self);
        return true;
    }, self);
    frame_leave();
    ret();
}

// (player): a cheering state by a draw of 100.
GUEST_FUNCTION(PickCheerState, 0x0DFEAD) {
    constexpr GuestVa self = gva::PickCheerState;
    const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::RandomBelow, self, {100}));
    const uint32_t state = r > 70 ? 292 : r > 40 ? 293 : r > 20 ? 294 : 295;
    set_state(*this, stack_arg32(0), state, 1, self);
    ret();
}

// (player): towards the start position at the walk-back speed; standing (heading -90) there.
GUEST_FUNCTION(WalkBackToSetupPosition, 0x0DFF36) {
    constexpr GuestVa self = gva::WalkBackToSetupPosition;
    frame_enter(36);
    const GuestVa v = cpu.ebp - 12, d = cpu.ebp - 24, scratch = cpu.ebp - 36;
    const GuestVa player = arg32(0);
    const GuestVa start = kStartPositions + kStartBytes * load32(player + kOwnIndex);
    store32(v + 0, load32(start + 0));
    store32(v + 4, 0);
    store32(v + 8, load32(start + 8));
    if (arrived(*this, player, v, scratch, self)) {
        if (flags_clear(*this, player, kDone, self)) {
            store32(player + kHeading, kFacing);
            set_state(*this, player, kStanding, 1, self);
        }
    } else {
        call_cdecl(*this, gva::Vec3Sub, self, {d, v, player + kPosition});
        call_cdecl(*this, gva::Vec3Normalize, self, {d});
        steer(*this, player, v, d, self);
        scale_by_frame_step(*this, player + kStep, d, kWalkSpeed, self);
        call_cdecl(*this, gva::SetWalkBackState, self, {player});
    }
    frame_leave();
    ret();
}

// (player): the walking state of the player's place in its side.
GUEST_FUNCTION(SetWalkBackState, 0x0E00E6) {
    const GuestVa player = stack_arg32(0);
    const uint32_t own = load32(player + kOwnIndex);
    const uint32_t i = load32(player + kSide) != 0 ? own - kSideSize : own;
    set_state(*this, player, kWalkStates[i], 0, gva::SetWalkBackState);
    ret();
}

// (player): the scoring side to the spots of the first line-up table, the other side back.
GUEST_FUNCTION(AfterGoalLineUpA, 0x0E017E) {
    line_up(*this, stack_arg32(0), 1, gva::AfterGoalLineUpA);
    ret();
}

// (player, mode): towards the player's line-up spot at its own speed; the arrival state there.
GUEST_FUNCTION(MoveToLineUpPosition, 0x0E0223) {
    constexpr GuestVa self = gva::MoveToLineUpPosition;
    frame_enter(36);
    const GuestVa t = cpu.ebp - 12, d = cpu.ebp - 24, scratch = cpu.ebp - 36;
    const GuestVa player = arg32(0);
    const uint32_t own = load32(player + kOwnIndex);
    GuestVa spot;
    if (arg32(1) < 5) {
        spot = kLineUpA + kSpotBytes * own;
    } else {
        spot = kLineUpB + kSpotBytes * (own > kSideSize ? own - kSideSize : own);
    }
    store32(t + 0, load32(spot + 0));
    store32(t + 4, 0);
    store32(t + 8, load32(spot + 4));
    if (arg32(1) >= 5 && call_cdecl(*this, gva::GetLastScoringSide, self, {}) == 1) {
        for (uint32_t i : {0u, 8u}) {
            fld_f32(t + i);
            fmul(K(kSignFactor));
            fstp_f32(t + i);
        }
    }
    if (arrived(*this, player, t, scratch, self)) {
        if (flags_clear(*this, player, kDone, self)) {
            store32(player + kHeading, kFacing);
            call_cdecl(*this, gva::SetLineUpArrivedState, self, {player});
        }
    } else if (flags_clear(*this, player, kDone, self)) {
        call_cdecl(*this, gva::Vec3Sub, self, {d, t, player + kPosition});
        call_cdecl(*this, gva::Vec3Normalize, self, {d});
        steer(*this, player, t, d, self);
        call_cdecl(*this, gva::Vec3Scale, self, {player + kStep, d, load32(player + kSpeed)});
    }
    frame_leave();
    ret();
}

// (player): state 296 and bit 0x1, once.
GUEST_FUNCTION(SetLineUpArrivedState, 0x0E0522) {
    constexpr GuestVa self = gva::SetLineUpArrivedState;
    const GuestVa player = stack_arg32(0);
    if (flags_clear(*this, player, kDone, self)) {
        set_state(*this, player, kArrived, 0, self);
        call_cdecl(*this, gva::ObjSetFlags, self, {player, kDone});
    }
    ret();
}

// (player): the slot-7 player's first pose; team-mates cheer; the other side walks back.
GUEST_FUNCTION(AfterGoalScorerPoseA, 0x0E05B0) {
    scorer_pose(*this, stack_arg32(0), kPoseA, gva::AfterGoalScorerPoseA);
    ret();
}

// (player): the same with the second pose.
GUEST_FUNCTION(AfterGoalScorerPoseB, 0x0E0666) {
    scorer_pose(*this, stack_arg32(0), kPoseB, gva::AfterGoalScorerPoseB);
    ret();
}

// (player): the scoring side to the spots of the second line-up table, the other side back.
GUEST_FUNCTION(AfterGoalLineUpB, 0x0E071C) {
    line_up(*this, stack_arg32(0), 5, gva::AfterGoalLineUpB);
    ret();
}
