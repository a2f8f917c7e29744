#pragma once
// What the four list screens of competition mode 1 (squad statistics, group table, stage and team
// fixtures) share: the set-up (item set, the standard item effects placed, the three arrow markers
// on the rest marker's place, the screen's words, choice list 0 rebuilt) and the button handler
// (back to the mode's menus, left and right stepping through the screen's teams, groups or stages
// with wrap and the markers). Each screen gives its words, tables and neighbours.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

namespace screens {
struct ModeOneList {
    GuestVa texts, items, keys;
    GuestVa index, count;
    uint32_t count_value;
    // The screen's step after the index changed ((index)), 0 when it has none; its arrow reset.
    GuestVa refresh, reset_arrows;
    uint32_t back_screen, cursor_value;
    // Neighbours the screen's file names: the effect look-up, its placing, choice list 0's
    // rebuild, the menu sound.
    GuestVa is_valid_effect, set_effect_pos, prepare, sfx;
};
}  // namespace screens

namespace guest {
namespace mode_one_lists {
using screens::ModeOneList;
inline constexpr GuestVa kStyles = 0x2809A8, kEffectEntries = 0x34A800, kCursor = 0x34AFCC;
inline constexpr uint32_t kEffectEntryBytes = 12, kEffectState = 8, kEffectId = 10;
inline constexpr uint32_t kRest = 0x20, kMarker = 0x21, kRight = 0x22, kLeft = 0x23;
// Where the list screens place their running effect (x, y, z as float bits): 0.28125,
// -0.08928572, 0.0.
inline constexpr uint32_t kEffectX = 0x3E900000, kEffectY = 0xBDB6DB6E, kEffectZ = 0;

inline void show(Routine& rt, uint32_t key, bool shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown ? 1u : 0u});
}

// Set-up steps 1 to 3: the item set and the item effects.
inline void setup_head(Routine& rt, const ModeOneList& l, GuestVa self) {
    store32(screens::kCurrentTextPairs, l.texts);
    store32(screens::kCurrentItems, l.items);
    store32(screens::kCurrentStyles, kStyles);
    store32(screens::kCurrentKeyPairs, l.keys);
    const GuestVa entry3 = kEffectEntries + kEffectEntryBytes * 3, entry4 = kEffectEntries + kEffectEntryBytes * 4;
    store16(entry3 + kEffectId, 102);
    store16(entry3 + kEffectState, 2);
    store16(entry4 + kEffectId, 106);
    const GuestVa obj = call_cdecl(rt, l.is_valid_effect, self, {static_cast<uint32_t>(load_s16(entry4 + kEffectId))});
    if (obj != 0) call_cdecl(rt, l.set_effect_pos, self, {obj, kEffectX, kEffectY, kEffectZ});
}

// sprintf into a column buffer of `size` bytes, cut at its last byte: team and member names come
// from save files.
inline void format(GuestVa buffer, uint32_t size, GuestVa format_text, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    push_args(args);
    guest_barrier();
    guest_vsnprintf(buffer, size, format_text, cpu.esp);
    guest_barrier();
    cpu.esp = esp0;
}

// A text copied into a column buffer of `size` bytes, cut at its last byte.
inline void copy(GuestVa buffer, uint32_t size, GuestVa text) {
    uint32_t n = 0;
    for (; n + 1 < size && load8(text + n) != 0; ++n) store8(buffer + n, load8(text + n));
    store8(buffer + n, 0);
}

struct NoStep {
    void operator()() const {}
};

// Set-up steps 5 to 7: the markers, the screen's words (`words` stores a screen's own after its
// index), choice list 0 and the first refresh (`refresh` runs a screen's inline step instead).
template <class Words = NoStep, class Refresh = NoStep>
inline void setup_tail(Routine& rt, const ModeOneList& l, GuestVa self, Words words = {}, Refresh refresh = {}) {
    for (const uint32_t key : {kMarker, kRight, kLeft}) call_cdecl(rt, gva::CopyScreenItemPosition, self, {key, kRest});
    show(rt, kMarker, true, self);
    show(rt, kRest, false, self);
    call_cdecl(rt, l.reset_arrows, self);
    store32(l.index, 0);
    words();
    store32(l.count, l.count_value);
    call_cdecl(rt, l.prepare, self);
    if (l.refresh != 0) call_cdecl(rt, l.refresh, self, {0});
    refresh();
}

// (code, pad): back, or a step left or right; every other code changes nothing but what
// `vertical` does for a code with an up or down bit (0x3000), before any step. `refresh` runs a
// screen's inline step after the index changed.
template <class Vertical = NoStep, class Refresh = NoStep>
inline void button(Routine& rt, const ModeOneList& l, uint32_t code, uint32_t pad, GuestVa self, Vertical vertical = {},
                   Refresh refresh = {}) {
    namespace dialog = screens::dialog;
    store32(dialog::kLastButtonPad, pad);
    call_cdecl(rt, l.reset_arrows, self);
    if ((code & dialog::kBack) != 0) {
        store16(kEffectEntries + kEffectEntryBytes * 1 + kEffectState, 2);
        call_cdecl(rt, l.sfx, self, {dialog::kSfxBack, 1, 10, 1});
        call_cdecl(rt, gva::RequestScreen, self, {l.back_screen});
        store32(kCursor, l.cursor_value);
        cpu.eax = 1;
        return;
    }
    if ((code & 0x3000) != 0) vertical();
    if ((code & 0xC00) != 0) {
        call_cdecl(rt, l.sfx, self, {dialog::kSfxMove, 1, 10, 1});
        const bool left = (code & dialog::kLeft) != 0;
        int32_t i = static_cast<int32_t>(load32(l.index)) + (left ? -1 : 1);
        const int32_t count = static_cast<int32_t>(load32(l.count));
        if (i < 0) i = count - 1;
        if (i >= count) i = 0;
        store32(l.index, static_cast<uint32_t>(i));
        if (l.refresh != 0) call_cdecl(rt, l.refresh, self, {load32(l.index)});
        refresh();
        show(rt, kLeft, left, self);
        show(rt, kRight, !left, self);
        show(rt, kMarker, false, self);
    }
    cpu.eax = 1;
}
}  // namespace mode_one_lists
}  // namespace guest
