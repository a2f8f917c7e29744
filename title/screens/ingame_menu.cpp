// The in-game menu over the pitch: opened for a pad (other tasks held, cue sounds paused, an
// opening cue kept), closed again, its words reset between matches; the per-frame watch of the
// pads during a match, which opens the menu for a side whose controller is pulled out and keeps
// a message up until it is back; and the after-match menu with the entry routines the title's
// lists name. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/input/input_names.h"
#include "title/match/match_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/effect_set_names.h"
#include "title/text/text_names.h"

// Routines of the flow, which stands beside this family in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(SetChosenSide, 0x0EA594)
GUEST_EXTERN(SetFlowChoice4, 0x0EA9FD)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(TaskSetSolo, 0x12C205)

namespace guest {
namespace {
using namespace screens;

// The menu's words: the pad that opened it plus 1 (0 closed), the openings counted, the opening
// cue's instance, the confirm list's flag, the situation flag, the sides whose controller is
// missing, the pad whose menu the per-pad input shows (-1 none).
constexpr GuestVa kMenuPad = 0x34AF9C, kOpenings = 0x34B4D8, kMenuSound = 0x34B23C, kConfirmFlag = 0x34B240,
                  kSituationFlag = 0x34E10C, kMissingSides = 0x34B4B0, kOverlayMenuPad = 0x28BD08;
constexpr GuestVa kCueFlags = 0x3B4250, kScreenSoundSetting = 0x389AEC;
constexpr uint32_t kMenuOpenBit = 0x2;
constexpr GuestVa kMenuList = 0x28BFF0, kClosedItems = 0x28C480;
constexpr uint32_t kOddCue = 5296, kEvenCue = 5297;
constexpr uint32_t kPads = 4;

// The after-match menu: the mode, the schedule's two completion words, the words the second lists
// write, the scores, the flag of mode 3, the menu object, and the lists.
constexpr GuestVa kFrontEndMode = 0x368338, kScheduleDone = 0x368554, kScheduleDoneToo = 0x368560,
                  kNextStep = 0x368318, kNextStepToo = 0x36831C, kSecondList = 0x368558, kSidesSetUp = 0x3685A8,
                  kScore0 = 0x368458, kScore1 = 0x36845C, kSide0Behind = 0x34AF98, kMenuObject = 0x2FBCE4;
constexpr uint32_t kMenuObjectItem = 2676, kMatchMenuPad = 5;
constexpr GuestVa kTeam0 = 0x34B4FC, kTeam1 = 0x34B5D4, kModeSetupId = 0x368474, kModeEffectSelector = 0x36834C;
constexpr GuestVa kLeaveList = 0x28BDA8;
constexpr uint32_t kBack = 0x82, kSfxBack = 5178, kSideScreen = 6;

void set_cue_bit(bool on) {
    const uint32_t flags = load32(kCueFlags);
    store32(kCueFlags, on ? flags | kMenuOpenBit : flags & ~kMenuOpenBit);
}

// The closing steps both close routines make. The instance is released once: the word is cleared
// after it, so a close that follows no opening (the reset keeps the word) releases nothing freed.
void close_menu(Routine& rt, GuestVa self) {
    store32(kCurrentItems, kClosedItems);
    store32(kConfirmFlag, 0);
    store32(kMenuPad, 0);
    call_cdecl(rt, gva::TaskSetSolo, self, {0});
    if (const uint32_t sound = load32(kMenuSound)) {
        call_cdecl(rt, gva::SndInstanceRelease, self, {sound});
        store32(kMenuSound, 0);
    }
    set_cue_bit(false);
    call_cdecl(rt, gva::ResumeCueSounds, self);
}

// The match choices applied again, then flow choice 2.
void reapply(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::SetChosenSide, self, {0});
    call_cdecl(rt, gva::SetSideTeamId, self, {load32(kTeam0), 0});
    call_cdecl(rt, gva::SetSideTeamId, self, {load32(kTeam1), 1});
    call_cdecl(rt, gva::SetSetupId, self, {load32(kModeSetupId)});
    const uint32_t selector = load32(kModeEffectSelector);
    if (selector == 0) call_cdecl(rt, gva::ChooseSetupEffectSet, self, {0});
    if (selector == 1) call_cdecl(rt, gva::ChooseSetupEffectSet, self, {2});
    call_cdecl(rt, gva::SetFlowChoice4, self, {2});
}

// The first word of a side's controller list.
int32_t side_pad(Routine& rt, uint32_t side, GuestVa self) {
    return load_s32(call_cdecl(rt, gva::SideListAddr, self, {side}));
}
}  // namespace
}  // namespace guest

// (pad): the menu opened for the pad, only the calling task left running.
GUEST_FUNCTION(OpenInGameMenu, 0x0C0C1B) {
    constexpr GuestVa self = gva::OpenInGameMenu;
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4;
    store32(kMenuPad, arg32(0) + 1);
    call_cdecl(*this, gva::SetFlyCameraPad, self, {arg32(0) & 0xFF});
    call_cdecl(*this, gva::ResetScreenEffects, self);
    store32(kOpenings, load32(kOpenings) + 1);
    call_cdecl(*this, gva::PauseCueSounds, self);
    level_of_setting(*this, kScreenSoundSetting, self);
    fstp_f32(level);
    const uint32_t cue = (load32(kOpenings) & 1) != 0 ? kOddCue : kEvenCue;
    store32(kMenuSound, call_cdecl(*this, gva::PlayCue, self, {cue, 0, 10, load32(level), 0}));
    set_cue_bit(true);
    call_cdecl(*this, gva::StopOverlayEffects, self);
    call_cdecl(*this, gva::ResetTimedSlots, self);
    store32(kSituationFlag, 0);
    call_cdecl(*this, gva::SetCursorList, self, {kMenuList});
    call_cdecl(*this, gva::TaskSetSolo, self, {1});
    frame_leave();
    ret();
}

// (): the menu closed, every task running again.
GUEST_FUNCTION(CloseInGameMenu, 0x0C090A) {
    close_menu(*this, gva::CloseInGameMenu);
    ret();
}

// (): as CloseInGameMenu, the situation flag set first for situations 20, 23 and 24.
GUEST_FUNCTION(CloseInGameMenuForSituation, 0x0C07D4) {
    constexpr GuestVa self = gva::CloseInGameMenuForSituation;
    const uint32_t s = call_cdecl(*this, gva::GetMatchSituation, self);
    store32(kSituationFlag, s == 20 || s == 23 || s == 24 ? 1 : 0);
    close_menu(*this, self);
    ret();
}

// (): the menu's words reset between matches (tasks, cue sounds and the held sound left alone).
GUEST_FUNCTION(ResetInGameMenuState, 0x0C0CE6) {
    store32(kMenuPad, 0);
    store32(kOverlayMenuPad, 0xFFFFFFFF);
    ret();
}

// (): once per match frame: the pads' menu input, the sides' controllers watched, and the menu,
// the missing-controller message or the pad menu drawn.
GUEST_FUNCTION(WatchMatchPads, 0x0C0CFF) {
    constexpr GuestVa self = gva::WatchMatchPads;
    if (call_cdecl(*this, gva::GetFlowWordH, self) != 0) return ret();
    for (uint32_t pad = 0; pad < kPads; ++pad) call_cdecl(*this, gva::PauseMenuHandleInput, self, {pad});
    store32(kMissingSides, 0);
    for (uint32_t side = 0; side < 2; ++side) {
        const int32_t c = side_pad(*this, side, self);
        if (c == -1) continue;
        if (call_cdecl(*this, gva::PadGetType, self, {static_cast<uint32_t>(c) & 0xFF}) != 0) continue;
        if (load_s32(kOverlayMenuPad) >= 0) continue;
        if (load32(kMenuPad) == 0) call_cdecl(*this, gva::OpenInGameMenu, self, {static_cast<uint32_t>(c)});
        store32(kMissingSides, load32(kMissingSides) | (1u << side));
    }
    const uint32_t missing = load32(kMissingSides);
    if (missing == 0 && load32(kMenuPad) != 0) call_cdecl(*this, gva::DrawPauseMenu, self);
    if (missing != 0) {
        const uint32_t side = (missing & 1) != 0 ? 0 : 1;
        call_cdecl(*this, gva::DrawControllerLostPanel, self, {static_cast<uint32_t>(side_pad(*this, side, self) + 1)});
    }
    if (load_s32(kOverlayMenuPad) >= 0) call_cdecl(*this, gva::DrawSideJoinPanel, self);
    ret();
}

// (): the after-match menu: the in-game menu opened for pad 5 and the list of the mode's next
// step installed (the first list also sets the sides up for the next match at once).
GUEST_FUNCTION(OpenPostMatchScreen, 0x0C0A5C) {
    constexpr GuestVa self = gva::OpenPostMatchScreen;
    store32(kSituationFlag, 0);
    call_cdecl(*this, gva::ResetAudioCueState, self);
    call_cdecl(*this, gva::OpenInGameMenu, self, {kMatchMenuPad});
    const bool done = load32(kScheduleDone) != 0, done_too = load32(kScheduleDoneToo) != 0;
    const auto first_list = [&](GuestVa list, uint32_t mode) {
        call_cdecl(*this, gva::SetCursorList, self, {list});
        call_cdecl(*this, gva::SetupMatchSides, self, {mode, 1});
        store32(kSidesSetUp, 1);
    };
    GuestVa second = 0;
    switch (load32(kFrontEndMode)) {
        case 1:
            if (!done) {
                first_list(0x28BF2C, 1);
                return ret();
            }
            store32(kNextStep, done_too ? 1 : 2);
            second = 0x28BF5C;
            break;
        case 2:
            if (!done) {
                call_cdecl(*this, gva::SetCursorList, self, {0x28BF80});
                store32(load32(kMenuObject) + kMenuObjectItem, call_cdecl(*this, gva::FindPendingUserMatch, self, {0}));
                call_cdecl(*this, gva::SetupMatchSides, self, {2, 1});
                store32(kSidesSetUp, 1);
                return ret();
            }
            store32(kNextStep, done_too ? 3 : 4);
            second = 0x28BFB0;
            break;
        case 3:
            store32(kSide0Behind, load_s32(kScore0) < load_s32(kScore1) ? 1 : 0);
            if (!done) {
                first_list(0x28BED8, 3);
                return ret();
            }
            if (done_too) {
                store32(kNextStep, 5);
                store32(kNextStepToo, 19);
            } else {
                store32(kNextStep, 6);
            }
            second = 0x28BF08;
            break;
        default:
            call_cdecl(*this, gva::SetCursorList, self, {0x28BEA8});
            return ret();
    }
    store32(kSecondList, 1);
    call_cdecl(*this, gva::SetCursorList, self, {second});
    ret();
}

// (unread): the menu closed, the match choices applied again, flow choice 2. Reached through the
// title's lists; the title carries the routine twice.
GUEST_FUNCTION(ReapplyMatchChoices, 0x0C0962, 0x0C09DF) {
    constexpr GuestVa self = gva::ReapplyMatchChoices;
    call_cdecl(*this, gva::CloseInGameMenu, self);
    reapply(*this, self);
    ret();
}

// (unread): the menu closed; the match choices applied again when side 0 was behind in mode 3,
// else flow choice 1. Reached through the title's lists.
GUEST_FUNCTION(ReapplyMatchChoicesIfFlagged, 0x0C0878) {
    constexpr GuestVa self = gva::ReapplyMatchChoicesIfFlagged;
    call_cdecl(*this, gva::CloseInGameMenu, self);
    if (load32(kSide0Behind) != 0)
        reapply(*this, self);
    else
        call_cdecl(*this, gva::SetFlowChoice4, self, {1});
    ret();
}

// (unread): the menu's confirm list opened. Reached through the title's lists.
GUEST_FUNCTION(OpenInGameConfirmList, 0x0C085F) {
    store32(kConfirmFlag, 1);
    call_cdecl(*this, gva::OpenConfirmList, gva::OpenInGameConfirmList, {0});
    ret();
}

// (value): the screen effects reset; with a back bit in the value, screen 6 opened with its list.
// Reached through the title's lists.
GUEST_FUNCTION(LeaveToScreenSix, 0x0C0786) {
    constexpr GuestVa self = gva::LeaveToScreenSix;
    call_cdecl(*this, gva::ResetScreenEffects, self);
    if (stack_arg32(0) & kBack) {
        call_cdecl(*this, gva::StartScreenItemEffects, self);
        store16(effect_slot(1) + kSlotState, kSlotStartOnce);
        call_cdecl(*this, gva::PlaySfx, self, {kSfxBack, 1, 10, 1});
        call_cdecl(*this, gva::SetCursorList, self, {kLeaveList});
        call_cdecl(*this, gva::OpenScreen, self, {kSideScreen});
    }
    ret();
}
