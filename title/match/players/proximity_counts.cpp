// How many players stand near a place: near the ball, near a point, the opponents near a point,
// and the players of a record's side ahead of the ball owner toward the goal his side attacks.
// Distances are full three-dimensional lengths and count only strictly below the radius (a NaN
// never counts); players with the leave-out bit of +676 are never counted. Each call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/attacking_end.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
// The angle between two vectors (the math family).
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)

using namespace player_record;

namespace guest {
namespace {
constexpr uint32_t kModeOut = 6, kLeftOut = 0x8, kNone = 0xFFFFFFFF;
constexpr GuestVa kGoalCone = 0x232018;

// Whether |point - p's position| is strictly below the radius argument `radius_arg`.
bool within(Routine& rt, GuestVa point, GuestVa p, GuestVa diff, uint32_t radius_arg, GuestVa self) {
    call_cdecl(rt, gva::Vec3Sub, self, {diff, point, p + kPosition});
    call_cdecl(rt, gva::Vec3Length, self, {diff});
    return rt.fcomp(loadf32(arg_addr(radius_arg))) == kBelow;
}

// (excluded, point, radius): the players other than the excluded record, without the leave-out
// bit, and (with `opponents_only`) of the other side, within the radius of the point.
void count_near_point(Routine& rt, bool opponents_only, GuestVa self) {
    frame_enter(20);
    const GuestVa count = cpu.ebp - 4, diff = cpu.ebp - 20;
    store32(count, 0);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa p = call_cdecl(rt, gva::GetPlayer, self, {i});
        if (p == arg32(0)) continue;
        if (call_cdecl(rt, gva::ObjTestFlags2, self, {p, kLeftOut}) != 0) continue;
        if (opponents_only && load32(p + kSide) == load32(arg32(0) + kSide)) continue;
        if (within(rt, arg32(1), p, diff, 2, self)) store32(count, load32(count) + 1);
    }
    cpu.eax = load32(count);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (radius): the players who take part, other than the ball owner (asked for each), without the
// leave-out bit, within the radius of the ball.
GUEST_FUNCTION(CountPlayersNearBall, 0x0DDEE9) {
    constexpr GuestVa self = gva::CountPlayersNearBall;
    frame_enter(20);
    const GuestVa count = cpu.ebp - 4, diff = cpu.ebp - 20;
    store32(count, 0);
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        const GuestVa p = call_cdecl(*this, gva::GetPlayer, self, {i});
        if (load32(p + kMode) == guest::kModeOut) continue;
        if (p == call_cdecl(*this, gva::GetBallOwnerPlayer, self)) continue;
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {p, guest::kLeftOut}) != 0) continue;
        const GuestVa ball = call_cdecl(*this, gva::GetBallState, self);
        if (guest::within(*this, ball, p, diff, 0, self)) store32(count, load32(count) + 1);
    }
    cpu.eax = load32(count);
    frame_leave();
    ret();
}

GUEST_FUNCTION(CountPlayersNearPoint, 0x0DDF9C) { guest::count_near_point(*this, false, gva::CountPlayersNearPoint); }
GUEST_FUNCTION(CountOpponentsWithin, 0x0DE036) { guest::count_near_point(*this, true, gva::CountOpponentsWithin); }

// (record): -1 without a ball owner; else the players of the record's side, the record left out,
// whose offset from the owner lies within the cone about the direction from the owner to the
// goal his side attacks (the owner himself, at a zero offset, counts when the zero angle is
// inside the cone).
GUEST_FUNCTION(CountMatesTowardGoal, 0x0DE0ED) {
    constexpr GuestVa self = gva::CountMatesTowardGoal;
    frame_enter(56);
    const GuestVa owner = cpu.ebp - 4, count = cpu.ebp - 8, y = cpu.ebp - 12;
    const GuestVa goal = cpu.ebp - 28, a = cpu.ebp - 44, b = cpu.ebp - 56;
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(owner)}) == 0) {
        cpu.eax = guest::kNone;
    } else {
        const uint32_t gx =
            guest::attacking_end::attacked_goal_x(*this, gva::PeriodSwapsEnds, load32(load32(owner) + kSide), self);
        call(gva::GetMatchConstF, self);
        fstp_f32(y);
        call_cdecl(*this, gva::Vec4Set, self, {goal, gx, load32(y), 0});
        call_cdecl(*this, gva::Vec3Sub, self, {a, goal, load32(owner) + kPosition});
        store32(count, 0);
        const uint32_t first = load32(arg32(0) + kSide) * kSideSize;
        for (uint32_t i = first; i <= first + 10; ++i) {
            const GuestVa p = call_cdecl(*this, gva::GetPlayer, self, {i});
            if (p == arg32(0)) continue;
            call_cdecl(*this, gva::Vec3Sub, self, {b, p + kPosition, load32(owner) + kPosition});
            call_cdecl(*this, gva::Vec3AngleBetween, self, {a, b});
            if (fcomp(K(guest::kGoalCone)) == kBelow) store32(count, load32(count) + 1);
        }
        cpu.eax = load32(count);
    }
    frame_leave();
    ret();
}
