// The statistics panel of a stoppage: an optional caption, the panel's sprites and the two
// sides' columns of ten rows (possession share, score, the flow's per-side counters with two of
// them in one split row, a counter of the side's statistics row and the leading player) beside
// the row labels. Each call pushes the calling routine's own entry as its return address.
//
// The console's sprintf has no bound and the caption's format is the title's data, so the
// caption is formatted with its buffer's size: a longer caption is cut to fit, terminator
// included.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/players/players_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_font.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowSideCount1, 0x0EA7BC)
GUEST_EXTERN(GetFlowSideCount2, 0x0EA7F9)
GUEST_EXTERN(GetFlowSideCount3, 0x0EA836)
GUEST_EXTERN(GetFlowSideCount4, 0x0EA873)
GUEST_EXTERN(GetFlowSideCount5, 0x0EA8B0)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
// Routines of other families named by no header of this one.
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;


constexpr GuestVa kTextBuffer = 0x34E138;
constexpr GuestVa kOverlayStyles = 0x2874E0;

// The player record's fields and the member's fallback text.
constexpr uint32_t kOwnIndex = 0, kPlayerCounter = 600, kPlayerSide = 688, kMembersPerSide = 11;
constexpr uint32_t kNoNameText = 463;
constexpr uint32_t kLeft = 0, kCentred = 1;

// A player's member index within its side's team: its own index modulo 11 (signed remainder).
uint32_t member_of(GuestVa player) {
    return static_cast<uint32_t>(load_s32(player + kOwnIndex) % static_cast<int32_t>(kMembersPerSide));
}


// The statistics panel's item set, its caption and the split row's middle string.
constexpr GuestVa kStatsItems = 0x289330, kStatsTextPairs = 0x28A590, kStatsKeys = 0x28A594;
constexpr uint32_t kStatsCaptionItemKey = 99, kStatsCaptionKey = 1010, kStatsCaptionText = 15;
constexpr GuestVa kStatsCaptionShown = 0x34B5DC, kStatsCaptionFormat = 0x28C5D0;
constexpr uint32_t kStatsCaptionBytes = 64;
constexpr uint32_t kEndsAt = 2;
constexpr GuestVa kSplitText = 0x28C5BC;

// The sides' statistics rows (five counters each): counter 2 counts possession frames, counter 3
// is a row of the panel.
using setup::kSideStatRows, setup::kSideStatRowBytes;
constexpr uint32_t kPossessionCounter = 8, kShownCounter = 12;
// The float the possession total is compared with, the percentage factor and the split row's
// half gap.
constexpr GuestVa kNoPossession = 0x2311D8, kPercent = 0x23122C, kSplitGap = 0x2313EC;
constexpr uint32_t kWhole = 100;

// The leading player's search: counters 20 down to 0 over the 22 player records.
constexpr uint32_t kPlayers = 22;
constexpr int32_t kTopCounter = 20;

// The labels of the ten rows, from y 126 down by 21.
constexpr uint32_t kLabels[] = {603, 591, 611, 605, 612, 147, 613, 148, 614, 615};
constexpr float kFirstRowY = 126.0f, kRowStep = 21.0f;
constexpr uint32_t row_y(uint32_t row) { return float_arg(kFirstRowY + kRowStep * static_cast<float>(row)); }
}  // namespace
}  // namespace guest

// (): the caption (while the caption word is set, drawn under the sprites at key 1010 with
// item 99 shown; otherwise item 99 hidden), the panel's sprites, and both sides' columns.
GUEST_FUNCTION(DrawMatchStatsPanel, 0x0C306D) {
    constexpr GuestVa self = gva::DrawMatchStatsPanel;
    frame_enter(kStatsCaptionBytes + 4);
    const GuestVa caption = cpu.ebp - kStatsCaptionBytes, text = caption - 4;
    const auto item = [&](uint32_t key) {
        return item_for_key(*this, kStatsItems, key, kStatsKeys, self);
    };
    if (load32(kStatsCaptionShown) != 0) {
        store32(text, call_cdecl(*this, gva::GetText, self, {kStatsCaptionText, 0}));
        guest_barrier();
        guest_vsnprintf(caption, kStatsCaptionBytes, kStatsCaptionFormat, text);
        guest_barrier();
        const GuestVa at = item(kStatsCaptionKey);
        call_cdecl(*this, gva::DrawTextScaled, self,
                   {load32(at + kItemX), load32(at + kItemY), caption, 0, float_arg(1.0f), kLeft});
        store32(item(kStatsCaptionItemKey) + kItemFlags, kShown);
    } else {
        store32(item(kStatsCaptionItemKey) + kItemFlags, 0);
    }
    store32(kCurrentStyles, kOverlayStyles);
    store32(kCurrentItems, kStatsItems);
    store32(kCurrentTextPairs, kStatsTextPairs);
    store32(kCurrentKeyPairs, kStatsKeys);
    call(gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawSideStatsColumn, self, {0});
    call_cdecl(*this, gva::DrawSideStatsColumn, self, {1});
    frame_leave();
    ret();
}

// (side): the side's column: its team's name as the heading (side 0 also draws the row labels
// in the middle), then the ten values. Possession is side 0's share of both sides' frames in
// whole percent, side 1 showing the rest, both 0 before any; the leading player is the side's
// first player with the highest per-player counter from 20 down.
GUEST_FUNCTION(DrawSideStatsColumn, 0x0C316A) {
    constexpr GuestVa self = gva::DrawSideStatsColumn;
    frame_enter(16);
    const GuestVa x = cpu.ebp - 4, total = cpu.ebp - 8, team = cpu.ebp - 12, total_f = cpu.ebp - 16;
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) {
        return call_cdecl(*this, va, self, args);
    };
    const auto value_row = [&](uint32_t row, GuestVa format, uint32_t value) {
        c(gva::CrtSprintf, {kTextBuffer, format, value});
        c(gva::DrawText, {load32(x), row_y(row), kTextBuffer, 0, kCentred});
    };
    const uint32_t side = arg32(0);
    store32(x, side == 0 ? float_arg(138.0f) : float_arg(505.0f));
    store32(team, c(gva::GetSideTeamId, {side}));

    if (side == 0) {
        c(gva::DrawTextById, {float_arg(135.0f), float_arg(105.0f), c(gva::TeamGetField08, {load32(team)}), 0, kCentred});
        for (uint32_t row = 0; row < std::size(kLabels); ++row)
            c(gva::DrawTextById, {float_arg(320.0f), row_y(row), kLabels[row], 0, kCentred});
    } else {
        c(gva::DrawTextById, {float_arg(500.0f), float_arg(105.0f), c(gva::TeamGetField08, {load32(team)}), 0, kCentred});
    }

    // Possession.
    const GuestVa side0_frames = kSideStatRows + kPossessionCounter;
    store32(total, load32(side0_frames) + load32(side0_frames + kSideStatRowBytes));
    fild32(total);
    fstp_f32(total_f);
    uint32_t share = 0;
    fld_f32(total_f);
    if ((fcomp(K(kNoPossession)) & kEqual) == 0) {
        fild32(side0_frames);
        fdiv(loadf32(total_f));
        fmul(K(kPercent));
        call(gva::CrtFloatToInt, self);
        share = side == 0 ? cpu.eax : kWhole - cpu.eax;
    }
    value_row(0, 0x28C5A0, share);
    value_row(1, 0x28C5A8, c(gva::GetSideScore, {side}));
    value_row(2, 0x28C5AC, c(gva::GetFlowSideCount5, {side}));
    value_row(3, 0x28C5B0, load32(kSideStatRows + kSideStatRowBytes * side + kShownCounter));
    value_row(4, 0x28C5B4, c(gva::GetFlowSideCount1, {side}));

    // The split row: counter 7 right of the middle string, counter 6 left of it.
    c(gva::CrtSprintf, {kTextBuffer, 0x28C5B8, c(gva::GetFlowSideCount7, {side})});
    c(gva::DrawText, {load32(x), row_y(5), kSplitText, 0, kCentred});
    fld_f32(x);
    fadd(K(kSplitGap));
    const uint32_t right = f32_bits(static_cast<float>(st(0)));
    fpop();
    c(gva::DrawText, {right, row_y(5), kTextBuffer, 2, kLeft});
    c(gva::CrtSprintf, {kTextBuffer, 0x28C5C0, c(gva::GetFlowSideCount6, {side})});
    fld_f32(x);
    fsub(K(kSplitGap));
    const uint32_t left = f32_bits(static_cast<float>(st(0)));
    fpop();
    c(gva::DrawText, {left, row_y(5), kTextBuffer, 5, kEndsAt});

    value_row(6, 0x28C5C4, c(gva::GetFlowSideCount2, {side}));
    value_row(7, 0x28C5C8, c(gva::GetFlowSideCount3, {side}));
    value_row(8, 0x28C5CC, c(gva::GetFlowSideCount4, {side}));

    // The leading player.
    for (int32_t k = kTopCounter; k >= 0; --k) {
        for (uint32_t i = 0; i < kPlayers; ++i) {
            const GuestVa player = c(gva::GetPlayer, {i});
            if (c(gva::IsPlayer, {player}) == 0) continue;
            if (load32(player + kPlayerSide) != side || load_s32(player + kPlayerCounter) != k) continue;
            const uint32_t member = member_of(player);
            const GuestVa name = c(gva::TeamMemberGetByte15, {load32(team), member}) != 0
                                     ? c(gva::TeamGetMember, {load32(team), member})
                                     : c(gva::GetText, {kNoNameText, 0});
            c(gva::DrawText, {load32(x), row_y(9), name, 0, kCentred});
            frame_leave();
            return ret();
        }
    }
    frame_leave();
    ret();
}
