// The option tables' working values: loaded from where each row's value is stored (a bit of the
// game option flags or a word), stepped within their limits, stored back when the player keeps
// them; and the hand-over of the match options to the match sides, the flow and state object B,
// from the match-options screen's working copies or from the stored values. Each call pushes
// the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/state/replay_names.h"

// Routines of the flow family, which stands beside this one in the layer order: named here rather
// than by including its headers.
GUEST_EXTERN(SetFlowOptionA, 0x0E9F49)
GUEST_EXTERN(SetFlowOptionB, 0x0E9D40)
GUEST_EXTERN(SetFlowOptionC, 0x0E9D29)

namespace guest {
namespace {
using namespace screens;

// OptionEntry (12 bytes): minimum (-1 for a bit option), maximum or the bit's mask, the stored
// word's address; a table ends at the first entry whose address is 0.
constexpr uint32_t kEntryBytes = 12, kEntryMin = 0, kEntryMax = 4, kEntryValue = 8;
constexpr int32_t kBitOption = -1;
constexpr GuestVa kCurrentOptionTable = 0x34AFD4, kOptionValues = 0x34AFA0, kGameOptionFlags = 0x389BD4;
constexpr GuestVa kMatchOptionsTable = 0x28C170;
// The stored match options (the sides' word, flow option A), the match-options screen's working
// copies of them, and its flow option C.
constexpr GuestVa kStoredSideWord = 0x389AE0, kStoredOptionA = 0x389AE4;
constexpr GuestVa kScreenSide0 = 0x28C164, kScreenSide1 = 0x28C168, kScreenOptionA = 0x34B4C0, kScreenOptionC = 0x28C16C;
constexpr uint32_t kFlagOptionB = 0x2, kFlagStateB = 0x20;

GuestVa entry(GuestVa table, uint32_t row) { return table + kEntryBytes * row; }
GuestVa value(uint32_t row) { return kOptionValues + 4 * row; }
bool is_bit(GuestVa e) { return load_s32(e + kEntryMin) == kBitOption; }
uint32_t flag(uint32_t bit) { return (load32(kGameOptionFlags) & bit) != 0 ? 1 : 0; }
}  // namespace
}  // namespace guest

// (table): the table made current and each row's working value loaded: 1 or 0 for a bit option,
// the stored word for a range; the match-options table also fills the screen's working copies.
GUEST_FUNCTION(LoadOptionValues, 0x0C2DA5) {
    const GuestVa table = stack_arg32(0);
    store32(kCurrentOptionTable, table);
    if (table == kMatchOptionsTable) {
        store32(kScreenSide0, load32(kStoredSideWord));
        store32(kScreenSide1, load32(kStoredSideWord));
        store32(kScreenOptionA, load32(kStoredOptionA));
    }
    for (uint32_t r = 0; load32(entry(table, r) + kEntryValue) != 0; ++r) {
        const GuestVa e = entry(table, r);
        store32(value(r), is_bit(e) ? flag(load32(e + kEntryMax)) : load32(load32(e + kEntryValue)));
    }
    ret();
}

// (delta): the selected row's working value: a bit option set to its mask (delta > 0) or 0; a
// range stepped by delta unless that leaves its limits (no wrap).
GUEST_FUNCTION(StepOptionValue, 0x0C2C93) {
    const int32_t delta = static_cast<int32_t>(stack_arg32(0));
    const uint32_t row = load32(kCursorIndex);
    const GuestVa e = entry(load32(kCurrentOptionTable), row);
    if (is_bit(e)) {
        store32(value(row), delta > 0 ? load32(e + kEntryMax) : 0);
    } else {
        const int32_t v = static_cast<int32_t>(load32(value(row)) + static_cast<uint32_t>(delta));
        if (v >= load_s32(e + kEntryMin) && v <= load_s32(e + kEntryMax)) store32(value(row), static_cast<uint32_t>(v));
    }
    ret();
}

// (): every row's working value stored back (a bit set or cleared, a word written), then the
// pending words cleared and the save-settings dialog asked for.
GUEST_FUNCTION(StoreOptionValues, 0x0C2D0C) {
    constexpr GuestVa self = gva::StoreOptionValues;
    const GuestVa table = load32(kCurrentOptionTable);
    for (uint32_t r = 0; load32(entry(table, r) + kEntryValue) != 0; ++r) {
        const GuestVa e = entry(table, r);
        if (is_bit(e)) {
            const uint32_t mask = load32(e + kEntryMax);
            const uint32_t flags = load32(kGameOptionFlags);
            store32(kGameOptionFlags, load32(value(r)) != 0 ? flags | mask : flags & ~mask);
        } else {
            store32(load32(e + kEntryValue), load32(value(r)));
        }
    }
    call_cdecl(*this, gva::ScreenClearPending, self);
    call_cdecl(*this, gva::StartSaveSettingsDialog, self);
    ret();
}

// (): the match-options screen's working copies handed over: the two sides, flow options A and C
// (C unchanged), state object B's word and flow option B from the option flags.
GUEST_FUNCTION(ApplyScreenMatchOptions, 0x0C2B71) {
    constexpr GuestVa self = gva::ApplyScreenMatchOptions;
    call_cdecl(*this, gva::SetMatchSideWord20, self, {0, load32(kScreenSide0)});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {1, load32(kScreenSide1)});
    call_cdecl(*this, gva::SetFlowOptionA, self, {load32(kScreenOptionA)});
    call_cdecl(*this, gva::SetFlowOptionC, self, {load32(kScreenOptionC)});
    call_cdecl(*this, gva::StateBSetWord50, self, {flag(kFlagStateB)});
    call_cdecl(*this, gva::SetFlowOptionB, self, {flag(kFlagOptionB)});
    ret();
}

// (): the stored match options handed over, in their own order: flow options A and B, state
// object B's word, both sides the one stored side word, flow option C reduced to 0 or 1.
GUEST_FUNCTION(ApplyMatchOptions, 0x0C2BFA) {
    constexpr GuestVa self = gva::ApplyMatchOptions;
    call_cdecl(*this, gva::SetFlowOptionA, self, {load32(kStoredOptionA)});
    call_cdecl(*this, gva::SetFlowOptionB, self, {flag(kFlagOptionB)});
    call_cdecl(*this, gva::StateBSetWord50, self, {flag(kFlagStateB)});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {0, load32(kStoredSideWord)});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {1, load32(kStoredSideWord)});
    call_cdecl(*this, gva::SetFlowOptionC, self, {load32(kScreenOptionC) != 0 ? 1u : 0u});
    ret();
}
