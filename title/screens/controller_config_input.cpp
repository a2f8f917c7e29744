// The controller-configuration screen's input: the player picks one of the connected pads and
// assigns a button to each of its eight actions (kept, cycled, undone, reset, a clash resolved
// with the action that had the button), then leaves through the apply question. Each call pushes
// the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kBack = 0x82, kReset = 0x08,
                   kConfirm = 0x41;
constexpr uint32_t kSfxUp = 0x1479, kSfxDown = 0x1438, kSfxLeft = 0x1437, kSfxRight = 0x147D, kSfxBack = 0x143A,
                   kSfxReset = 0x1436, kSfxConfirm = 0x1434;
// The configuration (pad) shown, the row (0 the configuration, 1..8 the actions), the editing
// flag and the button the edited action held when editing began.
constexpr GuestVa kConfiguration = 0x34AEF8, kRow = 0x34AEFC, kEditing = 0x34AEF4, kKeptButton = 0x34B4C4;
constexpr GuestVa kTwoWayOpen = 0x34B4B8;
constexpr GuestVa kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C, kPadRepeatCount = 0x34AE18;
constexpr GuestVa kCursorEffects = 0x28B668;
constexpr uint32_t kLastRow = 8, kNoDevicePad = 4, kLastPad = 3, kLeaveScreen = 7;
constexpr uint32_t kRowCursorSlot = 18, kResetSlot = 10;

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }
void start(uint32_t slot) { store16(effect_slot(slot) + kSlotState, kSlotStartOnce); }
void clear_arrows() {
    store32(kLeftArrow, 0);
    store32(kRightArrow, 0);
}

// Up or down over the rows: the configuration row places the cursor effects, an action row stops
// the row cursor's effect.
void move(Routine& rt, bool up, GuestVa self) {
    clear_arrows();
    const uint32_t row = load32(kRow);
    store32(kRow, up ? (row == 0 ? kLastRow : row - 1) : (row >= kLastRow ? 0 : row + 1));
    if (load32(kRow) == 0) {
        store32(kCursorIndex, 0);
        call_cdecl(rt, gva::PlaceCursorEffects, self, {kCursorEffects});
    } else {
        const GuestVa slot = effect_slot(kRowCursorSlot);
        const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(slot + kSlotEffect)});
        if (const uint32_t e = call_cdecl(rt, gva::IsValidEffectId, self, {id})) call_cdecl(rt, gva::StopEffect, self, {e});
        store32(slot + kSlotPeriod, 0);
        store32(slot + kSlotTime, 0);
        store16(slot + kSlotState, 0);
    }
    sfx(rt, up ? kSfxUp : kSfxDown, self);
}

// Left or right: on the configuration row the next pad with a device in that direction (one round
// of the five steps at most: with no device anywhere the configuration stays); on an action row
// being edited its button cycled. An action row not being edited takes nothing.
void step(Routine& rt, bool right, uint32_t pad, GuestVa self) {
    const uint32_t row = load32(kRow);
    if (row == 0) {
        const uint32_t remembered = load32(kConfiguration);
        uint32_t configuration = remembered;
        bool found = false;
        for (uint32_t n = 0; n <= kNoDevicePad && !found; ++n) {
            if (right)
                configuration = configuration >= kLastPad ? 0 : configuration + 1;
            else
                configuration = configuration == 0 ? kNoDevicePad : configuration - 1;
            found = call_cdecl(rt, gva::PadGetType, self, {configuration & 0xFF}) != 0;
        }
        store32(kConfiguration, found ? configuration : remembered);
        store32(kCursorIndex, 0);
        if (load32(kConfiguration) != remembered)
            call_cdecl(rt, gva::PlaceCursorEffects, self, {kCursorEffects});
    } else if (load32(kEditing) == 0) {
        return;
    } else {
        call_cdecl(rt, gva::CycleActionButton, self, {load32(kConfiguration), row - 1, right ? 1u : 0xFFFFFFFFu});
    }
    const uint32_t highlight = load32(kPadRepeatCount + 4 * pad) + 1;
    store32(kLeftArrow, right ? 0 : highlight);
    store32(kRightArrow, right ? highlight : 0);
    sfx(rt, right ? kSfxRight : kSfxLeft, self);
}
}  // namespace
}  // namespace guest

// (mask, pad): a press on the controller-configuration screen. While the apply question is open
// every press goes to it; once answered, screen 7 is set up.
GUEST_FUNCTION(UpdateControllerConfigScreen, 0x0BC220) {
    constexpr GuestVa self = gva::UpdateControllerConfigScreen;
    frame_enter();
    const uint32_t mask = arg32(0), pad = arg32(1);
    call_cdecl(*this, gva::NudgeScreenOffset, self, {mask});
    const bool editing = load32(kEditing) != 0;
    const uint32_t row = load32(kRow), configuration = load32(kConfiguration);
    if (load32(kTwoWayOpen) != 0) {
        if (call_cdecl(*this, gva::UpdateTwoWayChoice, self, {mask}) != 0) {
            call_cdecl(*this, gva::ApplyActionButtons, self);
            call_cdecl(*this, gva::ScreenClearPending, self);
            call_cdecl(*this, gva::StartSaveSettingsDialog, self);
        } else {
            call_cdecl(*this, gva::ScreenClearPending, self);
        }
        if (load32(kTwoWayOpen) == 0) call_cdecl(*this, gva::SetupScreen, self, {kLeaveScreen});
    } else if ((mask & kUp) && !editing) {
        move(*this, true, self);
    } else if ((mask & kDown) && !editing) {
        move(*this, false, self);
    } else if (mask & kLeft) {
        step(*this, false, pad, self);
    } else if (mask & kRight) {
        step(*this, true, pad, self);
    } else if (mask & kBack) {
        if (!editing) {
            store32(kTwoWayOpen, 1);
        } else {
            call_cdecl(*this, gva::SetActionButton, self, {configuration, row - 1, load32(kKeptButton)});
            store32(kEditing, 0);
        }
        clear_arrows();
        call_cdecl(*this, gva::StartScreenItemEffects, self);
        start(1);
        sfx(*this, kSfxBack, self);
    } else if (mask & kReset) {
        call_cdecl(*this, gva::ResetActionButtons, self, {configuration});
        clear_arrows();
        start(kResetSlot);
        sfx(*this, kSfxReset, self);
    } else if ((mask & kConfirm) && row > 0 && row <= kLastRow) {
        if (!editing)
            store32(kKeptButton, call_cdecl(*this, gva::GetActionButton, self, {configuration, row - 1}));
        else
            call_cdecl(*this, gva::ResolveActionButtonClash, self, {configuration, row - 1, load32(kKeptButton)});
        store32(kEditing, editing ? 0 : 1);
        clear_arrows();
        start(0);
        sfx(*this, kSfxConfirm, self);
    }
    frame_leave();
    ret();
}
