// The fixture screens of competition mode 1: the matches of one stage (the eight groups, then the
// four knockout stages) and the matches of one of the 32 teams, one row per match with its number,
// date, sides and venue and a marker on each side the result names; left and right step through
// the stages or teams, back returns to the mode's menus. Each call pushes the calling routine's own
// entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/mode_one_lists.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/tournament_mode_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)

namespace guest {
namespace {
constexpr GuestVa kStage = 0x36D250, kStageCount = 0x36D22C, kStageMatches = 0x36D254;
constexpr GuestVa kStageCountCases = 0x0F9C57, kStageTitleCases = 0x0F9F45, kStageRowCases = 0x0FA210;
constexpr GuestVa kStageFormats[4] = {0x2B3EC4, 0x2B3EC8, 0x2B3ECC, 0x2B3ED4};
constexpr GuestVa kSlot = 0x36D24C, kSlotCount = 0x36D238, kTeamMatches = 0x36D240;
constexpr GuestVa kTeamFormats[4] = {0x2B3ED8, 0x2B3EDC, 0x2B3EE0, 0x2B3EE8};
constexpr GuestVa kProgressWord = 0x292664;
constexpr uint32_t kMatches = 65, kMatchBytes = 60, kMatchesAt = 16;
constexpr uint32_t kNumber = 0, kSideA = 12, kSideB = 16, kGroupWord = 20, kResult = 32;
constexpr int32_t kBothMarked = -999;
constexpr uint32_t kStages = 12, kFirstKnockout = 8, kRows = 8, kColumns = 4, kBuffer = 64;
constexpr uint32_t kTextGroupTitle = 395, kTextGroupHeader = 374, kTextKnockoutHeader = 375;
constexpr uint32_t kStageTitle = 535, kBackScreen = 24, kStageCursor = 1;
constexpr uint32_t kSlots = 32, kTeamTitle = 528, kTeamCursor = 2;
constexpr uint32_t kMinusOne = 0xBF800000;

constexpr screens::ModeOneList kStageList{0x28542C,
                                          0x283F48,
                                          0x285448,
                                          kStage,
                                          kStageCount,
                                          kStages,
                                          gva::SetStageMatchCount,
                                          gva::ResetGroupTableArrows,
                                          kBackScreen,
                                          kStageCursor,
                                          gva::IsValidEffectId,
                                          gva::SetEffectPos,
                                          gva::PrepareEntryRecord0,
                                          gva::PlaySfx};

constexpr screens::ModeOneList kTeamList{0x28542C,
                                         0x283F48,
                                         0x285448,
                                         kSlot,
                                         kSlotCount,
                                         kSlots,
                                         gva::CountTeamMatches,
                                         gva::ResetGroupTableArrows,
                                         kBackScreen,
                                         kTeamCursor,
                                         gva::IsValidEffectId,
                                         gva::SetEffectPos,
                                         gva::PrepareEntryRecord0,
                                         gva::PlaySfx};

GuestVa match(uint32_t j) { return load32(kProgressWord) + kMatchesAt + kMatchBytes * j; }

// The index of the (m + 1)-th match that `holds`, -1 when fewer exist: the search stops after the
// last record rather than reading past the record.
template <class Holds>
int32_t nth_match(uint32_t m, Holds holds) {
    uint32_t found = 0;
    for (uint32_t j = 0; j < kMatches; ++j)
        if (holds(j) && found++ == m) return static_cast<int32_t>(j);
    return -1;
}

// Steps 2 and 3 of a fixture row: match j's four columns in `formats` and its two markers, or
// both markers hidden when there is no match.
void format_row(Routine& rt, int32_t j, uint32_t m, const GuestVa (&formats)[4], GuestVa self) {
    const uint32_t key_a = 0xE00 + 16 * m, key_b = 0xE01 + 16 * m;
    if (j < 0) {
        mode_one_lists::show(rt, key_a, false, self);
        mode_one_lists::show(rt, key_b, false, self);
        return;
    }
    const uint32_t n = static_cast<uint32_t>(j);
    const GuestVa date = cpu.ebp - kBuffer, side_a = date - kBuffer, side_b = side_a - kBuffer;
    mode_one_lists::format(arg32(2), kBuffer, formats[0], {load32(match(n) + kNumber) + 1});
    call_cdecl(rt, gva::FormatFixtureDate, self, {n, date});
    mode_one_lists::format(arg32(3), kBuffer, formats[1], {date});
    call_cdecl(rt, gva::FormatFixtureHomeName, self, {n, side_a});
    call_cdecl(rt, gva::FormatFixtureAwayName, self, {n, side_b});
    mode_one_lists::format(arg32(4), kBuffer, formats[2], {side_a, side_b});
    mode_one_lists::format(arg32(5), kBuffer, formats[3], {call_cdecl(rt, gva::GetFixtureVenueText, self, {n})});
    const int32_t result = static_cast<int32_t>(load32(match(n) + kResult));
    const bool both = result == kBothMarked;
    mode_one_lists::show(rt, key_a, result != 0 && (both || load32(match(n) + kSideA) == static_cast<uint32_t>(result)),
                         self);
    mode_one_lists::show(rt, key_b, result != 0 && (both || load32(match(n) + kSideB) == static_cast<uint32_t>(result)),
                         self);
}

// The common draw of both screens after their two header items: rows 0 .. count - 1 through the
// row routine on keys 0xA00 + 16 x row + column, the markers of the rows after them hidden.
void draw_rows(Routine& rt, GuestVa row_routine, uint32_t index, uint32_t count, GuestVa columns, GuestVa self) {
    const auto column = [&](uint32_t c) { return columns - kBuffer * c; };
    for (uint32_t m = 0; m < count; ++m) {
        call_cdecl(rt, row_routine, self, {index, m, column(0), column(1), column(2), column(3)});
        for (uint32_t c = 0; c < kColumns; ++c) {
            const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {0xA00 + 16 * m + c});
            if (item != 0) call_cdecl(rt, gva::DrawScreenItemString, self, {item, column(c)});
        }
    }
    for (uint32_t m = count; m < kRows; ++m) {
        mode_one_lists::show(rt, 0xE00 + 16 * m, false, self);
        mode_one_lists::show(rt, 0xE01 + 16 * m, false, self);
    }
}

uint32_t slot_team(Routine& rt, uint32_t slot, GuestVa self) {
    return load32(call_cdecl(rt, gva::GetGroupSlotEntry, self, {slot}));
}
bool plays(Routine& rt, uint32_t j, uint32_t team, GuestVa self) {
    return call_cdecl(rt, gva::FixtureHasTeam, self, {j, team}) != 0;
}

void draw_string_on(Routine& rt, uint32_t key, GuestVa text, GuestVa self) {
    const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {key});
    if (item != 0) call_cdecl(rt, gva::DrawScreenItemString, self, {item, text});
}
}  // namespace
}  // namespace guest

// () -> 1: the fixtures of stage 0 of twelve.
GUEST_FUNCTION(StageFixturesSetup, 0x0F9B16) {
    constexpr GuestVa self = gva::StageFixturesSetup;
    mode_one_lists::setup_head(*this, kStageList, self);
    mode_one_lists::setup_tail(*this, kStageList, self);
    cpu.eax = 1;
    ret();
}

// (stage): the stage's number of rows, six for a group.
GUEST_FUNCTION(SetStageMatchCount, 0x0F9BF6) {
    const uint32_t k = stack_arg32(0) - kFirstKnockout;
    if (k > 3) {
        store32(kStageMatches, 6);
        return ret();
    }
    switch (GuestVa body = jump_table_entry(kStageCountCases, k)) {
        case 0x0F9C19: store32(kStageMatches, 8); break;
        case 0x0F9C25: store32(kStageMatches, 4); break;
        case 0x0F9C31: store32(kStageMatches, 2); break;
        case 0x0F9C3D: store32(kStageMatches, 1); break;
        default: return jump_indirect(body);
    }
    ret();
}

// (stage, buffer): a group's letter A..H in text 395, a knockout stage's text 379..382.
GUEST_FUNCTION(FormatStageTitle, 0x0F9E7F) {
    constexpr GuestVa self = gva::FormatStageTitle;
    const uint32_t stage = stack_arg32(0), buffer = stack_arg32(1);
    if (stage - kFirstKnockout > 3) {
        mode_one_lists::format(buffer, kBuffer, call_cdecl(*this, gva::GetText, self, {kTextGroupTitle, 0}),
                               {65 + stage});
        return ret();
    }
    uint32_t text;
    switch (GuestVa body = jump_table_entry(kStageTitleCases, stage - kFirstKnockout)) {
        case 0x0F9EA6: text = 379; break;
        case 0x0F9EC4: text = 380; break;
        case 0x0F9EE2: text = 381; break;
        case 0x0F9F00: text = 382; break;
        default: return jump_indirect(body);
    }
    mode_one_lists::copy(buffer, kBuffer, call_cdecl(*this, gva::GetText, self, {text, 0}));
    ret();
}

// (stage, row, four column buffers): a group's (row + 1)-th match, or the knockout stage's fixed
// record, with its markers.
GUEST_FUNCTION(FormatStageMatchRow, 0x0F9F55) {
    constexpr GuestVa self = gva::FormatStageMatchRow;
    frame_enter(kBuffer * 3);
    const uint32_t stage = arg32(0), m = arg32(1);
    int32_t j;
    if (stage - kFirstKnockout > 3) {
        j = nth_match(m, [&](uint32_t n) { return load32(match(n) + kGroupWord) == stage; });
    } else {
        switch (GuestVa body = jump_table_entry(kStageRowCases, stage - kFirstKnockout)) {
            case 0x0F9F94: j = static_cast<int32_t>(m + 48); break;
            case 0x0F9FA2: j = static_cast<int32_t>(m + 56); break;
            case 0x0F9FAD: j = static_cast<int32_t>(m + 60); break;
            case 0x0F9FB8: j = static_cast<int32_t>(m + 62); break;
            default: return jump_indirect(body);
        }
    }
    format_row(*this, j, m, kStageFormats, self);
    frame_leave();
    ret();
}

// (): the stage's title and header, its rows, the screen title.
GUEST_FUNCTION(StageFixturesDraw, 0x0F9C67) {
    constexpr GuestVa self = gva::StageFixturesDraw;
    frame_enter(kBuffer * (1 + kColumns));
    const GuestVa title = cpu.ebp - kBuffer;
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kMinusOne, kMinusOne});
    const uint32_t stage = load32(kStage);
    call_cdecl(*this, gva::FormatStageTitle, self, {stage, title});
    draw_string_on(*this, 16, title, self);
    if (const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {17}); item != 0)
        call_cdecl(*this, gva::DrawScreenItemText, self,
                   {item, static_cast<int32_t>(load32(kStage)) < static_cast<int32_t>(kFirstKnockout)
                              ? kTextGroupHeader
                              : kTextKnockoutHeader});
    draw_rows(*this, gva::FormatStageMatchRow, load32(kStage), load32(kStageMatches), title - kBuffer, self);
    call_cdecl(*this, gva::DrawScreenTitle, self, {kStageTitle});
    frame_leave();
    ret();
}

// (code, pad) -> 1: back to screen 24, or a step through the twelve stages.
GUEST_FUNCTION(StageFixturesButton, 0x0FA220) {
    mode_one_lists::button(*this, kStageList, stack_arg32(0), stack_arg32(1), gva::StageFixturesButton);
    ret();
}

// () -> 1: the fixtures of team slot 0 of 32.
GUEST_FUNCTION(TeamFixturesSetup, 0x0FA392) {
    constexpr GuestVa self = gva::TeamFixturesSetup;
    mode_one_lists::setup_head(*this, kTeamList, self);
    mode_one_lists::setup_tail(*this, kTeamList, self);
    cpu.eax = 1;
    ret();
}

// (slot): the number of the 65 match records that hold the slot's team.
GUEST_FUNCTION(CountTeamMatches, 0x0FA472) {
    constexpr GuestVa self = gva::CountTeamMatches;
    const uint32_t team = slot_team(*this, stack_arg32(0), self);
    uint32_t count = 0;
    for (uint32_t j = 0; j < kMatches; ++j)
        if (plays(*this, j, team, self)) ++count;
    store32(kTeamMatches, count);
    ret();
}

// (slot, row, four column buffers): the team's (row + 1)-th match with its markers.
GUEST_FUNCTION(FormatTeamMatchRow, 0x0FA740) {
    constexpr GuestVa self = gva::FormatTeamMatchRow;
    frame_enter(kBuffer * 3);
    const uint32_t team = slot_team(*this, arg32(0), self);
    const int32_t j = nth_match(arg32(1), [&](uint32_t n) { return plays(*this, n, team, self); });
    format_row(*this, j, arg32(1), kTeamFormats, self);
    frame_leave();
    ret();
}

// (): the team's name and group letter, its rows, the screen title.
GUEST_FUNCTION(TeamFixturesDraw, 0x0FA4D3) {
    constexpr GuestVa self = gva::TeamFixturesDraw;
    frame_enter(kBuffer * (2 + kColumns));
    const GuestVa name = cpu.ebp - kBuffer, group = name - kBuffer;
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kMinusOne, kMinusOne});
    call_cdecl(*this, gva::CopyGroupSlotNameB, self, {load32(kSlot), name});
    draw_string_on(*this, 16, name, self);
    const GuestVa group_format = call_cdecl(*this, gva::GetText, self, {kTextGroupTitle, 0});
    mode_one_lists::format(group, kBuffer, group_format,
                           {65 + static_cast<uint32_t>(static_cast<int32_t>(load32(kSlot)) / 4)});
    draw_string_on(*this, 17, group, self);
    draw_rows(*this, gva::FormatTeamMatchRow, load32(kSlot), load32(kTeamMatches), group - kBuffer, self);
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTeamTitle});
    frame_leave();
    ret();
}

// (code, pad) -> 1: back to screen 24, or a step through the 32 team slots.
GUEST_FUNCTION(TeamFixturesButton, 0x0FA9B0) {
    mode_one_lists::button(*this, kTeamList, stack_arg32(0), stack_arg32(1), gva::TeamFixturesButton);
    ret();
}
