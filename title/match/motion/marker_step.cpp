// The marking root: the per-frame motion step of a side entry in the marking role, and the three
// option builders it decides with: a weighted choice among seven options round the marked
// opponent (five moves onto him, two cover points towards the goal), and the moves to the entry's
// station point, plain or by the ball's timing. Each call inside a routine pushes the routine's
// own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/motion/motion_fields.h"
#include "title/match/motion/motion_names.h"
#include "title/match/motion/motion_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/match/task_candidate.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

using namespace motion_fields;

namespace guest {
namespace {
using motion::kOptionFlags;
using motion::kOptionKind;
using motion::kOptionPoint;
using motion::kOptionWeight;
constexpr uint32_t kOptionCount = 7;
// The moves onto the opponent, in the order of their records: 25, 27, 28, 29, 26.
constexpr uint32_t kKindOnto = 25, kKindPress = 27, kKindRun = 28, kKindLongRun = 29, kKindDrift = 26;
constexpr uint32_t kPhaseBall = 2;
// Ball modes of a ball in the air, which take the station move by the ball's timing in phase 2,
// and the modes whose timing is tested at all.
constexpr uint32_t kModeHighA = 14, kModeHighB = 8;
constexpr uint32_t kTimedModes[5] = {5, 6, 19, 14, 8};
// The time of the ball's flight left below which the station move hurries, over the rate scale.
constexpr GuestVa kHurryTime = 0x2322AC;
// The cover counter a cover choice starts: the far cover, the turned near cover, the near cover.
constexpr uint32_t kCoverFarDecisions = 2, kCoverTurnedDecisions = 3, kCoverNearDecisions = 10;

// CountControlledSidePlayers(GetPlayerSide(GetPlayer(entry's player))).
uint32_t controlled_on_side(Routine& rt, GuestVa entry, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    const uint32_t side = call_cdecl(rt, gva::GetPlayerSide, self, {player});
    return call_cdecl(rt, gva::CountControlledSidePlayers, self, {side});
}

// The option's point, kind and flag mask, in that order.
void put_option(Routine& rt, GuestVa option, GuestVa point, uint32_t kind, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::Vec3Copy, self, {option + kOptionPoint, point});
    store32(option + kOptionKind, kind);
    store32(option + kOptionFlags, flags);
}
}  // namespace
}  // namespace guest

// (entry, side): the marking root. The player's arrival at the target (a station kind then stands
// with no flag mask); while the hold counter runs only the flag mask of the current kind is
// tidied and the counter counted down; then a new decision: the match core's role decision may
// end the step, match situation 5 parks the player where he stands, and an assigned opponent
// with an entry of his own is marked (in phase 2 from the station point, by the ball's timing for
// a ball in the air; elsewhere from the station point when the assignment set the station flag,
// else by the weighted choice). With no opponent the entry goes to role 6.
GUEST_FUNCTION(MarkerEntryStep, 0x0B84B0) {
    constexpr GuestVa self = gva::MarkerEntryStep;
    frame_enter(4);
    const GuestVa opponent = cpu.ebp - 4;
    if (load32(arg32(0) + kEntryArrived) == 0) {
        if (motion::reached_target(*this, arg32(0), self)) {
            store32(arg32(0) + kEntryArrived, 1);
            const uint32_t kind = load32(arg32(0) + kEntryKind);
            if (kind == kKindStationTimed || kind == kKindStationByBall || kind == kKindStation) {
                store32(arg32(0) + kEntryFlags, 0);
                store32(arg32(0) + kEntryHeading, player_record::kNoAngleBits);
            }
        } else {
            call_cdecl(*this, gva::UpdateEntryHeading, self, {arg32(0)});
        }
    }
    if (static_cast<int32_t>(load32(arg32(0) + kEntryHold)) > 0) {
        const uint32_t kind = load32(arg32(0) + kEntryKind);
        if (kind >= kKindOntoFirst && kind <= kKindOntoLast) {
            store32(arg32(0) + kEntryFlags, 0);
        } else if (kind == kKindStation) {
            if (call_cdecl(*this, gva::GetBallOwner, self) == load32(arg32(0) + kEntryPlayer))
                store32(arg32(0) + kEntryFlags, 0);
        } else if (kind == kKindCoverFar || kind == kKindCoverNear) {
            store32(arg32(0) + kEntryFlags, load32(arg32(0) + kEntryFlags) & ~motion::flag_mask(1));
        }
        store32(arg32(0) + kEntryHold, load32(arg32(0) + kEntryHold) - 1);
        return frame_leave(), ret();
    }
    if (call_cdecl(*this, gva::DecideSideEntryRole, self, {arg32(0), arg32(1)}) != 0) return frame_leave(), ret();
    if (call_cdecl(*this, gva::GetMatchSituation, self) == motion::kSituationParked) {
        motion::park_in_place(*this, arg32(0), self);
        return frame_leave(), ret();
    }
    if (call_cdecl(*this, gva::AssignMarkerTarget, self, {arg32(0), arg32(1)}) != 0) {
        store32(opponent, call_cdecl(*this, gva::FindSideEntry, self,
                                     {load32(arg32(0) + kEntryMarked), load32(arg32(1) + kSideOpponent)}));
        if (load32(opponent) != 0) {
            if (call_cdecl(*this, gva::GetMatchPhase, self) == kPhaseBall) {
                const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self);
                if (mode == kModeHighA || mode == kModeHighB)
                    call_cdecl(*this, gva::HoldStationPointByBall, self, {arg32(0), arg32(1)});
                else
                    call_cdecl(*this, gva::HoldStationPoint, self, {arg32(0), arg32(1)});
            } else if (load32(arg32(0) + kEntryHoldsStation) != 0) {
                call_cdecl(*this, gva::HoldStationPointByBall, self, {arg32(0), arg32(1)});
            } else {
                call_cdecl(*this, gva::ChooseMarkerOption, self, {arg32(0), arg32(1), load32(opponent)});
            }
            return frame_leave(), ret();
        }
    }
    motion::hand_over(arg32(0), kRoleNone);
    frame_leave();
    ret();
}

// (entry, side, opponent): records 1..7 of the option block get the five moves onto the
// opponent's position (kinds 25, 27, 28, 29, 26 with their flag masks, mask 0 kept where the
// entry has it) and the near and far cover points towards the opposing side's goal (kinds 24 at
// 54 and 23 at the marking range, turned sideways to 54 and 90 under the turned-cover flag) moved
// on by the opponent entry's vector over the side's reaction frames, each weighed as it is
// written. The knockout draw picks one, or record 7 with no draw where a pad drives a player of
// the entry's side; a cover choice with the cover counter run out starts it again. The counter
// counts decisions down first.
GUEST_FUNCTION(ChooseMarkerOption, 0x0B8730) {
    constexpr GuestVa self = gva::ChooseMarkerOption;
    frame_enter(28);
    const GuestVa position = cpu.ebp - 16, option = cpu.ebp - 20, kept = cpu.ebp - 24, frames = cpu.ebp - 28;
    if (static_cast<int32_t>(load32(arg32(0) + kEntryCover)) > 0)
        store32(arg32(0) + kEntryCover, load32(arg32(0) + kEntryCover) - 1);
    motion::copy_player_position(*this, position, load32(arg32(2) + kEntryPlayer), self);
    store32(option, motion::option_record(1));
    store32(kept, (load32(arg32(0) + kEntryFlags) & motion::flag_mask(0)) != 0 ? motion::flag_mask(0) : 0);
    // The option's weight, then on to the next record but after the seventh.
    const auto weigh = [&](bool next) {
        call_cdecl(*this, gva::ScoreMarkerOption, self, {arg32(0), arg32(2), position, load32(option)});
        fstp_f32(load32(option) + kOptionWeight);
        if (next) store32(option, load32(option) + task_candidate::kSlotBytes);
    };
    // A move onto the opponent's position.
    const auto onto = [&](uint32_t kind, uint32_t flags) {
        put_option(*this, load32(option), position, kind, flags | load32(kept), self);
        weigh(true);
    };
    // A cover point towards the opposing side's goal at the distance (turned sideways at it under
    // the turned-cover flag; with at_range, unturned at the marking range instead), moved on by
    // the opponent entry's vector over the side's reaction frames.
    const auto cover = [&](uint32_t kind, uint32_t distance, bool at_range, bool next) {
        const GuestVa point = load32(option) + kOptionPoint;
        if (load32(arg32(0) + kEntryTurned) != 0) {
            call_cdecl(*this, gva::PointTowardSideGoalTurned, self,
                       {point, position, load32(arg32(1) + kSideOpponent), distance});
        } else if (!at_range) {
            call_cdecl(*this, gva::PointTowardSideGoal, self,
                       {point, position, load32(arg32(1) + kSideOpponent), distance});
        } else {
            call_cdecl(*this, gva::SideMarkingRange, self, {arg32(1)});
            mathsteps::push_st0(*this);
            push32(load32(arg32(1) + kSideOpponent));
            push32(position);
            push32(point);
            call(gva::PointTowardSideGoal, self);
            pop_args(16);
        }
        store32(frames, call_cdecl(*this, gva::SideReactionFrames, self, {arg32(1)}));
        fild32(frames);
        mathsteps::push_st0(*this);
        push32(arg32(2) + kEntryMotion);
        push32(point);
        push32(point);
        call(gva::Vec3AddScaled, self);
        pop_args(16);
        store32(load32(option) + kOptionKind, kind);
        store32(load32(option) + kOptionFlags, 0);
        weigh(next);
    };
    onto(kKindOnto, motion::flag_mask(5));
    onto(kKindPress, motion::flag_mask(7) | motion::flag_mask(1));
    onto(kKindRun, motion::flag_mask(6));
    onto(kKindLongRun, motion::flag_mask(6) | motion::flag_mask(1));
    onto(kKindDrift, motion::flag_mask(7));
    cover(kKindCoverNear, float_arg(54.0f), false, true);
    cover(kKindCoverFar, float_arg(90.0f), true, false);
    if (controlled_on_side(*this, arg32(0), self) == 0)
        store32(option, call_cdecl(*this, gva::RandomTreePick, self, {kOptionCount}));
    if (load32(arg32(0) + kEntryCover) == 0) {
        const uint32_t kind = load32(load32(option) + kOptionKind);
        if (kind == kKindCoverFar)
            store32(arg32(0) + kEntryCover, kCoverFarDecisions);
        else if (kind == kKindCoverNear)
            store32(arg32(0) + kEntryCover,
                    load32(arg32(0) + kEntryTurned) != 0 ? kCoverTurnedDecisions : kCoverNearDecisions);
    }
    call_cdecl(*this, gva::ApplyMarkerOption, self, {arg32(0), load32(option)});
    frame_leave();
    ret();
}

// (entry, side): record 1 becomes a move to the station point (kind 21), with flag mask 0 where
// the side mode is above 1 or a pad drives a player of the entry's side, and is applied.
GUEST_FUNCTION(HoldStationPoint, 0x0B8BEC) {
    constexpr GuestVa self = gva::HoldStationPoint;
    frame_enter(8);
    const GuestVa option = cpu.ebp - 4, controlled = cpu.ebp - 8;
    store32(option, motion::option_record(1));
    store32(controlled, controlled_on_side(*this, arg32(0), self));
    call_cdecl(*this, gva::Vec3Copy, self, {load32(option) + kOptionPoint, arg32(0) + kEntryStation});
    store32(load32(option) + kOptionKind, kKindStation);
    const bool flagged = load32(arg32(1) + kSideMode) > 1 || static_cast<int32_t>(load32(controlled)) > 0;
    store32(load32(option) + kOptionFlags, flagged ? motion::flag_mask(0) : 0);
    call_cdecl(*this, gva::ApplyMarkerOption, self, {arg32(0), load32(option)});
    frame_leave();
    ret();
}

// (entry, side): record 1 becomes a move to the station point by the ball's timing and is
// applied: kind 32 with flag mask 0 for an entry already on kind 32 and in ball modes other than
// 5, 6, 19, 14 and 8; in those, kind 32 with masks 0 and 3 when the rate scale times the hurry time
// is strictly above the flight time the ball has left, else (an unordered compare too) kind 22
// with mask 0.
GUEST_FUNCTION(HoldStationPointByBall, 0x0B8C7D) {
    constexpr GuestVa self = gva::HoldStationPointByBall;
    frame_enter(8);
    const GuestVa option = cpu.ebp - 4, left = cpu.ebp - 8;
    store32(option, motion::option_record(1));
    call_cdecl(*this, gva::Vec3Copy, self, {load32(option) + kOptionPoint, arg32(0) + kEntryStation});
    uint32_t kind = kKindStationTimed, flags = 0;
    bool hurry_mask = false;
    if (load32(arg32(0) + kEntryKind) != kKindStationTimed) {
        const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self);
        bool timed = false;
        for (const uint32_t m : kTimedModes) timed = timed || mode == m;
        if (timed) {
            call_cdecl(*this, gva::GetBallFC8, self);
            call_cdecl(*this, gva::GetBallFC4, self);
            fsubp(1);
            fstp_f32(left);
            call_cdecl(*this, gva::GetFrameRateScale, self);
            fmul(K(kHurryTime));
            if (fcomp(loadf32(left)) & kAbove)
                hurry_mask = true;
            else
                kind = kKindStationByBall;
        }
    }
    store32(load32(option) + kOptionKind, kind);
    flags = motion::flag_mask(0);
    if (hurry_mask) flags |= motion::flag_mask(3);
    store32(load32(option) + kOptionFlags, flags);
    call_cdecl(*this, gva::ApplyMarkerOption, self, {arg32(0), load32(option)});
    frame_leave();
    ret();
}
