// The group table screen of competition mode 1: the four teams of one group in table order, with
// their position, name and four figures; left and right step through the eight groups, back
// returns to the mode's menus. Each call pushes the calling routine's own entry as its return
// address.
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
GUEST_EXTERN(GetNameText, 0x0EAB28)

namespace guest {
namespace {
constexpr GuestVa kGroup = 0x36D230, kGroupCount = 0x36D234;
constexpr uint32_t kGroups = 8, kRows = 4, kColumns = 6, kBuffer = 64;
constexpr GuestVa kPositionFormat = 0x2B3EB0;
constexpr GuestVa kFigureFormats[4] = {0x2B3EB4, 0x2B3EB8, 0x2B3EBC, 0x2B3EC0};
constexpr uint32_t kEntryPosition = 28, kTextGroupTitle = 395, kTitle = 533, kBackScreen = 23, kCursorValue = 2;
constexpr uint32_t kMinusOne = 0xBF800000;

constexpr screens::ModeOneList kList{0x283EB4,
                                     0x2831B0,
                                     0x283ED0,
                                     kGroup,
                                     kGroupCount,
                                     kGroups,
                                     0,
                                     gva::ResetGroupTableArrows,
                                     kBackScreen,
                                     kCursorValue,
                                     gva::IsValidEffectId,
                                     gva::SetEffectPos,
                                     gva::PrepareEntryRecord0,
                                     gva::PlaySfx};

void format(GuestVa buffer, GuestVa format_text, std::initializer_list<uint32_t> args) {
    mode_one_lists::format(buffer, kBuffer, format_text, args);
}
void copy_text(GuestVa buffer, GuestVa text) { mode_one_lists::copy(buffer, kBuffer, text); }

void group_title(Routine& rt, uint32_t group, GuestVa buffer, GuestVa self) {
    format(buffer, call_cdecl(rt, gva::GetText, self, {kTextGroupTitle, 0}), {65 + group});
}
}  // namespace
}  // namespace guest

// () -> 1: the group table's item set, group 0 of eight.
GUEST_FUNCTION(GroupTableSetup, 0x0F95E9) {
    constexpr GuestVa self = gva::GroupTableSetup;
    mode_one_lists::setup_head(*this, kList, self);
    mode_one_lists::setup_tail(*this, kList, self);
    cpu.eax = 1;
    ret();
}

// (group, buffer): the group's title, its letter A..H in text 395.
GUEST_FUNCTION(FormatGroupTitle, 0x0F98E6) {
    group_title(*this, stack_arg32(0), stack_arg32(1), gva::FormatGroupTitle);
    ret();
}

// (group, position, six column buffers): the row of the entry holding the position; a group
// with no entry at that position gives empty columns rather than fields read through address 0.
GUEST_FUNCTION(FormatGroupTableRow, 0x0F990E) {
    constexpr GuestVa self = gva::FormatGroupTableRow;
    frame_enter();
    const GuestVa entry = call_cdecl(*this, gva::FindGroupEntryByRank, self, {arg32(0), arg32(1)});
    if (entry == 0) {
        for (uint32_t c = 0; c < kColumns; ++c) store8(arg32(2 + c), 0);
    } else {
        format(arg32(2), kPositionFormat, {load32(entry + kEntryPosition) + 1});
        copy_text(arg32(3), call_cdecl(*this, gva::GetNameText, self, {load32(entry)}));
        for (uint32_t f = 0; f < 4; ++f) format(arg32(4 + f), kFigureFormats[f], {load32(entry + 4 + 4 * f)});
    }
    frame_leave();
    ret();
}

// (): the title, the four rows in position order, the screen title.
GUEST_FUNCTION(GroupTableDraw, 0x0F96F7) {
    constexpr GuestVa self = gva::GroupTableDraw;
    frame_enter(kBuffer * (1 + kColumns));
    const GuestVa title = cpu.ebp - kBuffer;
    const auto column = [&](uint32_t c) { return title - kBuffer * (1 + c); };
    const auto draw_on = [&](uint32_t key, GuestVa text) {
        const GuestVa item = call_cdecl(*this, gva::GetScreenItem, self, {key});
        if (item != 0) call_cdecl(*this, gva::DrawScreenItemString, self, {item, text});
    };
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kMinusOne, kMinusOne});
    group_title(*this, load32(kGroup), title, gva::FormatGroupTitle);
    draw_on(16, title);
    for (uint32_t p = 0; p < kRows; ++p) {
        call_cdecl(*this, gva::FormatGroupTableRow, self,
                   {load32(kGroup), p, column(0), column(1), column(2), column(3), column(4), column(5)});
        for (uint32_t c = 0; c < kColumns; ++c) draw_on(0xA00 + 16 * p + c, column(c));
    }
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTitle});
    frame_leave();
    ret();
}

// (code, pad) -> 1: back to screen 23, or a step through the eight groups.
GUEST_FUNCTION(GroupTableButton, 0x0F99CD) {
    mode_one_lists::button(*this, kList, stack_arg32(0), stack_arg32(1), gva::GroupTableButton);
    ret();
}
