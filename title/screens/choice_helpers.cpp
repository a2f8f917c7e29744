// Small routines the team-selection, match set-up and team editor screens share: the accessors
// of choice list 0 (the teams the player may pick, rebuilt from save profile 0), the steps over
// the set-up table's unlocked rows and the set-up the option words choose, and the getters of
// the five attributes of a created team.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetNameText, 0x0EAB28)

namespace guest {
namespace {
// Choice list 0: {i16 id, i16 mark} entries, the i16 count at +308; save profile 0's area.
constexpr GuestVa kChoiceList0 = 0x34A910, kProfile0Area = 0x393D2C;
constexpr uint32_t kChoiceCount = 308, kEntryBytes = 4, kEntryMark = 2, kMarked = 0x8000;

// The set-up table: 16-bit set-up ids, 9 a row (row, column, effect), rows 0..18; the option
// words that choose an entry.
constexpr GuestVa kSetupTable = 0x28B6B8;
constexpr uint32_t kRowEntries = 9, kColumnEntries = 3;
constexpr int32_t kRows = 19;
constexpr GuestVa kOptionRow = 0x34AFA0, kOptionColumn = 0x34AFA4, kOptionEffect = 0x34AFA8;

uint32_t setup_entry(uint32_t index) { return static_cast<uint32_t>(int32_t{load_s16(kSetupTable + 2 * index)}); }

// (row): the rows from row + direction on, down to row 18 or up to row 0, until one whose first
// set-up the profile holds; eax the distance to it, 0 when there is none.
void unlocked_row_step(Routine& rt, int32_t direction, GuestVa self) {
    frame_enter();
    const int32_t row = static_cast<int32_t>(arg32(0));
    uint32_t step = 0;
    for (int32_t r = row + direction; direction > 0 ? r != kRows : r >= 0; r += direction) {
        if (call_cdecl(rt, gva::ProfileListALacks, self, {setup_entry(kRowEntries * static_cast<uint32_t>(r))}) == 0) {
            step = static_cast<uint32_t>(r - row);
            break;
        }
    }
    cpu.eax = step;
    frame_leave();
    ret();
}

// Created teams: pages of 12 teams of 592 bytes from 0x3438F0; the edited team at 0x34AFE0.
constexpr GuestVa kTeamPages = 0x3438F0, kEditedTeam = 0x34AFE0;
constexpr uint32_t kPageBytes = 7104, kTeamBytes = 592;

// (page, team) -> the word at `offset` of that created team.
void team_attribute(uint32_t offset) {
    frame_enter();
    cpu.eax = load32(kTeamPages + kPageBytes * arg32(0) + kTeamBytes * arg32(1) + offset);
    frame_leave();
    ret();
}
void edited_team_attribute(uint32_t offset) {
    cpu.eax = load32(kEditedTeam + offset);
    ret();
}
}  // namespace
}  // namespace guest

// () -> the count of choice list 0, rebuilt from save profile 0's area.
GUEST_FUNCTION(RefreshChoiceList, 0x0ABD40, 0x0E0930) {
    call_cdecl(*this, gva::BuildChoiceList, gva::RefreshChoiceList, {kProfile0Area, kChoiceList0, 0});
    cpu.eax = static_cast<uint32_t>(int32_t{load_s16(kChoiceList0 + kChoiceCount)});
    ret();
}

// (i) -> entry i's id, with bit 0x8000 when the entry is marked (a created team). No bound on i.
GUEST_FUNCTION(GetChoiceListEntry, 0x0ABD8B, 0x0E097B) {
    frame_enter();
    const GuestVa entry = kChoiceList0 + kEntryBytes * arg32(0);
    const uint32_t id = static_cast<uint32_t>(int32_t{load_s16(entry)});
    cpu.eax = load16(entry + kEntryMark) != 0 ? (id | kMarked) : id;
    frame_leave();
    ret();
}

// (i) -> the name text of entry i's team.
GUEST_FUNCTION(GetChoiceListEntryText, 0x0ABDE9, 0x0E09D9) {
    constexpr GuestVa self = gva::GetChoiceListEntryText;
    frame_enter();
    const uint32_t team = call_cdecl(*this, gva::GetChoiceListEntry, self, {arg32(0)});
    cpu.eax = call_cdecl(*this, gva::GetNameText, self, {team});
    frame_leave();
    ret();
}

// (row) -> the distance to the next row below whose set-up the profile holds, 0 when none.
GUEST_FUNCTION(NextUnlockedSetupRow, 0x0AD930) { unlocked_row_step(*this, 1, gva::NextUnlockedSetupRow); }

// (row) -> the (negative) distance to the next row above whose set-up the profile holds, 0 when
// none.
GUEST_FUNCTION(PrevUnlockedSetupRow, 0x0AD981) { unlocked_row_step(*this, -1, gva::PrevUnlockedSetupRow); }

// () -> the set-up id of the option words' row, column and effect.
GUEST_FUNCTION(GetOptionSetupId, 0x0AD9D2) {
    cpu.eax = setup_entry(kRowEntries * load32(kOptionRow) + kColumnEntries * load32(kOptionColumn) +
                          load32(kOptionEffect));
    ret();
}

// The five attributes of a created team (page, team) and of the edited team; reached through
// the title's data only.
GUEST_FUNCTION(GetTeamAttribute0, 0x0B4CD9) { team_attribute(48); }
GUEST_FUNCTION(GetEditedTeamAttribute0, 0x0B4CF7) { edited_team_attribute(48); }
GUEST_FUNCTION(GetTeamAttribute1, 0x0B4D01) { team_attribute(56); }
GUEST_FUNCTION(GetEditedTeamAttribute1, 0x0B4D1F) { edited_team_attribute(56); }
GUEST_FUNCTION(GetTeamAttribute2, 0x0B4D29) { team_attribute(72); }
GUEST_FUNCTION(GetEditedTeamAttribute2, 0x0B4D47) { edited_team_attribute(72); }
GUEST_FUNCTION(GetTeamAttribute3, 0x0B4D51) { team_attribute(64); }
GUEST_FUNCTION(GetEditedTeamAttribute3, 0x0B4D6F) { edited_team_attribute(64); }
GUEST_FUNCTION(GetTeamAttribute4, 0x0B4D79) { team_attribute(80); }
GUEST_FUNCTION(GetEditedTeamAttribute4, 0x0B4D97) { edited_team_attribute(80); }
