#pragma once
// The team choice that starts a competition of mode 1 or 3: one team of choice list 0 at a time,
// its name, its model in the front-end scene and five statistics as bars of segments; left and
// right step with wrap, accept starts the competition with the shown team, back returns to the
// mode's hub. One code over each mode's words, item set, texts, tables and neighbours.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

namespace screens {
struct TeamChoice {
    GuestVa index, count;
    GuestVa items, styles, texts, keys;
    uint32_t mode, title, label, back_screen;
    // The statistic tables of an unmarked and of a stored team, and their case addresses in the
    // code's order (a stored team's cases unknown: 0, each entry's case is its rank in the table).
    GuestVa unmarked_stats, marked_stats;
    GuestVa unmarked_cases[5], marked_cases[5];
    // The routines of each bar of an unmarked team, in the order of the cases.
    GuestVa stat_routines[5];
    // Neighbours: the list rebuilt (-> count), an entry's value and name, the competition's start,
    // the menu sound; the screen's own routines; whether the hub's panel and markers are drawn.
    GuestVa refresh, entry, name, start, sfx;
    GuestVa reset_arrows, select, self_setup, self_draw, self_button, self_pad_state;
    bool panel;
};
}  // namespace screens

namespace guest {
namespace team_choice {
using screens::TeamChoice;
inline constexpr uint32_t kKeyRest = 0x40, kKeyRight = 0x41, kKeyLeft = 0x42, kKeyName = 16, kKeyLabel = 17,
                          kKeyBar = 0xE0, kBars = 5, kMarked = 0x8000, kSegmentWidth = 22;
inline constexpr uint32_t kStoredStats[5] = {48, 56, 72, 64, 80};
inline constexpr GuestVa kEffectEntries = 0x34A800;
inline constexpr uint32_t kEffectEntryBytes = 12, kEffectState = 8, kEffectId = 10;
inline constexpr GuestVa kCompetitionMode = 0x368338, kResultRecorded = 0x3685A8, kOpponentIndex = 0x368340;

inline void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}
inline void effect_state(uint32_t entry) {
    store16(kEffectEntries + kEffectEntryBytes * entry + kEffectState, 2);
}

// The case of table entry `entry`: its place among the known case addresses, or (unknown
// addresses) its rank among the table's distinct entries; kBars for a target none of the cases.
inline uint32_t stat_case(GuestVa table, const GuestVa (&cases)[5], GuestVa entry) {
    if (cases[0] != 0) {
        for (uint32_t k = 0; k < kBars; ++k)
            if (entry == cases[k]) return k;
        return kBars;
    }
    uint32_t rank = 0;
    for (uint32_t k = 0; k < kBars; ++k) {
        const GuestVa other = jump_table_entry(table, k);
        bool counted = false;
        for (uint32_t j = 0; j < k; ++j) counted = counted || jump_table_entry(table, j) == other;
        if (!counted && other < entry) ++rank;
    }
    return rank;
}

inline GuestVa stored_team(uint32_t value) {
    using namespace screens::profile;
    return profile((value >> 16) & 15) + kSlots + kSlotBytes * ((value & 0xFF) - 4);
}

inline void setup(Routine& rt, const TeamChoice& c) {
    const GuestVa self = c.self_setup;
    store32(screens::kCurrentItems, c.items);
    store32(screens::kCurrentStyles, c.styles);
    store32(screens::kCurrentTextPairs, c.texts);
    store32(screens::kCurrentKeyPairs, c.keys);
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectId, 102);
    store16(kEffectEntries + kEffectEntryBytes * 3 + kEffectState, 2);
    store16(kEffectEntries + kEffectEntryBytes * 4 + kEffectId, 106);
    call_cdecl(rt, gva::CopyScreenItemPosition, self, {kKeyRight, kKeyRest});
    call_cdecl(rt, gva::CopyScreenItemPosition, self, {kKeyLeft, kKeyRest});
    show(rt, kKeyRest, true, self);
    call_cdecl(rt, c.reset_arrows, self);
    store32(c.count, call_cdecl(rt, c.refresh, self));
    call_cdecl(rt, c.select, self, {0});
    call_cdecl(rt, gva::ResetSceneModelsAndCamera, self);
    call_cdecl(rt, gva::ShowSceneModelAt, self,
               {0, std::bit_cast<uint32_t>(-330.0f), std::bit_cast<uint32_t>(60.0f), std::bit_cast<uint32_t>(120.0f)});
    cpu.eax = 1;
}

inline void reset_arrows(Routine& rt, GuestVa self) {
    show(rt, kKeyLeft, false, self);
    show(rt, kKeyRight, false, self);
    show(rt, kKeyRest, true, self);
}

inline void select(Routine& rt, const TeamChoice& c, uint32_t i) {
    store32(c.index, i);
    call_cdecl(rt, gva::ApplyTeamToSceneModel, c.select, {0, call_cdecl(rt, c.entry, c.select, {i})});
}

// -> a statistic table target that is none of its cases (the caller jumps there), else 0.
inline GuestVa draw(Routine& rt, const TeamChoice& c) {
    const GuestVa self = c.self_draw;
    for (uint32_t i = 0; i < kBars; ++i) show(rt, kKeyBar + i, false, self);
    call_cdecl(rt, gva::DrawScreenSprites, self);
    call_cdecl(rt, gva::DrawScreenTitle, self, {c.title});
    if (c.panel) {
        call_cdecl(rt, gva::DrawModeThreePanel, self, {0});
        for (const uint32_t key : {kKeyLeft, kKeyRight, kKeyRest})
            call_cdecl(rt, gva::DrawScreenItemIfShown, self, {key});
    }
    call_cdecl(rt, gva::DrawScreenTexts, self);
    call_cdecl(rt, gva::DrawProfileCaptionDefault, self);
    if (const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kKeyLabel}))
        call_cdecl(rt, gva::DrawScreenItemText, self, {item, c.label});
    if (const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kKeyName}))
        call_cdecl(rt, gva::DrawScreenItemString, self, {item, call_cdecl(rt, c.name, self, {load32(c.index)})});
    const uint32_t value = call_cdecl(rt, c.entry, self, {load32(c.index)});
    call_cdecl(rt, gva::DrawScreenScene, self);
    const bool marked = (value & kMarked) != 0;
    for (uint32_t i = 0; i < kBars; ++i) {
        const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kKeyBar + i});
        if (item == 0) continue;
        const GuestVa table = marked ? c.marked_stats : c.unmarked_stats;
        const GuestVa entry = jump_table_entry(table, i);
        const uint32_t which = stat_case(table, marked ? c.marked_cases : c.unmarked_cases, entry);
        if (which == kBars) return entry;
        const int32_t stat = static_cast<int32_t>(marked ? load32(stored_team(value) + kStoredStats[which])
                                                         : call_cdecl(rt, c.stat_routines[which], self, {value}));
        const int32_t segments = (stat + 5) / 10;
        for (int32_t n = 0; n < segments; ++n) {
            // push y; fld x; fsub 22n; fstp [esp] as the pushed x; push key
            push32(load32(item + screens::kItemY));
            rt.fld_f32(item + screens::kItemX);
            rt.fld(static_cast<double>(static_cast<int32_t>(kSegmentWidth) * n));
            rt.fsubp(1);
            cpu.esp -= 4;
            rt.fstp_f32(cpu.esp);
            push32(kKeyBar + i);
            rt.call(gva::DrawScreenItemAt, self);
            pop_args(12);
        }
    }
    cpu.eax = 1;
    return 0;
}

inline void button(Routine& rt, const TeamChoice& c, uint32_t code) {
    const GuestVa self = c.self_button;
    const auto sfx = [&](uint32_t id) { call_cdecl(rt, c.sfx, self, {id, 1, 10, 1}); };
    if ((code & 0xC3) != 0) {
        if ((code & screens::dialog::kAccept) != 0) {
            sfx(screens::dialog::kSfxAccept);
            store32(kCompetitionMode, c.mode);
            store32(kResultRecorded, 1);
            store32(kOpponentIndex, 0xFFFFFFFF);
            call_cdecl(rt, c.start, self, {call_cdecl(rt, c.entry, self, {load32(c.index)})});
            effect_state(0);
        } else {
            sfx(screens::dialog::kSfxBack);
            effect_state(1);
        }
        call_cdecl(rt, gva::RequestScreen, self, {c.back_screen});
    } else if ((code & 0xC00) != 0) {
        sfx(screens::dialog::kSfxMove);
        const bool left = (code & screens::dialog::kLeft) != 0;
        int32_t i = static_cast<int32_t>(load32(c.index)) + (left ? -1 : 1);
        const int32_t count = static_cast<int32_t>(load32(c.count));
        if (i < 0) i = count - 1;
        if (i >= count) i = 0;
        store32(c.index, static_cast<uint32_t>(i));
        call_cdecl(rt, c.select, self, {load32(c.index)});
        if (c.panel) {
            show(rt, kKeyRest, false, self);
            show(rt, kKeyLeft, left, self);
            show(rt, kKeyRight, !left, self);
        } else {
            show(rt, kKeyLeft, left, self);
            show(rt, kKeyRight, !left, self);
            show(rt, kKeyRest, false, self);
        }
    }
    cpu.eax = 1;
}

inline void pad_state(Routine& rt, const TeamChoice& c, uint32_t held, uint32_t pad) {
    if (load32(screens::dialog::kLastButtonPad) == pad &&
        static_cast<int32_t>(load32(screens::dialog::kKeyRepeat + 4 * pad)) < 0 && held == 0)
        call_cdecl(rt, c.reset_arrows, c.self_pad_state);
    cpu.eax = 1;
}
}  // namespace team_choice
}  // namespace guest
