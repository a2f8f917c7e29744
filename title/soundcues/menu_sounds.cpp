// The front-end screens' own sounds, played outside the cue slots: three held-sound words (A for
// the screens' numbered sounds, B for a sound that may start at most every half second, C for a
// loop that never overlaps itself) with their stops and level updates, the level of a sound the
// screens hold themselves, the menu sound level worked out from its setting, and a word passed to
// the sound object.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)

using namespace cues;

namespace guest {
namespace {
// The held sounds (SoundInstance, 0 none), and the one the screens start and stop themselves.
constexpr GuestVa kHeldSoundA = 0x3B437C, kHeldSoundB = 0x3B4388, kHeldSoundC = 0x3B4384, kScreenHeldSound = 0x34384C;
// The setting of the menu sound level.
constexpr GuestVa kMenuSoundSetting = 0x389AF4;
// The screens' sound ids by sound number (i16): the exclusive sounds and held sound A's.
constexpr GuestVa kExclusiveIds = 0x2B9FFC, kHeldAIds = 0x2BA008;
// Held sound B: its sound, the tick count of its last start and the least time between starts.
constexpr uint32_t kThrottledSound = 5260, kThrottleMs = 500;
constexpr GuestVa kThrottleStamp = 0x3B4360;
// Held sound C: its sound and its share of the user's level (title image).
constexpr uint32_t kLoopSound = 5263;
constexpr GuestVa kLoopFactor = 0x2312D4;
// Every menu sound: any slot, priority 80, kept when it stops.
constexpr uint32_t kAnySlot = 0xFFFF, kMenuPriority = 80, kMenuFlags = 0;
constexpr uint32_t kUnitLevel = float_arg(1.0f);

uint32_t play_menu_sound(Routine& rt, uint32_t id, uint32_t level, GuestVa self) {
    return call_cdecl(rt, gva::PlayCue, self, {id, kAnySlot, kMenuPriority, level, kMenuFlags});
}

// The sound id of entry `number` of a screen's id table, sign-extended.
uint32_t screen_sound_id(GuestVa table, uint32_t number) {
    return static_cast<uint32_t>(static_cast<int32_t>(load_s16(table + 2 * number)));
}

// A held sound stopped (flagged to be freed, released) and its word cleared, whether it held one
// or not.
void stop_held(Routine& rt, GuestVa held, GuestVa self) {
    release_held(rt, held, self);
    store32(held, 0);
}

// A held sound's level set from a setting (the f32 argument 0); nothing while the word is 0.
void set_held_level(Routine& rt, GuestVa held, GuestVa self) {
    if (load32(held) == 0) return;
    push32(arg32(0));
    rt.call(gva::VolumeStepToLevel, self);
    pop_args(4);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(load32(held));
    rt.call(gva::SndInstanceSetLevel, self);
    pop_args(8);
}
}  // namespace
}  // namespace guest

// (): the menu sound level from its setting.
GUEST_FUNCTION(UpdateMenuSoundLevel, 0x13EE18) {
    frame_enter();
    guest::level_of_setting(*this, guest::kMenuSoundSetting, gva::UpdateMenuSoundLevel);
    fstp_f32(kMenuSoundLevel);
    frame_leave();
    ret();
}

// (): held sound A stopped.
GUEST_FUNCTION(StopHeldSoundA, 0x13EE35) {
    frame_enter();
    guest::stop_held(*this, guest::kHeldSoundA, gva::StopHeldSoundA);
    frame_leave();
    ret();
}

// (): the stop before an exclusive sound: held sound A's.
GUEST_FUNCTION(StopExclusiveSound, 0x13EE75) {
    frame_enter();
    call_cdecl(*this, gva::StopHeldSoundA, gva::StopExclusiveSound);
    frame_leave();
    ret();
}

// (): held sound B stopped.
GUEST_FUNCTION(StopHeldSoundB, 0x13EE7F) {
    frame_enter();
    guest::stop_held(*this, guest::kHeldSoundB, gva::StopHeldSoundB);
    frame_leave();
    ret();
}

// (setting f32): held sound A at the setting's level.
GUEST_FUNCTION(SetHeldSoundALevel, 0x13EEBF) {
    frame_enter();
    guest::set_held_level(*this, guest::kHeldSoundA, gva::SetHeldSoundALevel);
    frame_leave();
    ret();
}

// (setting f32): the screens' own held sound at the setting's level.
GUEST_FUNCTION(SetScreenSoundLevel, 0x13EEF2) {
    frame_enter();
    guest::set_held_level(*this, guest::kScreenHeldSound, gva::SetScreenSoundLevel);
    frame_leave();
    ret();
}

// (setting f32): held sound B at the setting's level.
GUEST_FUNCTION(SetHeldSoundBLevel, 0x13EF25) {
    frame_enter();
    guest::set_held_level(*this, guest::kHeldSoundB, gva::SetHeldSoundBLevel);
    frame_leave();
    ret();
}

// (number, level f32): the sound of the number into held sound A, over whatever it held (that
// sound plays on untracked). The instance.
GUEST_FUNCTION(PlayHeldSoundA, 0x13EF58) {
    frame_enter();
    store32(guest::kHeldSoundA, guest::play_menu_sound(*this, guest::screen_sound_id(guest::kHeldAIds, arg32(0)), arg32(1),
                                                       gva::PlayHeldSoundA));
    guest::answer(load32(guest::kHeldSoundA));
}

// (number, level f32): held sound A stopped, then the exclusive sound of the number into it. The
// instance.
GUEST_FUNCTION(PlayExclusiveSound, 0x13EF83) {
    frame_enter();
    const GuestVa self = gva::PlayExclusiveSound;
    call_cdecl(*this, gva::StopExclusiveSound, self);
    store32(guest::kHeldSoundA,
            guest::play_menu_sound(*this, guest::screen_sound_id(guest::kExclusiveIds, arg32(0)), arg32(1), self));
    guest::answer(load32(guest::kHeldSoundA));
}

// (): at most every 500 ms by the tick count (an unsigned difference, so a wrapped count still
// lets it start), held sound B stopped and started again at level 1.0, and the time kept.
GUEST_FUNCTION(PlayThrottledSound, 0x13EFB3) {
    frame_enter(4);
    const GuestVa now = cpu.ebp - 4, self = gva::PlayThrottledSound;
    store32(now, call_cdecl(*this, gva::TitleGetTickCount, self));
    if (load32(now) - load32(guest::kThrottleStamp) < guest::kThrottleMs) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::StopHeldSoundB, self);
    store32(guest::kHeldSoundB, guest::play_menu_sound(*this, guest::kThrottledSound, guest::kUnitLevel, self));
    store32(guest::kThrottleStamp, call_cdecl(*this, gva::TitleGetTickCount, self));
    frame_leave();
    ret();
}

// (value): the word +476 of the sound object; nothing with sound off.
GUEST_FUNCTION(SetSoundObjectWord476, 0x13F004) {
    frame_enter();
    if (load32(kSoundObject) != 0)
        call_cdecl(*this, gva::SndBankSetField476, gva::SetSoundObjectWord476, {load32(kSoundObject), arg32(0)});
    frame_leave();
    ret();
}

// (): the loop into held sound C at a share of the user's level, unless it holds one already.
GUEST_FUNCTION(PlayHeldSoundC, 0x13F01C) {
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4, self = gva::PlayHeldSoundC;
    if (load32(guest::kHeldSoundC) != 0) {
        frame_leave();
        return ret();
    }
    guest::level_of_setting(*this, kSoundSetting, self);
    fmul(K(guest::kLoopFactor));
    fstp_f32(level);
    store32(guest::kHeldSoundC, guest::play_menu_sound(*this, guest::kLoopSound, load32(level), self));
    frame_leave();
    ret();
}

// (): held sound C stopped.
GUEST_FUNCTION(StopHeldSoundC, 0x13F06A) {
    frame_enter();
    guest::stop_held(*this, guest::kHeldSoundC, gva::StopHeldSoundC);
    frame_leave();
    ret();
}
