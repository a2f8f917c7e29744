// The sounds the game flow and the screens ask for outside the match cue step: the flow's
// signal, the lines after an attempt of the shoot-out and before a kick when one side leads by
// more than the kicks left can make up, the reload of every sound bank, and the pause and resume
// of every playing cue around a screen.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(PreloadSoundBanks, 0x071A42)

using namespace cues;

namespace guest {
namespace {
constexpr uint32_t kSignalSound = 5212, kAnySlot = 0xFFFF, kSignalPriority = 12, kSignalFlags = 1;
// The lines after an attempt: a success, a failure's stir and its line.
constexpr GuestVa kSuccessLine = 0x257C7C, kFailureStir = 0x252478, kFailureLine = 0x255594;
// The tallies of the two sides, and the lines of a side behind and a side ahead.
constexpr GuestVa kTally0 = 0x34B504, kTally1 = 0x34E108, kBehindLine = 0x254B2C, kAheadLine = 0x254B68;
constexpr int32_t kKicksPerSide = 5;
constexpr uint32_t kUnitFactor = float_arg(1.0f);
}  // namespace
}  // namespace guest

// (): the flow's signal at the user's level; the instance.
GUEST_FUNCTION(PlaySignalCue, 0x13E78D) {
    frame_enter();
    guest::answer(call_cdecl(*this, gva::PlaySfx, gva::PlaySignalCue,
                             {guest::kSignalSound, guest::kAnySlot, guest::kSignalPriority, guest::kSignalFlags}));
}

// (success): a success's line, or a failure's stir and line; what the last pick answered.
GUEST_FUNCTION(CueAttemptResult, 0x13E829) {
    frame_enter();
    const GuestVa self = gva::CueAttemptResult;
    if (arg32(0) != 0)
        return guest::answer(call_cdecl(*this, gva::PickRandomCue, self, {guest::kSuccessLine, float_arg(0.05f), 85}));
    call_cdecl(*this, gva::PickRandomCueWithLevel, self, {guest::kFailureStir, float_arg(0.0f), 75, float_arg(1.02f)});
    guest::answer(call_cdecl(*this, gva::PickRandomCue, self, {guest::kFailureLine, float_arg(0.04f), 80}));
}

// (attempts, side): while no category-3 cue is busy, a line for the side when it trails or leads
// by at least the margin: the kicks the side has left of five, at least 1.
GUEST_FUNCTION(PlayShootoutKickCue, 0x13E874) {
    frame_enter(12);
    const GuestVa own = cpu.ebp - 4, other = cpu.ebp - 8, margin = cpu.ebp - 12, self = gva::PlayShootoutKickCue;
    if (call_cdecl(*this, gva::IsCueCategoryIdle, self, {kCueCategory}) == 0) {
        frame_leave();
        return ret();
    }
    store32(own, load32(arg32(1) == 0 ? guest::kTally0 : guest::kTally1));
    store32(other, load32(arg32(1) == 0 ? guest::kTally1 : guest::kTally0));
    const int32_t attempts = static_cast<int32_t>(arg32(0));
    store32(margin, static_cast<uint32_t>(attempts < guest::kKicksPerSide ? guest::kKicksPerSide - attempts : 1));
    if (load_s32(own) + load_s32(margin) <= load_s32(other))
        guest::pick_cue(*this, guest::kBehindLine, 0.0f, 50, self);
    else if (load_s32(other) + load_s32(margin) <= load_s32(own))
        guest::pick_cue(*this, guest::kAheadLine, 0.0f, 50, self);
    frame_leave();
    ret();
}

// (): with sound on every sound of the sound object stopped, every bank released, then every
// bank loaded again; what the load of the banks answered.
GUEST_FUNCTION(ReloadAllSoundBanks, 0x13EC99) {
    frame_enter();
    const GuestVa self = gva::ReloadAllSoundBanks;
    if (load32(kSoundObject) != 0) call_cdecl(*this, gva::SndBankStopAll, self, {load32(kSoundObject)});
    call_cdecl(*this, gva::SoundBankUnloadAll, self);
    guest::answer(call_cdecl(*this, gva::PreloadSoundBanks, self));
}

// (): every playing cue's sound held; with sound on the sound object's level factor 0.
GUEST_FUNCTION(PauseCueSounds, 0x13ECB6) {
    frame_enter(4);
    const GuestVa k = cpu.ebp - 4, self = gva::PauseCueSounds;
    for (store32(k, 0); load32(k) < kCueSlotCount; store32(k, load32(k) + 1)) {
        const GuestVa slot = cue_slot(load32(k));
        if (load_s32(slot + kSlotState) == kSlotPlaying)
            call_cdecl(*this, gva::SndInstancePause, self, {load32(slot + kSlotInstance)});
    }
    if (load32(kSoundObject) != 0) call_cdecl(*this, gva::SndBankSetField476, self, {load32(kSoundObject), 0});
    frame_leave();
    ret();
}

// (): every playing cue resumed, but one whose sound ended or whose instance now plays another
// sound, which is freed; with sound on the sound object's level factor 1.0.
GUEST_FUNCTION(ResumeCueSounds, 0x13ED1C) {
    frame_enter(4);
    const GuestVa k = cpu.ebp - 4, self = gva::ResumeCueSounds;
    for (store32(k, 0); load32(k) < kCueSlotCount; store32(k, load32(k) + 1)) {
        const GuestVa slot = cue_slot(load32(k));
        if (load_s32(slot + kSlotState) != kSlotPlaying) continue;
        if (call_cdecl(*this, gva::SndInstanceIsActive, self, {load32(slot + kSlotInstance)}) == 0 ||
            load32(load32(slot + kSlotInstance) + snd::kInstIndex) != load32(slot + kSlotSoundNumber)) {
            store32(slot + kSlotState, kSlotFree);
            store32(slot + kSlotInstance, 0);
        } else {
            call_cdecl(*this, gva::SndInstanceResume, self, {load32(slot + kSlotInstance)});
        }
    }
    if (load32(kSoundObject) != 0)
        call_cdecl(*this, gva::SndBankSetField476, self, {load32(kSoundObject), guest::kUnitFactor});
    frame_leave();
    ret();
}
