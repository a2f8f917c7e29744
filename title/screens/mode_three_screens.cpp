// The screens of competition mode 3, a run of seven stages: the group's five dispatchers
// (screens 34 to 37), the pass-through screen 37 that sets up the next match and leaves for side
// selection, and the hub menu, screen 34, with its entry locks, the question before a new run
// replaces the running one, the stage panel in colour, and after a result the save question and
// the information box. Each call pushes the calling routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/storage_variant.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(OpenScreen, 0x0AF318)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
// A routine of the screens no header names yet.
GUEST_EXTERN(RefreshChoiceList, 0x0ABD40)

using namespace screens::profile;
namespace dialog = screens::dialog;
namespace variant = screens::variant;

namespace guest {
namespace {
constexpr uint32_t kFirstScreen = 34, kMenu = 34, kTeamChoice = 35, kStageChart = 36;
constexpr GuestVa kSetupCases = 0x0F6E7A;

constexpr GuestVa kPhase = 0x36D21C, kCompetitionMode = 0x368338, kResultRecorded = 0x3685A8, kOpponentIndex = 0x368340,
                  kInfoPending = 0x368554, kInfoShown = 0x368558, kInfoVariant = 0x368560;
constexpr GuestVa kRecordPointer = kPart3Pointer;
constexpr uint32_t kActive = 4, kFinished = 8, kStages = 0xDE4, kStageBytes = 20, kStageCount = 7;
constexpr GuestVa kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kMessageText = 0x36CF98, kCursorList = 0x2B3D60;
constexpr uint32_t kDisabled = 1;
constexpr uint32_t kPhaseNewRun = 0, kPhaseSave = 1, kPhaseInfo = 2;
// Screen 34's own item set.
constexpr GuestVa kOwnItems = 0x285DD0, kOwnStyles = 0x2859D8, kOwnTexts = 0x2860FC, kOwnKeys = 0x286110;
constexpr GuestVa kTableWords[4] = {screens::kCurrentItems, screens::kCurrentStyles, screens::kCurrentTextPairs,
                                    screens::kCurrentKeyPairs};
constexpr GuestVa kOwnTables[4] = {kOwnItems, kOwnStyles, kOwnTexts, kOwnKeys};
constexpr uint32_t kKeyRun = 9, kKeyBackground = 0x99, kKeyLegend = 0x100, kKeyLegendText = 0x120;
constexpr uint32_t kStageKey = 0x9101, kStageIndicatorKey = 0x9102, kStageKeyStep = 0x1000;

// The colours of stage states 0, 1, 2 (r, g, b, a) as the float bits the drawer takes.
struct Rgba {
    float r, g, b, a;
};
constexpr Rgba kStateColours[3] = {{133, 16, 17, 172}, {58, 86, 36, 172}, {100, 100, 100, 172}};
constexpr Rgba kBackground = {0, 0, 0, 255};

uint32_t bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The record of the running competition, 0 when there is none or it is not active.
GuestVa active_record() {
    const GuestVa rec = load32(kRecordPointer);
    return rec != 0 && load32(rec + kActive) != 0 ? rec : 0;
}

void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}
void draw_coloured(Routine& rt, uint32_t key, const Rgba& c, GuestVa self) {
    call_cdecl(rt, gva::DrawScreenItemColoured, self, {key, bits(c.r), bits(c.g), bits(c.b), bits(c.a)});
}
void install_own_tables() {
    for (uint32_t i = 0; i < 4; ++i) store32(kTableWords[i], kOwnTables[i]);
}
void disable_entry(uint32_t entry) {
    store32(kEntryFlags + 4 * entry, load32(kEntryFlags + 4 * entry) | kDisabled);
}
uint32_t text(Routine& rt, uint32_t id, uint32_t form, GuestVa self) {
    return call_cdecl(rt, gva::GetText, self, {id, form});
}
void open_by_id(Routine& rt, uint32_t title, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialogById, self,
               {title, body, 0, flags, 0, 0, variant::kEditMax, variant::kEditWidth});
}
}  // namespace
}  // namespace guest

// (number, previous) -> the set-up's answer for 34..37 through the title's table, else 0.
GUEST_FUNCTION(DispatchModeThreeGroupSetup, 0x0F6E30) {
    constexpr GuestVa self = gva::DispatchModeThreeGroupSetup;
    const uint32_t index = stack_arg32(0) - kFirstScreen;
    if (index > 3) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa target = jump_table_entry(kSetupCases, index);
    switch (target) {
        case 0x0F6E53: call_cdecl(*this, gva::ModeThreeMenuSetup, self); break;
        case 0x0F6E5A: call_cdecl(*this, gva::TeamChoiceSetup, self); break;
        case 0x0F6E61:
            call_cdecl(*this, gva::ModeThreeMatchStartSetup, self);
            cpu.eax = 1;
            break;
        case 0x0F6E68:
            call_cdecl(*this, gva::StageChartSetup, self);
            cpu.eax = 1;
            break;
        default: call_cdecl_indirect(*this, target, self);
    }
    ret();
}

// (number) -> 1 when the screen drew itself.
GUEST_FUNCTION(DispatchModeThreeGroupDraw, 0x0F6E8A) {
    constexpr GuestVa self = gva::DispatchModeThreeGroupDraw;
    switch (stack_arg32(0)) {
        case kMenu:
            call_cdecl(*this, gva::ModeThreeMenuDraw, self);
            cpu.eax = 1;
            break;
        case kTeamChoice: call_cdecl(*this, gva::TeamChoiceDraw, self); break;
        case kStageChart:
            call_cdecl(*this, gva::StageChartDraw, self);
            cpu.eax = 1;
            break;
        default: cpu.eax = 0;
    }
    ret();
}

// (number, code, pad) -> nonzero when consumed; screen 34's answer is its handler's (0).
GUEST_FUNCTION(DispatchModeThreeGroupButton, 0x0F6EC8) {
    constexpr GuestVa self = gva::DispatchModeThreeGroupButton;
    const uint32_t code = stack_arg32(1), pad = stack_arg32(2);
    switch (stack_arg32(0)) {
        case kMenu: call_cdecl(*this, gva::ModeThreeMenuButton, self, {code, pad}); break;
        case kTeamChoice: call_cdecl(*this, gva::TeamChoiceButton, self, {code, pad}); break;
        case kStageChart:
            call_cdecl(*this, gva::StageChartButton, self, {code, pad});
            cpu.eax = 1;
            break;
        default: cpu.eax = 0;
    }
    ret();
}

// (number, held, changed, pad) -> 1 for screens 35 and 36.
GUEST_FUNCTION(DispatchModeThreeGroupPadState, 0x0F6F27) {
    constexpr GuestVa self = gva::DispatchModeThreeGroupPadState;
    const uint32_t held = stack_arg32(1), changed = stack_arg32(2), pad = stack_arg32(3);
    switch (stack_arg32(0)) {
        case kTeamChoice:
            call_cdecl(*this, gva::TeamChoicePadState, self, {held, changed, pad});
            cpu.eax = 1;
            break;
        case kStageChart:
            call_cdecl(*this, gva::ReturnOne, self, {held, changed, pad});
            cpu.eax = 1;
            break;
        default: cpu.eax = 0;
    }
    ret();
}

// (number) -> screen 34's frame answer, 1 for screen 36, else 0.
GUEST_FUNCTION(DispatchModeThreeGroupFrame, 0x0F6F76) {
    constexpr GuestVa self = gva::DispatchModeThreeGroupFrame;
    switch (stack_arg32(0)) {
        case kMenu: call_cdecl(*this, gva::ModeThreeMenuFrame, self); break;
        case kStageChart:
            call_cdecl(*this, gva::ReturnOne, self);
            cpu.eax = 1;
            break;
        default: cpu.eax = 0;
    }
    ret();
}

// () -> 1: screen 37, the next match of the mode set up and side selection requested.
GUEST_FUNCTION(ModeThreeMatchStartSetup, 0x0F6FA7) {
    constexpr GuestVa self = gva::ModeThreeMatchStartSetup;
    call_cdecl(*this, gva::RefreshChoiceList, self);
    call_cdecl(*this, gva::SetupMatchSides, self, {3, 0});
    call_cdecl(*this, gva::ClearAndRequestScreen, self, {31});
    cpu.eax = 1;
    ret();
}

// () -> 1: screen 34; after a result of the mode the save question (or, without a profile, the
// information box).
GUEST_FUNCTION(ModeThreeMenuSetup, 0x0F6FCC) {
    constexpr GuestVa self = gva::ModeThreeMenuSetup;
    install_own_tables();
    call_cdecl(*this, gva::StartScreenItemEffects, self);
    show(*this, kKeyRun, active_record() != 0, self);
    call_cdecl(*this, gva::SetCursorList, self, {kCursorList});
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    store32(kPhase, kPhaseNewRun);
    store32(kVariantRequest, 0);
    if (load32(kCompetitionMode) == 3 && load32(kResultRecorded) == 1) {
        store32(kResultRecorded, 0);
        if (call_cdecl(*this, gva::IsProfileInUse, self, {0}) == 0) {
            call_cdecl(*this, gva::ShowModeThreeInfo, self);
        } else {
            const bool new_run = load32(kOpponentIndex) == 0xFFFFFFFF;
            call_cdecl(*this, gva::CrtSprintf, self,
                       {kMessageText, text(*this, new_run ? 551 : 548, 1, self), descriptor(0)});
            call_cdecl(*this, gva::OpenScreenDialog, self,
                       {text(*this, new_run ? 419 : 429, 0, self), kMessageText, 0, dialog::kYesNo, 0, 0,
                        variant::kEditMax, variant::kEditWidth});
            store32(kPhase, kPhaseSave);
        }
    }
    call_cdecl(*this, gva::ModeThreeMenuLockEntries, self);
    cpu.eax = 1;
    ret();
}

// (): entries 1 and 2 locked without a running competition, entry 1 once it has finished; a
// cursor on a locked entry goes to entry 0.
GUEST_FUNCTION(ModeThreeMenuLockEntries, 0x0F714A) {
    const GuestVa rec = active_record();
    if (rec != 0) {
        if (load32(rec + kFinished) != 0) disable_entry(1);
    } else {
        disable_entry(1);
        disable_entry(2);
    }
    if ((load32(kEntryFlags + 4 * load32(kCursor)) & kDisabled) != 0) store32(kCursor, 0);
    ret();
}

// (): the information box after a result of the mode, once per result.
GUEST_FUNCTION(ShowModeThreeInfo, 0x0F71BA) {
    if (load32(kCompetitionMode) == 3 && load32(kInfoPending) != 0 && load32(kInfoShown) == 0) {
        store32(kInfoShown, 1);
        open_by_id(*this, 425, load32(kInfoVariant) == 0 ? 427 : 426, dialog::kMessage, gva::ShowModeThreeInfo);
        store32(kPhase, kPhaseInfo);
    }
    ret();
}

// () -> 1.
GUEST_FUNCTION(ModeThreeMenuDraw, 0x0F723B) {
    constexpr GuestVa self = gva::ModeThreeMenuDraw;
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawModeThreePanel, self, {1});
    call_cdecl(*this, gva::DrawCursorList, self);
    call_cdecl(*this, gva::RunScreenFrame, self);
    cpu.eax = 1;
    ret();
}

// (show): the stage panel on screen 34's own items, the current tables kept: the sprites and the
// black background always; with `show` and a running competition the stage indicators in the
// colours of their states, the legend and the texts.
GUEST_FUNCTION(DrawModeThreePanel, 0x0F725E) {
    constexpr GuestVa self = gva::DrawModeThreePanel;
    frame_enter(16);
    for (uint32_t i = 0; i < 4; ++i) store32(cpu.ebp - 16 + 4 * i, load32(kTableWords[i]));
    install_own_tables();
    const GuestVa rec = arg32(0) != 0 ? active_record() : 0;
    const bool has = rec != 0;
    for (uint32_t k = 0; k < 3; ++k) show(*this, kKeyLegendText + k, has, self);
    show(*this, kKeyBackground, false, self);
    for (uint32_t k = 0; k < 3; ++k) show(*this, kKeyLegend + k, false, self);
    for (uint32_t i = 0; i < kStageCount; ++i) {
        show(*this, kStageIndicatorKey + kStageKeyStep * i, false, self);
        show(*this, kStageKey + kStageKeyStep * i, false, self);
    }
    call_cdecl(*this, gva::DrawScreenSprites, self);
    draw_coloured(*this, kKeyBackground, kBackground, self);
    show(*this, kKeyRun, false, self);
    if (has) {
        show(*this, kKeyRun, true, self);
        for (uint32_t i = 0; i < kStageCount; ++i) {
            show(*this, kStageKey + kStageKeyStep * i, true, self);
            show(*this, kStageIndicatorKey + kStageKeyStep * i, true, self);
            const uint32_t state = load32(rec + kStages + kStageBytes * i);
            if (state < 3) draw_coloured(*this, kStageIndicatorKey + kStageKeyStep * i, kStateColours[state], self);
        }
        for (uint32_t k = 0; k < 3; ++k) draw_coloured(*this, kKeyLegend + k, kStateColours[k], self);
        call_cdecl(*this, gva::DrawScreenTexts, self);
    }
    for (uint32_t i = 0; i < 4; ++i) store32(kTableWords[i], load32(cpu.ebp - 16 + 4 * i));
    frame_leave();
    ret();
}

// (code, pad) -> 0, so that the screen manager's own handling follows: accept on entry 0 of a
// running, unfinished competition first asks whether to replace it.
GUEST_FUNCTION(ModeThreeMenuButton, 0x0F7627) {
    const GuestVa rec = active_record();
    if ((stack_arg32(0) & dialog::kAccept) != 0 && load32(kCursor) == 0 && rec != 0 && load32(rec + kFinished) == 0) {
        open_by_id(*this, 419, 420, dialog::kYesNo | dialog::kBodyForm1, gva::ModeThreeMenuButton);
        store32(kPhase, kPhaseNewRun);
    }
    cpu.eax = 0;
    ret();
}

// () -> 1 while the save of the mode runs, else 0 after answering the open box.
GUEST_FUNCTION(ModeThreeMenuFrame, 0x0F7690) {
    constexpr GuestVa self = gva::ModeThreeMenuFrame;
    bool ended = false;
    if (drive_screen_variant(*this, self, &ended)) {
        if (ended) call_cdecl(*this, gva::ShowModeThreeInfo, self);
        cpu.eax = 1;
        return ret();
    }
    if (load32(dialog::kState) != dialog::kNone) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t state = load32(dialog::kState);
        const bool yes = load32(dialog::kValue0) == 1;
        switch (load32(kPhase)) {
            case kPhaseNewRun:
                if (load32(kCursor) != 0) break;
                if (state == dialog::kAccepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    if (yes) call_cdecl(*this, gva::OpenScreen, self, {kTeamChoice});
                } else if (state == dialog::kCancelled) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                }
                break;
            case kPhaseSave:
                if (state == dialog::kAccepted) {
                    call_cdecl(*this, gva::ScreenClearPending, self);
                    if (load32(dialog::kValue0) == 0)
                        call_cdecl(*this, gva::ShowModeThreeInfo, self);
                    else if (yes)
                        call_cdecl(*this, gva::StartSaveModeThreeDialog, self);
                } else if (state == dialog::kCancelled) {
                    store32(dialog::kState, dialog::kOpen);
                }
                break;
            case kPhaseInfo:
                if (state == dialog::kAccepted)
                    call_cdecl(*this, gva::ScreenClearPending, self);
                else if (state == dialog::kCancelled)
                    store32(dialog::kState, dialog::kOpen);
                break;
            default: break;
        }
    }
    call_cdecl(*this, gva::ModeThreeMenuLockEntries, self);
    cpu.eax = 0;
    ret();
}
