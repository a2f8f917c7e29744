// The audio-cue state as a match starts it: the held sounds flagged to be freed and every sound
// of the sound object stopped, the fifteen request slots cleared, the cue clocks drawn and set,
// the ball zone words cleared, the words in which the cue routines remember what happened last
// reset, the crowd's levels at their base, the menu sound level worked out again and the sound
// object's level factor at 1.0. Beside them the flags reset of the opening cues and the clocks
// shut for good of the shoot-out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

using namespace cues;

namespace guest {
namespace {
// The base of the clocks' random start values (title image).
constexpr GuestVa kCountdownBase = 0x231288;
// Immediate floats of the resets.
constexpr uint32_t kFar = float_arg(9999.0f), kFarBack = float_arg(-9999.0f), kShut = float_arg(99999.0f),
                   kShutBack = float_arg(-99999.0f), kSampleStart = float_arg(2.0f), kStrikeStart = float_arg(5.0f),
                   kCrowdBase = float_arg(0.92f), kZero = float_arg(0.0f), kUnitFactor = float_arg(1.0f);
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kGoalsNeverLevel = -9999;
// The held sounds, in the order they are flagged and cleared.
constexpr GuestVa kHeld[] = {kHeldRoar, kHeldSummary, kHeldClosing, kAmbience};
}  // namespace
}  // namespace guest

// (): the match reset, the menu sound level from its setting, the sound object's factor 1.0.
GUEST_FUNCTION(ResetAudioCueState, 0x13C917) {
    frame_enter();
    const GuestVa self = gva::ResetAudioCueState;
    call_cdecl(*this, gva::ResetCueMatchState, self);
    call_cdecl(*this, gva::UpdateMenuSoundLevel, self);
    call_cdecl(*this, gva::SetSoundObjectWord476, self, {guest::kUnitFactor});
    frame_leave();
    ret();
}

// (): the held sounds released and the slots cleared, the clocks reset, then what a match start
// adds: the reaction countdown, the time since the last goal and the repeat-team clock far off,
// the goal and player-event words forgotten, the freeze and the held ball-test event cleared,
// both crowd levels at their base.
GUEST_FUNCTION(ResetCueMatchState, 0x13C96E) {
    frame_enter();
    const GuestVa self = gva::ResetCueMatchState;
    call_cdecl(*this, gva::ReleaseHeldCueSounds, self);
    call_cdecl(*this, gva::ResetCueTimers, self);
    store32(cue_countdown(kCountdownReaction), guest::kFar);
    store32(cue_elapsed(6), guest::kFar);
    store32(cue_elapsed(9), guest::kFar);
    store32(cues::kPrevGoalSide, guest::kNone);
    store32(kLastEventKind, guest::kNone);
    store32(cues::kLastPositionTeam, guest::kNone);
    store32(cues::kGoalsSinceLevel, static_cast<uint32_t>(guest::kGoalsNeverLevel));
    store32(kSideRun, 0);
    store32(kSideRunSide, guest::kNone);
    store32(kCueFlags, load32(kCueFlags) & ~(kCueFlagFreeze | kCueFlagBallTest));
    store32(kCrowdLevel, guest::kCrowdBase);
    store32(kCrowdTarget, guest::kCrowdBase);
    frame_leave();
    ret();
}

// (): the four held sounds flagged to be freed when stopped, every sound of the sound object
// stopped (while sound is on), the held words and the slots cleared (each slot's sound number
// and follow-up delay kept), the zone words reset.
GUEST_FUNCTION(ReleaseHeldCueSounds, 0x13C762) {
    frame_enter();
    const GuestVa self = gva::ReleaseHeldCueSounds;
    for (const GuestVa held : guest::kHeld)
        if (load32(held) != 0) store32(load32(held) + snd::kInstFlags, load32(load32(held) + snd::kInstFlags) | cues::kFreeWhenStopped);
    if (load32(kSoundObject) != 0) call_cdecl(*this, gva::SndBankStopAll, self, {load32(kSoundObject)});
    for (const GuestVa held : guest::kHeld) store32(held, 0);
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        store32(slot + kSlotState, 0);
        store32(slot + kSlotInstance, 0);
        store32(slot + kSlotCue, 0);
        store32(slot + kSlotCategory, 0);
        store32(slot + kSlotDelay, guest::kZero);
        store32(slot + kSlotMark, 0);
        store32(slot + kSlotPriority, 0);
        store32(slot + kSlotFollowUp, kNoFollowUp);
        store32(slot + kSlotLevel, 0);
    }
    call_cdecl(*this, gva::ResetBallZoneState, self);
    frame_leave();
    ret();
}

// (): every countdown drawn in index order as base + (rand & 7), the elapsed times far off (but
// the time since the last goal and the repeat-team clock, which the match reset alone sets), the
// situation, free-kick and strike clocks at their starts, the owner-change, sustained-play and
// phase-2 times far back; the reaction words and the crowd target reset, the zone words cleared.
GUEST_FUNCTION(ResetCueTimers, 0x13C65B) {
    frame_enter(4);
    const GuestVa draw = cpu.ebp - 4, self = gva::ResetCueTimers;
    for (uint32_t k = 0; k < kCountdownCount; ++k) {
        store32(draw, call_cdecl(*this, gva::CrtRand, self) & 7);
        fild32(draw);
        fadd(K(guest::kCountdownBase));
        fstp_f32(cue_countdown(k));
    }
    for (uint32_t k = 0; k < kElapsedCount; ++k)
        if (k != 6 && k != 9) store32(cue_elapsed(k), guest::kFar);
    store32(cue_countdown(9), guest::kZero);
    store32(cue_countdown(8), guest::kZero);
    store32(cue_countdown(14), guest::kStrikeStart);
    store32(cue_elapsed(kElapsedSustained), guest::kFarBack);
    store32(cue_elapsed(kElapsedOwner), guest::kFarBack);
    store32(cue_elapsed(kElapsedPhase2), guest::kFarBack);
    store32(kSideRun, 0);
    store32(kRunClass, 0);
    store32(kLastEventTail, 0);
    store32(kZoneOwner, guest::kNone);
    store32(cues::kLastBallAction, guest::kNone);
    store32(kLastEventKind, guest::kNone);
    store32(kCrowdTarget, guest::kCrowdBase);
    call_cdecl(*this, gva::ResetBallZoneState, self);
    frame_leave();
    ret();
}

// (): the zone word, its two samples and the ball's copies cleared; the next sample in 2.0.
GUEST_FUNCTION(ResetBallZoneState, 0x13BF77) {
    frame_enter();
    for (const GuestVa word : {kZoneFlags, kPrevSample + kSampleZone, kOlderSample + kSampleZone, kZoneX, kZoneZ,
                               kPrevSample + kSampleX, kPrevSample + kSampleZ, kOlderSample + kSampleX, kOlderSample + kSampleZ})
        store32(word, 0);
    store32(cue_countdown(kCountdownSample), guest::kSampleStart);
    frame_leave();
    ret();
}

// (): the goal margin and the flow counters' copies 0, the flags word exactly the last-minute
// bit, no event code given since the opening.
GUEST_FUNCTION(ResetCueFlags, 0x13C8BF) {
    frame_enter();
    store32(cues::kGoalMargin, 0);
    store32(kCueFlags, 0);
    store32(kCueFlags, load32(kCueFlags) | kCueFlagLastMinute);
    store32(cues::kSide0Count6, 0);
    store32(cues::kSide1Count6, 0);
    store32(cues::kSide0Count7, 0);
    store32(cues::kSide1Count7, 0);
    store32(cues::kHighestEvent, guest::kNone);
    frame_leave();
    ret();
}

// (): every countdown shut and every elapsed time far back, until the clocks are reset.
GUEST_FUNCTION(ClearCueTimers, 0x13C603) {
    frame_enter();
    for (uint32_t k = 0; k < kCountdownCount; ++k) store32(cue_countdown(k), guest::kShut);
    for (uint32_t k = 0; k < kElapsedCount; ++k) store32(cue_elapsed(k), guest::kShutBack);
    frame_leave();
    ret();
}
