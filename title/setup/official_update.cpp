// The official's per-frame behaviour: an action chosen by the match situation through the
// title's two-level case table, most of them a target chosen and a walk toward it. The walk
// turns the distance into a move kind (at rest, near, middle, far) and a heading; a kind once
// chosen holds against its neighbour until the official arrives. Each call pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/setup/official_names.h"

GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)        // (v) -> st(0)

// The second entries of the two identical pairs of actions.
GUEST_EXTERN(StopExtraPlayerB, 0x12F1A9)
GUEST_EXTERN(MoveByBallHalfB, 0x12F33F)

// Routines of families beside this one: named here rather than by including their headers.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(ObjTestFlags2, 0x08AF80)      // (record, mask) -> +676 & mask
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)   // (record): no heading, no mark, at rest

namespace guest {
namespace {
using namespace official;
// The case bytes by situation - 1, the case labels they index, and the labels' actions.
constexpr GuestVa kCaseBytes = 0x12F0ED, kCaseLabels = 0x12F0B9;
constexpr uint32_t kLastSituation = 26;
constexpr GuestVa kLabels[13] = {0x12F009, 0x12F01A, 0x12F02B, 0x12F039, 0x12F047, 0x12F055, 0x12F063,
                                 0x12F071, 0x12F07F, 0x12F08D, 0x12F09B, 0x12F0A9, 0x12F0B5};
constexpr GuestVa kActions[13] = {gva::MoveFollowPlay,    gva::MoveToGoalLine,    gva::MoveToFixedPoint,
                                  gva::StopExtraPlayerB,  gva::PlayRestartGesture, gva::MoveBesideFlowPos,
                                  gva::MoveByBallHalfB,   gva::MoveLevelWithBall, gva::MoveByBallHalfA,
                                  gva::PlayGestureWithShot, gva::StopExtraPlayerA, gva::MoveBesideBallWordPlayer,
                                  0};
// The distance limits, in the order they are compared.
constexpr GuestVa kIdleLimit = 0x23250C, kArrivalLimit = 0x2313B4, kFarLimit = 0x232508, kMiddleLimit = 0x232338,
                  kNearLimit = 0x231398;

// The body of an action: a target chosen, then the walk toward it.
void choose_and_walk(Routine& rt, GuestVa chooser, GuestVa self) {
    frame_enter();
    call_cdecl(rt, chooser, self, {arg32(0)});
    call_cdecl(rt, gva::MoveTowardTarget, self, {arg32(0)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (record): nothing while a gesture keeps the official busy; else the action of the situation,
// following play outside situations 1..26.
GUEST_FUNCTION(UpdateExtraPlayer, 0x12EFC6) {
    constexpr GuestVa self = gva::UpdateExtraPlayer;
    frame_enter();
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {arg32(0), kBusy}) == 0) {
        const uint32_t s = call_cdecl(*this, gva::GetMatchSituation, self, {});
        if (s - 1 > kLastSituation - 1) {
            call_cdecl(*this, gva::MoveFollowPlay, self, {arg32(0)});
        } else {
            const GuestVa label = load32(kCaseLabels + 4 * load8(kCaseBytes + (s - 1)));
            const int action = case_index(label, kLabels);
            if (action < 0) return jump_indirect(label);
            if (kActions[action] != 0) call_cdecl(*this, kActions[action], self, {arg32(0)});
        }
    }
    frame_leave();
    ret();
}

// (record) -> 1 at rest within the idle limit or on arrival, else 0 with the move kind and the
// heading toward the target. A NaN distance passes every test and only turns the heading.
GUEST_FUNCTION(MoveTowardTarget, 0x12F8EA) {
    constexpr GuestVa self = gva::MoveTowardTarget;
    frame_enter(16);
    const GuestVa d = cpu.ebp - 12, dist = cpu.ebp - 16;
    const GuestVa record = arg32(0);
    call_cdecl(*this, gva::Vec3Sub, self, {d, record + kTarget, record + kPosition});
    call_cdecl(*this, gva::Vec3Length, self, {d});
    fstp_f32(dist);
    // The kind chosen beyond a limit, unless the kinds it gives way to already hold.
    auto beyond = [&](GuestVa limit, uint32_t kind, uint32_t keep_a, uint32_t keep_b) {
        fld_f32(dist);
        if (fcomp(K(limit)) != kAbove) return false;
        const uint32_t now = load32(record + kMoveKind);
        if (now == keep_a || now == keep_b) return false;
        store32(record + kMoveKind, kind);
        return true;
    };
    uint32_t result = 0;
    bool idle = false;
    if (load32(record + kMoveKind) == kAtRest) {
        fld_f32(dist);
        idle = (fcomp(K(kIdleLimit)) & (kBelow | kEqual)) != 0;
    }
    if (idle) {
        result = 1;
    } else {
        fld_f32(dist);
        if (fcomp(K(kArrivalLimit)) & (kBelow | kEqual)) {
            store32(record + kMoveKind, kAtRest);
            store32(record + kMoveHeading, kNoMarkBits);
            store32(record + kMark, kNoMarkBits);
            result = 1;
        } else {
            if (!beyond(kFarLimit, kFar, kMiddle, kMiddle) && !beyond(kMiddleLimit, kMiddle, kFar, kFar))
                beyond(kNearLimit, kNear, kMiddle, kFar);
            call_cdecl(*this, gva::Vec3AngleXZ, self, {d});
            fstp_f32(record + kMoveHeading);
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// The actions (record): a target, then the walk.
GUEST_FUNCTION(MoveFollowPlay, 0x12F107) { choose_and_walk(*this, gva::SetTargetFollowPlay, gva::MoveFollowPlay); }
GUEST_FUNCTION(MoveByBallHalfA, 0x12F124, 0x12F33F) {
    choose_and_walk(*this, gva::SetTargetByBallHalf, gva::MoveByBallHalfA);
}
GUEST_FUNCTION(MoveToGoalLine, 0x12F141) { choose_and_walk(*this, gva::SetTargetGoalLine, gva::MoveToGoalLine); }
GUEST_FUNCTION(MoveToFixedPoint, 0x12F15E) {
    choose_and_walk(*this, gva::SetTargetFixedPoint, gva::MoveToFixedPoint);
}
GUEST_FUNCTION(MoveLevelWithBall, 0x12F17B) {
    choose_and_walk(*this, gva::SetTargetLevelWithBall, gva::MoveLevelWithBall);
}
GUEST_FUNCTION(MoveBesideBallWordPlayer, 0x12F305) {
    choose_and_walk(*this, gva::SetTargetBesideBallWordPlayer, gva::MoveBesideBallWordPlayer);
}
GUEST_FUNCTION(MoveBesideFlowPos, 0x12F322) {
    choose_and_walk(*this, gva::SetTargetBesideFlowPos, gva::MoveBesideFlowPos);
}

// (record): stopped where it stands.
GUEST_FUNCTION(StopExtraPlayerA, 0x12F198, 0x12F1A9) {
    frame_enter();
    call_cdecl(*this, gva::ResetPlayerMarks, gva::StopExtraPlayerA, {arg32(0)});
    frame_leave();
    ret();
}
