// The pass maker, the first candidate maker a side entry's task pick asks: for every mate (the
// side's entries after its first, the deciding one left out) four slots of the candidate table, a
// lead pass to where the ball meets the running mate, a pass to his feet, a copy of the lead pass
// and a lofted ball; the unusable ones (a mate left out of the searches or offside, a target off
// the pitch, the wrong ball mode in the set-piece phase) are refused with -2000.0, the others
// scored, and the weighted pick draws one of the first 36 slots. A player who may not pass gets
// slot 0 scored -5000.0.
// Each call inside the routine pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/player_record.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;
using namespace task_candidate;

constexpr GuestVa kBallTimeLimit = 0x232564,  // times the rate scale: the ball's span a flagged
                                              // player may not pass within
    kMarginFactorA = 0x231F64, kMarginFactorB = 0x231F68,  // the offside line's margin
    kGoalX = 0x232560,                                     // the goal point's x before the direction
    kNearGoalLoft = 0x23233C,                              // the goal-area route needs d above it
    kLoftMin = 0x23255C, kLoftMax = 0x2323E0;              // the interception route's window of d
// The flag words of the lead pass (and its copy), the pass to feet and the lofted ball.
constexpr GuestVa kLeadFlags = 0x389B30, kFeetFlags = 0x389B24, kLoftFlags = 0x389B2C;

constexpr uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t kXMax = bits(1728.0f), kXMin = bits(-1728.0f);
constexpr uint32_t kZLimit = 0x44819999;  // one step below the float nearest 1036.8
constexpr uint32_t kGoalRadius = bits(288.0f), kLoftHeight = bits(45.0f);
constexpr uint32_t kTimingFlag = 0x100, kLeftOutFlag = 0x8;
constexpr uint32_t kSetPiecePhase = 5, kPassDrawn = 36;
constexpr uint32_t kLeadMode = 3, kFeetMode = 4;
constexpr uint32_t kPassKind = 13, kLoftKind = 14, kSetPiecePassKind = 16, kSetPieceLoftKind = 17;
}  // namespace
}  // namespace guest

// (entry, side): the drawn slot of the candidate table, or slot 0 scored -5000.0.
GUEST_FUNCTION(ProposePassTask, 0x1039A9) {
    constexpr GuestVa self = gva::ProposePassTask;
    frame_enter(104);
    const GuestVa pp = cpu.ebp - 16, mp = cpu.ebp - 32, d = cpu.ebp - 48;
    const GuestVa c = cpu.ebp - 52, p = cpu.ebp - 56, phase = cpu.ebp - 60, ball_mode = cpu.ebp - 64,
                  v = cpu.ebp - 68, in_area = cpu.ebp - 72, line = cpu.ebp - 76, m = cpu.ebp - 80,
                  lead = cpu.ebp - 84, len = cpu.ebp - 88;
    const GuestVa mate = cpu.ebp - 92, offside = cpu.ebp - 96, near_goal = cpu.ebp - 100, arg = cpu.ebp - 104;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto dir_bits = [&] { return load32(side() + kSideDirection); };
    auto slot = [&] { return load32(c); };

    store32(c, load32(kTableAddress));
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(ball_mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    call_cdecl(*this, gva::Vec4Set, self, {pp, load32(load32(p) + player_record::kPosX), 0, load32(load32(p) + player_record::kPosZ)});

    // A player flagged for the ball's timing may not pass while its span is longer than the limit,
    // nor may one whose forward probe is set.
    bool blocked = false;
    if (call_cdecl(*this, gva::ObjTestFlags, self, {load32(p), kTimingFlag}) != 0) {
        call_cdecl(*this, gva::GetBallFC8, self);
        call_cdecl(*this, gva::GetBallFC4, self);
        fsubp(1);
        fstp_f32(v);
        fld_f32(kBallTimeLimit);
        call_cdecl(*this, gva::GetFrameRateScale, self);
        fmulp(1);
        blocked = fcomp(loadf32(v)) == kBelow;
    }
    if (blocked || load32(entry() + kEntryProbe) == 1) {
        store32(slot() + kScore, kBlockedBits);
        cpu.eax = slot();
        frame_leave();
        ret();
        return;
    }

    store32(in_area, call_cdecl(*this, gva::PlayerInWideEndZone, self, {load32(p)}));
    // The offside line: the opposing side's rearmost x and a margin in its direction.
    call_cdecl(*this, gva::SideRearmostX, self, {load32(side() + kSideOpponent)});
    fld_f32(kMarginFactorB);
    fmul(loadf32(side() + kSideDirection));
    fmul(K(kMarginFactorA));
    faddp(1);
    fstp_f32(line);

    // D = the slot's target - pp and its length d.
    auto way_to_target = [&] {
        call_cdecl(*this, gva::Vec3Sub, self, {d, slot() + kTarget, pp});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        fstp_f32(len);
    };
    // The refusals of a target, in order; the set-piece phase refuses the given ball modes.
    auto refused = [&](uint32_t mode_a, uint32_t mode_b, bool test_mode) {
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {load32(mate), kLeftOutFlag}) != 0) return true;
        if (load32(offside) != 0) return true;
        if (call_cdecl(*this, gva::ClassifyXScaled, self, {slot() + kTarget, kXMax, kXMin, dir_bits()}) != 0)
            return true;
        if (call_cdecl(*this, gva::IsZOutside, self, {slot() + kTarget, kZLimit, kZLimit, dir_bits()}) != 0)
            return true;
        return test_mode && load32(phase) == kSetPiecePhase &&
               (load32(ball_mode) == mode_a || load32(ball_mode) == mode_b);
    };
    // score += the evaluator's result, stored before the next term.
    auto add_to_score = [&] {
        fadd(loadf32(slot() + kScore));
        fstp_f32(slot() + kScore);
    };
    auto add_direction_scores = [&](bool forward) {
        call_cdecl(*this, gva::ScoreDirectionToGoal, self, {entry(), side(), d, load32(len), load32(slot() + kScore)});
        add_to_score();
        if (forward) {
            call_cdecl(*this, gva::ScoreDirectionForward, self,
                       {entry(), side(), d, load32(len), load32(slot() + kKind)});
            add_to_score();
        }
    };
    // A pass along the ground to the point InterceptPoint gives for `mode`.
    auto ground_pass = [&](uint32_t mode, GuestVa flags, bool test_mode) {
        call_cdecl(*this, gva::InterceptPoint, self, {entry(), load32(m), slot() + kTarget, mode});
        way_to_target();
        if (refused(5, 6, test_mode)) {
            store32(slot() + kScore, kRefusedBits);
            return;
        }
        store32(slot() + kKind, load32(phase) == kSetPiecePhase ? kSetPiecePassKind : kPassKind);
        store32(slot() + kFlagBits, load32(flags));
        call_cdecl(*this, gva::ScorePlayersAlongLine, self, {entry(), side(), slot() + kTarget, mode});
        fstp_f32(slot() + kScore);
        add_direction_scores(true);
        store32(slot() + kSecondPlayer, load32(load32(m) + kEntryPlayer));
    };

    for (store32(m, load32(load32(side() + kSideFirstEntry) + kEntryNext)); load32(m) != 0;
         store32(m, load32(load32(m) + kEntryNext))) {
        if (load32(m) == entry()) continue;
        store32(mate, call_cdecl(*this, gva::GetPlayer, self, {load32(load32(m) + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec3Copy, self, {mp, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(mate)})});
        store32(offside, call_cdecl(*this, gva::IsXBeyondLimit, self, {mp, load32(line), dir_bits()}) != 0 &&
                                 call_cdecl(*this, gva::IsXShortOfLimit, self, {pp, load32(line), dir_bits()}) != 0 &&
                                 call_cdecl(*this, gva::IsAheadX, self, {mp, pp, dir_bits()}) != 0
                             ? 1
                             : 0);
        store32(lead, slot());

        ground_pass(kLeadMode, kLeadFlags, true);
        store32(c, slot() + kSlotBytes);
        ground_pass(kFeetMode, kFeetFlags, false);
        store32(c, slot() + kSlotBytes);
        call_cdecl(*this, gva::CopyTreeLeaf, self, {slot(), load32(lead)});
        store32(c, slot() + kSlotBytes);

        // The lofted ball: to the mate at a height, D and d those of the pass to feet.
        fld_f32(side() + kSideDirection);
        fmul(K(kGoalX));
        fstp_f32(arg);
        call_cdecl(*this, gva::Vec4Set, self, {slot() + kTarget, load32(arg), 0, 0});
        store32(near_goal, call_cdecl(*this, gva::PlayerWithinXZ, self,
                                      {load32(load32(m) + kEntryPlayer), slot() + kTarget, kGoalRadius}));
        call_cdecl(*this, gva::InterceptPoint, self, {entry(), load32(m), slot() + kTarget, kFeetMode});
        store32(slot() + kTarget + 4, kLoftHeight);
        if (refused(4, 3, true)) {
            store32(slot() + kScore, kRefusedBits);
        } else {
            store32(slot() + kKind, load32(phase) == kSetPiecePhase ? kSetPieceLoftKind : kLoftKind);
            store32(slot() + kFlagBits, load32(kLoftFlags));
            bool goal_route = load32(in_area) != 0 && load32(near_goal) != 0;
            if (goal_route) {
                fld_f32(len);
                goal_route = fcomp(K(kNearGoalLoft)) == kAbove;
            }
            bool window = false;
            if (!goal_route) {
                fld_f32(len);
                window = fcomp(K(kLoftMin)) == kAbove;
                if (window) {
                    fld_f32(len);
                    window = fcomp(K(kLoftMax)) == kBelow;
                }
            }
            if (goal_route) {
                call_cdecl(*this, gva::RateLoftedBallToGoal, self, {entry(), load32(m), side()});
                fstp_f32(slot() + kScore);
                add_direction_scores(false);
            } else if (window) {
                call_cdecl(*this, gva::ScoreBallPathInterception, self, {entry(), side(), slot() + kTarget});
                fstp_f32(slot() + kScore);
                add_direction_scores(true);
            } else {
                store32(slot() + kScore, kRefusedBits);
            }
            store32(slot() + kSecondPlayer, load32(load32(m) + kEntryPlayer));
        }
        store32(c, slot() + kSlotBytes);
    }
    cpu.eax = call_cdecl(*this, gva::RandomTreePick, self, {kPassDrawn});
    frame_leave();
    ret();
}
