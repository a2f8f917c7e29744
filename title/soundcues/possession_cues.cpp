// The cues of the ball changing hands in open play. A ball test of the match state that succeeds
// sounds at once, marks which of its two tests it was and draws a line and the crowd's reaction;
// a player taking the ball then gets a quick reaction to that test when it came just before, the
// possession commentary, or a crowd line paced by a cool-down, and a ball taken with no previous
// owner silences the queued team lines. The possession commentary is a reaction to the ball deep
// at the back, or a line about the player's team, the zone or the score, each paced by its own
// countdown.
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
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The ball test's sound and its level factor (title image); the lines of its two tests and the
// crowd's reaction.
constexpr uint32_t kBallTestSound = 5214, kAnySlot = 0xFFFF, kBallTestSoundPriority = 50, kBallTestSoundFlags = 1;
constexpr GuestVa kBallTestLevelFactor = 0x23EFE8;
constexpr GuestVa kFirstTestLine = 0x255680, kSecondTestLine = 0x255600, kCrowdLine = 0x252478;
constexpr uint32_t kLinePriority = 75, kCrowdLevel = float_arg(1.02f);
constexpr uint32_t kShootOutPeriod = 4;
// The possession change: the crowd line and its cool-down (countdown 3, re-armed from the base
// plus a draw of 0..3), the quick reaction to a ball test and its window, the opponents' line
// and the team line of the team cue record silenced when the ball had no previous owner.
constexpr GuestVa kPossessionCrowd = 0x25617C, kQuickReaction = 0x255230, kOpponentsLine = 0x256BB0;
constexpr uint32_t kPossessionCrowdPriority = 60, kQuickReactionPriority = 59, kCommentaryChance = 205;
constexpr uint32_t kCountdownPossession = 3, kElapsedBallAction = 0, kTcTeamLine = 0x60, kHandedOver = 1;
constexpr GuestVa kReactionWindow = 0x2313EC, kCoolDownBase = 0x231F74;

// The possession commentary: the opening stir; the back-end lines and their countdown (2, set to
// 6.0), the one that answers a back-end line still playing; the lines of the rules by team,
// zone and score, and the runs of lists of a kind-5 event of the last player.
constexpr GuestVa kPossessionStir = 0x25253C, kBackEndPlaying = 0x2561C0, kBackEndAnswer = 0x258170,
                  kBackEndLine = 0x2567EC, kEvent5Lists = 0x2B9FEC, kRecentLine = 0x256F30, kBigLeadLine = 0x25670C,
                  kForwardLine = 0x255988, kMiddleLine = 0x256750, kTrailingLine = 0x2564E8,
                  kPlainLine = 0x25593C;
constexpr uint32_t kPossessionPriority = 60, kBackEndAnswerPriority = 65, kEvent5Priority = 56;
constexpr uint32_t kCountdownBackEnd = 2, kElapsedRecent = 8, kEventKind5 = 5, kBigLead = 3;
constexpr uint32_t kBackEndRearmed = float_arg(6.0f);
constexpr uint32_t kCoin = 128, kChanceTeamA = 85, kTcTeamA = 0x30, kTcTeamB = 0x3C, kTcTeamC = 0x50;
constexpr GuestVa kZero = 0x2311D8, kRecentLimit = 0x2311DC;
constexpr uint32_t kNone = 0xFFFFFFFFu;

void clear_ball_tests() {
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTest);
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTestB);
}
}  // namespace
}  // namespace guest

// (bit 0x40 or 0x100): the ball test's sound at the setting's level, the bit marked in the cue
// flags, the test's line outside the shoot-out and the crowd's reaction.
GUEST_FUNCTION(PlayBallTestCue, 0x13A145) {
    frame_enter(4);
    const GuestVa self = gva::PlayBallTestCue, level = cpu.ebp - 4;
    guest::level_of_setting(*this, kSoundSetting, self);
    fmul(K(guest::kBallTestLevelFactor));
    fstp_f32(level);
    call_cdecl(*this, gva::PlayCue, self,
               {guest::kBallTestSound, guest::kAnySlot, guest::kBallTestSoundPriority, load32(level),
                guest::kBallTestSoundFlags});
    store32(kCueFlags, load32(kCueFlags) | arg32(0));
    if (call_cdecl(*this, gva::GetMatchPeriod, self) != guest::kShootOutPeriod)
        guest::pick_cue(*this, arg32(0) == kCueFlagBallTest ? guest::kFirstTestLine : guest::kSecondTestLine, 0.1f,
                        guest::kLinePriority, self);
    call_cdecl(*this, gva::PickRandomCueWithLevel, self,
               {guest::kCrowdLine, float_arg(0.0f), guest::kLinePriority, guest::kCrowdLevel});
    frame_leave();
    ret();
}

// (player, mode): the zone word refreshed; for a hand-over (mode 1) the quick reaction to a ball
// test just before, the possession commentary, or the paced crowd line, and with no previous
// owner the team lines silenced; any other mode the crowd lines. The ball-test marks end here.
GUEST_FUNCTION(PlayPossessionChangeCues, 0x13AC9A) {
    frame_enter(8);
    const GuestVa self = gva::PlayPossessionChangeCues, prev = cpu.ebp - 4, rec = cpu.ebp - 8;
    auto leave = [&] {
        frame_leave();
        ret();
    };
    call_cdecl(*this, gva::UpdateBallZoneFlags, self);
    if (arg32(1) != guest::kHandedOver) {
        guest::pick_cue(*this, guest::kPossessionCrowd, 0.0f, guest::kPossessionCrowdPriority, self);
        call_cdecl(*this, gva::PickRandomCueWithLevel, self,
                   {guest::kCrowdLine, float_arg(0.0f), guest::kLinePriority, guest::kCrowdLevel});
    } else {
        if ((load32(kCueFlags) & kCueFlagBallTest) != 0 &&
            (guest::compare_with(*this, cue_elapsed(guest::kElapsedBallAction), guest::kReactionWindow) &
             (kBelow | kEqual)) != 0) {
            guest::pick_cue(*this, guest::kQuickReaction, 0.0f, guest::kQuickReactionPriority, self);
            guest::clear_ball_tests();
            return leave();
        }
        guest::clear_ball_tests();
        store32(prev, call_cdecl(*this, gva::GetPrevBallOwner, self));
        store32(rec, call_cdecl(*this, gva::GetPlayer, self, {load32(prev)}));
        if ((load32(kZoneFlags) & kZoneCentralBack) != 0 || load32(kRunClass) == 1) {
            call_cdecl(*this, gva::PlayPossessionCues, self, {arg32(0)});
        } else if (call_cdecl(*this, gva::IsPlayer, self, {load32(rec)}) == 0) {
            call_cdecl(*this, gva::CancelQueuedCueOfList, self, {guest::kOpponentsLine});
            call_cdecl(*this, gva::CancelQueuedCueOfList, self,
                       {guest::team_cue_word(load32(kLeadingSet), guest::kTcTeamLine)});
            call_cdecl(*this, gva::CancelQueuedCueOfList, self,
                       {guest::team_cue_word(load32(kTrailingSet), guest::kTcTeamLine)});
            return leave();
        } else if (guest::countdown_run_down(*this, guest::kCountdownPossession)) {
            if (call_cdecl(*this, gva::RandomChance256, self, {guest::kCommentaryChance}) != 0) {
                call_cdecl(*this, gva::PlayPossessionCues, self, {arg32(0)});
            } else {
                guest::pick_cue(*this, guest::kPossessionCrowd, 0.0f, guest::kPossessionCrowdPriority, self);
                guest::rearm_countdown(*this, guest::kCountdownPossession, guest::kCoolDownBase, 3, prev, self);
            }
        }
    }
    call_cdecl(*this, gva::ResetBallZoneState, self);
    guest::clear_ball_tests();
    leave();
}

// (player): the opening stir, the latch and the tail word cleared around the zone update; the
// back-end line while its countdown allows, else, while the possession countdown allows, one line
// by the rules for a player's index, then the countdown re-armed.
GUEST_FUNCTION(PlayPossessionCues, 0x13B4B6) {
    frame_enter(16);
    const GuestVa self = gva::PlayPossessionCues, team = cpu.ebp - 4, rec = cpu.ebp - 8, side = cpu.ebp - 12,
                  scratch = cpu.ebp - 16;
    auto pick = [&](GuestVa list, uint32_t priority) { guest::pick_cue(*this, list, 0.0f, priority, self); };
    auto chance = [&](uint32_t n) { return call_cdecl(*this, gva::RandomChance256, self, {n}) != 0; };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    pick(guest::kPossessionStir, guest::kPossessionPriority);
    store32(kRunClass, 0);
    call_cdecl(*this, gva::UpdateBallZoneFlags, self);
    store32(kLastEventTail, 0);
    // The latch was cleared just above, so only the zone bit can open the back-end line.
    if (((load32(kZoneFlags) & kZoneCentralBack) != 0 || load32(kRunClass) == 1) &&
        guest::countdown_run_down(*this, guest::kCountdownBackEnd)) {
        if (call_cdecl(*this, gva::CueListIsPlaying, self, {guest::kBackEndPlaying}) != 0)
            pick(guest::kBackEndAnswer, guest::kBackEndAnswerPriority);
        else if (load32(kLastEventKind) == guest::kEventKind5)
            call_cdecl(*this, gva::PickRandomCueFromLists, self,
                       {guest::kEvent5Lists, float_arg(0.0f), guest::kEvent5Priority});
        else
            pick(guest::kBackEndLine, guest::kPossessionPriority);
        call_cdecl(*this, gva::ResetBallZoneState, self);
        store32(cue_countdown(guest::kCountdownBackEnd), guest::kBackEndRearmed);
        store32(kLastEventKind, guest::kNone);
        return leave();
    }
    if (guest::compare_with(*this, cue_countdown(guest::kCountdownPossession), guest::kZero) == kAbove) {
        call_cdecl(*this, gva::ResetBallZoneState, self);
        store32(kLastEventKind, guest::kNone);
        return leave();
    }
    store32(team, call_cdecl(*this, gva::CrowdSetOfPlayer, self, {arg32(0), 1}));
    store32(rec, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(rec)}) == 0) return leave();
    store32(side, load32(load32(rec) + kPlayerSide));
    if (guest::compare_with(*this, cue_elapsed(guest::kElapsedRecent), guest::kRecentLimit) == kBelow) {
        pick(guest::kRecentLine, guest::kPossessionPriority);
    } else if (load32(kLastEventKind) == guest::kEventKind5) {
        call_cdecl(*this, gva::PickRandomCueFromLists, self, {guest::kEvent5Lists, float_arg(0.0f), guest::kEvent5Priority});
    } else if (chance(guest::kCoin)) {
        const uint32_t word = chance(guest::kChanceTeamA) ? guest::kTcTeamA
                              : chance(guest::kCoin)       ? guest::kTcTeamB
                                                           : guest::kTcTeamC;
        pick(guest::team_cue_word(load32(team), word), guest::kPossessionPriority);
    } else if ((load32(kZoneFlags) & kZoneForwardHalf) != 0) {
        pick(static_cast<int32_t>(load32(kGoalMargin)) >= static_cast<int32_t>(guest::kBigLead) ? guest::kBigLeadLine
                                                                                                 : guest::kForwardLine,
             guest::kPossessionPriority);
    } else if ((load32(kZoneFlags) & kZoneMiddle) != 0) {
        pick(guest::kMiddleLine, guest::kPossessionPriority);
    } else if (load32(team) == load32(kTrailingSet) && load32(side) == load32(kTrailingSide) && chance(guest::kCoin)) {
        pick(guest::kTrailingLine, guest::kPossessionPriority);
    } else {
        pick(guest::kPlainLine, guest::kPossessionPriority);
    }
    call_cdecl(*this, gva::ResetBallZoneState, self);
    guest::rearm_countdown(*this, guest::kCountdownPossession, guest::kCoolDownBase, 3, scratch, self);
    store32(kLastEventKind, guest::kNone);
    leave();
}
