// The ball owner's sections of the player control update. First the metered moves: the 50-point
// special on a double tap (or the first button pressed with the second held), and on the fourth
// button or a pad direction that has just appeared the goalward move chosen by the distance to the
// attacked goal, paid from the side meter (75 or 96 points) with the second button, else free.
// Then the table moves on held and pressed buttons, the move to the goal front from the byline
// and the passes that hand the pad to the receiver; last the receiver chosen by the heading and
// the passes to a team-mate (to feet, the 25-point pass to an open mate, into the run). Every path
// ends at the owner effect step; the pickers charge after the move and never check the outcome.
// Each call pushes the routine's entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_control/player_control.h"
#include "title/match/player_control/player_control_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's routine no header names.
GUEST_EXTERN(Vec3IsZero, 0x06EE05)

// Routines of families beside this one: the camera's delayed shot, and the shot of the side of
// the ball owner that the plain goalward move asks for.
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotBySideOwner, 0x09BDD2)

using namespace player_record;

namespace guest {
namespace {
using namespace player_control;

// The first flag word's bit that keeps the owner from its metered and goalward moves.
constexpr uint32_t kNoGoalwardFlag = 0x80000000, kFreshDirectionFlag2 = 0x2000, kPasserFlag = 0x200;
// The pool's limits of the goalward moves: the special range and line limit, the per-team line
// and near limits, the plain range.
constexpr GuestVa kSpecialRange = 0x231FF4, kSpecialLine = 0x23237C, kTeamLine = 0x232378, kTeamNear = 0x231FD8,
                  kPlainRange = 0x231FFC;
constexpr uint32_t kGoalwardCameraDelay = 5;
constexpr int32_t kTapsForSpecial = 1, kRepeatLock = 65, kReceiverLock = 8;
// The opponent flags that make the newly pressed table move the third table's.
constexpr uint32_t kOpponentFlags[3] = {0x00800000, 0x2, 0x01000000};

constexpr uint32_t kRepeatLockWord = 732;
bool repeat_locked(const Control& c) { return static_cast<int32_t>(load32(c.self() + kRepeatLockWord)) > 0; }
void set_repeat_lock(const Control& c) { store32(c.self() + kRepeatLockWord, kRepeatLock); }

// |x| of the position (AbsF) compared with the title constant k.
X87Outcome abs_x_against(const Control& c, GuestVa k) {
    c.call(gva::AbsF, {load32(c.self() + kPosX)});
    return c.rt.fcomp(K(k));
}
X87Outcome dist_against(const Control& c, GuestVa k) {
    c.rt.fld_f32(c.at(kDist));
    return c.rt.fcomp(K(k));
}

// The owner's move is made: acted, the heading sync, nobody in slot 3.
void wrap_up(const Control& c) {
    c.call(gva::ObjSetFlags2, {c.self(), kActedFlag2});
    c.heading_sync();
    c.call(gva::SetMatchSlot3, {0});
}

// The metered goalward moves inside the special range and line, else the plain one uncharged.
void metered_goalward(const Control& c) {
    if (!(dist_against(c, kSpecialRange) & (kBelow | kEqual)) || abs_x_against(c, kSpecialLine) != kBelow) {
        c.call(gva::PickMoveTowardGoal, {c.self()});
        return;
    }
    if (!meter_at_least(c, 96.0f)) {
        c.call(gva::PickMoveTowardGoalB, {c.self()});
        charge(c, -75.0f);
        return;
    }
    if (abs_x_against(c, kTeamLine) != kAbove && dist_against(c, kTeamNear) != kBelow &&
        c.call(gva::Vec3IsZero, {c.self() + kStep, 0}) == 0)
        c.call(gva::PickMoveTowardGoalByTeam, {c.self()});
    else
        c.call(gva::PickFixedMoveTowardGoal, {c.self()});
    charge(c, -96.0f);
}

// The goalward move: the distance to the goal, the direction of the ball action, the move.
void goalward(const Control& c) {
    c.goal_distance();
    if (c.flags(kNoGoalwardFlag)) return;
    if (c.new_pad_direction()) {
        c.call(gva::ObjSetFlags2, {c.self(), kFreshDirectionFlag2});
        c.call(gva::SetPlayerField540, {c.self(), load32(c.self() + kMarkD)});
    } else {
        c.call(gva::SetPlayerField540, {c.self(), load32(c.self() + kMoveHeading)});
    }
    if ((c.held(kButton1) || c.pressed(kButton1)) && meter_at_least(c, 75.0f)) {
        metered_goalward(c);
    } else if (dist_against(c, kPlainRange) != kAbove) {
        c.call(gva::PickMoveTowardGoal, {c.self()});
        c.call(gva::SetCameraShotDelay, {kGoalwardCameraDelay});
        c.call(gva::SetPendingCameraShot, {gva::CameraShotBySideOwner});
    } else {
        c.call(gva::PickMoveTowardGoalC, {c.self()});
    }
    wrap_up(c);
}

// The 50-point special: the taps start again, and with the points state 43 and the heading on
// the facing angle brought into -pi..pi.
void special(const Control& c) {
    store32(c.self() + kWord616, 0);
    store32(c.self() + kWord620, 0);
    if (!meter_at_least(c, 50.0f)) return;
    c.call(gva::SetPlayerState43, {c.self()});
    charge(c, -50.0f);
    c.call(gva::WrapAngle, {load32(c.self() + kAltHeading)});
    cpu.esp -= 4;
    c.rt.fstp_f32(cpu.esp);
    push32(c.self());
    c.rt.call(gva::SetPlayerHeading, c.entry);
    pop_args(8);
}

// The pass of an owner without a pad: to the slot-3 player, with neither pad nor lock moved.
void pass_without_pad(const Control& c) {
    store32(c.at(kMate), c.call(gva::GetMatchSlot3Player));
    if (!c.is_player(c.word(kMate))) return;
    c.call(gva::PickMoveByAltSector, {c.self(), c.word(kMate)});
    c.heading_sync();
}

// The receiver chosen by the heading, and the passes to feet and into the run.
void passes_to_mate(const Control& c) {
    if (c.call(gva::PlayerIsControlled, {c.self()}) != 0) {
        store32(c.at(kCandidate), c.call(gva::BestMateInDirection, {c.self()}));
        c.call(gva::SetMatchSlot3, {c.word(kCandidate)});
    }
    store32(c.at(kMate), c.call(gva::GetMatchSlot3Player));
    auto mate = [&] { return c.word(kMate); };
    if (c.pressed(kButton4) && c.is_player(mate())) {
        if (c.held(kButton1) && meter_at_least(c, 25.0f)) {
            store32(c.at(kCandidate), c.call(gva::BestOpenMateTowardGoal, {c.self()}));
            if (c.is_player(c.word(kCandidate))) {
                charge(c, -25.0f);
                c.call(gva::SetMatchSlot3, {c.word(kCandidate)});
                c.call(gva::PickMoveTowardComputedPoint, {c.self(), c.word(kCandidate)});
                c.call(gva::ObjSetFlags, {c.self(), kPasserFlag});
                store32(c.at(kMate), c.word(kCandidate));
            } else {
                c.call(gva::PickMoveTowardComputedPoint, {c.self(), mate()});
            }
        } else {
            c.call(gva::PickMoveTowardComputedPoint, {c.self(), mate()});
        }
        c.call(gva::HandOverControl, {c.self(), mate(), 1});
        c.heading_sync();
        store32(mate() + kInputLock, kReceiverLock);
        return;
    }
    if (!c.pressed(kButton7) || !c.is_player(mate())) return;
    if (c.call(gva::PlayerF520Equals, {mate(), kNoAngleBits}) == 0 && c.call(gva::PlayerMovingForward, {mate()}) != 0 &&
        c.call(gva::MeetPointOutOfBounds, {c.self(), mate()}) == 0) {
        c.call(gva::PickMoveTowardIntercept, {c.self(), mate()});
    } else {
        // The receiver sent on its run first; a meeting point outside the box plays to its feet.
        c.call(gva::GoalwardDirection, {mate(), c.at(kRunVectorB)});
        c.rt.fstp_f32(mate() + kMoveHeading);
        c.call(gva::SetPlayerEntryWord84, {load32(mate() + kOwnIndex), 0});
        c.call(gva::DecidePlayerState, {mate()});
        if (c.call(gva::MeetPointOutOfBounds, {c.self(), mate()}) != 0) {
            store32(mate() + kMoveHeading, kNoAngleBits);
            store32(mate() + kMarkB, kNoAngleBits);
            store32(mate() + kInputLock, kReceiverLock);
            c.call(gva::DecidePlayerState, {mate()});
            c.call(gva::PickMoveTowardComputedPoint, {c.self(), mate()});
        } else {
            c.call(gva::PickMoveTowardIntercept, {c.self(), mate()});
        }
    }
    c.call(gva::HandOverControl, {c.self(), mate(), 1});
    c.heading_sync();
}

// The paid pass to the mate nearest the goal, or the plain pass to the farthest in the heading's
// cone; a search that finds nobody ends the step with nothing charged.
void pass(const Control& c) {
    if (c.held(kButton1) && meter_at_least(c, 50.0f)) {
        store32(c.at(kCandidate), c.call(gva::MateNearestGoalInRange, {c.self()}));
        const auto receiver = [&] { return c.word(kCandidate); };
        if (!c.is_player(receiver())) return;
        charge(c, -50.0f);
        c.call(gva::SetMatchSlot3, {receiver()});
        c.call(gva::GoalwardDirection, {receiver(), c.at(kRunVector)});
        c.rt.fstp_f32(receiver() + kMoveHeading);
        c.call(gva::DecidePlayerState, {receiver()});
        c.call(gva::PickMoveTowardInterceptB, {c.self(), receiver()});
        c.call(gva::HandOverControl, {c.self(), receiver(), 1});
        c.heading_sync();
        return;
    }
    store32(c.at(kCandidate), c.call(gva::FarthestMateInDirection, {c.self()}));
    const auto receiver = [&] { return c.word(kCandidate); };
    if (!c.is_player(receiver())) return;
    c.call(gva::SetMatchSlot3, {receiver()});
    c.call(gva::PickMoveByAltSector, {c.self(), receiver()});
    c.heading_sync();
    c.call(gva::HandOverControl, {c.self(), receiver(), 1});
    store32(receiver() + kInputLock, kReceiverLock);
}

// A table move: the move, the heading sync, the repeat lock.
void table_move(const Control& c, GuestVa picker) {
    c.call(picker, {c.self()});
    c.heading_sync();
    set_repeat_lock(c);
}

// The table moves, the goal-front move and the passes, in this order of priority.
void buttons(const Control& c) {
    if (c.held(kButton5) && c.held(kButton4) && !c.input_locked()) return table_move(c, gva::PickFixedTableStateC);
    if (c.pressed_unlocked(kButton5) && !repeat_locked(c)) {
        if (c.held(kButton1) && meter_at_least(c, 50.0f)) {
            c.call(gva::PickFixedTableStateB, {c.self()});
            charge(c, -50.0f);
        } else {
            // A missing opponent has none of the flags: nothing is read through a null record.
            store32(c.at(kOpponent), c.call(gva::NearestOpponent, {c.self()}));
            bool flagged = false;
            if (c.word(kOpponent) != 0) {
                for (uint32_t mask : kOpponentFlags) {
                    if (c.call(gva::ObjTestFlags, {c.word(kOpponent), mask}) != 0) {
                        flagged = true;
                        break;
                    }
                }
            }
            c.call(flagged ? gva::PickFixedTableStateC : gva::PickFixedTableStateA, {c.self()});
        }
        c.heading_sync();
        set_repeat_lock(c);
        return;
    }
    if (c.pressed(kButton2) && !repeat_locked(c)) return table_move(c, gva::PickFixedTableStateC);
    if (c.pressed(kButton6) && c.call(gva::PlayerInWideEndZone, {c.self()}) != 0 && !c.input_locked()) {
        c.heading_sync();
        c.call(gva::PickMoveTowardGoalFront, {c.self()});
        return;
    }
    if (c.pressed(kButton6) && !c.input_locked()) {
        if (c.call(gva::PlayerIsControlled, {c.self()}) == 0) return pass_without_pad(c);
        return pass(c);
    }
    passes_to_mate(c);
}
}  // namespace

player_control::Exit player_control::owner_sections(const Control& c) {
    // An owner that has acted does nothing more, unless the flag that bars its goalward moves
    // is set.
    if (c.flags2(kActedFlag2) && !c.flags(kNoGoalwardFlag)) return Exit::kOwnerEffect;
    const bool tapped = static_cast<int32_t>(load32(c.self() + kWord616)) > kTapsForSpecial && !c.input_locked() &&
                        !c.flags(kNoGoalwardFlag);
    if (tapped || (c.held(kButton1) && c.pressed(kButton0) && !c.flags(kNoGoalwardFlag))) {
        special(c);
        return Exit::kOwnerEffect;
    }
    if (c.pressed(kButton3) || c.new_pad_direction()) {
        goalward(c);
        return Exit::kOwnerEffect;
    }
    buttons(c);
    return Exit::kOwnerEffect;
}
}  // namespace guest
