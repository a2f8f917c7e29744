// The screens of competition mode 1 (32 teams in eight groups, then knockout stages): the group's
// five dispatchers, reading the title's jump tables, with the three small set-ups and the
// pad-state handlers the guest carries inline run as the same host code; the arrow-marker resets
// and pad-state handlers the mode's list screens share, the copy of a team slot's name; the hub
// menu (screen 21) and the team choice that starts a competition. Each call pushes the calling
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/mode_hub.h"
#include "title/screens/team_choice.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/tournament_mode_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
GUEST_EXTERN(GetText, 0x0F093B)

namespace dialog = screens::dialog;

namespace guest {
namespace {
constexpr uint32_t kFirstSetup = 21, kFirstDraw = 22, kMenu = 21, kSideSelect = 31;
constexpr uint32_t kSetupCases = 13, kDrawCases = 12;
constexpr GuestVa kSetupTargets = 0x0F81E6, kDrawBytes = 0x0F8299, kDrawTargets = 0x0F8281, kButtonBytes = 0x0F8375,
                  kButtonTargets = 0x0F8359, kPadBytes = 0x0F8450, kPadTargets = 0x0F8438;
constexpr GuestVa kListMenuA = 0x2B3E10, kListMenuB = 0x2B3E4C;

// The arrow markers of a screen: at rest, after a right step, after a left step.
struct Arrows {
    uint32_t rest, right, left;
};
constexpr Arrows kChoiceArrows{0x40, 0x41, 0x42}, kListArrows{0x21, 0x22, 0x23};

void reset_arrows(Routine& rt, const Arrows& a, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {a.left, 0});
    call_cdecl(rt, gva::SetScreenItemShown, self, {a.right, 0});
    call_cdecl(rt, gva::SetScreenItemShown, self, {a.rest, 1});
}

// The pad-state family: the screen's arrow reset once the last button's pad has let go of every
// button with no key repeat pending.
void pad_state(Routine& rt, GuestVa reset, uint32_t held, uint32_t pad, GuestVa self) {
    if (load32(dialog::kLastButtonPad) == pad && static_cast<int32_t>(load32(dialog::kKeyRepeat + 4 * pad)) < 0 &&
        held == 0)
        call_cdecl(rt, reset, self);
}

void match_start(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::SetupMatchSides, self, {1, 0});
    call_cdecl(rt, gva::ClearAndRequestScreen, self, {kSideSelect});
}
void list_menu(Routine& rt, GuestVa list, GuestVa self) {
    call_cdecl(rt, gva::SetCursorList, self, {list});
    call_cdecl(rt, gva::InitScreenItemEffects, self);
}
void copy_slot_name(Routine& rt, GuestVa self) {
    const uint32_t slot = stack_arg32(0), buffer = stack_arg32(1);
    call_cdecl(rt, gva::CrtStrcpy, self, {buffer, call_cdecl(rt, gva::GetGroupSlotName, self, {slot})});
}
}  // namespace
}  // namespace guest

// (number, previous) -> nonzero when a set-up of the group ran.
GUEST_FUNCTION(DispatchModeOneGroupSetup, 0x0F8160) {
    constexpr GuestVa self = gva::DispatchModeOneGroupSetup;
    const uint32_t index = stack_arg32(0) - kFirstSetup;
    if (index >= kSetupCases) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa target = jump_table_entry(kSetupTargets, index);
    const auto run = [&](GuestVa handler) {
        call_cdecl(*this, handler, self);
        cpu.eax = 1;
    };
    switch (target) {
        case 0x0F8183: call_cdecl(*this, gva::ModeOneMenuSetup, self); break;
        case 0x0F818A: call_cdecl(*this, gva::ModeOneTeamChoiceSetup, self); break;
        case 0x0F8191:
            match_start(*this, gva::ModeOneMatchStartSetup);
            cpu.eax = 1;
            break;
        case 0x0F8198:
            list_menu(*this, kListMenuA, gva::ModeOneListMenuASetup);
            cpu.eax = 1;
            break;
        case 0x0F81A4:
            list_menu(*this, kListMenuB, gva::ModeOneListMenuBSetup);
            cpu.eax = 1;
            break;
        case 0x0F81B0: run(gva::SquadStatsSetup); break;
        case 0x0F81BC: run(gva::GroupTableSetup); break;
        case 0x0F81C8: run(gva::StageFixturesSetup); break;
        case 0x0F81D4: run(gva::TeamFixturesSetup); break;
        case 0x0F81E0: cpu.eax = 0; break;
        default: call_cdecl_indirect(*this, target, self, {stack_arg32(0), stack_arg32(1)});
    }
    ret();
}

// (number) -> nonzero when the screen drew itself.
GUEST_FUNCTION(DispatchModeOneGroupDraw, 0x0F821A) {
    constexpr GuestVa self = gva::DispatchModeOneGroupDraw;
    const uint32_t index = stack_arg32(0) - kFirstDraw;
    if (index >= kDrawCases) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa target = jump_table_entry(kDrawTargets, load8(kDrawBytes + index));
    const auto run = [&](GuestVa handler) {
        call_cdecl(*this, handler, self);
        cpu.eax = 1;
    };
    switch (target) {
        case 0x0F8244: call_cdecl(*this, gva::ModeOneTeamChoiceDraw, self); break;
        case 0x0F824B: run(gva::SquadStatsDraw); break;
        case 0x0F8257: run(gva::GroupTableDraw); break;
        case 0x0F8263: run(gva::StageFixturesDraw); break;
        case 0x0F826F: run(gva::TeamFixturesDraw); break;
        case 0x0F827B: cpu.eax = 0; break;
        default: call_cdecl_indirect(*this, target, self, {stack_arg32(0)});
    }
    ret();
}

// (number, code, pad) -> nonzero when consumed; the menu's answer is its handler's (0).
GUEST_FUNCTION(DispatchModeOneGroupButton, 0x0F82A5) {
    constexpr GuestVa self = gva::DispatchModeOneGroupButton;
    const uint32_t index = stack_arg32(0) - kFirstSetup, code = stack_arg32(1), pad = stack_arg32(2);
    if (index >= kSetupCases) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa target = jump_table_entry(kButtonTargets, load8(kButtonBytes + index));
    const auto run = [&](GuestVa handler) {
        call_cdecl(*this, handler, self, {code, pad});
        cpu.eax = 1;
    };
    switch (target) {
        case 0x0F82D3: call_cdecl(*this, gva::ModeOneMenuButton, self, {code, pad}); break;
        case 0x0F82E5: call_cdecl(*this, gva::ModeOneTeamChoiceButton, self, {code, pad}); break;
        case 0x0F82F7: run(gva::SquadStatsButton); break;
        case 0x0F830E: run(gva::GroupTableButton); break;
        case 0x0F8325: run(gva::StageFixturesButton); break;
        case 0x0F833C: run(gva::TeamFixturesButton); break;
        case 0x0F8353: cpu.eax = 0; break;
        default: call_cdecl_indirect(*this, target, self, {stack_arg32(0), code, pad});
    }
    ret();
}

// (number, held, changed, pad) -> 1 for the screens with a pad-state handler, run here.
GUEST_FUNCTION(DispatchModeOneGroupPadState, 0x0F8382) {
    constexpr GuestVa self = gva::DispatchModeOneGroupPadState;
    const uint32_t index = stack_arg32(0) - kFirstDraw, held = stack_arg32(1), pad = stack_arg32(3);
    if (index >= kDrawCases) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa target = jump_table_entry(kPadTargets, load8(kPadBytes + index));
    const auto run = [&](GuestVa reset) {
        pad_state(*this, reset, held, pad, self);
        cpu.eax = 1;
    };
    switch (target) {
        case 0x0F83B0: run(gva::ResetModeOneChoiceArrows); break;
        case 0x0F83C6: run(gva::ResetSquadStatsArrows); break;
        case 0x0F83E1: run(gva::ResetGroupTableArrows); break;
        case 0x0F83FC: run(gva::ResetStageFixturesArrows); break;
        case 0x0F8417: run(gva::ResetTeamFixturesArrows); break;
        case 0x0F8432: cpu.eax = 0; break;
        default: call_cdecl_indirect(*this, target, self, {stack_arg32(0), held, stack_arg32(2), pad});
    }
    ret();
}

// (number) -> the menu's frame answer for 21, else 0.
GUEST_FUNCTION(DispatchModeOneGroupFrame, 0x0F845C) {
    if (stack_arg32(0) == kMenu)
        call_cdecl(*this, gva::ModeOneMenuFrame, gva::DispatchModeOneGroupFrame);
    else
        cpu.eax = 0;
    ret();
}

// () -> 1: the next match of the mode set up, side selection requested.
GUEST_FUNCTION(ModeOneMatchStartSetup, 0x0F847B) {
    match_start(*this, gva::ModeOneMatchStartSetup);
    cpu.eax = 1;
    ret();
}

// (): the two plain cursor-list menus of the mode.
GUEST_FUNCTION(ModeOneListMenuASetup, 0x0F8E77) {
    list_menu(*this, kListMenuA, gva::ModeOneListMenuASetup);
    ret();
}
GUEST_FUNCTION(ModeOneListMenuBSetup, 0x0F8E8E) {
    list_menu(*this, kListMenuB, gva::ModeOneListMenuBSetup);
    ret();
}

// (): the arrow markers of the team choice and of the four list screens back at rest.
GUEST_FUNCTION(ResetModeOneChoiceArrows, 0x0F894D) {
    reset_arrows(*this, kChoiceArrows, gva::ResetModeOneChoiceArrows);
    ret();
}
GUEST_FUNCTION(ResetSquadStatsArrows, 0x0F8FB9) {
    reset_arrows(*this, kListArrows, gva::ResetSquadStatsArrows);
    ret();
}
GUEST_FUNCTION(ResetGroupTableArrows, 0x0F96C9) {
    reset_arrows(*this, kListArrows, gva::ResetGroupTableArrows);
    ret();
}
GUEST_FUNCTION(ResetStageFixturesArrows, 0x0FA342) {
    reset_arrows(*this, kListArrows, gva::ResetStageFixturesArrows);
    ret();
}
GUEST_FUNCTION(ResetTeamFixturesArrows, 0x0FAAC4) {
    reset_arrows(*this, kListArrows, gva::ResetTeamFixturesArrows);
    ret();
}

// (held, changed, pad) -> 1.
GUEST_FUNCTION(ModeOneTeamChoicePadState, 0x0F8E4B) {
    pad_state(*this, gva::ResetModeOneChoiceArrows, stack_arg32(0), stack_arg32(2), gva::ModeOneTeamChoicePadState);
    cpu.eax = 1;
    ret();
}
GUEST_FUNCTION(SquadStatsPadState, 0x0F95C2) {
    pad_state(*this, gva::ResetSquadStatsArrows, stack_arg32(0), stack_arg32(2), gva::SquadStatsPadState);
    cpu.eax = 1;
    ret();
}
GUEST_FUNCTION(GroupTablePadState, 0x0F9AEF) {
    pad_state(*this, gva::ResetGroupTableArrows, stack_arg32(0), stack_arg32(2), gva::GroupTablePadState);
    cpu.eax = 1;
    ret();
}
GUEST_FUNCTION(StageFixturesPadState, 0x0FA36B) {
    pad_state(*this, gva::ResetStageFixturesArrows, stack_arg32(0), stack_arg32(2), gva::StageFixturesPadState);
    cpu.eax = 1;
    ret();
}
GUEST_FUNCTION(TeamFixturesPadState, 0x0FAAED) {
    pad_state(*this, gva::ResetTeamFixturesArrows, stack_arg32(0), stack_arg32(2), gva::TeamFixturesPadState);
    cpu.eax = 1;
    ret();
}

// (slot, buffer): the name of the team in group slot `slot` copied into the buffer.
GUEST_FUNCTION(CopyGroupSlotName, 0x0F9225) {
    copy_slot_name(*this, gva::CopyGroupSlotName);
    ret();
}
GUEST_FUNCTION(CopyGroupSlotNameB, 0x0FA722) {
    copy_slot_name(*this, gva::CopyGroupSlotNameB);
    ret();
}

namespace guest {
namespace {
constexpr GuestVa kMenuAction = 0x36D258, kMenuCursorList = 0x2B3DD4;
constexpr uint32_t kModeOneTeamChoice = 22;
constexpr screens::ModeHub kModeOneHub{1,
                                       kMenuAction,
                                       screens::profile::kPart1Pointer,
                                       510,
                                       548,
                                       509,
                                       534,
                                       513,
                                       509,
                                       523,
                                       kModeOneTeamChoice,
                                       gva::GetText,
                                       gva::OpenScreen,
                                       gva::StartSaveModeOneDialog,
                                       gva::ShowModeOneInfo,
                                       gva::ModeOneMenuLockEntries};

constexpr screens::TeamChoice kModeOneChoice{
    0x36D244,
    0x36D23C,
    0x285530,
    0x2809A8,
    0x285808,
    0x285828,
    1,
    509,
    414,
    kMenu,
    0x0F8CA8,
    0x0F8C94,
    {0x0F8BCF, 0x0F8BE0, 0x0F8BF1, 0x0F8C02, 0x0F8C13},
    {0x0F8AB9, 0x0F8AEE, 0x0F8B23, 0x0F8B55, 0x0F8B87},
    {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat3, gva::TeamGetStat2, gva::TeamGetStat4},
    gva::PrepareEntryRecord0,
    gva::GetChoiceListEntry,
    gva::GetChoiceListEntryName,
    gva::StartTournament,
    gva::PlaySfx,
    gva::ResetModeOneChoiceArrows,
    gva::SelectModeOneTeamChoice,
    gva::ModeOneTeamChoiceSetup,
    gva::ModeOneTeamChoiceDraw,
    gva::ModeOneTeamChoiceButton,
    gva::ModeOneTeamChoicePadState,
    false};
}  // namespace
}  // namespace guest

// () -> 1: screen 21; after a result of the mode the save question (or, without a profile, the
// information box).
GUEST_FUNCTION(ModeOneMenuSetup, 0x0F849B) {
    constexpr GuestVa self = gva::ModeOneMenuSetup;
    call_cdecl(*this, gva::SetCursorList, self, {kMenuCursorList});
    call_cdecl(*this, gva::InitScreenItemEffects, self);
    call_cdecl(*this, gva::StartScreenItemEffects, self);
    store32(kMenuAction, mode_hub::kPhaseNewRun);
    store32(screens::profile::kVariantRequest, 0);
    mode_hub::after_result(*this, kModeOneHub, self);
    call_cdecl(*this, gva::ModeOneMenuLockEntries, self);
    cpu.eax = 1;
    ret();
}

GUEST_FUNCTION(ModeOneMenuLockEntries, 0x0F85C3) {
    mode_hub::lock_entries(kModeOneHub);
    ret();
}

GUEST_FUNCTION(ShowModeOneInfo, 0x0F8633) {
    mode_hub::show_info(*this, kModeOneHub);
    ret();
}

// (code, pad) -> 0, so that the screen manager's own handling follows.
GUEST_FUNCTION(ModeOneMenuButton, 0x0F86B4) {
    mode_hub::button(*this, kModeOneHub, stack_arg32(0), gva::ModeOneMenuButton);
    ret();
}

// () -> 1 while the save of the mode runs, else 0.
GUEST_FUNCTION(ModeOneMenuFrame, 0x0F871D) {
    mode_hub::frame(*this, kModeOneHub, gva::ModeOneMenuFrame);
    ret();
}

// () -> 1: the team choice of a new competition, its first team on the scene.
GUEST_FUNCTION(ModeOneTeamChoiceSetup, 0x0F8884) {
    team_choice::setup(*this, kModeOneChoice);
    ret();
}

// (i): entry i shown, its team loaded into the scene's model.
GUEST_FUNCTION(SelectModeOneTeamChoice, 0x0F8976) {
    team_choice::select(*this, kModeOneChoice, stack_arg32(0));
    ret();
}

// () -> 1: the sprites, the name and the five bars.
GUEST_FUNCTION(ModeOneTeamChoiceDraw, 0x0F89A3) {
    frame_enter();
    const GuestVa other = team_choice::draw(*this, kModeOneChoice);
    frame_leave();
    if (other != 0) return jump_indirect(other);
    ret();
}

// (code, pad) -> 1: accept starts the competition, back leaves, left and right step with wrap.
GUEST_FUNCTION(ModeOneTeamChoiceButton, 0x0F8CDA) {
    team_choice::button(*this, kModeOneChoice, stack_arg32(0));
    ret();
}
