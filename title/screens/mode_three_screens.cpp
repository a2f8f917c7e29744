// The screens of competition mode 3, a run of seven stages: the group's five dispatchers
// (screens 34 to 37), the pass-through screen 37 that sets up the next match and leaves for side
// selection, the hub menu, screen 34, with its entry locks, the question before a new run
// replaces the running one, the stage panel in colour, and after a result the save question and
// the information box; the team choice that starts a run (screen 35) and the stage chart (screen
// 36). Each call pushes the calling routine's own entry as its return address.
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
#include "title/screens/mode_hub.h"
#include "title/screens/storage_variant.h"
#include "title/screens/team_choice.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)

using namespace screens::profile;
namespace dialog = screens::dialog;
namespace variant = screens::variant;

namespace guest {
namespace {
constexpr uint32_t kFirstScreen = 34, kMenu = 34, kTeamChoice = 35, kStageChart = 36;
constexpr GuestVa kSetupCases = 0x0F6E7A;

constexpr GuestVa kPhase = 0x36D21C;
constexpr GuestVa kRecordPointer = kPart3Pointer;
constexpr uint32_t kActive = 4, kStages = 0xDE4, kStageBytes = 20, kStageCount = 7;
constexpr GuestVa kCursorList = 0x2B3D60;
constexpr uint32_t kPhaseNewRun = 0;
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

// The record of the running competition, 0 when there is none or it is not active.
GuestVa active_record() {
    const GuestVa rec = load32(kRecordPointer);
    return rec != 0 && load32(rec + kActive) != 0 ? rec : 0;
}

void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}
void draw_coloured(Routine& rt, uint32_t key, const Rgba& c, GuestVa self) {
    call_cdecl(rt, gva::DrawScreenItemColoured, self, {key, float_arg(c.r), float_arg(c.g), float_arg(c.b), float_arg(c.a)});
}
void install_own_tables() {
    for (uint32_t i = 0; i < 4; ++i) store32(kTableWords[i], kOwnTables[i]);
}
uint32_t text(Routine& rt, uint32_t id, uint32_t form, GuestVa self) {
    return call_cdecl(rt, gva::GetText, self, {id, form});
}

constexpr screens::ModeHub kModeThreeHub{3,
                                         kPhase,
                                         kPart3Pointer,
                                         429,
                                         548,
                                         419,
                                         551,
                                         425,
                                         419,
                                         420,
                                         kTeamChoice,
                                         gva::GetText,
                                         gva::OpenScreen,
                                         gva::StartSaveModeThreeDialog,
                                         gva::ShowModeThreeInfo,
                                         gva::ModeThreeMenuLockEntries};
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
    mode_hub::after_result(*this, kModeThreeHub, self);
    call_cdecl(*this, gva::ModeThreeMenuLockEntries, self);
    cpu.eax = 1;
    ret();
}

// (): entries 1 and 2 locked without a running competition, entry 1 once it has finished; a
// cursor on a locked entry goes to entry 0.
GUEST_FUNCTION(ModeThreeMenuLockEntries, 0x0F714A) {
    mode_hub::lock_entries(kModeThreeHub);
    ret();
}

// (): the information box after a result of the mode, once per result.
GUEST_FUNCTION(ShowModeThreeInfo, 0x0F71BA) {
    mode_hub::show_info(*this, kModeThreeHub);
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
    mode_hub::button(*this, kModeThreeHub, stack_arg32(0), gva::ModeThreeMenuButton);
    ret();
}

// () -> 1 while the save of the mode runs, else 0 after answering the open box.
GUEST_FUNCTION(ModeThreeMenuFrame, 0x0F7690) {
    mode_hub::frame(*this, kModeThreeHub, gva::ModeThreeMenuFrame);
    ret();
}

namespace guest {
namespace {
// Screen 36.
constexpr GuestVa kChartTexts = 0x286F70, kChartItems = 0x286170, kChartStyles = 0x2809A8, kChartKeys = 0x286F88;
constexpr GuestVa kStageNames = 0x2B3D9C;
constexpr GuestVa kNextFormat = 0x2B3DBC, kOpponentFormat = 0x2B3DC4, kClosingFormat = 0x2B3DB8,
                  kFirstFigureFormat = 0x2B3DCC, kSecondFigureFormat = 0x2B3DD0;
constexpr uint32_t kRowKey = 0xA00, kRowKeyStep = 16;
constexpr GuestVa kEffectEntries = 0x34A800;
constexpr uint32_t kEffectEntryBytes = 12, kEffectState = 8, kEffectId = 10;
constexpr uint32_t kMinusOne = 0xBF800000;

void effect_state(uint32_t entry) {
    store16(kEffectEntries + kEffectEntryBytes * entry + kEffectState, 2);
}
void sfx(Routine& rt, uint32_t id, GuestVa self) {
    call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1});
}
// The string drawn on the item of `key`, when the screen has one.
void draw_on_key(Routine& rt, uint32_t key, GuestVa text_va, GuestVa self) {
    const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {key});
    if (item != 0) call_cdecl(rt, gva::DrawScreenItemString, self, {item, text_va});
}
}  // namespace
}  // namespace guest

// () -> the count of choice list 0, rebuilt: screen 36's item set.
GUEST_FUNCTION(StageChartSetup, 0x0F7E13) {
    store32(screens::kCurrentTextPairs, kChartTexts);
    store32(screens::kCurrentItems, kChartItems);
    store32(screens::kCurrentStyles, kChartStyles);
    store32(screens::kCurrentKeyPairs, kChartKeys);
    call_cdecl(*this, gva::RefreshChoiceList, gva::StageChartSetup);
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectId, 102);
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectState, 2);
    ret();
}

// (): the next stage and opponent (or the closing line after the seventh), then every stage's row.
GUEST_FUNCTION(StageChartDraw, 0x0F7E57) {
    constexpr GuestVa self = gva::StageChartDraw;
    constexpr uint32_t kLine = 64, kName = 64, kFigure = 16;
    frame_enter(2 * kLine + kName + 2 * kFigure);
    const GuestVa first = cpu.ebp - kLine, second = first - kLine, name = second - kName, figure1 = name - kFigure,
                  figure2 = figure1 - kFigure;
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kMinusOne, kMinusOne});
    const GuestVa rec = load32(kRecordPointer);
    uint32_t n = 0;
    while (n < kStageCount && load32(rec + kStages + kStageBytes * n) != 0) ++n;
    if (n < kStageCount) {
        call_cdecl(*this, gva::CrtSprintf, self,
                   {first, kNextFormat, text(*this, 445, 0, self), text(*this, load32(kStageNames + 4 * n), 0, self)});
        draw_on_key(*this, 17, first, self);
        const GuestVa entry = call_cdecl(*this, gva::FindNextScheduleEntry, self);
        if (entry != 0) {
            call_cdecl(*this, gva::CopyScheduleOpponentName, self, {load32(entry), name});
            call_cdecl(*this, gva::CrtSprintf, self, {second, kOpponentFormat, text(*this, 446, 0, self), name});
            draw_on_key(*this, 18, second, self);
        }
    } else {
        call_cdecl(*this, gva::CrtSprintf, self, {first, kClosingFormat, text(*this, 422, 0, self)});
        draw_on_key(*this, 17, first, self);
    }
    for (uint32_t i = 0; i < kStageCount; ++i) {
        const GuestVa stage = rec + kStages + kStageBytes * i;
        call_cdecl(*this, gva::CrtSprintf, self, {figure1, kFirstFigureFormat, load32(stage + 12)});
        call_cdecl(*this, gva::CrtSprintf, self, {figure2, kSecondFigureFormat, load32(stage + 16)});
        draw_on_key(*this, kRowKey + kRowKeyStep * i, text(*this, load32(kStageNames + 4 * i), 0, self), self);
        draw_on_key(*this, kRowKey + 1 + kRowKeyStep * i, figure2, self);
        draw_on_key(*this, kRowKey + 2 + kRowKeyStep * i, figure1, self);
    }
    call_cdecl(*this, gva::DrawScreenTitle, self, {526});
    frame_leave();
    ret();
}

// (code, pad): back to screen 34; every other button consumed.
GUEST_FUNCTION(StageChartButton, 0x0F8112) {
    constexpr GuestVa self = gva::StageChartButton;
    if ((stack_arg32(0) & dialog::kBack) != 0) {
        sfx(*this, dialog::kSfxBack, self);
        effect_state(1);
        call_cdecl(*this, gva::RequestScreen, self, {kMenu});
    }
    cpu.eax = 1;
    ret();
}

namespace guest {
namespace {
constexpr screens::TeamChoice kModeThreeChoice{
    0x36D214,
    0x36D218,
    0x285530,
    0x2809A8,
    0x285808,
    0x285828,
    3,
    419,
    414,
    kMenu,
    0x0F7C43,
    0x0F7C2F,
    {0x0F7B6A, 0x0F7B7B, 0x0F7B8C, 0x0F7B9D, 0x0F7BAE},
    {0, 0, 0, 0, 0},
    {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat3, gva::TeamGetStat2, gva::TeamGetStat4},
    gva::RefreshChoiceList,
    gva::GetChoiceListEntry,
    gva::GetChoiceListEntryText,
    gva::StartSchedule,
    gva::PlaySfx,
    gva::ResetChoiceArrows,
    gva::SelectTeamChoice,
    gva::TeamChoiceSetup,
    gva::TeamChoiceDraw,
    gva::TeamChoiceButton,
    gva::TeamChoicePadState,
    true};
}  // namespace
}  // namespace guest

// () -> 1: screen 35, the choice list rebuilt and its first team shown on the scene.
GUEST_FUNCTION(TeamChoiceSetup, 0x0F77F7) {
    team_choice::setup(*this, kModeThreeChoice);
    ret();
}

// (): the moving markers hidden, the rest marker shown.
GUEST_FUNCTION(ResetChoiceArrows, 0x0F78C0) {
    team_choice::reset_arrows(*this, gva::ResetChoiceArrows);
    ret();
}

// (i): entry i shown, its team loaded into the scene's model.
GUEST_FUNCTION(SelectTeamChoice, 0x0F78E9) {
    team_choice::select(*this, kModeThreeChoice, stack_arg32(0));
    ret();
}

// () -> 1: the sprites, the panel without the run's data, the markers, the name and the five bars.
// The hub's panel is drawn under the team choice; a stored team's bars come from its slot. The
// stored team's cases are not known by address: an entry's case is its rank in the table.
GUEST_FUNCTION(TeamChoiceDraw, 0x0F7916) {
    frame_enter();
    const GuestVa other = team_choice::draw(*this, kModeThreeChoice);
    frame_leave();
    if (other != 0) return jump_indirect(other);
    ret();
}

// (code, pad) -> 1: accept starts the run with the shown team, back leaves, left and right step
// with wrap.
GUEST_FUNCTION(TeamChoiceButton, 0x0F7C75) {
    team_choice::button(*this, kModeThreeChoice, stack_arg32(0));
    ret();
}

// (held, changed, pad) -> 1: the markers back at rest once the last button's pad lets go.
GUEST_FUNCTION(TeamChoicePadState, 0x0F7DE7) {
    team_choice::pad_state(*this, kModeThreeChoice, stack_arg32(0), stack_arg32(2));
    ret();
}
