// Whether the ball left play in this frame and how: over a touch line, into one side's goal
// (crossed between the posts and under the bar during this step), or over a goal line outside the
// goal, counted by whether the last owner's side attacks or defends that end; the end quadrant
// is kept in the ball record for the corner and goal-area placements. The side whose word equals
// PeriodSwapsEnds() made 0 or 1 attacks the end x > 0. Each call inside a routine pushes the
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetFrameStep, 0x0E9C77)

using namespace match_block;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kHalf = 0x23120C, kGravity = 0x23202C;
// The goal line's and the touch line's distance from the middle; the goal's z bounds and its bar.
constexpr GuestVa kGoalLine = 0x231FFC, kTouchLine = 0x232098, kPostUpper = 0x232038, kPostLower = 0x232040,
                  kBarHeight = 0x231FBC;
// The period in which both sides' goal tests look at the end x > 0.
constexpr uint32_t kBothEndsPeriod = 4;
constexpr uint32_t kNoQuadrant = 0xFFFFFFFF;

// st(0) := `line` + R.
void push_line(Routine& rt, GuestVa line, GuestVa self) {
    rt.call(gva::GetMatchConstF, self);
    rt.fadd(K(line));
}

// st(0) := AbsF(the float at v).
void push_abs(Routine& rt, GuestVa v, GuestVa self) {
    push32(load32(v));
    rt.call(gva::AbsF, self);
    pop_args(4);
}

uint32_t swaps_made_01(Routine& rt, GuestVa self) {
    return call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
}
}  // namespace
}  // namespace guest

// () -> eax: 1 when |vec0 z| is above the touch line's distance plus R.
GUEST_FUNCTION(IsBallOverTouchLine, 0x09390F) {
    constexpr GuestVa self = gva::IsBallOverTouchLine;
    frame_enter(4);
    const GuestVa line = cpu.ebp - 4;
    guest::push_line(*this, guest::kTouchLine, self);
    fstp_f32(line);
    guest::push_abs(*this, kVec0 + 8, self);
    cpu.eax = (fcomp(loadf32(line)) & kAbove) ? 1 : 0;
    frame_leave();
    ret();
}

// () -> eax: the end quadrant, -1 unless |vec0 x| is beyond the goal line plus R; else bit 0 for
// z at most zero (an unordered z sets neither), bit 1 for x at least zero.
GUEST_FUNCTION(GetBallEndQuadrant, 0x093883) {
    constexpr GuestVa self = gva::GetBallEndQuadrant;
    frame_enter(8);
    const GuestVa line = cpu.ebp - 4, q = cpu.ebp - 8;
    guest::push_line(*this, guest::kGoalLine, self);
    fstp_f32(line);
    store32(q, guest::kNoQuadrant);
    guest::push_abs(*this, kVec0 + 0, self);
    if (fcomp(loadf32(line)) & kAbove) {
        fld_f32(kVec0 + 8);
        const X87Outcome z = fcomp(K(guest::kZero));
        if (z & kAbove)
            store32(q, 0);
        else if (z & (kBelow | kEqual))
            store32(q, 1);
        fld_f32(kVec0 + 0);
        if (fcomp(K(guest::kZero)) & (kAbove | kEqual)) store32(q, load32(q) + 2);
    }
    cpu.eax = load32(q);
    frame_leave();
    ret();
}

// (side) -> eax: 1 when the ball crossed into the goal that side attacks during this step: from
// vec5 in front of the line x = s L to vec0 beyond it (s = 1 for the end x > 0, both sides'
// in period 4), at the crossing below the bar and between the posts, t at most one. The answer
// is set once every call is made: the frame step's getter leaves eax as it pleases.
GUEST_FUNCTION(BallCrossedIntoGoal, 0x0975FE) {
    constexpr GuestVa self = gva::BallCrossedIntoGoal;
    frame_enter(20);
    const GuestVa s = cpu.ebp - 4, line = cpu.ebp - 8, t = cpu.ebp - 12, y = cpu.ebp - 16, z = cpu.ebp - 20;
    if (call_cdecl(*this, gva::GetMatchPeriod, self) == guest::kBothEndsPeriod) {
        fld_f32(guest::kOne);
    } else {
        const uint32_t e = guest::swaps_made_01(*this, self);
        fld_f32(guest::kOne);
        if (arg32(0) != e) fchs();
    }
    fstp_f32(s);
    guest::push_line(*this, guest::kGoalLine, self);
    fstp_f32(line);
    uint32_t crossed = 0;
    fld_f32(s);
    fmul(loadf32(kVec0 + 0));
    if (fcomp(loadf32(line)) & kAbove) {
        fld_f32(s);
        fmul(loadf32(kVec5 + 0));
        if (!(fcomp(loadf32(line)) & kAbove)) {
            fld_f32(s);
            guest::push_line(*this, guest::kGoalLine, self);
            fmulp(1);
            fsub(loadf32(kVec5 + 0));
            fld_f32(kVec0 + 0);
            fsub(loadf32(kVec5 + 0));
            fdivp(1);
            fstp_f32(t);
            fld_f32(t);
            fmul(loadf32(kVec9 + 4));
            fadd(loadf32(kVec5 + 4));
            call(gva::GetFrameStep, self);
            fmul(K(guest::kGravity));
            call(gva::GetFrameStep, self);
            fmulp(1);
            fmul(K(guest::kHalf));
            fmul(loadf32(t));
            fmul(loadf32(t));
            faddp(1);
            fstp_f32(y);
            fld_f32(kVec0 + 8);
            fsub(loadf32(kVec5 + 8));
            fmul(loadf32(t));
            fadd(loadf32(kVec5 + 8));
            fstp_f32(z);
            fld_f32(z);
            if (fcomp(K(guest::kPostUpper)) & kBelow) {
                fld_f32(z);
                if (fcomp(K(guest::kPostLower)) & kAbove) {
                    fld_f32(y);
                    if (fcomp(K(guest::kBarHeight)) & kBelow) {
                        fld_f32(t);
                        if (fcomp(K(guest::kOne)) & (kBelow | kEqual)) crossed = 1;
                    }
                }
            }
        }
    }
    cpu.eax = crossed;
    frame_leave();
    ret();
}

// () -> eax: 3 over a touch line (0 in phase 13, after phase 13 or in phase 5 with mode 4, with no
// goal test then), 1 or 2 for a goal into the end side 0 or side 1 attacks, else by the end
// quadrant (kept in the ball record, -1 included): 0 for none, 5 when the last owner's side
// defends that end, 4 otherwise. With no last owner the side counts as -1 (there is no record to
// read the side of), so the code is 4. The match situation is read first and 8, 9 and 10 leave
// the code 0, which the tests after it overwrite, as the title has it.
GUEST_FUNCTION(DetectOutOfPlay, 0x0930D1) {
    constexpr GuestVa self = gva::DetectOutOfPlay;
    frame_enter(20);
    const GuestVa code = cpu.ebp - 4, phase = cpu.ebp - 8, prev = cpu.ebp - 12, mode = cpu.ebp - 16,
                  side = cpu.ebp - 20;
    store32(code, 0);
    const uint32_t situation = call_cdecl(*this, gva::GetMatchSituation, self);
    if (situation == 8 || situation == 9 || situation == 10) store32(code, 0);
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(prev, call_cdecl(*this, gva::GetPrevMatchPhase, self));
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    const GuestVa owner = call_cdecl(*this, gva::GetPlayer, self, {call_cdecl(*this, gva::GetLastBallOwner, self)});
    store32(side, owner != 0 ? call_cdecl(*this, gva::GetPlayerSide, self, {owner}) : kNoPlayer);
    if (call_cdecl(*this, gva::IsBallOverTouchLine, self) == 1) {
        if (!(load32(phase) == 13 || load32(prev) == 13 || (load32(phase) == 5 && load32(mode) == 4)))
            store32(code, 3);
    } else if (call_cdecl(*this, gva::BallCrossedIntoGoal, self, {0}) == 1) {
        store32(code, 1);
    } else if (call_cdecl(*this, gva::BallCrossedIntoGoal, self, {1}) == 1) {
        store32(code, 2);
    } else {
        const uint32_t q = call_cdecl(*this, gva::GetBallEndQuadrant, self);
        store32(kWord138, q);
        if (q == guest::kNoQuadrant) {
            store32(code, 0);
        } else {
            const uint32_t swaps = guest::swaps_made_01(*this, self);
            const uint32_t defender = q == 0 || q == 1 ? swaps : 1 - swaps;
            store32(code, load32(side) == defender ? 5 : 4);
        }
    }
    cpu.eax = load32(code);
    frame_leave();
    ret();
}
