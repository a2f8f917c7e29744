// The press handler of the match-options screen: three option rows, row 0 stepping over the
// set-up rows the profile has unlocked. Opened from the team selection, confirm starts the match
// with a set-up for the chosen combination and back returns to the team selection; opened as a
// plain options screen, back asks whether the changes stay. Each call pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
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

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr uint32_t kSfxDown = 0x1438, kSfxUp = 0x1479, kSfxLeft = 0x1437, kSfxRight = 0x147D, kSfxConfirm = 0x1434,
                   kSfxBack = 0x143A, kSfxRefused = 0x143E;
// PlaySfx's second argument: 1 inside the question, 0xFFFF while browsing.
constexpr uint32_t kInQuestion = 1, kBrowsing = 0xFFFF;
constexpr GuestVa kFromTeamSelection = 0x34AF50, kFrontEndMode = 0x368338;
constexpr uint32_t kLastRow = 2, kLeaveScreen = 7, kTeamSelection = 14;
constexpr uint32_t kNoSetup = 0xFFFFFFFF;

void sfx(Routine& rt, uint32_t id, uint32_t second, GuestVa self, uint32_t third = 10) {
    call_cdecl(rt, gva::PlaySfx, self, {id, second, third, 1});
}

// The keep-or-drop question: left keeps, right drops, confirm keeps (the values stored and a
// set-up chosen for them) or only clears, then leaves; every answer returns without a redraw.
void question(Routine& rt, uint32_t mask, GuestVa self) {
    if (mask & kLeft) {
        sfx(rt, kSfxLeft, kInQuestion, self);
        store32(kConfirmChoice, kKeepChanges);
    } else if (mask & kRight) {
        sfx(rt, kSfxRight, kInQuestion, self);
        store32(kConfirmChoice, kDropChanges);
    } else if (mask & kConfirm) {
        sfx(rt, kSfxConfirm, kInQuestion, self);
        if (load32(kConfirmChoice) == kKeepChanges) {
            call_cdecl(rt, gva::StoreOptionValues, self);
            call_cdecl(rt, gva::SelectSetupForSettings, self);
        } else {
            call_cdecl(rt, gva::ScreenClearPending, self);
        }
        call_cdecl(rt, gva::SetupScreen, self, {kLeaveScreen});
    }
}

// The selected row's value stepped: row 0 by the distance to the next or previous unlocked
// set-up row (0 when there is none), the other rows by one.
void step(Routine& rt, bool right, GuestVa self) {
    uint32_t delta = right ? 1u : 0xFFFFFFFFu;
    if (load32(kCursorIndex) == 0)
        delta = call_cdecl(rt, right ? gva::NextUnlockedSetupRow : gva::PrevUnlockedSetupRow, self,
                           {load32(option_value(0))});
    call_cdecl(rt, gva::StepOptionValue, self, {delta});
}
}  // namespace
}  // namespace guest

// (mask): a press on the match-options screen. The first of right, left, down, up, confirm and
// back in the mask decides; a value change or a cursor move redraws the rows and the cursor.
GUEST_FUNCTION(UpdateMatchOptionsScreen, 0x0BD462) {
    constexpr GuestVa self = gva::UpdateMatchOptionsScreen;
    const uint32_t mask = stack_arg32(0);
    if (load32(kConfirmChoice) != 0) {
        question(*this, mask, self);
        return ret();
    }
    bool redraw = false;
    const uint32_t row = load32(kCursorIndex);
    if (mask & (kRight | kLeft)) {
        const bool right = (mask & kRight) != 0;
        sfx(*this, right ? kSfxRight : kSfxLeft, kBrowsing, self);
        step(*this, right, self);
        redraw = true;
    } else if (mask & kDown) {
        sfx(*this, kSfxDown, kBrowsing, self);
        if (row != kLastRow) {
            store32(kCursorIndex, row + 1);
            redraw = true;
        }
    } else if (mask & kUp) {
        sfx(*this, kSfxUp, kBrowsing, self);
        if (row != 0) {
            store32(kCursorIndex, row - 1);
            redraw = true;
        }
    } else if (mask & kConfirm) {
        if (load32(kFromTeamSelection) == 1) {
            if (call_cdecl(*this, gva::GetOptionSetupId, self) != kNoSetup) {
                sfx(*this, kSfxConfirm, kBrowsing, self);
                call_cdecl(*this, gva::StoreOptionValues, self);
                call_cdecl(*this, gva::SelectSetupForSettings, self);
                store32(kFromTeamSelection, 0);
                store32(kFrontEndMode, 0);
                call_cdecl(*this, gva::OpenFirstScreen, self);
            } else {
                sfx(*this, kSfxRefused, kBrowsing, self, 50);
            }
        }
    } else if (mask & kBack) {
        sfx(*this, kSfxBack, kBrowsing, self);
        store16(effect_slot(kBackEntry) + kSlotState, kSlotStartOnce);
        if (load32(kFromTeamSelection) == 1) {
            store32(kFromTeamSelection, 0);
            call_cdecl(*this, gva::OpenScreen, self, {kTeamSelection});
        } else {
            store32(kConfirmChoice, kDropChanges);
        }
    }
    if (redraw) {
        call_cdecl(*this, gva::PlaceCursorEffects, self, {kMatchScreenLayout});
        call_cdecl(*this, gva::ShowOptionValues, self, {kMatchScreenLayout, kMatchScreenItems, kMatchScreenKeys});
    }
    ret();
}
