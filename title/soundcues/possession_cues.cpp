// The cues of the ball changing hands in open play. A ball test of the match state that succeeds
// sounds at once, marks which of its two tests it was and draws a line and the crowd's reaction;
// a player taking the ball then gets a quick reaction to that test when it came just before, the
// possession commentary, or a crowd line paced by a cool-down, and a ball taken with no previous
// owner silences the queued team lines.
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
