// The knockout cup chart's drawing: the sprites scrolled by the chart's offset, for every team
// line of the chart its match number, goals with their shadow, participant label and team name
// (each only inside the visible band), the markers of due matches, the round titles, the scroll
// thumb and, while the match chooser is open, the chosen match and its pairing in the dialog.
// Each call pushes the routine's own entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/cup_bracket.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

// Routines of the flow, which stands beside this one in the layer order: named here rather than
// by including its headers.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(MatchIndexOf, 0x15BB4D)
GUEST_EXTERN(GetMatchScore, 0x15C672)
GUEST_EXTERN(GetSideUserName, 0x15C6BF)
GUEST_EXTERN(CopyMatchTeamName, 0x15C76B)
GUEST_EXTERN(CopySideATeamName, 0x15C55D)
GUEST_EXTERN(CopySideBTeamName, 0x15C5B3)
GUEST_EXTERN(IsPendingUserMatch, 0x15CDB3)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)

namespace guest {
namespace {
using namespace screens;
using namespace screens::bracket;

// The visible band, the two offsets of the drawing and the scroll thumb's travel.
constexpr GuestVa kBandTop = 0x232508, kBandBottom = 0x2320EC, kOffsetA = 0x2311C8, kOffsetB = 0x2311DC;
constexpr GuestVa kThumbTop = 0x2B3F20, kThumbBottom = 0x2B3F24;
constexpr GuestVa kNumberFormat = 0x2B3F28, kGoalsFormat = 0x2B3F2C, kChosenFormat = 0x2B3F30,
                  kPairingFormat = 0x2B3F38;
constexpr uint32_t kRoundTitles = 379, kChosenText = 396, kTitle = 410;
constexpr uint32_t kWhite = 0, kBlack = 1, kNoteColour = 7, kCentred = 1, kScale1 = 0x3F800000;
constexpr uint32_t kDefaultPlace = 0xBF800000;  // -1.0

// The frame's locals: a float, the texts of a line and the dialog's two lines with the pairing's
// two names.
constexpr uint32_t kLocalY = 0, kLocalX = 4, kLocalSpan = 8, kLine = 16, kNameA = 16 + 256, kNameB = 16 + 512,
                   kDialogLine = 16 + 768, kLocals = 16 + 768 + 512;

// y of the cell plus the chart's offset (and `shift`), stored at the local; whether it lies
// strictly inside the band.
bool visible_y(Routine& rt, GuestVa cell_va, GuestVa shift, GuestVa y) {
    rt.fld_f32(cell_va + kCellY);
    rt.fadd(static_cast<double>(load_s32(kScrollOffset)));
    if (shift != 0) rt.fadd(K(shift));
    rt.fstp_f32(y);
    rt.fld_f32(y);
    if (rt.fcomp(K(kBandTop)) != kAbove) return false;
    rt.fld_f32(y);
    return rt.fcomp(K(kBandBottom)) == kBelow;
}

// The float at a plus the constant at k (negated with `minus`), stored at the local.
void shifted(Routine& rt, GuestVa a, GuestVa k, bool minus, GuestVa out) {
    rt.fld_f32(a);
    if (minus)
        rt.fsub(K(k));
    else
        rt.fadd(K(k));
    rt.fstp_f32(out);
}

void draw_text(Routine& rt, uint32_t x, uint32_t y, GuestVa text, uint32_t colour, GuestVa self) {
    call_cdecl(rt, gva::DrawTextScaled, self, {x, y, text, colour, kScale1, kCentred});
}

// One team line of (row, column): the match and side its running number names.
void draw_line(Routine& rt, uint32_t g, uint32_t l, uint32_t c, GuestVa locals, GuestVa self) {
    const uint32_t r = 4 * g + l;
    const GuestVa goals = cell(r, c, kGoals), y = locals + kLocalY, x = locals + kLocalX, line = locals + kLine;
    if (load32(goals + kCellBlank) & 1) return;
    const int32_t n = static_cast<int32_t>(load32(goals + kCellNumber));
    const uint32_t m =
        call_cdecl(rt, gva::MatchIndexOf, self, {load32(kRound) + c, static_cast<uint32_t>(n / 2)});
    const uint32_t side = static_cast<uint32_t>(n % 2);
    if (c == 0 && (r & 1) && visible_y(rt, cell(r, c, kBackground), kOffsetB, y)) {
        call_cdecl(rt, gva::CrtSprintf, self, {line, kNumberFormat, m - load32(kFirstMatch) + 1});
        shifted(rt, cell(r, c, kBackground) + kCellX, kOffsetB, false, x);
        draw_text(rt, load32(x), load32(y), line, kWhite, self);
    }
    if (visible_y(rt, goals, 0, y)) {
        const uint32_t score = call_cdecl(rt, gva::GetMatchScore, self, {m, side});
        if (static_cast<int32_t>(score) >= 0) {
            call_cdecl(rt, gva::CrtSprintf, self, {line, kGoalsFormat, score});
            shifted(rt, goals + kCellX, kOffsetA, false, x);
            const GuestVa shadow_y = locals + kLocalSpan;
            shifted(rt, y, kOffsetB, false, shadow_y);
            draw_text(rt, load32(x), load32(shadow_y), line, kBlack, self);
            shifted(rt, y, kOffsetA, false, shadow_y);
            draw_text(rt, load32(goals + kCellX), load32(shadow_y), line, kWhite, self);
        }
    }
    if (visible_y(rt, cell(r, c, kLabel), 0, y)) {
        const uint32_t label = call_cdecl(rt, gva::GetSideUserName, self, {m, side});
        shifted(rt, y, kOffsetA, true, y);
        draw_text(rt, load32(cell(r, c, kLabel) + kCellX), load32(y), label, kBlack, self);
    }
    if (visible_y(rt, cell(r, c, kName), 0, y)) {
        call_cdecl(rt, gva::CopyMatchTeamName, self, {m, side, line});
        shifted(rt, y, kOffsetA, true, y);
        draw_text(rt, load32(cell(r, c, kName) + kCellX), load32(y), line, kWhite, self);
    }
    call_cdecl(rt, gva::SetScreenItemShown, self,
               {marker(g, c, l), call_cdecl(rt, gva::IsPendingUserMatch, self, {m})});
}

// The thumb at top + offset x (bottom - top) / (span - A), parked at the top with one group.
void place_thumb(Routine& rt, GuestVa locals, GuestVa self) {
    const GuestVa item = call_cdecl(rt, gva::GetScreenItem, self, {kThumb});
    const uint32_t pages = load32(kPageCount);
    if (item != 0) {
        const GuestVa span = locals + kLocalSpan;
        rt.fld_f32(cell(0, 0, kGoals) + kCellY);
        rt.fsub(loadf32(cell(4 * (pages - 1), 0, kGoals) + kCellY));
        rt.fstp_f32(span);
        if (pages == 1) {
            store32(item + kItemY, load32(kThumbTop));
        } else {
            rt.fild32(kScrollOffset);
            rt.fld_f32(kThumbBottom);
            rt.fsub(K(kThumbTop));
            rt.fmulp(1);
            rt.fld_f32(span);
            rt.fsub(K(kOffsetA));
            rt.fdivp(1);
            rt.fadd(K(kThumbTop));
            rt.fstp_f32(item + kItemY);
        }
    }
    call_cdecl(rt, gva::SetScreenItemShown, self, {kThumb, pages != 1 ? 1u : 0u});
}

// The chosen match's number and its pairing as the chooser's two lines.
void draw_chooser(Routine& rt, GuestVa locals, GuestVa self) {
    const GuestVa line = locals + kDialogLine, name_a = locals + kNameA, name_b = locals + kNameB;
    const uint32_t n = call_cdecl(rt, gva::FindPendingUserMatch, self, {load32(dialog::kValue0)});
    const uint32_t chosen = call_cdecl(rt, gva::GetText, self, {kChosenText, 0});
    call_cdecl(rt, gva::CrtSprintf, self, {line, kChosenFormat, chosen, n - load32(kFirstMatch) + 1});
    call_cdecl(rt, gva::DrawDialogRow0Text, self, {line, 0});
    const uint32_t a = call_cdecl(rt, gva::CopySideATeamName, self, {n, name_a});
    const uint32_t b = call_cdecl(rt, gva::CopySideBTeamName, self, {n, name_b});
    const uint32_t label_b = call_cdecl(rt, gva::GetSideUserName, self, {n, 1});
    const uint32_t label_a = call_cdecl(rt, gva::GetSideUserName, self, {n, 0});
    call_cdecl(rt, gva::CrtSprintf, self, {line, kPairingFormat, label_a, a, label_b, b});
    call_cdecl(rt, gva::DrawDialogNoteText, self, {line, kNoteColour});
}
}  // namespace
}  // namespace guest

// (): screen 30 drawn whole; the dispatcher answers 1.
GUEST_FUNCTION(CupBracketDraw, 0x0FB6F2) {
    constexpr GuestVa self = gva::CupBracketDraw;
    frame_enter(kLocals);
    const GuestVa locals = cpu.ebp - kLocals;
    store32(kOffsetX, 0);
    store32(kOffsetY, load32(kScrollOffset));
    call_cdecl(*this, gva::DrawScreenSprites, self);
    for (uint32_t g = 0; g < 4; ++g)
        for (uint32_t l = 0; l < 4; ++l)
            for (uint32_t c = 0; c < kColumns; ++c) draw_line(*this, g, l, c, locals, self);
    call_cdecl(*this, gva::DrawScreenTexts, self);
    call_cdecl(*this, gva::DrawProfileCaption, self, {kDefaultPlace, kDefaultPlace});
    const uint32_t round = load32(kRound);
    if (round <= kLastRound) {
        const uint32_t left = call_cdecl(*this, gva::GetScreenItem, self, {kLeftTitle});
        call_cdecl(*this, gva::DrawScreenItemText, self, {left, kRoundTitles + round});
        const uint32_t right = call_cdecl(*this, gva::GetScreenItem, self, {kRightTitle});
        call_cdecl(*this, gva::DrawScreenItemText, self, {right, kRoundTitles + 1 + round});
    }
    place_thumb(*this, locals, self);
    if (call_cdecl(*this, gva::RunScreenFrame, self) != 0) draw_chooser(*this, locals, self);
    call_cdecl(*this, gva::DrawScreenTitle, self, {kTitle});
    frame_leave();
    ret();
}
