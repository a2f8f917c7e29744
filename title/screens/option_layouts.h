#pragma once
// What the options screens share: the option layouts with their item arrays and key tables, the
// working values of the option rows, and the screen effect slots the options screens arm.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/screen_effect_slots.h"

namespace screens::options {
// OptionLayoutRow (10 bytes): the keys of the row's items A and B (-1: none; an A of -1 ends the
// layout) and, at +8, the row's kind for the cursor effects.
inline constexpr uint32_t kLayoutRowBytes = 10, kRowKeyA = 0, kRowKeyB = 2, kRowKind = 8;
inline constexpr int32_t kEndOfLayout = -1;
inline constexpr GuestVa layout_row(GuestVa layout, uint32_t row) { return layout + kLayoutRowBytes * row; }

// The five layouts: camera view, sound levels, vibration, match options (the settings input's)
// and the match-options screen's own; each with its item array and key table.
inline constexpr GuestVa kViewLayout = 0x28B288, kViewItems = 0x278698, kViewKeys = 0x278EA8;
inline constexpr GuestVa kSoundLayout = 0x28B2D0, kSoundItems = 0x278F38, kSoundKeys = 0x279420;
inline constexpr GuestVa kVibrationLayout = 0x28B1E0, kVibrationItems = 0x277910, kVibrationKeys = 0x278068;
inline constexpr GuestVa kMatchLayout = 0x28B250, kMatchItems = 0x2780F0, kMatchKeys = 0x278640;
inline constexpr GuestVa kMatchScreenLayout = 0x28B228, kMatchScreenItems = 0x279478, kMatchScreenKeys = 0x279AB0;

// The working value of each option row, and the current option table (12-byte entries: minimum
// or -1, maximum or mask, stored word).
inline constexpr GuestVa kOptionValues = 0x34AFA0, kCurrentOptionTable = 0x34AFD4;
inline constexpr uint32_t kOptionEntryBytes = 12, kOptionEntryMax = 4;
inline constexpr GuestVa option_value(uint32_t row) { return kOptionValues + 4 * row; }

// The screen effect slots the options screens arm: 0 and 1 flash on accept and back; 18 and 19
// are the cursor effects, 16 and 17 the markers of rows of kinds 0 and 2.
inline constexpr uint32_t kAcceptEntry = 0, kBackEntry = 1, kKind0Marker = 16, kKind2Marker = 17,
                          kCursorEntry = 18, kOtherCursorEntry = 19;

// The answer of the leave question: 0 while none is open, 2 keeps the changes, 1 drops them.
inline constexpr GuestVa kConfirmChoice = 0x34AE10;
inline constexpr uint32_t kKeepChanges = 2, kDropChanges = 1;
}  // namespace screens::options
