// Screen 29, the knockout cup's entries: row 0 the number of participant entries (1..4), rows
// 1..4 one entry each (its label, name and team), row 5 the cup setting (16, 8 or 4 teams). Up
// and down move between the rows, skipping entries beyond the count; left and right change the
// row's value, an entry's team skipping those the other entries hold; the option button on an
// entry asks where its name comes from (typed, or loaded with a player profile); accept creates
// the cup (asking first with two or more entries) and back returns to the hub. A model per
// active entry wears its team's kit. Each call pushes the calling routine's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this one in the layer order, and the text layer's
// DrawText, which no header names.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetChoiceCount, 0x15B9A0)
GUEST_EXTERN(TeamIdOfChoice, 0x15B9E1)
GUEST_EXTERN(ChoiceNameText, 0x15BA61)
GUEST_EXTERN(StartKnockoutTournament, 0x15BBE4)

namespace guest {
namespace {
using namespace screens;
using namespace screens::cup;

constexpr uint32_t kHubScreen = 28;
constexpr GuestVa kLastButtonPad = dialog::kLastButtonPad, kKeyRepeat = dialog::kKeyRepeat;
constexpr uint32_t kRepeatDelay = 25;

// The dialog phases: the name's source, the name typed, the unit chooser, the profile load, the
// start question; -1 or 0 none.
constexpr uint32_t kPhaseNone = 0xFFFFFFFF, kNameSource = 1, kNameEntry = 2, kUnitChooser = 3, kProfileLoad = 4,
                   kStartQuestion = 5;
constexpr GuestVa kPhaseTable = 0x0FD51F;
constexpr uint32_t kPhaseCases = 5;

// The item set installed at set-up.
constexpr GuestVa kTexts = 0x27B504, kItems = 0x27AD08, kStyles = 0x276998, kItemKeys = 0x27B518;
// Item keys: row r's seven sprites from 0x30 + 16r (+3 and +4 its arrows), the count's and the
// setting's label and value, entry k's label and name, its team label and team name, and the
// two items shown on entry rows.
constexpr uint32_t row_sprite(uint32_t r) { return 0x30 + 16 * r; }
constexpr uint32_t kCountLabel = 0x37, kCountValue = 0x38, kSettingLabel = 0x87, kSettingValue = 0x88;
constexpr uint32_t entry_label(uint32_t k) { return 0x10 + 2 * k; }
constexpr uint32_t entry_name(uint32_t k) { return 0x11 + 2 * k; }
constexpr uint32_t team_label(uint32_t k) { return 0x47 + 16 * k; }
constexpr uint32_t team_name(uint32_t k) { return 0x48 + 16 * k; }
constexpr uint32_t kEntryRowKeys[2] = {7, 8};

// Formats and texts of the title image.
constexpr GuestVa kCountLabelFormat = 0x2B3F48, kSettingLabelFormat = 0x2B3F4C, kCountLabelSelFormat = 0x2B3F50,
                  kSettingLabelSelFormat = 0x2B3F54, kPlayerLabelFormat = 0x2B3F60, kTeamLabelFormat = 0x2B3F68,
                  kPlayerLabelSelFormat = 0x2B3F6C, kTeamLabelSelFormat = 0x2B3F74, kCountFormat = 0x2B3F78,
                  kSizeFormat = 0x2B3F7C, kTeamNameFormat = 0x2B3F80, kHelpFormat = 0x2B3F84, kOfferedName = 0x2B3F8C;
constexpr GuestVa kHelpLine = 0x36CE70, kEmptyText = 0x36E54C;
constexpr uint32_t kCountText = 459, kSettingText = 464, kPlayerText = 463, kTeamText = 322, kHelpTexts[2] = {353, 355};
constexpr uint32_t kTitle = 401, kStartBody = 541, kSourceTitle = 53, kSourceBody = 465, kNameTitle = 462,
                   kNameBody = 467, kUnitBody = 47;
constexpr uint32_t kNameMax = 20;
// The name-source question's answers.
constexpr uint32_t kTyped = 0, kLoaded = 1;

// Colours: labels 7, 5 on the cursor's row; values 4, 0 on the cursor's row.
constexpr uint32_t kLabel = 7, kLabelSel = 5, kValue = 4, kValueSel = 0;
constexpr uint32_t kAlignCentred = 1, kAlignEnds = 2;

// The models of the entries: ids 101..104, first placed at (-1275, 230, 520), each next one
// lower by the float at 0x232544, dressed with team 2 until the entry's team is known.
constexpr uint32_t kFirstModel = 101, kStartX = 0xC49F6000, kStartY = 0x43660000, kStartZ = 0x44020000;
constexpr GuestVa kModelStepY = 0x232544;
constexpr uint32_t kDefaultKit = 2;
constexpr uint32_t kMinusOne = 0xBF800000;

uint32_t row() { return load32(kEntryRow); }
uint32_t count() { return load32(kEntryCount); }
bool entry_row(uint32_t r) { return r >= 1 && r <= kMaxEntries; }

uint32_t team_of(Routine& rt, uint32_t choice, uint32_t k, GuestVa self) {
    return call_cdecl(rt, gva::TeamIdOfChoice, self, {choice, k});
}

// Whether the team is held by an active entry other than k (below `below`).
bool team_held(uint32_t team, uint32_t k, uint32_t below) {
    for (uint32_t j = 0; static_cast<int32_t>(j) < static_cast<int32_t>(below); ++j)
        if (j != k && load32(entry(j) + kEntryTeam) == team) return true;
    return false;
}

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

void ask(Routine& rt, uint32_t title, uint32_t body, uint32_t flags, GuestVa self) {
    call_cdecl(rt, gva::OpenScreenDialogById, self, {title, body, 0, flags, 0, 0, kDialogEditMax, kDialogEditWidth});
}

// DrawText(x, y, text, colour, alignment) at the item of `key`.
void draw_at_item(Routine& rt, uint32_t key, GuestVa text, uint32_t colour, uint32_t align, GuestVa self) {
    const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {key});
    call_cdecl(rt, gva::DrawText, self, {load32(item + kItemX), load32(item + kItemY), text, colour, align});
}

// sprintf(buffer, format, args...) drawn at the item of `key`.
void draw_formatted(Routine& rt, uint32_t key, GuestVa buffer, GuestVa format, std::initializer_list<uint32_t> args,
                    uint32_t colour, uint32_t align, GuestVa self) {
    const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {key});
    push_args(args);
    push32(format);
    push32(buffer);
    rt.call(gva::CrtSprintf, self);
    pop_args(8 + arg_bytes(args));
    call_cdecl(rt, gva::DrawText, self, {load32(item + kItemX), load32(item + kItemY), buffer, colour, align});
}

void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}

void close_dialog(Routine& rt, GuestVa self) { call_cdecl(rt, gva::ScreenClearPending, self); }
}  // namespace
}  // namespace guest

// () -> 1: a fresh cup of one entry, setting 2, the cursor on the count.
GUEST_FUNCTION(ModeTwoEntriesSetup, 0x0FC10C) {
    constexpr GuestVa self = gva::ModeTwoEntriesSetup;
    frame_enter(12);
    const GuestVa p = cpu.ebp - 12;
    store32(kCurrentTextPairs, kTexts);
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    store32(kCurrentKeyPairs, kItemKeys);
    store16(item_effect_id(3), 102);
    store16(item_effect_state(3), kEffectStart);
    store16(item_effect_id(4), 106);
    store32(kEntryRow, kCountRow);
    store32(kSetting, 2);
    store32(kEntryCount, 1);
    for (uint32_t r = 0; r < kRows; ++r) store32(kEntryMarks + 4 * r, 0);
    call_cdecl(*this, gva::ResetSceneModelsAndCamera, self);
    store32(p, kStartX);
    store32(p + 4, kStartY);
    store32(p + 8, kStartZ);
    for (uint32_t k = 0; k < kMaxEntries; ++k) {
        call_cdecl(*this, gva::ShowSceneModelAt, self, {k, load32(p), load32(p + 4), load32(p + 8)});
        fld_f32(p + 4);
        fsub(K(kModelStepY));
        fstp_f32(p + 4);
        call_cdecl(*this, gva::ApplyTeamToSceneModel, self, {k, kDefaultKit});
        copy_text(entry(k) + kEntryName, kEmptyText);
        store32(entry(k) + kEntryKey, 0);
        store32(entry(k) + kEntryChoice, 0);
        call_cdecl(*this, gva::GetChoiceCount, self, {k});
        store32(entry(k) + kEntryTeam, team_of(*this, 0, k, self));
        if (k != 0) call_cdecl(*this, gva::ResetProfileAndPage, self, {k, 0xFFFFFFFF});
    }
    if (load8(profile_name(0)) != 0) {
        copy_text(entry(0) + kEntryName, profile_name(0));
        store32(entry(0) + kEntryKey, load32(profile_key(0)));
    }
    store32(kEntriesPhase, 0);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1
GUEST_FUNCTION(ModeTwoEntriesDraw, 0x0FC2DF) {
    constexpr GuestVa self = gva::ModeTwoEntriesDraw;
    frame_enter(264);
    const GuestVa text = cpu.ebp - 264;
    call_cdecl(*this, gva::DrawModeTwoEntryRows, self);
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaptionDefault, self);
    draw_formatted(*this, kCountValue, text, kCountFormat, {count()}, row() == kCountRow ? kValueSel : kValue, kAlignCentred,
                   self);
    draw_formatted(*this, kSettingValue, text, kSizeFormat, {load32(cup_size(load32(kSetting)))},
                   row() == kSettingRow ? kValueSel : kValue, kAlignCentred, self);
    uint32_t k = 0;
    for (; static_cast<int32_t>(k) < static_cast<int32_t>(count()); ++k) {
        const uint32_t colour = row() == k + 1 ? kValueSel : kValue;
        const uint32_t name = call_cdecl(*this, gva::ChoiceNameText, self, {load32(entry(k) + kEntryChoice), k});
        draw_formatted(*this, team_name(k), text, kTeamNameFormat, {name}, colour, kAlignCentred, self);
        draw_at_item(*this, entry_name(k), entry(k) + kEntryName, colour, kAlignEnds, self);
        call_cdecl(*this, gva::SetSceneModelVisible, self, {kFirstModel + k, 1});
        store32(entry(k) + kEntryTeam, team_of(*this, load32(entry(k) + kEntryChoice), k, self));
        call_cdecl(*this, gva::ApplyTeamToSceneModel, self, {k, load32(entry(k) + kEntryTeam)});
    }
    for (; k < kMaxEntries; ++k) call_cdecl(*this, gva::SetSceneModelVisible, self, {kFirstModel + k, 0});
    call_cdecl(*this, gva::DrawScreenScene, self);
    if (call_cdecl(*this, gva::RunScreenFrame, self) != 0 && load32(kEntriesPhase) == kNameEntry) {
        const uint32_t second = call_cdecl(*this, gva::GetTextForm0, self, {kHelpTexts[1]});
        const uint32_t first = call_cdecl(*this, gva::GetTextForm0, self, {kHelpTexts[0]});
        call_cdecl(*this, gva::CrtSprintf, self, {kHelpLine, kHelpFormat, first, second});
        call_cdecl(*this, gva::DrawDialogNoteText, self, {kHelpLine, kLabel});
    }
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTitle});
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): the rows' sprites shown by their state (off, on, under the cursor) and their labels drawn.
GUEST_FUNCTION(DrawModeTwoEntryRows, 0x0FC5BC) {
    constexpr GuestVa self = gva::DrawModeTwoEntryRows;
    frame_enter(264);
    const GuestVa text = cpu.ebp - 264;
    for (uint32_t r = 0; r < kRows; ++r) {
        const uint32_t b = row_sprite(r);
        const bool sel = row() == r;
        const bool on = !(entry_row(r) && static_cast<int32_t>(r) > static_cast<int32_t>(count()));
        const uint32_t mark = load32(kEntryMarks + 4 * r);
        const bool shown[7] = {on,        on,        on && sel, on && sel && mark != kMarkLeft,
                               on && sel && mark != kMarkRight, on && !sel, on && !sel};
        for (uint32_t i = 0; i < 7; ++i) show(*this, b + i, shown[i], self);
        const uint32_t colour = sel ? kLabelSel : kLabel;
        if (on && r == kCountRow) {
            const uint32_t label = call_cdecl(*this, gva::GetText, self, {kCountText, 0});
            draw_formatted(*this, kCountLabel, text, sel ? kCountLabelSelFormat : kCountLabelFormat, {label}, colour,
                           kAlignCentred, self);
        }
        if (on && r == kSettingRow) {
            const uint32_t label = call_cdecl(*this, gva::GetText, self, {kSettingText, 0});
            draw_formatted(*this, kSettingLabel, text, sel ? kSettingLabelSelFormat : kSettingLabelFormat, {label},
                           colour, kAlignCentred, self);
        }
        if (entry_row(r)) {
            const uint32_t k = r - 1;
            if (!on) {
                show(*this, entry_label(k), false, self);
                show(*this, team_label(k), false, self);
            } else {
                const uint32_t player = call_cdecl(*this, gva::GetText, self, {kPlayerText, 0});
                draw_formatted(*this, entry_label(k), text, sel ? kPlayerLabelSelFormat : kPlayerLabelFormat,
                               {player, r}, colour, kAlignEnds, self);
                const uint32_t team = call_cdecl(*this, gva::GetText, self, {kTeamText, 0});
                draw_formatted(*this, team_label(k), text, sel ? kTeamLabelSelFormat : kTeamLabelFormat, {team},
                               colour, kAlignCentred, self);
            }
        }
    }
    for (const uint32_t key : kEntryRowKeys) show(*this, key, entry_row(row()), self);
    frame_leave();
    ret();
}

// (code, pad) -> 1: every button is consumed.
GUEST_FUNCTION(ModeTwoEntriesButton, 0x0FCC1E) {
    constexpr GuestVa self = gva::ModeTwoEntriesButton;
    frame_enter();
    const uint32_t code = arg32(0), pad = arg32(1);
    store32(kLastButtonPad, pad);
    if (code & dialog::kChooser) {
        if (entry_row(row())) {
            ask(*this, kSourceTitle, kSourceBody, dialog::kYesNo | dialog::kBodyForm1, self);
            store32(kEntriesPhase, kNameSource);
        }
    } else if (code & dialog::kAccept) {
        sfx(*this, dialog::kSfxAccept, self);
        store16(item_effect_state(0), kEffectStart);
        if (static_cast<int32_t>(count()) < 2) {
            call(gva::StartModeTwoCompetition, self);
        } else {
            ask(*this, kTitle, kStartBody, dialog::kYesNo | dialog::kBodyForm1, self);
            store32(kEntriesPhase, kStartQuestion);
        }
    } else if (code & dialog::kBack) {
        sfx(*this, dialog::kSfxBack, self);
        store16(item_effect_state(1), kEffectStart);
        call_cdecl(*this, gva::RequestScreen, self, {kHubScreen});
    } else if (code & (dialog::kLeft | dialog::kRight)) {
        const int32_t step = (code & dialog::kLeft) ? -1 : 1;
        const uint32_t r = row();
        const bool entry_of_row = entry_row(r);
        const uint32_t k = r - 1;
        GuestVa word = r == kCountRow ? kEntryCount : r == kSettingRow ? kSetting : entry(k) + kEntryChoice;
        int32_t lowest = r == kCountRow ? 1 : 0;
        int32_t limit = r == kCountRow ? 5 : r == kSettingRow ? 3 : 0;
        if (entry_of_row) limit = static_cast<int32_t>(call_cdecl(*this, gva::GetChoiceCount, self, {k}));
        const int32_t old = static_cast<int32_t>(load32(word));
        int32_t value = old;
        for (;;) {
            value += step;
            if (entry_of_row) {
                if (value < lowest) value = limit - 1;
                if (value >= limit) value = lowest;
                if (!team_held(team_of(*this, static_cast<uint32_t>(value), k, self), k, count())) break;
            } else {
                if (value < lowest) value = lowest;
                if (value >= limit) value = limit - 1;
                break;
            }
        }
        if (value != old) {
            store32(word, static_cast<uint32_t>(value));
            if (entry_of_row) store32(entry(k) + kEntryTeam, team_of(*this, static_cast<uint32_t>(value), k, self));
            store32(kEntryMarks + 4 * r, step < 0 ? kMarkLeft : kMarkRight);
            sfx(*this, dialog::kSfxMove, self);
        }
        if (!entry_of_row) store32(kKeyRepeat + 4 * pad, kRepeatDelay);
        if (r == kCountRow && (code & dialog::kRight)) {
            // The entry that joins starts afresh: no name and the lowest team no entry before it holds.
            const uint32_t n = count() - 1;
            store8(entry(n) + kEntryName, 0);
            store32(entry(n) + kEntryKey, 0);
            uint32_t v = 0;
            while (team_held(team_of(*this, v, n, self), n, n)) ++v;
            store32(entry(n) + kEntryChoice, v);
            store32(entry(n) + kEntryTeam, team_of(*this, v, n, self));
        }
    } else if (code & (dialog::kUp | dialog::kDown)) {
        const int32_t step = (code & dialog::kUp) ? -1 : 1;
        int32_t r = static_cast<int32_t>(row());
        do {
            r += step;
            if (r < 0) r = kRows - 1;
            if (r > static_cast<int32_t>(kRows - 1)) r = 0;
        } while (entry_row(static_cast<uint32_t>(r)) && r > static_cast<int32_t>(count()));
        if (static_cast<uint32_t>(r) != row()) {
            store32(kEntryRow, static_cast<uint32_t>(r));
            sfx(*this, dialog::kSfxMove, self);
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): the cup created from the entries, and back to the hub, which asks to save it.
GUEST_FUNCTION(StartModeTwoCompetition, 0x0FD11E) {
    constexpr GuestVa self = gva::StartModeTwoCompetition;
    frame_enter();
    store32(kCompetitionMode, kCupMode);
    store32(kResultRecorded, 1);
    store32(kOpponentIndex, 0xFFFFFFFF);
    call_cdecl(*this, gva::StartKnockoutTournament, self, {kEntrySlots, count(), load32(cup_size(load32(kSetting)))});
    call_cdecl(*this, gva::RequestScreen, self, {kHubScreen});
    frame_leave();
    ret();
}

// (held, changed, pad) -> 1
GUEST_FUNCTION(ModeTwoEntriesPadState, 0x0FD16C) {
    frame_enter();
    cup_entries_pad_state(arg32(0), arg32(2));
    cpu.eax = 1;
    frame_leave();
    ret();
}

// () -> 1: the answer to the open question, by the phase.
GUEST_FUNCTION(ModeTwoEntriesFrame, 0x0FD1BE) {
    constexpr GuestVa self = gva::ModeTwoEntriesFrame;
    frame_enter();
    const uint32_t phase = load32(kEntriesPhase);
    if (load32(dialog::kState) != dialog::kNone || phase == kProfileLoad) {
        const uint32_t k = row() - 1;
        const uint32_t state = load32(dialog::kState);
        const bool accepted = state == dialog::kAccepted, cancelled = state == dialog::kCancelled;
        const uint32_t index = phase - 1;
        const int rule = index <= kPhaseCases - 1 ? body_case(self, kPhaseTable, kPhaseCases, index) : 5;
        switch (rule) {
            case 0:  // where the name comes from: typed (0) or loaded with a profile (1)
                call_cdecl(*this, gva::StorageScreenStep, self);
                if (load32(dialog::kState) == dialog::kAccepted && load32(dialog::kValue0) == kTyped) {
                    const GuestVa name = entry(k) + kEntryName;
                    copy_text(kNameBuffer, load8(name) != 0 ? name : kOfferedName);
                    call_cdecl(*this, gva::OpenScreenDialogById, self,
                               {kNameTitle, kNameBody, 0, dialog::kTextEntry | dialog::kChooser, 0, kNameBuffer, kNameMax,
                                kDialogEditWidth});
                    store32(kEntriesPhase, kNameEntry);
                } else if (load32(dialog::kState) == dialog::kAccepted && load32(dialog::kValue0) == kLoaded) {
                    ask(*this, kSourceTitle, kUnitBody, dialog::kUnitSaves, self);
                    store32(kEntriesPhase, kUnitChooser);
                } else if (load32(dialog::kState) == dialog::kCancelled) {
                    close_dialog(*this, self);
                    store32(kEntriesPhase, kPhaseNone);
                }
                break;
            case 1:  // the name typed
                if (accepted) {
                    copy_text(entry(k) + kEntryName, kNameBuffer);
                    store32(kEntriesPhase, kPhaseNone);
                    close_dialog(*this, self);
                } else if (cancelled) {
                    store32(kEntriesPhase, kPhaseNone);
                    close_dialog(*this, self);
                }
                break;
            case 2:  // the unit and save of the profile to load
                if (accepted) {
                    close_dialog(*this, self);
                    const uint32_t started =
                        call_cdecl(*this, gva::StartLoadSaveDialog, self,
                                   {load32(dialog::kValue0), load32(dialog::kValue1), k, kMinusOne, kMinusOne, 0, 1});
                    store32(kEntriesPhase, started != 0 ? kProfileLoad : kPhaseNone);
                } else if (cancelled) {
                    store32(kEntriesPhase, kPhaseNone);
                    close_dialog(*this, self);
                }
                break;
            case 3:  // the load runs until its dialog has closed after its last step
                if (static_cast<int32_t>(load32(kVariantStep)) < kVariantFinished ||
                    load32(dialog::kState) != dialog::kAccepted) {
                    call_cdecl(*this, gva::BuildScreenVariant, self);
                    if (load32(kVariantStep) == 0) {
                        copy_text(entry(k) + kEntryName, profile_name(k));
                        store32(entry(k) + kEntryKey, load32(profile_key(k)));
                        store32(kEntriesPhase, kPhaseNone);
                        close_dialog(*this, self);
                    }
                } else {
                    store32(kEntriesPhase, kPhaseNone);
                    close_dialog(*this, self);
                    store32(kVariantState, 0);
                    store32(kVariantKind, 0);
                }
                break;
            case 4:  // the start question
                call_cdecl(*this, gva::StorageScreenStep, self);
                if (load32(dialog::kState) == dialog::kAccepted && load32(dialog::kValue0) == 0) {
                    close_dialog(*this, self);
                    store32(kEntriesPhase, kPhaseNone);
                } else if (load32(dialog::kState) == dialog::kAccepted && load32(dialog::kValue0) == 1) {
                    call(gva::StartModeTwoCompetition, self);
                    close_dialog(*this, self);
                    store32(kEntriesPhase, kPhaseNone);
                } else if (load32(dialog::kState) == dialog::kCancelled) {
                    close_dialog(*this, self);
                    store32(kEntriesPhase, kPhaseNone);
                }
                break;
            case 5:  // no phase: an answered box is closed
                if (accepted || cancelled) {
                    store32(kEntriesPhase, kPhaseNone);
                    close_dialog(*this, self);
                }
                break;
            default: frame_leave(); return jump_indirect(load32(kPhaseTable + 4 * index));
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
