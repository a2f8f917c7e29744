// The match audio's once-per-frame work, run in every game state: in the match state the crowd
// step and, while play runs unfrozen, the cue clocks and the match cue step; then one pass over
// the fifteen request slots that ends finished cues (starting a follow-up a cue names) and
// starts queued cues whose delay has run out, unless a cue of their kind plays or is due
// sooner.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

// Routines of the match code, beside this one.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)

using namespace cues;

namespace guest {
namespace {
// The frame step of the clocks and the delays, the zero of the comparisons and the divisor of a
// kind 3 cue's level with a level term (title image).
constexpr GuestVa kFrameStep = 0x23224C, kZero = 0x2311D8, kMenuLevelDivisor = 0x2311DC;
// The match state, play running, the shoot-out.
constexpr uint32_t kMatchState = 7, kPlayRunning = 3, kShootOut = 4;
// The kind whose cues play at the menu sound level.
constexpr uint32_t kKindMenuLevel = 3;
// The slot words PlayCue is given: any engine slot, the engine priority of a cue and of a
// follow-up, released when the sound stops.
constexpr uint32_t kAnySlot = 0xFFFF, kCuePriority = 10, kFollowUpPriority = 50;
// A follow-up played in its slot: its priority there; queued: its priority.
constexpr uint32_t kFollowUpSlotPriority = 50, kFollowUpQueuedPriority = 99;

bool frozen() { return (load32(kCueFlags) & kCueFlagFreeze) != 0; }

// The slot holds the instance PlayCue gave it: playing with its sound number, or free for none.
void take_instance(GuestVa slot, uint32_t instance) {
    store32(slot + kSlotInstance, instance);
    if (instance != 0) {
        store32(slot + kSlotState, kSlotPlaying);
        store32(slot + kSlotSoundNumber, load32(instance + snd::kInstIndex));
    } else {
        store32(slot + kSlotState, kSlotFree);
    }
}

// Whether the queued cue of `slot` waits: its kind is not 6 and a slot of its kind (itself
// included) plays, or is queued with a delay strictly below its own as the pass has left it.
bool cue_waits(Routine& rt, GuestVa slot) {
    if (load32(slot + kSlotCategory) == static_cast<uint32_t>(kCategoryNeverWaits)) return false;
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa other = cue_slot(k);
        if (load32(other + kSlotCategory) != load32(slot + kSlotCategory)) continue;
        if (load_s32(other + kSlotState) == kSlotPlaying) return true;
        if (load_s32(other + kSlotState) == kSlotQueued) {
            rt.fld_f32(other + kSlotDelay);
            if (rt.fcomp(loadf32(slot + kSlotDelay)) == kBelow) return true;
        }
    }
    return false;
}

// The level a due cue starts at, into the f32 word at `level`: a kind 3 cue at the menu sound
// level, with a level term at (term + that level) / the divisor; any other at the level of the
// sound setting, times the level term when it has one.
void due_level(Routine& rt, GuestVa slot, GuestVa level, GuestVa self) {
    if (load32(slot + kSlotCategory) == kKindMenuLevel) {
        rt.fld_f32(slot + kSlotLevel);
        if (rt.fcomp(K(kZero)) == kEqual) {
            store32(level, load32(kMenuSoundLevel));
        } else {
            rt.fld_f32(slot + kSlotLevel);
            rt.fadd(loadf32(kMenuSoundLevel));
            rt.fdiv(K(kMenuLevelDivisor));
            rt.fstp_f32(level);
        }
        return;
    }
    level_of_setting(rt, kSoundSetting, self);
    rt.fld_f32(slot + kSlotLevel);
    if (rt.fcomp(K(kZero)) != kEqual) rt.fmul(loadf32(slot + kSlotLevel));
    rt.fstp_f32(level);
}
}  // namespace
}  // namespace guest

// (): the crowd step in every frame of the match state; the clocks (the countdowns lowered, the
// elapsed times raised by the frame step) and, but in the shoot-out, the match cue step only
// while play runs unfrozen. Then the slot pass: a playing cue ends when its instance has left
// the engine's lists, has stopped with its sound, or plays another sound now (stopped with
// another number it plays on); an ended cue with a follow-up starts it and the pass ends there
// for this frame. A queued cue counts its delay down while unfrozen and starts once due and not
// waiting; PlayCue refusing it frees the slot.
GUEST_FUNCTION(UpdateStateAudio, 0x13CF63) {
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4, self = gva::UpdateStateAudio;
    if (call_cdecl(*this, gva::GetGameState, self) == guest::kMatchState) {
        call_cdecl(*this, gva::CrowdAudioFrame, self);
        if (call_cdecl(*this, gva::GetMatchSituation, self) == guest::kPlayRunning && !guest::frozen()) {
            for (uint32_t k = 0; k < kCountdownCount; ++k) {
                fld_f32(cue_countdown(k));
                fsub(K(guest::kFrameStep));
                fstp_f32(cue_countdown(k));
            }
            for (uint32_t k = 0; k < kElapsedCount; ++k) {
                fld_f32(guest::kFrameStep);
                fadd(loadf32(cue_elapsed(k)));
                fstp_f32(cue_elapsed(k));
            }
            if (call_cdecl(*this, gva::GetMatchPeriod, self) != guest::kShootOut) call_cdecl(*this, gva::MatchEventCues, self);
        }
    }
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa s = cue_slot(k);
        if (load_s32(s + kSlotState) == kSlotFree) continue;
        if (load_s32(s + kSlotState) == kSlotPlaying) {
            if (call_cdecl(*this, gva::SndInstanceInActiveList, self, {load32(s + kSlotInstance)}) == 0)
                store32(s + kSlotInstance, 0);
            bool ended = load32(s + kSlotInstance) == 0;
            if (!ended && call_cdecl(*this, gva::SndInstanceIsActive, self, {load32(s + kSlotInstance)}) == 0 &&
                load32(load32(s + kSlotInstance) + snd::kInstIndex) == load32(s + kSlotSoundNumber))
                ended = true;
            if (!ended && call_cdecl(*this, gva::SndInstanceIsActive, self, {load32(s + kSlotInstance)}) != 0 &&
                load32(load32(s + kSlotInstance) + snd::kInstIndex) != load32(s + kSlotSoundNumber))
                ended = true;
            if (!ended) continue;
            store32(s + kSlotInstance, 0);
            store32(s + kSlotState, kSlotFree);
            if (load32(s + kSlotFollowUp) != kNoFollowUp) {
                call_cdecl(*this, gva::StartFollowUpCue, self, {s});
                break;
            }
        } else if (load_s32(s + kSlotState) == kSlotQueued && !guest::frozen()) {
            fld_f32(s + kSlotDelay);
            fsub(K(guest::kFrameStep));
            fstp_f32(s + kSlotDelay);
            fld_f32(s + kSlotDelay);
            if ((fcomp(K(guest::kZero)) & (kBelow | kEqual)) == 0) continue;
            if (guest::cue_waits(*this, s)) continue;
            guest::due_level(*this, s, level, self);
            guest::take_instance(s, call_cdecl(*this, gva::PlayCue, self,
                                               {load32(s + kSlotCue), guest::kAnySlot, guest::kCuePriority, load32(level),
                                                cues::kFreeWhenStopped}));
        }
    }
    frame_leave();
    ret();
}

// (slot): the follow-up of a cue that has just ended. Due at once (its delay at or below 0), the
// slot plays it itself at the menu sound level, with priority 50 and no follow-up of its own;
// later, it is queued as a new cue of the kind with its delay as the delay, priority 99, and the
// slot stays free.
GUEST_FUNCTION(StartFollowUpCue, 0x13E14A) {
    frame_enter();
    const GuestVa self = gva::StartFollowUpCue;
    fld_f32(arg32(0) + kSlotFollowUpDelay);
    if (fcomp(K(guest::kZero)) & (kBelow | kEqual)) {
        store32(arg32(0) + kSlotCue, load32(arg32(0) + kSlotFollowUp));
        store32(arg32(0) + kSlotDelay, 0);
        store32(arg32(0) + kSlotPriority, guest::kFollowUpSlotPriority);
        store32(arg32(0) + kSlotFollowUp, kNoFollowUp);
        guest::take_instance(arg32(0), call_cdecl(*this, gva::PlayCue, self,
                                                  {load32(arg32(0) + kSlotCue), guest::kAnySlot, guest::kFollowUpPriority,
                                                   load32(kMenuSoundLevel), cues::kFreeWhenStopped}));
    } else {
        call_cdecl(*this, gva::QueueCueRequest, self,
                   {load32(arg32(0) + kSlotFollowUp), load32(arg32(0) + kSlotCategory), load32(arg32(0) + kSlotFollowUpDelay),
                    guest::kFollowUpQueuedPriority, kNoFollowUp, 0, 0});
    }
    frame_leave();
    ret();
}
