// The press handlers of the options screens: the camera-view options and the three settings
// screens (sound levels, vibration, match options). A press moves the cursor over the layout's
// rows, steps the selected row's working value, plays the menu sound at the level of the
// screen, previews the sound levels or the vibration being set, redraws the rows and the cursor
// effects after a change, and leaves through the keep-or-drop question (the match options
// directly). Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/state/state_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
using namespace screens;
using namespace screens::options;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kAccept = 0x41, kBack = 0x82;
constexpr uint32_t kSfxDown = 0x1438, kSfxUp = 0x1479, kSfxLeft = 0x1437, kSfxRight = 0x147D, kSfxAccept = 0x1434,
                   kSfxBack = 0x143A;
// The stored sound settings: the menu sounds' level, the level the chosen sound of row 0 starts
// at, and the front-end background sound's level.
constexpr GuestVa kMenuSoundSetting = 0x389AF8, kChosenSoundSetting = 0x389AF4, kScreenSoundSetting = 0x389AEC;
// The screen input driver's per-pad held words: cleared, a held direction repeats every frame.
constexpr GuestVa kPausePadHeld = 0x34AED4;
constexpr uint32_t kPads = 4;
constexpr uint32_t kCameraViewDefBytes = 148;
constexpr uint32_t kOneF = 0x3F800000;
constexpr uint32_t kLeaveScreen = 7, kMatchOptionsKept = 13, kMatchOptionsDropped = 15;

// The level of a stored setting word, kept at `out`.
void level_of(Routine& rt, GuestVa word, GuestVa out, GuestVa self) {
    level_of_setting(rt, word, self);
    rt.fstp_f32(out);
}

// PlayCue(id, 1, 10, level, 1): a menu sound at the level kept at `level`.
void sound(Routine& rt, uint32_t id, GuestVa level, GuestVa self) {
    call_cdecl(rt, gva::PlayCue, self, {id, 1, 10, load32(level), 1});
}

// A routine of one float argument given a working value or a stored word as a float.
void call_with_float(Routine& rt, GuestVa target, GuestVa word, GuestVa self) {
    rt.fild32(word);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(target, self);
    pop_args(4);
}

// A routine of (number, level) given a working value and the level of the chosen sound setting.
void play_with_level(Routine& rt, GuestVa target, GuestVa number, GuestVa self) {
    level_of_setting(rt, kChosenSoundSetting, self);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(load32(number));
    rt.call(target, self);
    pop_args(8);
}

// The prompt of a screen left through the keep-or-drop question: left keeps, right drops, accept
// stores or only clears and leaves; other presses do nothing. The sound settings screen ends its
// previews and puts the background sound back to its stored level on leaving.
void prompt(Routine& rt, uint32_t mask, GuestVa layout, GuestVa level, GuestVa self) {
    if (mask & kLeft) {
        sound(rt, kSfxLeft, level, self);
        store32(kConfirmChoice, kKeepChanges);
    } else if (mask & kRight) {
        sound(rt, kSfxRight, level, self);
        store32(kConfirmChoice, kDropChanges);
    } else if (mask & kAccept) {
        sound(rt, kSfxAccept, level, self);
        if (load32(kConfirmChoice) == kKeepChanges)
            call_cdecl(rt, gva::StoreOptionValues, self);
        else
            call_cdecl(rt, gva::ScreenClearPending, self);
        if (layout == kSoundLayout) {
            call_with_float(rt, gva::SetScreenSoundLevel, kScreenSoundSetting, self);
            call_cdecl(rt, gva::StopHeldSoundA, self);
            call_cdecl(rt, gva::StopHeldSoundB, self);
            call_cdecl(rt, gva::SetSoundObjectWord476, self, {kOneF});
        }
        call_cdecl(rt, gva::SetupScreen, self, {kLeaveScreen});
    }
}

// The cursor moved down or up over the layout's rows: true when it moved.
bool move_cursor(Routine& rt, GuestVa layout, bool down, GuestVa level, GuestVa self) {
    const uint32_t row = load32(kCursorIndex);
    sound(rt, down ? kSfxDown : kSfxUp, level, self);
    if (down) {
        if (load_s16(layout_row(layout, row + 1) + kRowKeyA) == kEndOfLayout) return false;
        store32(kCursorIndex, row + 1);
    } else {
        if (row == 0) return false;
        store32(kCursorIndex, row - 1);
    }
    return true;
}

void redraw(Routine& rt, GuestVa layout, GuestVa items, GuestVa keys, GuestVa self) {
    call_cdecl(rt, gva::PlaceCursorEffects, self, {layout});
    call_cdecl(rt, gva::ShowOptionValues, self, {layout, items, keys});
}

// Row 0 of the camera-view options: the chosen view stepped, wrapping both ways, over views whose
// word is not 1, and requested at once. The walk ends after the views there are: with none
// selectable the value stays and nothing is requested.
void step_camera_view(Routine& rt, bool up, GuestVa self) {
    const int32_t count = static_cast<int32_t>(call_cdecl(rt, gva::GetCameraViewCount, self));
    int32_t view = load_s32(option_value(0));
    for (int32_t n = 0; n < count; ++n) {
        if (up)
            view = view >= count - 1 ? 0 : view + 1;
        else
            view = view == 0 ? count - 1 : view - 1;
        if (call_cdecl(rt, gva::GetCameraViewWord, self, {static_cast<uint32_t>(view)}) != 1) continue;
        store32(option_value(0), static_cast<uint32_t>(view));
        const GuestVa defs = call_cdecl(rt, gva::GetCameraViewDefs, self);
        call_cdecl(rt, gva::RequestCameraView, self, {load32(defs + kCameraViewDefBytes * static_cast<uint32_t>(view))});
        return;
    }
}

// The sound settings screen after the cursor reached `row`: the previews of the row's sound.
void preview_row(Routine& rt, uint32_t row, GuestVa self) {
    switch (row) {
    case 0:
        call_cdecl(rt, gva::StopHeldSoundB, self);
        call_cdecl(rt, gva::StopHeldSoundA, self);
        break;
    case 1:
        call_cdecl(rt, gva::StopHeldSoundB, self);
        call_cdecl(rt, gva::StopHeldSoundA, self);
        play_with_level(rt, gva::PlayHeldSoundA, option_value(0), self);
        call_with_float(rt, gva::SetHeldSoundALevel, option_value(1), self);
        break;
    case 2:
        call_cdecl(rt, gva::StopHeldSoundA, self);
        call_cdecl(rt, gva::StopHeldSoundB, self);
        break;
    case 3:
        call_cdecl(rt, gva::PlayThrottledSound, self);
        call_with_float(rt, gva::SetHeldSoundBLevel, option_value(3), self);
        call_cdecl(rt, gva::StopHeldSoundA, self);
        break;
    default:
        break;
    }
}

// The sound settings screen after the value of `row` was stepped: the level heard again.
void preview_value(Routine& rt, uint32_t row, GuestVa self) {
    switch (row) {
    case 0:
        play_with_level(rt, gva::PlayExclusiveSound, option_value(0), self);
        call_with_float(rt, gva::SetHeldSoundALevel, option_value(1), self);
        break;
    case 1:
        call_with_float(rt, gva::SetHeldSoundALevel, option_value(1), self);
        break;
    case 2:
        call_with_float(rt, gva::SetScreenSoundLevel, option_value(2), self);
        break;
    case 3:
        call_cdecl(rt, gva::PlayThrottledSound, self);
        call_with_float(rt, gva::SetHeldSoundBLevel, option_value(3), self);
        break;
    default:
        break;
    }
}

// Whether left and right on `row` of `layout` are a level slider's: no sound, and the held words
// cleared so that a held direction slides every frame.
bool slider_row(GuestVa layout, uint32_t row) {
    if (layout == kSoundLayout) return row >= 1;
    if (layout == kMatchLayout) return row == 3;
    if (layout == kVibrationLayout) return row == 5;
    return false;
}
}  // namespace
}  // namespace guest

// (mask): a press on the camera-view options. Row 0 chooses the camera view (requested at once,
// whatever the question later decides), the other rows are switches; back opens the question
// with the cursor where it is. Accept does nothing while browsing.
GUEST_FUNCTION(HandleViewOptionsInput, 0x0C802D) {
    constexpr GuestVa self = gva::HandleViewOptionsInput;
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4;
    const uint32_t mask = arg32(0);
    level_of(*this, kMenuSoundSetting, level, self);
    bool changed = false;
    if (load32(kConfirmChoice) != 0) {
        prompt(*this, mask, kViewLayout, level, self);
    } else if (mask & (kDown | kUp)) {
        changed = move_cursor(*this, kViewLayout, (mask & kDown) != 0, level, self);
    } else if (mask & (kLeft | kRight)) {
        const bool right = (mask & kLeft) == 0;
        sound(*this, right ? kSfxRight : kSfxLeft, level, self);
        changed = true;
        if (load32(kCursorIndex) == 0)
            step_camera_view(*this, right, self);
        else
            call_cdecl(*this, gva::StepOptionValue, self, {right ? 1u : 0xFFFFFFFFu});
    } else if (mask & kBack) {
        sound(*this, kSfxBack, level, self);
        store16(effect_slot(kBackEntry) + kSlotState, kSlotStartOnce);
        store32(kConfirmChoice, kDropChanges);
    }
    if (changed) redraw(*this, kViewLayout, kViewItems, kViewKeys, self);
    frame_leave();
    ret();
}

// (mask, layout, items, keys): a press on one of the settings screens. The sound settings screen
// plays its menu sounds at the level being set on its row 3 (as it stood before this press) and
// previews the sound of each row; the vibration screen pulses the pads when its switch is turned
// on; the match options are kept with accept and dropped with back, without a question.
GUEST_FUNCTION(HandleSettingsInput, 0x0C855C) {
    constexpr GuestVa self = gva::HandleSettingsInput;
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4;
    const uint32_t mask = arg32(0);
    const GuestVa layout = arg32(1);
    const bool sound_screen = layout == kSoundLayout;
    level_of(*this, sound_screen ? option_value(3) : kMenuSoundSetting, level, self);
    bool changed = false;
    if (load32(kConfirmChoice) != 0) {
        prompt(*this, mask, layout, level, self);
    } else if (mask & (kDown | kUp)) {
        changed = move_cursor(*this, layout, (mask & kDown) != 0, level, self);
        if (changed && sound_screen) preview_row(*this, load32(kCursorIndex), self);
    } else if (mask & (kLeft | kRight)) {
        const bool right = (mask & kLeft) == 0;
        const uint32_t row = load32(kCursorIndex);
        if (slider_row(layout, row)) {
            for (uint32_t pad = 0; pad < kPads; ++pad) store32(kPausePadHeld + 4 * pad, 0);
        } else {
            if (layout == kVibrationLayout && row == 3 && right &&
                load32(option_value(3)) !=
                    load32(load32(kCurrentOptionTable) + kOptionEntryBytes * row + kOptionEntryMax)) {
                for (uint32_t pad = 0; pad < kPads; ++pad) call_cdecl(*this, gva::PulsePadRumble, self, {pad});
            }
            sound(*this, right ? kSfxRight : kSfxLeft, level, self);
        }
        call_cdecl(*this, gva::StepOptionValue, self, {right ? 1u : 0xFFFFFFFFu});
        if (sound_screen) preview_value(*this, load32(kCursorIndex), self);
        changed = true;
    } else if (mask & kAccept) {
        if (layout == kMatchLayout) {
            sound(*this, kSfxAccept, level, self);
            store16(effect_slot(kAcceptEntry) + kSlotState, kSlotStartOnce);
            call_cdecl(*this, gva::StoreOptionValues, self);
            call_cdecl(*this, gva::ApplyScreenMatchOptions, self);
            call_cdecl(*this, gva::ClearAndRequestScreen, self, {kMatchOptionsKept});
        }
    } else if (mask & kBack) {
        sound(*this, kSfxBack, level, self);
        store16(effect_slot(kBackEntry) + kSlotState, kSlotStartOnce);
        store32(kCursorIndex, 0);
        if (layout == kMatchLayout)
            call_cdecl(*this, gva::ClearAndRequestScreen, self, {kMatchOptionsDropped});
        else
            store32(kConfirmChoice, kDropChanges);
    }
    if (changed) redraw(*this, layout, arg32(2), arg32(3), self);
    frame_leave();
    ret();
}
