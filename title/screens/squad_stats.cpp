// The squad statistics screen of competition mode 1: the ten members of one of the 32 teams with
// a name or number column and five figures each; left and right step through the teams, up and
// down scroll a page longer than ten rows, back returns to the mode's menus. Each call pushes the
// calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/mode_one_lists.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_font.h"
#include "title/text/tournament_mode_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetNameIdMember, 0x0EAA30)

namespace guest {
namespace {
constexpr GuestVa kSlot = 0x36D224, kSlotCount = 0x36D220, kFirstRow = 0x36D228, kRowCount = 0x36D248;
constexpr GuestVa kAnchorX = 0x2B3E7C, kAnchorY = 0x2B3E80;
constexpr uint32_t kSlots = 32, kPageRows = 10, kColumns = 6, kBackScreen = 23, kCursorValue = 2;
constexpr uint32_t kNameBuffer = 64, kColumn0Buffer = 16, kFigureBuffer = 8;
// Column 0: a named member, a member shown by number, the same two for a stored (created) team.
constexpr GuestVa kNameFormat = 0x2B3E90, kNumberFormat = 0x2B3E94;
constexpr GuestVa kStoredNameFormat = 0x2B3E84, kStoredNumberFormat = 0x2B3E88;
constexpr GuestVa kFigureFormats[5] = {0x2B3E9C, 0x2B3EA0, 0x2B3EA4, 0x2B3EA8, 0x2B3EAC};
constexpr uint32_t kTextNoName = 463, kTitle = 522;
// A team id with this bit is a created team stored in a profile: bits 16..19 the profile, the low
// byte its slot plus 4.
constexpr uint32_t kStoredTeam = 0x8000;
constexpr GuestVa kProfileRecords = 0x39216C;
constexpr uint32_t kProfileBytes = 42180, kStoredTeamBytes = 592, kStoredMembers = 88, kStoredMemberBytes = 24;
constexpr uint32_t kStoredNumber = 13, kStoredShowName = 15;
constexpr uint32_t kEntryMembers = 36, kEntryMemberBytes = 20;
constexpr uint32_t kMinusOne = 0xBF800000, kOne = 0x3F800000, kAnchorXValue = 0x43170000, kAnchorYValue = 0x43A20000;
constexpr uint32_t kColour = 0, kCentred = 1;

constexpr screens::ModeOneList kList{0x283080,
                                     0x281870,
                                     0x2830A0,
                                     kSlot,
                                     kSlotCount,
                                     kSlots,
                                     0,
                                     gva::ResetSquadStatsArrows,
                                     kBackScreen,
                                     kCursorValue,
                                     gva::IsValidEffectId,
                                     gva::SetEffectPos,
                                     gva::PrepareEntryRecord0,
                                     gva::PlaySfx};

void reset_page() {
    store32(kFirstRow, 0);
    store32(kRowCount, kPageRows);
}
}  // namespace
}  // namespace guest

// () -> 1: the squad item set, slot 0 of 32, the anchor pair given its place on first use.
GUEST_FUNCTION(SquadStatsSetup, 0x0F8EA5) {
    constexpr GuestVa self = gva::SquadStatsSetup;
    mode_one_lists::setup_head(*this, kList, self);
    if (loadf32(kAnchorX) == -1.0f) {
        store32(kAnchorX, kAnchorXValue);
        store32(kAnchorY, kAnchorYValue);
    }
    mode_one_lists::setup_tail(
        *this, kList, self,
        [] {
            store32(kFirstRow, 0);
            store32(kRowCount, 0);
        },
        reset_page);
    cpu.eax = 1;
    ret();
}

// (unused): the page back at its first row, ten member rows.
GUEST_FUNCTION(ResetSquadStatsPage, 0x0F8FE2) {
    reset_page();
    ret();
}

// (slot, member, six column buffers): the member's name or number and its five figures. Member
// texts of a created team come from save files: column 0 stops at 15 characters, the figures at 7.
GUEST_FUNCTION(FormatSquadStatsRow, 0x0F9243) {
    constexpr GuestVa self = gva::FormatSquadStatsRow;
    frame_enter();
    const GuestVa entry = call_cdecl(*this, gva::GetGroupSlotEntry, self, {arg32(0)});
    const uint32_t t = load32(entry), k = arg32(1);
    const GuestVa c0 = arg32(2);
    if ((t & kStoredTeam) == 0) {
        if (call_cdecl(*this, gva::TeamMemberGetByte15, self, {t, k}) == 0) {
            const uint32_t text = call_cdecl(*this, gva::GetText, self, {kTextNoName, 0});
            const uint32_t number = call_cdecl(*this, gva::TeamMemberGetByte13, self, {t, k});
            mode_one_lists::format(c0, kColumn0Buffer, kNumberFormat, {number, text});
        } else {
            const uint32_t name = call_cdecl(*this, gva::GetNameIdMember, self, {t, k});
            mode_one_lists::format(c0, kColumn0Buffer, kNameFormat, {name});
        }
    } else {
        const GuestVa m = kProfileRecords + kProfileBytes * ((t >> 16) & 0xF) + kStoredTeamBytes * ((t & 0xFF) - 4) +
                          kStoredMembers + kStoredMemberBytes * k;
        if (load8(m + kStoredShowName) == 0) {
            const uint32_t text = call_cdecl(*this, gva::GetText, self, {kTextNoName, 0});
            mode_one_lists::format(c0, kColumn0Buffer, kStoredNumberFormat, {load8(m + kStoredNumber), text});
        } else {
            mode_one_lists::format(c0, kColumn0Buffer, kStoredNameFormat, {m});
        }
    }
    const GuestVa figures = entry + kEntryMembers + kEntryMemberBytes * k;
    for (uint32_t f = 0; f < 5; ++f)
        mode_one_lists::format(arg32(3 + f), kFigureBuffer, kFigureFormats[f], {load32(figures + 4 * f)});
    frame_leave();
    ret();
}

// (): the team's name, its member rows from the first row shown, the screen title.
GUEST_FUNCTION(SquadStatsDraw, 0x0F8FFB) {
    constexpr GuestVa self = gva::SquadStatsDraw;
    frame_enter(kNameBuffer + kColumn0Buffer + kFigureBuffer * 5 + 4);
    const GuestVa name = cpu.ebp - kNameBuffer, c0 = name - kColumn0Buffer;
    const auto column = [&](uint32_t c) { return c == 0 ? c0 : c0 - kFigureBuffer * c; };
    const GuestVa y = c0 - kFigureBuffer * 5 - 4;
    const auto item_of = [&](uint32_t key) { return call_cdecl(*this, gva::GetScreenItem, self, {key}); };
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kMinusOne, kMinusOne});
    call_cdecl(*this, gva::CopyGroupSlotName, self, {load32(kSlot), name});
    if (const GuestVa item = item_of(16); item != 0) call_cdecl(*this, gva::DrawScreenItemString, self, {item, name});
    for (uint32_t i = 0; i < kPageRows; ++i) {
        const uint32_t k = load32(kFirstRow) + i;
        if (static_cast<int32_t>(k) >= load_s32(kRowCount)) break;
        call_cdecl(*this, gva::FormatSquadStatsRow, self,
                   {load32(kSlot), k, column(0), column(1), column(2), column(3), column(4), column(5)});
        if (const GuestVa item = item_of(0xA00 + 16 * i); item != 0) {
            // Column 0 is drawn one text line above its item's point.
            fld_f32(item + screens::kItemY);
            fld1();
            fmul(loadf32(screens::kTextHeight));
            fsubp(1);
            fstp_f32(y);
            call_cdecl(*this, gva::DrawTextScaled, self,
                       {load32(item + screens::kItemX), load32(y), c0, kColour, kOne, kCentred});
        }
        for (uint32_t c = 1; c < kColumns; ++c)
            if (const GuestVa item = item_of(0xA00 + 16 * i + c); item != 0)
                call_cdecl(*this, gva::DrawScreenItemString, self, {item, column(c)});
    }
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTitle});
    frame_leave();
    ret();
}

// (code, pad) -> 1: back to screen 23, a scroll of a page longer than ten rows, or a step through
// the 32 teams that puts the page back at its first row.
GUEST_FUNCTION(SquadStatsButton, 0x0F940D) {
    constexpr GuestVa self = gva::SquadStatsButton;
    const uint32_t code = stack_arg32(0);
    const auto vertical = [&] {
        const int32_t rows = load_s32(kRowCount);
        if (rows > static_cast<int32_t>(kPageRows)) {
            const int32_t old = load_s32(kFirstRow);
            int32_t first = old + ((code & screens::dialog::kUp) != 0 ? -1 : 1);
            if (first < 0) first = 0;
            if (first > rows - static_cast<int32_t>(kPageRows)) first = rows - static_cast<int32_t>(kPageRows);
            store32(kFirstRow, static_cast<uint32_t>(first));
            if (first != old) call_cdecl(*this, gva::PlaySfx, self, {screens::dialog::kSfxMove, 1, 10, 1});
        } else {
            store32(kFirstRow, 0);
        }
    };
    mode_one_lists::button(*this, kList, code, stack_arg32(1), self, vertical, reset_page);
    ret();
}
