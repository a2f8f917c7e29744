// Screen 31, the side selection right before a competition match: each connected pad moves its
// icon from the middle to side 0 or side 1 as far as the mode and the match's human sides allow,
// and accept starts the match once as many pads stand on the sides as the mode needs; pads off
// the sides then take no part. Back returns to the screen the match was chosen on. Each call
// pushes the calling routine's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/input/input_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this one in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kLocked = 0x36E544, kNeeded = 0x36D2B4, kLeftAllowed = 0x36D264, kRightAllowed = 0x36D2AC;
// The pads the match set-up gave the two sides (-1 the computer), and the sides' team names.
constexpr GuestVa kSidePads = 0x368460, kTeamNames[2] = {0x3683D0, 0x368410};
constexpr uint32_t kComputer = 0xFFFFFFFF;
// A pad's side word in its controller slot (-2 no device, -1 the middle, 0 and 1 the sides, -99
// no part in the match) and its copy.
constexpr GuestVa side_word(uint32_t pad) { return 0x342D9C + 904 * pad; }
constexpr GuestVa side_copy(uint32_t pad) { return 0x342D9E + 904 * pad; }
constexpr int16_t kNoDevice = -2, kMiddle = -1, kNoPart = -99;
constexpr uint32_t kPads = 4;

constexpr GuestVa kStyles = 0x27CE10, kItems = 0x27E830, kTexts = 0x27F668, kItemKeys = 0x27F680;
constexpr GuestVa kHiddenKeys[2] = {0x28B5F8, 0x28B60C};
constexpr GuestVa kSideTable = 0x0FDA5B;
// Keys: the badges, the pad icons (+0x20 for a pad of device type 10), the no-device marks and
// the labels (+4 the computer's).
constexpr uint32_t kBadge1 = 0x555, kBadge0 = 0x556;
constexpr uint32_t kMiddleIcon = 0x1000, kNoDeviceMark = 0x1500, kSide0Icons = 0x2000, kSide0Labels = 0x2500,
                   kSide1Icons = 0x3000, kSide1Labels = 0x3500, kComputerLabel = 4;
constexpr uint32_t kAltPad = 10, kAltIcons = 0x20;
constexpr uint32_t kGrey = 0x43000000;  // 128.0
constexpr uint32_t kTitle = 42, kMatchScreen = 1, kHubCursor = 2;
constexpr uint32_t kBackScreens[3] = {21, 30, 34};

int16_t side_of(uint32_t pad) { return static_cast<int16_t>(load16(side_word(pad))); }
void set_side(uint32_t pad, int16_t s) {
    store16(side_word(pad), static_cast<uint16_t>(s));
    store16(side_copy(pad), static_cast<uint16_t>(s));
}
bool competition_mode(uint32_t mode) { return mode >= 1 && mode <= 3; }

void show(Routine& rt, uint32_t key, uint32_t shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown});
}
void draw(Routine& rt, uint32_t key, GuestVa self) { call_cdecl(rt, gva::DrawScreenItem, self, {key}); }

// A side's team name at the place of its badge.
void draw_team_name(Routine& rt, uint32_t badge, GuestVa name, GuestVa self) {
    const GuestVa item = kItems + kItemBytes * call_cdecl(rt, gva::FindScreenItem, self, {badge, 0});
    call_cdecl(rt, gva::DrawText, self, {load32(item + kItemX), load32(item + kItemY), name, 0, 1});
}
}  // namespace
}  // namespace guest

// () -> 1: the sides the mode lets the pads take, and how many must stand on them.
GUEST_FUNCTION(SideSelectSetup, 0x0FD533) {
    frame_enter();
    store32(kCurrentStyles, kStyles);
    store32(kCurrentItems, kItems);
    store32(kCurrentTextPairs, kTexts);
    store32(kCurrentKeyPairs, kItemKeys);
    store8(kLocked, 0);
    const uint32_t mode = load32(kCompetitionMode);
    const bool one_human = load32(kSidePads) == kComputer || load32(kSidePads + 4) == kComputer;
    if (mode == 1 || (mode == kCupMode && one_human)) {
        store32(kNeeded, 1);
        store32(kLeftAllowed, load32(kSidePads) != kComputer ? 1 : 0);
        store32(kRightAllowed, load32(kSidePads) == kComputer ? 1 : 0);
    } else if (mode == kCupMode) {
        store32(kNeeded, 2);
        store32(kLeftAllowed, 1);
        store32(kRightAllowed, 1);
    } else if (mode == 3) {
        store32(kNeeded, 1);
        store32(kLeftAllowed, 0);
        store32(kRightAllowed, 1);
    }
    store16(item_effect_id(2), 98);
    store16(item_effect_id(3), 102);
    store16(item_effect_state(3), kEffectStart);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1: every pad's icon by its side, the computer's on the sides it plays.
GUEST_FUNCTION(SideSelectDraw, 0x0FD663) {
    constexpr GuestVa self = gva::SideSelectDraw;
    frame_enter();
    const uint32_t mode = load32(kCompetitionMode);
    if (mode == kCupMode) {
        show(*this, kBadge1, 0, self);
        show(*this, kBadge0, 0, self);
        draw_team_name(*this, kBadge0, kTeamNames[0], self);
        draw_team_name(*this, kBadge1, kTeamNames[1], self);
    } else {
        show(*this, kBadge1, 1, self);
        show(*this, kBadge0, 1, self);
    }
    for (const GuestVa key : kHiddenKeys) show(*this, static_cast<uint32_t>(load_s16(key)), 0, self);
    for (uint32_t k = 0; k < 4; ++k) show(*this, kSide0Icons + 0x10 * k, 0, self);
    for (uint32_t k = 0; k <= kComputerLabel; ++k) show(*this, kSide0Labels + k, 0, self);
    for (uint32_t i = 0; i < kPads; ++i) {
        show(*this, kMiddleIcon + i, 0, self);
        show(*this, kMiddleIcon + kAltIcons + i, 0, self);
        show(*this, kNoDeviceMark + i, 0, self);
    }
    for (uint32_t k = 0; k < 4; ++k) show(*this, kSide1Icons + 0x10 * k, 0, self);
    for (uint32_t k = 0; k <= kComputerLabel; ++k) show(*this, kSide1Labels + k, 0, self);
    call_cdecl(*this, gva::DrawScreenSprites, self);
    for (uint32_t i = 0; i < kPads; ++i) {
        const uint32_t o = call_cdecl(*this, gva::PadGetType, self, {i}) == kAltPad ? kAltIcons : 0;
        const uint32_t index = static_cast<uint32_t>(side_of(i) + 2);
        if (index > 3) continue;
        switch (body_case(self, kSideTable, 4, index)) {
            case 0:
                call_cdecl(*this, gva::DrawScreenItemColoured, self, {kMiddleIcon + i + o, kGrey, kGrey, kGrey, kGrey});
                draw(*this, kNoDeviceMark + i, self);
                break;
            case 1: draw(*this, kMiddleIcon + i + o, self); break;
            case 2:
                draw(*this, kSide0Icons + 0x10 + o, self);
                draw(*this, kSide0Icons + o, self);
                draw(*this, kSide0Labels + i, self);
                break;
            case 3:
                draw(*this, kSide1Icons + 0x10 + o, self);
                draw(*this, kSide1Icons + o, self);
                draw(*this, kSide1Labels + i, self);
                break;
            default: frame_leave(); return jump_indirect(load32(kSideTable + 4 * index));
        }
    }
    if (competition_mode(mode)) {
        if (load32(kSidePads) == kComputer) {
            draw(*this, kSide0Icons + 0x10, self);
            draw(*this, kSide0Icons, self);
            draw(*this, kSide0Labels + kComputerLabel, self);
        }
        if (load32(kSidePads + 4) == kComputer) {
            draw(*this, kSide1Icons + 0x10, self);
            draw(*this, kSide1Icons, self);
            draw(*this, kSide1Labels + kComputerLabel, self);
        }
    }
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTitle});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (code, pad) -> 1: left and right move the pad between the middle and the allowed free sides;
// accept starts the match when enough pads stand on the sides; back returns.
GUEST_FUNCTION(SideSelectButton, 0x0FDA6B) {
    constexpr GuestVa self = gva::SideSelectButton;
    frame_enter();
    const uint32_t code = arg32(0), pad = arg32(1);
    uint32_t left = kComputer, right = kComputer, on = 0;
    for (uint32_t i = 0; i < kPads; ++i) {
        if (side_of(i) == 0) left = i;
        if (side_of(i) == 1) right = i;
        if (side_of(i) == 0 || side_of(i) == 1) ++on;
    }
    int16_t s = side_of(pad);
    const bool one_needed = load32(kNeeded) == 1;
    if ((code & (dialog::kAccept | dialog::kBack)) == 0) {
        if (code & dialog::kLeft) {
            const bool free = one_needed ? left == kComputer && right == kComputer : left == kComputer;
            if (s == kMiddle && load32(kLeftAllowed) != 0 && free)
                s = 0;
            else if (s == 1)
                s = kMiddle;
            set_side(pad, s);
        } else if (code & dialog::kRight) {
            if (s == 0)
                s = kMiddle;
            else if (s == kMiddle && load32(kRightAllowed) != 0 && right == kComputer && (!one_needed || left == kComputer))
                s = 1;
            set_side(pad, s);
        }
    } else if (code & dialog::kAccept) {
        if (on == load32(kNeeded) && side_of(load32(dialog::kLastButtonPad)) >= 0) {
            store8(kLocked, 1);
            call_cdecl(*this, gva::PlaySfx, self, {dialog::kSfxAccept, 1, 10, 1});
            store16(item_effect_state(0), kEffectStart);
            for (uint32_t i = 0; i < kPads; ++i) {
                if (side_of(i) < 0) store16(side_word(i), static_cast<uint16_t>(kNoPart));
                store16(side_copy(i), static_cast<uint16_t>(side_of(i)));
            }
            store32(kSidePads, left);
            store32(call_cdecl(*this, gva::SideListAddr, self, {0}), left);
            store32(kSidePads + 4, right);
            store32(call_cdecl(*this, gva::SideListAddr, self, {1}), right);
            call_cdecl(*this, gva::ClearAndRequestScreen, self, {kMatchScreen});
        }
    } else {
        call_cdecl(*this, gva::PlaySfx, self, {dialog::kSfxBack, 1, 10, 1});
        store16(item_effect_state(1), kEffectStart);
        const uint32_t mode = load32(kCompetitionMode);
        if (competition_mode(mode)) call_cdecl(*this, gva::ClearAndRequestScreen, self, {kBackScreens[mode - 1]});
        store32(kCursorIndex, kHubCursor);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1: until the sides are accepted, a pad without a device is marked so and a pad back
// again returns to the middle; a chosen side stays.
GUEST_FUNCTION(SideSelectFrame, 0x0FDD95) {
    constexpr GuestVa self = gva::SideSelectFrame;
    frame_enter();
    if (load8(kLocked) == 0) {
        for (uint32_t i = 0; i < kPads; ++i) {
            if (call_cdecl(*this, gva::PadGetType, self, {i}) == 0)
                store16(side_word(i), static_cast<uint16_t>(kNoDevice));
            else if (side_of(i) < kMiddle)
                store16(side_word(i), static_cast<uint16_t>(kMiddle));
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
