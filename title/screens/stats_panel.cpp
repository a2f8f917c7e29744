// The match statistics panel of the overlay during a stoppage: two columns of ten rows under a
// column of labels (possession share, score, the flow's per-side counters, one statistics
// counter and the leading player), with an optional caption. Each call pushes the routine's own
// entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

// Routines of the flow, which stands beside this family in the layer order, of the text layer
// named by no header, and of families not built yet: named here rather than by including their
// headers.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(GetFlowSideCount1, 0x0EA7BC)
GUEST_EXTERN(GetFlowSideCount2, 0x0EA7F9)
GUEST_EXTERN(GetFlowSideCount3, 0x0EA836)
GUEST_EXTERN(GetFlowSideCount4, 0x0EA873)
GUEST_EXTERN(GetFlowSideCount5, 0x0EA8B0)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(TeamGetField08, 0x15ABFC)
GUEST_EXTERN(TeamGetMember, 0x15B239)
GUEST_EXTERN(TeamMemberGetByte15, 0x15B2C0)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kStatsStyles = 0x2874E0, kStatsItems = 0x289330, kStatsTextPairs = 0x28A590, kStatsKeys = 0x28A594;
constexpr GuestVa kCaptionShown = 0x34B5DC, kCaptionFormat = 0x28C5D0, kTextBuffer = 0x34E138;
constexpr uint32_t kCaptionKey = 1010, kCaptionItemKey = 99, kCaptionText = 15, kCaptionBytes = 64;
constexpr GuestVa kSideStats = 0x3B7AD4;
constexpr uint32_t kSideStatsBytes = 20, kPossessionCounter = 8, kShownCounter = 12;
constexpr GuestVa kPossessionZero = 0x2311D8, kPercentFactor = 0x23122C, kSplitGap = 0x2313EC;
constexpr GuestVa kSplitString = 0x28C5BC;
constexpr uint32_t kPlayerIndex = 0, kPlayerCounter = 600, kPlayerSide = 688, kPlayers = 22, kSideMembers = 11;
constexpr uint32_t kTopCounter = 20, kNoNameText = 463;
constexpr uint32_t kCentred = 1, kFromX = 0, kToX = 2;
constexpr uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

struct Row {
    float y;
    uint32_t label;
    GuestVa format;
};
// The rows from the top: possession, score, counter 5, statistics counter 3, counter 1, the
// split row (counters 7 and 6), counters 2, 3 and 4, the leading player.
constexpr Row kRows[] = {{126, 603, 0x28C5A0}, {147, 591, 0x28C5A8}, {168, 611, 0x28C5AC}, {189, 605, 0x28C5B0},
                         {210, 612, 0x28C5B4}, {231, 147, 0x28C5B8}, {252, 613, 0x28C5C4}, {273, 148, 0x28C5C8},
                         {294, 614, 0x28C5CC}, {315, 615, 0}};
constexpr GuestVa kCounter6Format = 0x28C5C0;

GuestVa item_of(Routine& rt, uint32_t key, GuestVa self) {
    return kStatsItems + kItemBytes * call_cdecl(rt, gva::FindScreenItem, self, {key, kStatsKeys});
}

void value_at(Routine& rt, float x, float y, GuestVa format, uint32_t value, uint32_t colour, uint32_t align,
              GuestVa self) {
    call_cdecl(rt, gva::CrtSprintf, self, {kTextBuffer, format, value});
    call_cdecl(rt, gva::DrawText, self, {f(x), f(y), kTextBuffer, colour, align});
}

// The side's possession share: its integer part for side 0, 100 less that for side 1; 0 for both
// before any possession was counted.
uint32_t possession(Routine& rt, uint32_t side, GuestVa total, GuestVa self) {
    store32(total, load32(kSideStats + kPossessionCounter) + load32(kSideStats + kSideStatsBytes + kPossessionCounter));
    rt.fild32(total);
    if (rt.fcomp(K(kPossessionZero)) & kEqual) return 0;
    rt.fild32(kSideStats + kPossessionCounter);
    rt.fild32(total);
    rt.fdivp(1);
    rt.fmul(K(kPercentFactor));
    rt.call(gva::CrtFloatToInt, self);
    return side == 0 ? cpu.eax : 100 - cpu.eax;
}

// The side's player of the highest +600 counter up to 20 (the lowest index among equals).
uint32_t leading_player(Routine& rt, uint32_t side, GuestVa self) {
    for (int32_t k = kTopCounter; k >= 0; --k) {
        for (uint32_t i = 0; i < kPlayers; ++i) {
            const uint32_t p = call_cdecl(rt, gva::GetPlayer, self, {i});
            if (call_cdecl(rt, gva::IsPlayer, self, {p}) == 0) continue;
            if (load32(p + kPlayerSide) == side && load_s32(p + kPlayerCounter) == k) return p;
        }
    }
    return 0;
}
}  // namespace
}  // namespace guest

// (): the caption (or none), the panel's sprites, then both sides' columns.
GUEST_FUNCTION(DrawMatchStatsPanel, 0x0C306D) {
    constexpr GuestVa self = gva::DrawMatchStatsPanel;
    frame_enter(kCaptionBytes + 8);
    const GuestVa caption = cpu.ebp - kCaptionBytes, args = cpu.ebp - kCaptionBytes - 8;
    if (load32(kCaptionShown) != 0) {
        // Formatted into the 64-character buffer with its bound.
        store32(args, call_cdecl(*this, gva::GetText, self, {kCaptionText, 0}));
        guest_barrier();
        guest_vsnprintf(caption, kCaptionBytes, kCaptionFormat, args);
        guest_barrier();
        const GuestVa at = item_of(*this, kCaptionKey, self);
        call_cdecl(*this, gva::DrawTextScaled, self,
                   {load32(at + kItemX), load32(at + kItemY), caption, 0, f(1.0f), kFromX});
        store32(item_of(*this, kCaptionItemKey, self), 1);
    } else {
        store32(item_of(*this, kCaptionItemKey, self), 0);
    }
    store32(kCurrentStyles, kStatsStyles);
    store32(kCurrentItems, kStatsItems);
    store32(kCurrentTextPairs, kStatsTextPairs);
    store32(kCurrentKeyPairs, kStatsKeys);
    call_cdecl(*this, gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::DrawSideStatsColumn, self, {0});
    call_cdecl(*this, gva::DrawSideStatsColumn, self, {1});
    frame_leave();
    ret();
}

// (side): the side's heading (side 0 with the labels) and its ten rows.
GUEST_FUNCTION(DrawSideStatsColumn, 0x0C316A) {
    constexpr GuestVa self = gva::DrawSideStatsColumn;
    frame_enter(4);
    const GuestVa total = cpu.ebp - 4;
    const uint32_t side = arg32(0);
    const float x = side == 0 ? 138.0f : 505.0f;
    const uint32_t team = call_cdecl(*this, gva::GetSideTeamId, self, {side});
    const uint32_t name = call_cdecl(*this, gva::TeamGetField08, self, {team});
    call_cdecl(*this, gva::DrawTextById, self, {f(side == 0 ? 135.0f : 500.0f), f(105.0f), name, 0, kCentred});
    if (side == 0)
        for (const Row& r : kRows) call_cdecl(*this, gva::DrawTextById, self, {f(320.0f), f(r.y), r.label, 0, kCentred});
    const GuestVa counters[] = {gva::GetFlowSideCount5, 0, gva::GetFlowSideCount1, 0, gva::GetFlowSideCount2,
                                gva::GetFlowSideCount3, gva::GetFlowSideCount4};
    value_at(*this, x, kRows[0].y, kRows[0].format, possession(*this, side, total, self), 0, kCentred, self);
    value_at(*this, x, kRows[1].y, kRows[1].format, call_cdecl(*this, gva::GetSideScore, self, {side}), 0, kCentred,
             self);
    value_at(*this, x, kRows[2].y, kRows[2].format, call_cdecl(*this, counters[0], self, {side}), 0, kCentred, self);
    value_at(*this, x, kRows[3].y, kRows[3].format, load32(kSideStats + kSideStatsBytes * side + kShownCounter), 0,
             kCentred, self);
    value_at(*this, x, kRows[4].y, kRows[4].format, call_cdecl(*this, counters[2], self, {side}), 0, kCentred, self);
    // The split row: the fixed string in the middle, counter 7 right of it, counter 6 left.
    call_cdecl(*this, gva::CrtSprintf, self, {kTextBuffer, kRows[5].format, call_cdecl(*this, gva::GetFlowSideCount7, self, {side})});
    call_cdecl(*this, gva::DrawText, self, {f(x), f(231.0f), kSplitString, 0, kCentred});
    fld(x);
    fadd(K(kSplitGap));
    cpu.esp -= 4;
    fstp_f32(cpu.esp);
    const uint32_t right_x = pop32();
    call_cdecl(*this, gva::DrawText, self, {right_x, f(231.0f), kTextBuffer, 2, kFromX});
    call_cdecl(*this, gva::CrtSprintf, self, {kTextBuffer, kCounter6Format, call_cdecl(*this, gva::GetFlowSideCount6, self, {side})});
    fld(x);
    fsub(K(kSplitGap));
    cpu.esp -= 4;
    fstp_f32(cpu.esp);
    const uint32_t left_x = pop32();
    call_cdecl(*this, gva::DrawText, self, {left_x, f(231.0f), kTextBuffer, 5, kToX});
    for (uint32_t r = 6; r <= 8; ++r)
        value_at(*this, x, kRows[r].y, kRows[r].format, call_cdecl(*this, counters[r - 2], self, {side}), 0, kCentred,
                 self);
    if (const uint32_t p = leading_player(*this, side, self)) {
        const uint32_t member = static_cast<uint32_t>(load_s32(p + kPlayerIndex) % static_cast<int32_t>(kSideMembers));
        const uint32_t text = call_cdecl(*this, gva::TeamMemberGetByte15, self, {team, member}) != 0
                                  ? call_cdecl(*this, gva::TeamGetMember, self, {team, member})
                                  : call_cdecl(*this, gva::GetText, self, {kNoNameText, 0});
        call_cdecl(*this, gva::DrawText, self, {f(x), f(315.0f), text, 0, kCentred});
    }
    frame_leave();
    ret();
}
