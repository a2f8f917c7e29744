// The cues of a ball played: an action a player puts into effect is classified for the goal
// commentary that may follow and draws a line by where the ball is; a decision of the match logic
// draws its family's lines and, paced by a countdown, a pair of lines by the action chosen.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

// Routines of the match code, beside this one.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cues;

namespace guest {
namespace {
// The ball action: the queued requests it drops, the situation and the period it is silent in,
// the line it always queues and the commentary lines by zone.
constexpr uint32_t kDroppedPriority = 80, kQuietSituation = 15, kShootOutPeriod = 4;
constexpr GuestVa kActionLine = 0x25278C, kQuickLine = 0x255790, kThirdLine = 0x255840, kCentralChance = 0x25587C,
                  kCentralLine = 0x2557D4, kPlainLine = 0x2558C8;
constexpr uint32_t kActionPriority = 50, kQuickPriority = 60, kZonePriority = 59;
constexpr uint32_t kChanceCentral = 179, kChanceCentralLine = 205, kChanceFarStrip = 169;
// The time since the last ball-action line (elapsed clock 0) and its short interval (title image).
constexpr uint32_t kElapsedBallAction = 0;
constexpr GuestVa kQuickInterval = 0x231288;
// The classification the goal commentary reads: after a kind-5 event of the last player, and
// for an action of class 2 by its kind.
constexpr uint32_t kEventKind5 = 5, kClassPlayed = 2, kKindCross = 12, kKindShotA = 15, kKindShotB = 19;
constexpr uint32_t kAfterEvent5 = 4, kShot = 2, kCross = 1, kOtherPlayed = 3, kUnclassified = 0;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The decision's lines: the family that draws two, and the lines of the rest.
constexpr uint32_t kFamilyTwoLines = 2;
constexpr GuestVa kFamilyLine = 0x25278C, kFamilySecondLine = 0x25256C, kOtherFamilyLine = 0x2527E8;
constexpr uint32_t kDecisionPriority = 55, kFamilySecondPriority = 50;
// The action's lines, paced by countdown 6 (re-armed from the base plus a draw of 0..7): actions
// 0 and 1, the chance lines of 2..7 and their fall-backs, the second lines.
constexpr uint32_t kCountdownDecision = 6, kLastAction = 7, kChanceAction = 64, kChanceSecond = 154;
constexpr GuestVa kActionOne = 0x256FE0, kActionZero = 0x256F8C, kChanceRun = 0x25757C, kChanceOther = 0x2575E8,
                  kFallBack6 = 0x256D90, kFallBack5 = 0x256C7C, kFallBack4Lists = 0x2B9FC8, kFallBack = 0x256EEC,
                  kSecondA = 0x256DE4, kSecondB = 0x256E8C;
constexpr GuestVa kDecisionBase = 0x231F74, kZero = 0x2311D8;

bool chance(Routine& rt, uint32_t n, GuestVa self) { return call_cdecl(rt, gva::RandomChance256, self, {n}) == 1; }
}  // namespace
}  // namespace guest

// (kind, class): the ball-test marks and the priority-80 requests dropped; outside situation 15
// and the shoot-out the class kept, the zone word taken, the action's line, and unless the ball
// is short of the forward third the classification and a line by zone, the zone words reset.
GUEST_FUNCTION(PlayBallActionCues, 0x13BB7B) {
    frame_enter();
    const GuestVa self = gva::PlayBallActionCues;
    auto pick = [&](GuestVa list, uint32_t priority) { guest::pick_cue(*this, list, 0.0f, priority, self); };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTest);
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTestB);
    call_cdecl(*this, gva::CancelCueRequestsOfPriority, self, {guest::kDroppedPriority});
    if (call_cdecl(*this, gva::GetMatchSituation, self) == guest::kQuietSituation ||
        call_cdecl(*this, gva::GetMatchPeriod, self) == guest::kShootOutPeriod)
        return leave();
    store32(kLastActionClass, arg32(1));
    call_cdecl(*this, gva::UpdateBallZoneFlags, self);
    store32(kActionZone, load32(kZoneFlags));
    pick(guest::kActionLine, guest::kActionPriority);
    if ((load32(kZoneFlags) & kZoneShortOfThird) != 0) {
        call_cdecl(*this, gva::ResetBallZoneState, self);
        return leave();
    }
    if (load32(kLastEventKind) == guest::kEventKind5)
        store32(kLastBallAction, guest::kAfterEvent5);
    else if (arg32(1) == guest::kClassPlayed)
        store32(kLastBallAction, arg32(0) == guest::kKindShotA || arg32(0) == guest::kKindShotB ? guest::kShot
                                 : arg32(0) == guest::kKindCross                                 ? guest::kCross
                                                                                                 : guest::kOtherPlayed);
    else
        store32(kLastBallAction, guest::kUnclassified);
    if ((guest::compare_with(*this, cue_elapsed(guest::kElapsedBallAction), guest::kQuickInterval) & (kBelow | kEqual)) != 0) {
        pick(guest::kQuickLine, guest::kQuickPriority);
    } else if ((load32(kZoneFlags) & kZoneAttackingThird) != 0) {
        pick(guest::kThirdLine, guest::kZonePriority);
    } else if ((load32(kZoneFlags) & kZoneCentralForward) != 0) {
        if (load32(kLastBallAction) == guest::kAfterEvent5 && guest::chance(*this, guest::kChanceCentral, self))
            pick(guest::kCentralChance, guest::kZonePriority);
        else
            pick(guest::chance(*this, guest::kChanceCentralLine, self) ? guest::kCentralLine : guest::kPlainLine,
                 guest::kZonePriority);
    } else if ((load32(kZoneFlags) & kZoneFarStrip) != 0) {
        pick(guest::chance(*this, guest::kChanceFarStrip, self) ? guest::kPlainLine : guest::kCentralLine,
             guest::kZonePriority);
    } else {
        pick(guest::kPlainLine, guest::kZonePriority);
    }
    store32(kZoneOwner, guest::kNone);
    store32(kLastEventKind, guest::kNone);
    call_cdecl(*this, gva::ResetBallZoneState, self);
    store32(cue_elapsed(guest::kElapsedBallAction), 0);
    leave();
}

// (action, family): the family's lines; while countdown 6 has run down, for the actions 0..7 a
// line by the action and for 2..7 a second one, then the countdown re-armed.
GUEST_FUNCTION(CuePlayerActionA, 0x13BDA4) {
    frame_enter(4);
    const GuestVa self = gva::CuePlayerActionA, scratch = cpu.ebp - 4;
    const uint32_t action = arg32(0);
    auto pick = [&](GuestVa list, float delay, uint32_t priority) { guest::pick_cue(*this, list, delay, priority, self); };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    if (arg32(1) == guest::kFamilyTwoLines) {
        pick(guest::kFamilyLine, 0.0f, guest::kDecisionPriority);
        pick(guest::kFamilySecondLine, 0.0f, guest::kFamilySecondPriority);
    } else {
        pick(guest::kOtherFamilyLine, 0.0f, guest::kDecisionPriority);
    }
    // Only a countdown above the zero holds the action's lines back; a NaN one does not.
    if (guest::compare_with(*this, cue_countdown(guest::kCountdownDecision), guest::kZero) == kAbove) return leave();
    if (static_cast<int32_t>(action) > static_cast<int32_t>(guest::kLastAction)) return leave();
    if (static_cast<int32_t>(action) < 2) {
        pick(action == 1 ? guest::kActionOne : guest::kActionZero, 0.5f, guest::kDecisionPriority);
    } else {
        if (guest::chance(*this, guest::kChanceAction, self)) {
            pick(action == 5 || action == 6 ? guest::kChanceRun : guest::kChanceOther, 0.5f, guest::kDecisionPriority);
        } else if (action == 6) {
            pick(guest::kFallBack6, 0.5f, guest::kDecisionPriority);
        } else if (action == 5) {
            pick(guest::kFallBack5, 0.5f, guest::kDecisionPriority);
        } else if (action == 4) {
            call_cdecl(*this, gva::PickRandomCueFromLists, self,
                       {guest::kFallBack4Lists, float_arg(0.5f), guest::kDecisionPriority});
        } else {
            pick(guest::kFallBack, 0.5f, guest::kDecisionPriority);
        }
        if (action == 4)
            pick(guest::kSecondB, 0.55f, guest::kDecisionPriority);
        else if (action != 3)
            pick(guest::chance(*this, guest::kChanceSecond, self) ? guest::kSecondA : guest::kSecondB, 0.55f,
                 guest::kDecisionPriority);
    }
    guest::rearm_countdown(*this, guest::kCountdownDecision, guest::kDecisionBase, 7, scratch, self);
    leave();
}
