// The team-selection screen's input and its row effects: each side picks a team group, then a
// team of that group (the custom group 7 lists the created teams of the pad's profile). With a pad
// on each side each pad edits its own side and declares it ready; a single pad walks both sides'
// rows in turn. The question that follows opens the match options or starts the match. Each call
// pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/side_pads.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr uint32_t kSfxLeft = 0x1437, kSfxRight = 0x147D, kSfxUp = 0x1479, kSfxDown = 0x1438, kSfxBack = 0x143A,
                   kSfxReady = 0x148E, kSfxQuestion = 0x1434;
constexpr uint32_t kBrowsing = 0xFFFF, kInQuestion = 1;

// SideSelection (12 bytes): team group, team index, row state (two pads: 0 group row, 1 team
// row, 4 ready; one pad: side 0's word is the pad's position 0..3 over both sides' rows).
constexpr GuestVa kSide0 = 0x34386C, kSide1 = 0x343878;
constexpr uint32_t kGroup = 0, kTeam = 4, kRow = 8;
constexpr uint32_t kGroupRow = 0, kTeamRow = 1, kReady = 4;
constexpr GuestVa record_of(int32_t side) { return side == 0 ? kSide0 : kSide1; }
// The team groups' id lists (a list word of 0: the created teams of the pad's profile), ended by
// -1; the optional group 6 and the custom group 7.
constexpr GuestVa kGroupLists = 0x28BCA0;
constexpr uint32_t kGroupBytes = 12, kOptionalGroup = 6, kCustomGroup = 7, kGroups = 8;
constexpr uint32_t kOptionalIdA = 59, kOptionalIdB = 61;
constexpr int32_t kEndOfIds = -1;
// A profile's created teams: team i of profile k exists while its first byte is set.
constexpr GuestVa kCreatedTeams = 0x39216C;
constexpr uint32_t kProfileBytes = 42180, kCreatedTeamBytes = 592, kMostCreatedTeams = 12;

constexpr GuestVa kPadOnSide0 = 0x34AFD0, kPadOnSide1 = 0x34B238;
constexpr GuestVa kConfirmChoice = 0x34AE10, kFromTeamSelection = 0x34AF50, kFrontEndMode = 0x368338;
constexpr uint32_t kChangeOptions = 2, kPlayNow = 1;
constexpr uint32_t kMatchOptionsScreen = 9, kSideScreen = 16;

// The row effects: side 0's started and timed slots and x, side 1's; the y of both.
constexpr uint32_t kSide0Started = 16, kSide0Timed = 18, kSide1Started = 20, kSide1Timed = 21;
constexpr uint32_t kSide0X = 0x3D3851EC, kSide1X = 0x3EF0A3D7, kRowY = 0x3D3851EC;  // 0.045, 0.47, 0.045
// The group-row markers: two keys of each side in the marker items' key table.
constexpr GuestVa kMarkerItems = 0x27DFC8, kMarkerKeys = 0x27E7B0;
constexpr GuestVa kSide0MarkerKeys[] = {0x28B304, 0x28B306}, kSide1MarkerKeys[] = {0x28B30E, 0x28B310};

void sfx(Routine& rt, uint32_t id, GuestVa self, uint32_t second = kBrowsing) {
    call_cdecl(rt, gva::PlaySfx, self, {id, second, 10, 1});
}
bool has_created_teams(uint32_t profile) { return load8(kCreatedTeams + kProfileBytes * profile) != 0; }
bool created_team(uint32_t profile, uint32_t i) {
    return load8(kCreatedTeams + kProfileBytes * profile + kCreatedTeamBytes * i) != 0;
}
uint32_t flag_of(GuestVa record) { return record == kSide0 ? 1 : 0; }

// What one call works on: the pad, its side, the record it edits and the custom group's
// permission.
struct Press {
    uint32_t pad;
    bool one_pad;
    GuestVa record;
    bool custom;
};

// Group 6 while the profile lacks both its ids.
bool optional_group_lacking(Routine& rt, uint32_t pad, GuestVa self) {
    return call_cdecl(rt, gva::ProfileListLacks, self, {kOptionalIdA, pad}) != 0 &&
           call_cdecl(rt, gva::ProfileListLacks, self, {kOptionalIdB, pad}) != 0;
}

void group_step(Routine& rt, const Press& p, GuestVa x, bool right, GuestVa self) {
    sfx(rt, right ? kSfxRight : kSfxLeft, self);
    store32(x + kTeam, 0);
    uint32_t g = load32(x + kGroup);
    if (right) {
        g = g == kCustomGroup ? 0 : g + 1;
        if (g == kOptionalGroup && optional_group_lacking(rt, p.pad, self)) ++g;
        if (g == kCustomGroup && !p.custom) ++g;
        if (g == kGroups) g = 0;
    } else {
        g = g == 0 ? kCustomGroup : g - 1;
        if (g == kCustomGroup && !p.custom) --g;
        if (g == kOptionalGroup && optional_group_lacking(rt, p.pad, self)) --g;
    }
    store32(x + kGroup, g);
}

// The next or previous entry of the group's list whose team the profile does not lack, wrapping
// at the list's ends. One pass over the list at most: a list whose every team is lacking leaves
// the index where it was, where the title would search for ever.
void list_step(Routine& rt, const Press& p, GuestVa x, GuestVa list, bool right, GuestVa self) {
    uint32_t count = 0;
    while (load_s16(list + 2 * count) != kEndOfIds) ++count;
    const auto wrap = [&](int32_t i) {
        if (right) return load_s16(list + 2 * static_cast<uint32_t>(i)) == kEndOfIds ? 0 : i;
        return i < 0 ? static_cast<int32_t>(count) - 1 : i;
    };
    int32_t i = load_s32(x + kTeam);
    for (uint32_t tried = 0; tried < count; ++tried) {
        i = wrap(right ? i + 1 : i - 1);
        const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(list + 2 * static_cast<uint32_t>(i))});
        if (call_cdecl(rt, gva::ProfileListLacks, self, {id, p.pad}) == 0) {
            store32(x + kTeam, static_cast<uint32_t>(i));
            return;
        }
    }
}

void team_step(Routine& rt, const Press& p, GuestVa x, bool right, GuestVa self) {
    sfx(rt, right ? kSfxRight : kSfxLeft, self);
    const GuestVa list = load32(kGroupLists + kGroupBytes * load32(x + kGroup));
    if (list != 0) return list_step(rt, p, x, list, right, self);
    const uint32_t index = load32(x + kTeam);
    if (right) {
        const uint32_t i = index + 1;
        store32(x + kTeam, i < kMostCreatedTeams && created_team(p.pad, i) ? i : 0);
    } else if (index == 0) {
        uint32_t n = 0;
        while (n < kMostCreatedTeams && created_team(p.pad, n)) ++n;
        store32(x + kTeam, n - 1);
    } else {
        store32(x + kTeam, index - 1);
    }
}

// Left or right: the group or the team of the record the pad's row belongs to.
void step(Routine& rt, const Press& p, bool right, GuestVa self) {
    const uint32_t row = load32(p.record + kRow);
    if (row > 3) return;
    const GuestVa x = row >= 2 ? kSide1 : p.record;
    if (row == 0 || row == 2)
        group_step(rt, p, x, right, self);
    else
        team_step(rt, p, x, right, self);
}

// Leaving a group row is refused while the side's group is the custom one of a profile without
// created teams.
bool group_row_locked(GuestVa record, uint32_t profile) {
    return load32(record + kGroup) == kCustomGroup && !has_created_teams(profile);
}

void show_effects(Routine& rt, uint32_t flag, GuestVa self) { call_cdecl(rt, gva::ShowSideRowEffects, self, {flag}); }
void stop_effect(Routine& rt, uint32_t flag, GuestVa self) { call_cdecl(rt, gva::StopSideRowEffect, self, {flag}); }

// Down (true) or up over the rows.
void move(Routine& rt, const Press& p, bool down, GuestVa self) {
    const uint32_t sound = down ? kSfxDown : kSfxUp;
    const uint32_t row = load32(p.record + kRow);
    if (!p.one_pad) {
        if (down && row == kGroupRow && !group_row_locked(p.record, p.pad)) {
            store32(p.record + kRow, kTeamRow);
            sfx(rt, sound, self);
            show_effects(rt, flag_of(p.record), self);
        } else if (!down && row == kTeamRow) {
            sfx(rt, sound, self);
            store32(p.record + kRow, kGroupRow);
            stop_effect(rt, flag_of(p.record), self);
        }
        return;
    }
    // One pad: positions 0 and 1 are side 0's rows, 2 and 3 side 1's.
    const auto to = [&](uint32_t position) { store32(kSide0 + kRow, position); };
    switch (row) {
        case 0:
            if (group_row_locked(kSide0, load32(kPadOnSide0))) break;
            if (down) {
                to(1);
                sfx(rt, sound, self);
                show_effects(rt, 1, self);
            } else {
                sfx(rt, sound, self);
                to(3);
                show_effects(rt, 0, self);
            }
            break;
        case 1:
            sfx(rt, sound, self);
            to(down ? 2 : 0);
            stop_effect(rt, 1, self);
            break;
        case 2:
            if (group_row_locked(kSide1, load32(kPadOnSide1))) break;
            sfx(rt, sound, self);
            to(down ? 3 : 1);
            show_effects(rt, down ? 0 : 1, self);
            break;
        case 3:
            sfx(rt, sound, self);
            to(down ? 0 : 2);
            stop_effect(rt, 0, self);
            break;
        default:
            break;
    }
}

void browse(Routine& rt, const Press& p, uint32_t mask, GuestVa self) {
    if (mask & kLeft) {
        step(rt, p, false, self);
    } else if (mask & kRight) {
        step(rt, p, true, self);
    } else if (mask & kConfirm) {
        if (p.one_pad) {
            store16(effect_slot(0) + kSlotState, kSlotStartOnce);
            store32(kConfirmChoice, 1);
            sfx(rt, kSfxReady, self);
            stop_effect(rt, 1, self);
            stop_effect(rt, 0, self);
            return;
        }
        const uint32_t row = load32(p.record + kRow);
        if (row == kGroupRow || row == kTeamRow) {
            store32(p.record + kRow, kReady);
            sfx(rt, kSfxReady, self);
            stop_effect(rt, flag_of(p.record), self);
            store16(effect_slot(0) + kSlotState, kSlotStartOnce);
        }
        if (load32(kSide0 + kRow) == kReady && load32(kSide1 + kRow) == kReady) {
            store32(kConfirmChoice, 1);
            sfx(rt, kSfxQuestion, self);
        }
    } else if (mask & kBack) {
        sfx(rt, kSfxBack, self);
        if (!p.one_pad && load32(p.record + kRow) == kReady) {
            store32(p.record + kRow, kTeamRow);
            show_effects(rt, flag_of(p.record), self);
        } else {
            store32(kFromTeamSelection, 1);
            call_cdecl(rt, gva::OpenScreen, self, {kSideScreen});
        }
        store16(effect_slot(1) + kSlotState, kSlotStartOnce);
    } else if (mask & kDown) {
        move(rt, p, true, self);
    } else if (mask & kUp) {
        move(rt, p, false, self);
    }
}

void question(Routine& rt, const Press& p, uint32_t mask, GuestVa self) {
    if (mask & kLeft) {
        sfx(rt, kSfxLeft, self);
        store32(kConfirmChoice, kChangeOptions);
    } else if (mask & kRight) {
        sfx(rt, kSfxRight, self);
        store32(kConfirmChoice, kPlayNow);
    } else if (mask & kConfirm) {
        sfx(rt, kSfxQuestion, self);
        store16(effect_slot(0) + kSlotState, kSlotStartOnce);
        if (load32(kConfirmChoice) == kChangeOptions) {
            store32(kFromTeamSelection, 1);
            call_cdecl(rt, gva::OpenScreen, self, {kMatchOptionsScreen});
        } else if (load32(kConfirmChoice) == kPlayNow) {
            call_cdecl(rt, gva::ApplyMatchOptions, self);
            store32(kFrontEndMode, 0);
            call_cdecl(rt, gva::OpenFirstScreen, self);
        }
    } else if (mask & kBack) {
        store32(kConfirmChoice, 0);
        call_cdecl(rt, gva::StartScreenItemEffects, self);
        store16(effect_slot(1) + kSlotState, kSlotStartOnce);
        sfx(rt, kSfxBack, self, kInQuestion);
        if (!p.one_pad) {
            store32(kSide0 + kRow, kTeamRow);
            show_effects(rt, 1, self);
            store32(kSide1 + kRow, kTeamRow);
            show_effects(rt, 0, self);
        } else {
            stop_effect(rt, 1, self);
            store32(kSide0 + kRow, 3);
            show_effects(rt, 0, self);
        }
    }
}

// The effect of a row effect slot when it runs, else 0.
uint32_t slot_effect(Routine& rt, uint32_t slot, GuestVa self) {
    const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(effect_slot(slot) + kSlotEffect)});
    return call_cdecl(rt, gva::IsValidEffectId, self, {id});
}

void show_markers(Routine& rt, const GuestVa (&keys)[2], bool on, GuestVa self) {
    for (const GuestVa key : keys) {
        const uint32_t index = call_cdecl(rt, gva::FindScreenItem, self, {load16(key), kMarkerKeys});
        // A key the table lacks is skipped, where the title would write before the array.
        if (index != kNoItem) store32(kMarkerItems + kItemBytes * index, on ? 1 : 0);
    }
}
}  // namespace
}  // namespace guest

// (mask, pad): a press on the team-selection screen. A pad without a side gets no reaction; every
// other press ends with the group-row markers brought up to date.
GUEST_FUNCTION(UpdateTeamSelectScreen, 0x0BD899) {
    constexpr GuestVa self = gva::UpdateTeamSelectScreen;
    frame_enter();
    const uint32_t mask = arg32(0), pad = arg32(1);
    const int32_t s = pad_side(pad), other = side_pads().other_of(pad);
    if (s < 0) {
        frame_leave();
        return ret();
    }
    Press p{pad, other < 0, kSide0, false};
    if (p.one_pad) {
        const uint32_t row = load32(kSide0 + kRow);
        p.custom = has_created_teams(pad) && ((row == 0 && s == 0) || (row == 2 && s == 1));
    } else {
        p.record = record_of(s);
        p.custom = has_created_teams(pad);
    }
    if (load32(kConfirmChoice) != 0)
        question(*this, p, mask, self);
    else
        browse(*this, p, mask, self);
    call_cdecl(*this, gva::SetSideStageItemsShown, self);
    frame_leave();
    ret();
}

// (flag byte: non-zero side 0, else side 1): the side's team-row effects started where they run.
GUEST_FUNCTION(ShowSideRowEffects, 0x0BE764) {
    constexpr GuestVa self = gva::ShowSideRowEffects;
    const bool side0 = (stack_arg32(0) & 0xFF) != 0;
    const uint32_t started = side0 ? kSide0Started : kSide1Started, timed = side0 ? kSide0Timed : kSide1Timed;
    const uint32_t x = side0 ? kSide0X : kSide1X;
    if (const uint32_t e = slot_effect(*this, started, self)) {
        store16(effect_slot(started) + kSlotState, kSlotStartOnce);
        call_cdecl(*this, gva::SetEffectPos, self, {e, x, kRowY, 0});
    }
    if (const uint32_t e = slot_effect(*this, timed, self)) {
        store32(effect_slot(timed) + kSlotPeriod, kSlotTimed);
        store32(effect_slot(timed) + kSlotTime, kSlotTimed);
        call_cdecl(*this, gva::SetEffectPos, self, {e, x, kRowY, 0});
    }
    ret();
}

// (flag byte): the side's timed row effect stopped where it runs, and never restarted.
GUEST_FUNCTION(StopSideRowEffect, 0x0BE83D) {
    constexpr GuestVa self = gva::StopSideRowEffect;
    const uint32_t slot = (stack_arg32(0) & 0xFF) != 0 ? kSide0Timed : kSide1Timed;
    if (const uint32_t e = slot_effect(*this, slot, self)) call_cdecl(*this, gva::StopEffect, self, {e});
    store32(effect_slot(slot) + kSlotPeriod, kSlotNever);
    ret();
}

// (): each side's two group-row markers shown unless the side is on its team row (side 1's also
// hidden at the single pad's position 3). The whole flag words are written.
GUEST_FUNCTION(SetSideStageItemsShown, 0x0BD765) {
    constexpr GuestVa self = gva::SetSideStageItemsShown;
    show_markers(*this, kSide0MarkerKeys, load32(kSide0 + kRow) != 1, self);
    show_markers(*this, kSide1MarkerKeys, !(load32(kSide1 + kRow) == 1 || load32(kSide0 + kRow) == 3), self);
    ret();
}
