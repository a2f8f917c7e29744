#pragma once
// The words of the knockout cup's screens (competition mode 2): the cup record the flow keeps,
// the competition words the match flow sets, the screen-variant words of the storage dialogs,
// and the entries screen's own words and records.
#include <cstdint>

#include "host/core/translated.h"
#include "title/screens/save_profile.h"

namespace screens {
// The competition the front end runs and what its last result brought.
inline constexpr GuestVa kCompetitionMode = 0x368338, kOpponentIndex = 0x368340, kResultRecorded = 0x3685A8;
inline constexpr GuestVa kResultInfoPending = 0x368554, kResultInfoShown = 0x368558, kResultInfoVariant = 0x368560,
                         kResultInfoName = 0x368568;
inline constexpr uint32_t kCupMode = 2;

// The storage dialogs run as a screen variant; a step of 99 or more has finished.
using profile::kVariantKind;
using profile::kVariantRequest;
using profile::kVariantState;
using profile::kVariantStep;
inline constexpr int32_t kVariantFinished = 99;

// The text buffer screens format a dialog body into.
inline constexpr GuestVa kMessageText = 0x36CF98;

// The 22 item-effect entries: entry n's 16-bit state at +8 and effect id at +10; state 2 starts
// the entry's effect (0 on accept, 1 on back).
inline constexpr GuestVa item_effect_state(uint32_t n) { return 0x34A800 + 12 * n + 8; }
inline constexpr GuestVa item_effect_id(uint32_t n) { return 0x34A800 + 12 * n + 10; }
inline constexpr uint16_t kEffectStart = 2;

// Save profile k's name and save key.
inline constexpr GuestVa profile_name(uint32_t k) { return 0x393D2C + 42180 * k; }
inline constexpr GuestVa profile_key(uint32_t k) { return 0x393D4C + 42180 * k; }

// The arguments every question of the cup screens passes after its flags: no value count, no
// edit text, an edit maximum of 12 and an edit width of 170.0.
inline constexpr uint32_t kDialogEditMax = 12, kDialogEditWidth = 0x432A0000;
}  // namespace screens

namespace screens::cup {
// The cup record the flow keeps, by the word at 0x2FBCE4: it runs once created and until no
// participant's match is left.
inline constexpr GuestVa kRecordWord = 0x2FBCE4;
inline constexpr uint32_t kRunning = 2680, kFinished = 2684;
// The match to play next, the number of teams (16, 8 or 4) and the 15 match records (+4 round).
inline constexpr uint32_t kMatchToPlay = 2676, kTeamCount = 2696, kMatches = 2700, kMatchBytes = 56,
                          kMatchRound = 4;

// The cup sizes by setting (16, 8, 4 in the title image).
inline constexpr GuestVa cup_size(uint32_t setting) { return 0x232534 + 4 * setting; }

// MenuEntry: the participant entries being edited, 668 bytes each.
inline constexpr GuestVa kEntrySlots = 0x36D2C0;
inline constexpr uint32_t kEntryBytes = 668, kEntryChoice = 0, kEntryTeam = 4, kEntryKey = 8, kEntryName = 12;
inline constexpr GuestVa entry(uint32_t k) { return kEntrySlots + kEntryBytes * k; }
inline constexpr uint32_t kMaxEntries = 4;

// The entries screen: the cursor's row (0 the count, 1..4 the entries, 5 the cup setting), the
// count, the setting, the six rows' arrow marks (1 after a left step, 2 after a right one), the
// dialog phase and the name-entry buffer.
inline constexpr GuestVa kEntryRow = 0x36E540, kEntryCount = 0x36D2A8, kSetting = 0x36D288, kEntryMarks = 0x36D268,
                         kEntriesPhase = 0x36E538, kNameBuffer = 0x36D290;
inline constexpr uint32_t kRows = 6, kCountRow = 0, kSettingRow = 5;
inline constexpr uint32_t kMarkLeft = 1, kMarkRight = 2;

}  // namespace screens::cup

namespace guest {
// Screen 29's pad state, which the cup group also carries inline: the pad that pressed the last
// button, once its key repeat has run out and it holds nothing, clears the arrow marks.
inline void cup_entries_pad_state(uint32_t held, uint32_t pad) {
    constexpr GuestVa kLastButtonPad = 0x36D098, kKeyRepeat = 0x34AE18;
    if (pad == load32(kLastButtonPad) && static_cast<int32_t>(load32(kKeyRepeat + 4 * pad)) < 0 && held == 0)
        for (uint32_t r = 0; r < screens::cup::kRows; ++r) store32(screens::cup::kEntryMarks + 4 * r, 0);
}

// A text copied with its terminator.
inline void copy_text(GuestVa to, GuestVa from) {
    for (uint8_t c = 1; c != 0; ++to, ++from) {
        c = load8(from);
        store8(to, c);
    }
}
}  // namespace guest
