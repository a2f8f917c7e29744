// The crowd during a match: one held ambience sound whose level, paced by a timer, moves a step
// at a time toward a target that follows the ball along the pitch (louder and higher away from
// the half line, at its base in the owner's own half or while a special crowd sound is held),
// and crowd-set cues of the two sides' crowd sets kept coming one at a time, each started at
// once with a random pan and taken into a slot as kind 2.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the match code and the camera, beside this one.
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cues;

namespace guest {
namespace {
// The frame step, the pacing period of the crowd level, the base of the crowd-set cue's re-arm
// time, the zero of the comparisons and the crowd-set cue's level factor (title image).
constexpr GuestVa kFrameStep = 0x23224C, kPacingPeriod = 0x231354, kCrowdSetRearm = 0x2313EC, kZero = 0x2311D8,
                  kCrowdSetLevel = 0x23ED08;
// The lively zone along the pitch, the target's base and x divisor, its high bound, the level's
// step and its cap (title image).
constexpr GuestVa kLivelyHigh = 0x231FFC, kLivelyLow = 0x2320BC, kTargetBase = 0x2320D0, kTargetDivisor = 0x23F028,
                  kTargetHigh = 0x23EDC8, kLevelStep = 0x23EC8C, kLevelCap = 0x2311C8;
// Immediate floats: the base and top targets, the capped level, the ratio a crowd-set cue plays at.
constexpr uint32_t kTargetAtBase = float_arg(0.92f), kTargetAtTop = float_arg(0.96f), kLevelAtCap = float_arg(1.0f),
                   kPlainRatio = float_arg(1.0f);
constexpr uint32_t kKindCrowdSet = 2, kCrowdSetPriority = 15, kAnySlot = 0xFFFF;
constexpr uint32_t kEvenChance = 128;
}  // namespace
}  // namespace guest

// (): the pacing timer grows every frame of the match state (frozen clocks or not) and, at its
// period, steps the crowd level and starts again. While no special crowd sound is held, a
// crowd-set cue queued or playing re-arms the crowd-set countdown every frame; with none and the
// countdown run out, a cue of side 0's or side 1's crowd set (an even chance) starts at once and
// is taken as a playing kind 2 cue. The countdown is not re-armed at the start: the cue's slot
// does that from the next frame on. A sound the engine does not start takes no slot, and the
// next frame draws again.
GUEST_FUNCTION(CrowdAudioFrame, 0x13D2A8) {
    frame_enter(28);
    const GuestVa set_a = cpu.ebp - 4, set_b = cpu.ebp - 8, pan = cpu.ebp - 12, cue = cpu.ebp - 16, level = cpu.ebp - 20,
                  scratch = cpu.ebp - 24, instance = cpu.ebp - 28, self = gva::CrowdAudioFrame;
    fld_f32(guest::kFrameStep);
    fadd(loadf32(kCrowdPacing));
    fstp_f32(kCrowdPacing);
    fld_f32(kCrowdPacing);
    if (fcomp(K(guest::kPacingPeriod)) != kBelow) {
        call_cdecl(*this, gva::StepCrowdLevel, self);
        store32(kCrowdPacing, 0);
    }
    if (load32(kHeldRoar) == 0) {
        for (uint32_t k = 0; k < kCueSlotCount; ++k) {
            const GuestVa slot = cue_slot(k);
            if (load_s32(slot + kSlotState) != kSlotFree && load32(slot + kSlotCategory) == guest::kKindCrowdSet) {
                guest::rearm_countdown(*this, kCountdownCrowdSet, guest::kCrowdSetRearm, 7, scratch, self);
                frame_leave();
                return ret();
            }
        }
        fld_f32(cue_countdown(kCountdownCrowdSet));
        if (fcomp(K(guest::kZero)) == kBelow) {
            store32(set_a, call_cdecl(*this, gva::CrowdSetOfSide, self, {0}));
            store32(set_b, call_cdecl(*this, gva::CrowdSetOfSide, self, {1}));
            guest::random_pan(*this, pan, scratch, self);
            const uint32_t set =
                call_cdecl(*this, gva::RandomChance256, self, {guest::kEvenChance}) != 0 ? load32(set_a) : load32(set_b);
            store32(cue, call_cdecl(*this, gva::PickCueAvoidRecent, self, {crowd_set_list(set, kSetCrowdCue)}));
            const uint32_t bank = call_cdecl(*this, gva::SoundIdBank, self, {load32(cue)});
            const uint32_t index = call_cdecl(*this, gva::SoundIdIndex, self, {load32(cue)});
            guest::level_of_setting(*this, kSoundSetting, self);
            fmul(K(guest::kCrowdSetLevel));
            fstp_f32(level);
            store32(instance, call_cdecl(*this, gva::SndPlayWithParams, self,
                                         {bank, index, guest::kAnySlot, guest::kCrowdSetPriority, load32(level), load32(pan),
                                          guest::kPlainRatio, cues::kFreeWhenStopped}));
            call_cdecl(*this, gva::AdoptPlayingCue, self,
                       {load32(cue), guest::kKindCrowdSet, 0, guest::kCrowdSetPriority, kNoFollowUp, 0, guest::kPlainRatio,
                        load32(instance)});
        }
    }
    frame_leave();
    ret();
}

// (): while the ambience is held, the target from the ball's x (the base plus |x| over the
// divisor, strictly inside the lively zone and outside the owner's own half; else 0.92), held at
// 0.92 while the special crowd sound is held or below the base and at 0.96 above the high bound;
// the level one step toward it (unclipped, so it swings around the target), exactly 1.0 above
// the cap; applied to the ambience as its level (times the sound setting's) and then as its
// frequency ratio, which the voices take at the next application.
GUEST_FUNCTION(StepCrowdLevel, 0x13D4AF) {
    frame_enter(8);
    const GuestVa x = cpu.ebp - 4, applied = cpu.ebp - 8, self = gva::StepCrowdLevel;
    if (load32(kAmbience) == 0) {
        frame_leave();
        return ret();
    }
    call(gva::GetBallX, self);
    fstp_f32(x);
    bool lively = (load32(kZoneFlags) & kZoneBackHalf) == 0;
    if (lively) {
        fld_f32(x);
        lively = fcomp(K(guest::kLivelyHigh)) == kBelow;
    }
    if (lively) {
        fld_f32(x);
        lively = fcomp(K(guest::kLivelyLow)) == kAbove;
    }
    if (lively) {
        fld_f32(x);
        if (fcomp(K(guest::kZero)) == kBelow) {
            fld_f32(guest::kZero);
            fsub(loadf32(x));
        } else {
            fld_f32(x);
        }
        fdiv(K(guest::kTargetDivisor));
        fadd(K(guest::kTargetBase));
        fstp_f32(kCrowdTarget);
    } else {
        store32(kCrowdTarget, guest::kTargetAtBase);
    }
    if (load32(kHeldRoar) != 0) {
        store32(kCrowdTarget, guest::kTargetAtBase);
    } else {
        fld_f32(kCrowdTarget);
        if (fcomp(K(guest::kTargetBase)) == kBelow) {
            store32(kCrowdTarget, guest::kTargetAtBase);
        } else {
            fld_f32(kCrowdTarget);
            if (fcomp(K(guest::kTargetHigh)) == kAbove) store32(kCrowdTarget, guest::kTargetAtTop);
        }
    }
    fld_f32(kCrowdTarget);
    const X87Outcome toward = fcomp(loadf32(kCrowdLevel));
    if (toward == kBelow) {
        fld_f32(kCrowdLevel);
        fsub(K(guest::kLevelStep));
        fstp_f32(kCrowdLevel);
    } else if (toward == kAbove) {
        fld_f32(guest::kLevelStep);
        fadd(loadf32(kCrowdLevel));
        fstp_f32(kCrowdLevel);
    }
    fld_f32(kCrowdLevel);
    if (fcomp(K(guest::kLevelCap)) == kAbove) store32(kCrowdLevel, guest::kLevelAtCap);
    guest::level_of_setting(*this, kSoundSetting, self);
    fmul(loadf32(kCrowdLevel));
    fstp_f32(applied);
    call_cdecl(*this, gva::SndInstanceSetLevel, self, {load32(kAmbience), load32(applied)});
    call_cdecl(*this, gva::SndInstanceSetPitch, self, {load32(kAmbience), load32(kCrowdLevel)});
    frame_leave();
    ret();
}
