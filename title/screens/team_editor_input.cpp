// The team editor's press handler and its helpers: one created team edited in place (its name,
// each squad member's name and number, five attributes sharing a pool of points, the line-up
// order), stored into the profile's page of created teams, and left through screen 17 (after a
// question when the changes were not stored); and the five team values derived from the squad's
// attribute bytes. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/side_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_font.h"

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kEdit = 0x04, kSwap = 0x08,
                   kBack = 0x82, kConfirm = 0x41;
constexpr uint32_t kSfxConfirm = 5172, kSfxBack = 5178, kSfxUp = 5241, kSfxDown = 5176, kSfxLeft = 5175,
                   kSfxRight = 5245, kSfxStart = 5174, kSfxRefused = 5182;

// CustomTeam (592 bytes): name, points pool, pending points, five {text id, value} attribute
// entries, 18 player entries of 24 bytes (slots 0..10 the line-up), 18 member indexes.
constexpr uint32_t kTeamBytes = 592, kTeamPool = 32, kTeamPending = 40, kTeamValues = 48, kTeamPlayers = 88,
                   kTeamMembers = 520, kPlayerBytes = 24, kPlayerNumber = 13, kPlayerSlotByte = 14;
constexpr GuestVa kEdited = 0x34AFE0, kReference = 0x34B260, kPage = 0x3438F0, kProfileSlot0 = 0x342A24;
constexpr GuestVa player_entry(GuestVa team, uint32_t slot) { return team + kTeamPlayers + kPlayerBytes * slot; }
constexpr GuestVa member_of(GuestVa team, uint32_t slot) { return team + kTeamMembers + 4 * slot; }
constexpr uint32_t kLineUp = 11, kLastLineUpSlot = 10, kFirstSubstitute = 11, kLastSubstitute = 17;

// The editor's state words.
constexpr GuestVa kRow = 0x34AEF4, kSelectedSlot = 0x34AF08, kSwapTarget = 0x34AF58, kEditing = 0x34B4B4,
                  kBackup = 0x34B4C8, kSaveQuestion = 0x34AEF8, kSaveAnswer = 0x34AEFC, kSaveState = 0x34AF54,
                  kEditedTeamIndex = 0x34AF28, kTwoWayOpen = 0x34B4B8, kTwoWayChoice = 0x28B3A4,
                  kStorageSelection = 0x36CF74;
constexpr GuestVa kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C, kPadRepeatCount = 0x34AE18;
constexpr uint32_t kLastRow = 7, kFirstAttributeRow = 3;
constexpr GuestVa kCursorEffects = 0x28B640;
constexpr uint32_t kLeaveScreen = 17;
constexpr uint32_t kRowCursorSlot = 18, kMoveSlot = 2, kSwapSlot = 10, kEditSlot = 11;

// The names: the team's (row 0) and a player's (row 1), each with its character set, the
// character before "A" in its ring, and its limits of characters and width.
struct NameField {
    GuestVa name, set;
    uint8_t wrap;
    uint32_t most_characters;
    int32_t most_width;
};
constexpr GuestVa kTeamNameSet = 0x28BD10, kPlayerNameSet = 0x28BD58;
constexpr uint8_t kFirstCharacter = 'A', kSpace = ' ';

// The exchange's model positions: x of the selected slot's model from K1, K2, K3; the other at 358.
constexpr GuestVa kModelStep = 0x23207C, kModelBase = 0x232048, kModelShift = 0x23128C;
constexpr uint32_t kAsideX = 0x43B30000;  // 358.0
constexpr int32_t kMiddleSlot = 6;

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }
void start(uint32_t slot) { store16(effect_slot(slot) + kSlotState, kSlotStartOnce); }
void clear_arrows() {
    store32(kLeftArrow, 0);
    store32(kRightArrow, 0);
}
void arrow(bool right, uint32_t pad) {
    const uint32_t highlight = load32(kPadRepeatCount + 4 * pad) + 1;
    store32(kLeftArrow, right ? 0 : highlight);
    store32(kRightArrow, right ? highlight : 0);
}
void place_cursor(Routine& rt, GuestVa self) { call_cdecl(rt, gva::PlaceCursorEffects, self, {kCursorEffects}); }
void leave(Routine& rt, GuestVa self) { call_cdecl(rt, gva::ClearAndRequestScreen, self, {kLeaveScreen}); }

// The row cursor's effect on the attribute rows stopped and its slot cleared.
void clear_row_effect(Routine& rt, GuestVa self) {
    const GuestVa slot = effect_slot(kRowCursorSlot);
    const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(slot + kSlotEffect)});
    if (const uint32_t e = call_cdecl(rt, gva::IsValidEffectId, self, {id})) call_cdecl(rt, gva::StopEffect, self, {e});
    store32(slot + kSlotPeriod, 0);
    store32(slot + kSlotTime, 0);
    store16(slot + kSlotState, 0);
}

NameField name_field(GuestVa selected) {
    if (load32(kRow) == 0) return {kEdited, kTeamNameSet, '@', 15, 162};
    return {selected, kPlayerNameSet, '\'', 12, 148};
}

// The character after (up) or before (down) c in the set: "A" and the wrap character close the
// ring. A character the set lacks (a name from a save) steps to the set's first character going
// up and its last going down, where the title would read beside guest address 0.
uint8_t step_character(Routine& rt, const NameField& f, uint8_t c, bool up, GuestVa self) {
    if (up && c == f.wrap) return kFirstCharacter;
    if (!up && c == kFirstCharacter) return f.wrap;
    const uint32_t upper = call_cdecl(rt, gva::UpperCaseLetter, self, {c}) & 0xFF;
    const GuestVa at = call_cdecl(rt, gva::CrtStrchr, self, {f.set, upper});
    if (at == 0) {
        if (up) return load8(f.set);
        return load8(f.set + call_cdecl(rt, gva::CrtStrlen, self, {f.set}) - 1);
    }
    return load8(up ? at + 1 : at - 1);
}

// The name's last character stepped; a name of one character never ends as a lone space.
void step_last(Routine& rt, const NameField& f, bool up, GuestVa self) {
    const uint32_t n = call_cdecl(rt, gva::CrtStrlen, self, {f.name});
    if (n == 0) return;
    const GuestVa last = f.name + n - 1;
    store8(last, step_character(rt, f, load8(last), up, self));
    if (n == 1 && load8(last) == kSpace) store8(last, step_character(rt, f, load8(last), up, self));
}

// Right while editing: the last character once more, unless the name is at its limits.
void grow(Routine& rt, const NameField& f, GuestVa self) {
    const uint32_t n = call_cdecl(rt, gva::CrtStrlen, self, {f.name});
    if (n >= f.most_characters) return sfx(rt, kSfxRefused, self);
    store8(f.name + n, n == 0 ? kFirstCharacter : load8(f.name + n - 1));
    store8(f.name + n + 1, 0);
    constexpr uint32_t kOneF = 0x3F800000;
    const int32_t width = static_cast<int32_t>(call_cdecl(rt, gva::TextWidth, self, {f.name, kOneF, 0xFFFFFFFF}));
    if (width > f.most_width) {
        store8(f.name + n, 0);
        sfx(rt, kSfxRefused, self);
    } else {
        sfx(rt, kSfxRight, self);
    }
}

void shrink(Routine& rt, const NameField& f, GuestVa self) {
    const uint32_t n = call_cdecl(rt, gva::CrtStrlen, self, {f.name});
    if (n > 1) {
        store8(f.name + n - 1, 0);
        sfx(rt, kSfxLeft, self);
    } else {
        sfx(rt, kSfxRefused, self);
    }
}

// The edited team made the reference and written into the profile's page, then the page's names
// into the profile.
void store_team(Routine& rt, GuestVa self) {
    call_cdecl(rt, gva::CrtMemcpy, self, {kReference, kEdited, kTeamBytes});
    call_cdecl(rt, gva::CrtMemcpy, self, {kPage + kTeamBytes * load32(kEditedTeamIndex), kReference, kTeamBytes});
    call_cdecl(rt, gva::StoreProfileSlots, self, {0, kPage, kProfileSlot0});
}

// The selected slot's player exchanged with the swap target's (each slot keeps its slot byte),
// the member indexes with them, and the two models moved.
void exchange(Routine& rt, GuestVa temp, GuestVa x, GuestVa self) {
    const uint32_t s = load32(kSelectedSlot), t = load32(kSwapTarget);
    const GuestVa a = player_entry(kEdited, s), b = player_entry(kEdited, t);
    for (uint32_t k = 0; k < kPlayerBytes; k += 4) store32(temp + k, load32(a + k));
    for (uint32_t k = 0; k < kPlayerBytes; k += 4) store32(a + k, load32(b + k));
    for (uint32_t k = 0; k < kPlayerBytes; k += 4) store32(b + k, load32(temp + k));
    const uint8_t slot_byte = load8(a + kPlayerSlotByte);
    store8(a + kPlayerSlotByte, load8(b + kPlayerSlotByte));
    store8(b + kPlayerSlotByte, slot_byte);
    const uint32_t member = load32(member_of(kEdited, s));
    store32(member_of(kEdited, s), load32(member_of(kEdited, t)));
    store32(member_of(kEdited, t), member);
    if (const uint32_t o = call_cdecl(rt, gva::SideMemberGetObject, self, {0, load32(member_of(kEdited, s))})) {
        const GuestVa position = call_cdecl(rt, gva::PlayerPositionAddr, self, {o});
        store32(x, static_cast<uint32_t>(static_cast<int32_t>(s) - kMiddleSlot));
        rt.fild32(x);
        rt.fmul(K(kModelStep));
        rt.fadd(K(kModelBase));
        rt.fsub(K(kModelShift));
        rt.fstp_f32(x);
        call_cdecl(rt, gva::Vec4Set, self, {position, load32(x), 0, 0});
    }
    if (const uint32_t o = call_cdecl(rt, gva::SideMemberGetObject, self, {0, load32(member_of(kEdited, t))})) {
        const GuestVa position = call_cdecl(rt, gva::PlayerPositionAddr, self, {o});
        call_cdecl(rt, gva::Vec4Set, self, {position, kAsideX, 0, 0});
    }
}

// Leaving swap mode (back or after the exchange).
void end_swap(Routine& rt, GuestVa self) {
    store32(kSwapTarget, 0);
    clear_arrows();
    store32(kCursorIndex, load32(kRow));
    place_cursor(rt, self);
}

// Up or down over the rows (or the last character while editing).
void move_row(Routine& rt, bool up, GuestVa selected, GuestVa self) {
    clear_arrows();
    const uint32_t sound = up ? kSfxUp : kSfxDown;
    if (load32(kEditing) != 0) {
        step_last(rt, name_field(selected), up, self);
        return sfx(rt, sound, self);
    }
    const uint32_t row = load32(kRow);
    if (up ? row > 0 : row < kLastRow) {
        store32(kRow, up ? row - 1 : row + 1);
        if (load32(kRow) < kFirstAttributeRow) {
            store32(kCursorIndex, load32(kRow));
            place_cursor(rt, self);
        } else {
            clear_row_effect(rt, self);
        }
    } else if (up) {
        clear_row_effect(rt, self);
        store32(kRow, kLastRow);
    } else {
        store32(kRow, 0);
        store32(kCursorIndex, 0);
        place_cursor(rt, self);
    }
    store32(effect_slot(kMoveSlot) + kSlotTime, kSlotTimed);
    sfx(rt, sound, self);
}

// Left or right on a row (or shrinking and growing the name while editing).
void step_row(Routine& rt, bool right, uint32_t pad, GuestVa selected, GuestVa self) {
    if (load32(kEditing) != 0) {
        if (right)
            grow(rt, name_field(selected), self);
        else
            shrink(rt, name_field(selected), self);
        return;
    }
    arrow(right, pad);
    const uint32_t row = load32(kRow), sound = right ? kSfxRight : kSfxLeft;
    if (row == 2) {
        store8(selected + kPlayerNumber,
               static_cast<uint8_t>(call_cdecl(rt, gva::NextFreePlayerNumber, self, {right ? 1u : 0xFFFFFFFFu})));
        store32(kCursorIndex, 2);
        place_cursor(rt, self);
        sfx(rt, sound, self);
    } else if (row == 1) {
        const uint32_t slot = load32(kSelectedSlot);
        if (right)
            store32(kSelectedSlot, slot < kLastLineUpSlot ? slot + 1 : 0);
        else
            store32(kSelectedSlot, slot == 0 ? kLastLineUpSlot : slot - 1);
        store32(kCursorIndex, 1);
        place_cursor(rt, self);
        sfx(rt, sound, self);
    } else if (row >= kFirstAttributeRow && row <= kLastRow) {
        // Left raises an attribute, right lowers it.
        const uint32_t delta = right ? static_cast<uint32_t>(-10) : 10u;
        if (call_cdecl(rt, gva::StepTeamAttribute, self, {row - kFirstAttributeRow, delta}) == 1) sfx(rt, sound, self);
    }
}

void main_handling(Routine& rt, uint32_t mask, uint32_t pad, GuestVa selected, GuestVa self) {
    const bool editing = load32(kEditing) != 0;
    if (mask & kUp) {
        move_row(rt, true, selected, self);
    } else if (mask & kDown) {
        move_row(rt, false, selected, self);
    } else if (mask & kLeft) {
        step_row(rt, false, pad, selected, self);
    } else if (mask & kRight) {
        step_row(rt, true, pad, selected, self);
    } else if ((mask & kEdit) && !editing) {
        clear_arrows();
        if (load32(kRow) > 1) return;
        store32(kEditing, 1);
        call_cdecl(rt, gva::CrtStrcpy, self, {kBackup, name_field(selected).name});
        constexpr uint32_t kEditX = 0xC3020000, kEditY = 0x41D00000;  // -130.0, 26.0
        call_cdecl(rt, gva::StartScreenItemEffect, self, {kEditSlot, kEditX, kEditY});
        start(kEditSlot);
        sfx(rt, kSfxStart, self);
    } else if ((mask & kSwap) && !editing) {
        if (load32(kRow) != 1 || load32(kSelectedSlot) >= kLastLineUpSlot) return;
        store32(kSwapTarget, kFirstSubstitute);
        clear_row_effect(rt, self);
        constexpr uint32_t kSwapX = 0x43190000, kSwapY = 0x41C80000;  // 153.0, 25.0
        call_cdecl(rt, gva::StartScreenItemEffect, self, {kSwapSlot, kSwapX, kSwapY});
        start(kSwapSlot);
        sfx(rt, kSfxStart, self);
    } else if (mask & kBack) {
        clear_arrows();
        call_cdecl(rt, gva::StartScreenItemEffects, self);
        start(1);
        sfx(rt, kSfxBack, self);
        if (editing) {
            store32(kEditing, 0);
            call_cdecl(rt, gva::CrtStrcpy, self, {name_field(selected).name, kBackup});
        } else if (call_cdecl(rt, gva::CrtMemcmp, self, {kEdited, kReference, kTeamBytes}) != 0) {
            store32(kTwoWayChoice, 1);
            store32(kTwoWayOpen, 1);
        } else {
            leave(rt, self);
        }
    } else if (mask & kConfirm) {
        clear_arrows();
        if (editing) {
            store32(kEditing, 0);
        } else if (call_cdecl(rt, gva::IsProfileInUse, self, {0}) != 0) {
            store32(kSaveQuestion, 1);
            store32(kSaveAnswer, 0);
        } else {
            call_cdecl(rt, gva::EmptyStub, self);
            store_team(rt, self);
            leave(rt, self);
        }
        start(0);
        sfx(rt, kSfxConfirm, self);
    }
}
}  // namespace
}  // namespace guest

// (mask, pad): a press on the team editor. The first mode that holds takes it: pending points,
// a storage-unit store, swap mode, the save question, the leave question, then the rows (with the
// name being edited, if any). The screen offset is nudged by every press.
GUEST_FUNCTION(UpdateTeamEditorScreen, 0x0BF231) {
    constexpr GuestVa self = gva::UpdateTeamEditorScreen;
    frame_enter(32);
    const GuestVa temp = cpu.ebp - 24, x = cpu.ebp - 28;
    const uint32_t mask = arg32(0), pad = arg32(1);
    const GuestVa selected = player_entry(kEdited, load32(kSelectedSlot));
    call_cdecl(*this, gva::NudgeScreenOffset, self, {mask});
    if (load32(kEdited + kTeamPending) != 0) {
        if (mask & kConfirm) {
            store32(kEdited + kTeamPool, load32(kEdited + kTeamPool) + load32(kEdited + kTeamPending));
            store32(kEdited + kTeamPending, 0);
            start(0);
            sfx(*this, kSfxConfirm, self);
        }
    } else if (load32(kSaveState) != 0) {
        if (load32(kSaveState) == 2 && (mask & kConfirm)) {
            leave(*this, self);
            start(0);
            sfx(*this, kSfxConfirm, self);
        }
        const uint32_t state = load32(kSaveState);
        if (state >= 3 && state <= 5 && (mask & kConfirm)) {
            store32(kSaveState, 0);
            store32(kSaveQuestion, 0);
            start(0);
            sfx(*this, kSfxConfirm, self);
        }
    } else if (load32(kSwapTarget) != 0) {
        const uint32_t target = load32(kSwapTarget);
        if (mask & kBack) {
            end_swap(*this, self);
            start(1);
            sfx(*this, kSfxBack, self);
        } else if (mask & kConfirm) {
            exchange(*this, temp, x, self);
            end_swap(*this, self);
            start(0);
            sfx(*this, kSfxConfirm, self);
        } else if (mask & kLeft) {
            arrow(false, pad);
            store32(kSwapTarget, target == kFirstSubstitute ? kLastSubstitute : target - 1);
            sfx(*this, kSfxLeft, self);
        } else if (mask & kRight) {
            arrow(true, pad);
            store32(kSwapTarget, target == kLastSubstitute ? kFirstSubstitute : target + 1);
            sfx(*this, kSfxRight, self);
        }
    } else if (load32(kSaveQuestion) != 0) {
        if (mask & kBack) {
            store32(kSaveAnswer, 0);
            store32(kSaveQuestion, 0);
            start(1);
            sfx(*this, kSfxBack, self);
        } else if (mask & kConfirm) {
            store32(kSaveQuestion, 0);
            call_cdecl(*this, gva::EmptyStub, self);
            store_team(*this, self);
            if (load32(kStorageSelection) == 1)
                store32(kSaveState, 1);
            else
                leave(*this, self);
            start(0);
            sfx(*this, kSfxConfirm, self);
            if (load32(kSaveAnswer) == 0) {
                leave(*this, self);
                sfx(*this, kSfxConfirm, self);
            }
        } else if (mask & kRight) {
            if (load32(kSaveAnswer) == 1) {
                store32(kSaveAnswer, 0);
                sfx(*this, kSfxRight, self);
            }
        } else if (mask & kLeft) {
            if (load32(kSaveAnswer) == 0) {
                store32(kSaveAnswer, 1);
                sfx(*this, kSfxLeft, self);
            }
        }
    } else if (load32(kTwoWayOpen) != 0) {
        if (call_cdecl(*this, gva::UpdateTwoWayChoice, self, {mask}) == 1) {
            store32(kTwoWayOpen, 0);
            store32(kEditing, 0);
            leave(*this, self);
        }
    } else {
        main_handling(*this, mask, pad, selected, self);
    }
    frame_leave();
    ret();
}

// (step) -> the next shirt number 0..99 in the step's direction that no other line-up slot wears.
GUEST_FUNCTION(NextFreePlayerNumber, 0x0C02CC) {
    const int32_t step = static_cast<int32_t>(stack_arg32(0));
    const uint32_t selected = load32(kSelectedSlot);
    int32_t n = load8(player_entry(kEdited, selected) + kPlayerNumber);
    for (;;) {
        n += step;
        if (n == 100) n = 0;
        if (n == -1) n = 99;
        bool taken = false;
        for (uint32_t slot = 0; slot < kLineUp; ++slot)
            if (slot != selected && load8(player_entry(kEdited, slot) + kPlayerNumber) == n) taken = true;
        if (!taken) break;
    }
    cpu.eax = static_cast<uint32_t>(n);
    ret();
}

// (k, delta) -> 1 when attribute k changed: lowered to no less than 10, or raised by what the
// pool has left to no more than 100.
GUEST_FUNCTION(StepTeamAttribute, 0x0C0367) {
    constexpr GuestVa self = gva::StepTeamAttribute;
    frame_enter(20);
    const GuestVa table = cpu.ebp - 20;
    const GuestVa routines[] = {gva::TeamAttributeAddr0, gva::TeamAttributeAddr1, gva::TeamAttributeAddr2,
                                gva::TeamAttributeAddr3, gva::TeamAttributeAddr4};
    for (uint32_t k = 0; k < 5; ++k) store32(table + 4 * k, routines[k]);
    call_indirect(load32(table + 4 * arg32(0)), self);
    const GuestVa a = cpu.eax;
    int32_t v = load_s32(a), delta = static_cast<int32_t>(arg32(1));
    uint32_t changed = 0;
    constexpr int32_t kLeast = 10, kMost = 100;
    if (delta < 0 && v > kLeast) {
        v += delta;
        if (v < kLeast) v = kLeast;
        store32(a, static_cast<uint32_t>(v));
        changed = 1;
    } else if (delta > 0 && v < kMost) {
        const int32_t pool = load_s32(kEdited + kTeamPool);
        if (static_cast<int32_t>(call_cdecl(*this, gva::SumAttributeValues, self)) < pool) {
            const int32_t left = pool - static_cast<int32_t>(call_cdecl(*this, gva::SumAttributeValues, self));
            if (left < delta) delta = left;
            v += delta;
            if (v > kMost) v = kMost;
            store32(a, static_cast<uint32_t>(v));
            changed = 1;
        }
    }
    cpu.eax = changed;
    frame_leave();
    ret();
}

// () -> the address of one attribute value of the edited team; the rows edit them in this order.
GUEST_FUNCTION(TeamAttributeAddr0, 0x0C043F) {
    cpu.eax = kEdited + kTeamValues;
    ret();
}
GUEST_FUNCTION(TeamAttributeAddr1, 0x0C0449) {
    cpu.eax = kEdited + kTeamValues + 8;
    ret();
}
GUEST_FUNCTION(TeamAttributeAddr2, 0x0C0453) {
    cpu.eax = kEdited + kTeamValues + 24;
    ret();
}
GUEST_FUNCTION(TeamAttributeAddr3, 0x0C045D) {
    cpu.eax = kEdited + kTeamValues + 16;
    ret();
}
GUEST_FUNCTION(TeamAttributeAddr4, 0x0C0467) {
    cpu.eax = kEdited + kTeamValues + 32;
    ret();
}

// (): the reference team's five values from its squad: four averages of weighted attribute
// bytes (each slot's sum truncated as it is added) and one random value 30..70, with their text
// ids. Reached through the title's data.
GUEST_FUNCTION(ComputeCustomTeamValues, 0x0BF053) {
    constexpr GuestVa self = gva::ComputeCustomTeamValues;
    frame_enter(24);
    const GuestVa p = cpu.ebp - 4, q = cpu.ebp - 8, s4 = cpu.ebp - 12, s1 = cpu.ebp - 16, byte = cpu.ebp - 20;
    constexpr GuestVa kW0 = 0x232314, kW2 = 0x232310, kW4 = 0x23230C, kW5 = 0x232308, kV = 0x231358;
    for (const GuestVa w : {p, q, s4, s1}) store32(w, 0);
    // a_i times a weight, added to st(0) unless it is the first term.
    const auto term = [&](GuestVa entry, uint32_t i, GuestVa weight, bool first) {
        store32(byte, static_cast<uint32_t>(int32_t{load_s8(entry + 17 + i)}));
        fild32(byte);
        fmul(K(weight));
        if (!first) faddp(1);
    };
    // The accumulator at `acc` plus st(0), truncated.
    const auto add_truncated = [&](GuestVa acc) {
        fild32(acc);
        faddp(1);
        call(gva::CrtFloatToInt, self);
        store32(acc, cpu.eax);
    };
    for (uint32_t slot = 0; slot < 18; ++slot) {
        const GuestVa entry = player_entry(kReference, slot);
        term(entry, 0, kW0, true);
        term(entry, 2, kW2, false);
        term(entry, 4, kW4, false);
        term(entry, 5, kW5, false);
        add_truncated(p);
        term(entry, 3, kV, true);
        term(entry, 4, kV, false);
        term(entry, 5, kV, false);
        add_truncated(q);
        store32(s4, load32(s4) + static_cast<uint32_t>(int32_t{load_s8(entry + 17 + 4)}));
        store32(s1, load32(s1) + static_cast<uint32_t>(int32_t{load_s8(entry + 17 + 1)}));
    }
    const GuestVa values = kReference + kTeamValues;
    store32(values, static_cast<uint32_t>(load_s32(p) / 18));
    store32(values + 8, static_cast<uint32_t>(load_s32(q) / 18));
    store32(values + 16, static_cast<uint32_t>(load_s32(s4) / 18));
    store32(values + 24, static_cast<uint32_t>(load_s32(s1) / 18));
    const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self));
    store32(values + 32, static_cast<uint32_t>(r % 41 + 30));
    for (uint32_t k = 0; k < 5; ++k) store32(values - 4 + 8 * k, 685 + k);
    frame_leave();
    ret();
}
