// Screen 30, the knockout cup's chart: two rounds side by side in groups of four rows, one
// group shown at a time and glided to at 8 units a frame. Left and right change the round, up
// and down page through the groups, back returns to the hub, accept starts the next match due
// for a participant (choosing in a dialog when several are due). The cells of the chart are
// built once per run from the screen's templates. Each call pushes the calling routine's entry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/cup_bracket.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow, which stands beside this one in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(GetChoiceCount, 0x15B9A0)
GUEST_EXTERN(CountPendingUserMatches, 0x15CBE7)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)

namespace guest {
namespace {
using namespace screens;
using namespace screens::bracket;

constexpr GuestVa kTexts = 0x27BFF8, kItems = 0x27B620, kStyles = 0x2809A8, kItemKeys = 0x27C008;
constexpr GuestVa kUnusedWord = 0x36D2B0;
constexpr uint32_t kHubScreen = 28, kSideSelectScreen = 31, kHubCursor = 2;
constexpr uint32_t kChooserTitle = 410, kChooserBody = 413;
constexpr uint32_t kNoMatch = 0xFFFFFFFF;
// The templates: team line l, column c, slot s; the two row backgrounds; the group anchors.
constexpr uint32_t line_template(uint32_t l, uint32_t c, uint32_t s) { return 0xA000 + 0x100 * l + 0x10 * c + s; }
constexpr uint32_t kBackgroundEven = 0xB000, kBackgroundOdd = 0xB001;
constexpr uint32_t anchor(uint32_t g) { return 0xB01 + 0x10 * g; }
constexpr uint32_t kChartLow = 0xB00, kChartHigh = 0xBFF;
// The rest's step and the thresholds of the glide.
constexpr GuestVa kRestStep = 0x231AD0, kGlideAbove = 0x231280, kGlideBelow = 0x232540;
constexpr int32_t kGlide = 8, kMoving = 4;

uint32_t item_of(Routine& rt, uint32_t key, GuestVa self) { return call_cdecl(rt, gva::GetScreenItem, self, {key}); }
void show(Routine& rt, uint32_t key, uint32_t shown, GuestVa self) {
    call_cdecl(rt, gva::SetScreenItemShown, self, {key, shown});
}
void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

// A cell placed on a template item: its x copied, its y the item's plus the group's offset.
void place_cell(Routine& rt, GuestVa cell_va, uint32_t key, GuestVa self) {
    const GuestVa item = item_of(rt, key, self);
    store32(cell_va + kCellX, load32(item + kItemX));
    rt.fld_f32(item + kItemY);
    rt.fadd(loadf32(kGroupOffsetY));
    rt.fstp_f32(cell_va + kCellY);
}

// The chart's cells from the templates, once per run.
void build_layout(Routine& rt, GuestVa counters, GuestVa self) {
    store32(kLayoutBuilt, 1);
    call_cdecl(rt, gva::SetScreenItemRangeFlags, self, {kChartLow, kChartHigh, kOffset});
    store32(counters, 0);
    store32(counters + 4, 0);
    store32(kGroupOffsetY, 0);
    for (uint32_t g = 0; g < 4; ++g) {
        if (g > 0) {
            const GuestVa a = item_of(rt, anchor(g), self), b = item_of(rt, anchor(g - 1), self);
            rt.fld_f32(a + kItemY);
            rt.fsub(loadf32(b + kItemY));
            rt.fadd(loadf32(kGroupOffsetY));
            rt.fstp_f32(kGroupOffsetY);
        }
        for (uint32_t l = 0; l < 4; ++l) {
            const uint32_t r = 4 * g + l;
            for (uint32_t c = 0; c < kColumns; ++c) {
                for (uint32_t s = 0; s < 3; ++s) {
                    place_cell(rt, cell(r, c, kBackground), (r / 2) % 2 == 0 ? kBackgroundEven : kBackgroundOdd, self);
                    if (c == 1 && l >= 2) {
                        store32(cell(r, c, s) + kCellBlank, 1);
                    } else {
                        place_cell(rt, cell(r, c, s), line_template(l, c, s), self);
                        store32(cell(r, c, s) + kCellBlank, 0);
                        if (s == 0) {
                            store32(cell(r, c, s) + kCellNumber, load32(counters + 4 * c));
                            store32(counters + 4 * c, load32(counters + 4 * c) + 1);
                        }
                    }
                }
            }
        }
    }
}

// The truncated magnitude of the rest: 4 or more while the chart still moves.
int32_t rest_magnitude(Routine& rt, GuestVa self) {
    rt.fld_f32(kScrollRest);
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtFabs, self);
    pop_args(8);
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<int32_t>(cpu.eax);
}

// The n-th due match set up and the side selection opened. With no match due the title would
// set up match -1; nothing is started then.
void start_match(Routine& rt, uint32_t n, GuestVa self) {
    if (n == kNoMatch) return;
    store32(load32(cup::kRecordWord) + cup::kMatchToPlay, n);
    call_cdecl(rt, gva::SetupMatchSides, self, {kCupMode, 0});
    call_cdecl(rt, gva::ClearAndRequestScreen, self, {kSideSelectScreen});
}

// A page button held: the page stepped within the round's groups while the chart rests.
void page_step(Routine& rt, uint32_t held, GuestVa self) {
    if (static_cast<int32_t>(load32(kPageCount)) <= 1) {
        store32(kPage, 0);
    } else if (rest_magnitude(rt, self) < kMoving) {
        const int32_t old = static_cast<int32_t>(load32(kPage));
        int32_t page = old;
        if (held & dialog::kUp) {
            if (--page < 0) page = 0;
        } else {
            const int32_t last = static_cast<int32_t>(load32(kPageCount)) - 1;
            if (++page > last) page = last;
        }
        store32(kPage, static_cast<uint32_t>(page));
        if (page != old) sfx(rt, dialog::kSfxMove, self);
        const uint32_t back = (held & dialog::kUp) ? 1 : 0;
        show(rt, kMarkerBack, back, self);
        show(rt, kMarkerForward, back ^ 1, self);
        show(rt, kMarkerRest, 0, self);
        call_cdecl(rt, gva::UpdateBracketScrollRest, self);
    }
}
}  // namespace
}  // namespace guest

// (): the round of the next due match shown at its first group, the scroll at rest.
GUEST_FUNCTION(CupBracketSetup, 0x0FB219) {
    constexpr GuestVa self = gva::CupBracketSetup;
    frame_enter(8);
    store32(kCurrentTextPairs, kTexts);
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    store32(kCurrentKeyPairs, kItemKeys);
    store16(item_effect_id(3), 102);
    store16(item_effect_state(3), kEffectStart);
    call_cdecl(*this, gva::CopyScreenItemPosition, self, {kMarkerBack, kMarkerRest});
    call_cdecl(*this, gva::CopyScreenItemPosition, self, {kMarkerForward, kMarkerRest});
    show(*this, kMarkerRest, 1, self);
    show(*this, kThumb, 1, self);
    show(*this, kMarkerBack, 0, self);
    show(*this, kMarkerForward, 0, self);
    for (uint32_t k = 0; k < 4; ++k) call_cdecl(*this, gva::GetChoiceCount, self, {k});
    switch (load32(load32(cup::kRecordWord) + cup::kTeamCount)) {
        case 4: store32(kFirstMatch, 12); store32(kFirstRound, 2); break;
        case 8: store32(kFirstMatch, 8); store32(kFirstRound, 1); break;
        case 16: store32(kFirstMatch, 0); store32(kFirstRound, 0); break;
        default: break;
    }
    if (load32(kLayoutBuilt) == 0) build_layout(*this, cpu.ebp - 8, self);
    store32(kPage, 0);
    store32(kUnusedWord, 0);
    store32(kScrollOffset, 0);
    store32(kScrollRest, 0);
    const uint32_t n = call_cdecl(*this, gva::FindPendingUserMatch, self, {0});
    const int32_t round = static_cast<int32_t>(n) >= 0
                              ? static_cast<int32_t>(load32(load32(cup::kRecordWord) + cup::kMatches +
                                                            cup::kMatchBytes * n + cup::kMatchRound))
                              : static_cast<int32_t>(kLastRound);
    const int32_t first = static_cast<int32_t>(load32(kFirstRound));
    const int32_t shown = round <= first ? first : round <= static_cast<int32_t>(kLastRound) ? round : kLastRound;
    call_cdecl(*this, gva::SelectBracketRound, self, {static_cast<uint32_t>(shown)});
    call_cdecl(*this, gva::ResetBracketScrollMarker, self);
    frame_leave();
    ret();
}

// (round) -> the round, shown from its first group with the scroll at rest.
GUEST_FUNCTION(SelectBracketRound, 0x0FB670) {
    frame_enter();
    store32(kRound, arg32(0));
    store32(kPageCount, arg32(0) == 0 ? 4 : arg32(0) == 1 ? 2 : 1);
    store32(kPage, 0);
    store32(kScrollOffset, 0);
    store32(kScrollRest, 0);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetBracketScrollMarker, 0x0FB6C9) {
    constexpr GuestVa self = gva::ResetBracketScrollMarker;
    show(*this, kMarkerBack, 0, self);
    show(*this, kMarkerForward, 0, self);
    show(*this, kMarkerRest, 1, self);
    ret();
}

// (code, pad): left and right step the round (both in that order), back returns to the hub,
// accept starts the due match or asks which.
GUEST_FUNCTION(CupBracketButton, 0x0FBD5A) {
    constexpr GuestVa self = gva::CupBracketButton;
    frame_enter();
    const uint32_t code = arg32(0);
    if ((code & (dialog::kAccept | dialog::kBack)) == 0) {
        if (code & dialog::kLeft) {
            int32_t round = static_cast<int32_t>(load32(kRound)) - 1;
            if (round < static_cast<int32_t>(load32(kFirstRound))) round = static_cast<int32_t>(load32(kFirstRound));
            call_cdecl(*this, gva::SelectBracketRound, self, {static_cast<uint32_t>(round)});
        }
        if (code & dialog::kRight) {
            uint32_t round = load32(kRound) + 1;
            if (round == kLastRound + 1) round = kLastRound;
            call_cdecl(*this, gva::SelectBracketRound, self, {round});
        }
    } else if ((code & dialog::kAccept) == 0) {
        sfx(*this, dialog::kSfxBack, self);
        store16(item_effect_state(1), kEffectStart);
        call_cdecl(*this, gva::RequestScreen, self, {kHubScreen});
        store32(kCursorIndex, kHubCursor);
    } else {
        sfx(*this, dialog::kSfxAccept, self);
        if (static_cast<int32_t>(call_cdecl(*this, gva::CountPendingUserMatches, self)) >= 2) {
            const uint32_t due = call_cdecl(*this, gva::CountPendingUserMatches, self);
            call_cdecl(*this, gva::OpenScreenDialogById, self,
                       {kChooserTitle, kChooserBody, 0, dialog::kChooser, due, 0, kDialogEditMax, kDialogEditWidth});
            store16(item_effect_state(0), kEffectStart);
        } else {
            start_match(*this, call_cdecl(*this, gva::FindPendingUserMatch, self, {0}), self);
        }
    }
    frame_leave();
    ret();
}

// (held, changed, pad): the page buttons page while the chart rests; the marker shows the
// direction held, and its resting form once this pad lets go.
GUEST_FUNCTION(CupBracketPadState, 0x0FBEA4) {
    constexpr GuestVa self = gva::CupBracketPadState;
    frame_enter();
    const uint32_t held = arg32(0), pad = arg32(2);
    if (held & (dialog::kLeft | dialog::kRight)) {
        // a round button held: nothing
    } else if (held & (dialog::kUp | dialog::kDown)) {
        page_step(*this, held, self);
    } else if (load32(dialog::kLastButtonPad) == pad && static_cast<int32_t>(load32(dialog::kKeyRepeat + 4 * pad)) < 0 &&
               held == 0 && rest_magnitude(*this, self) < kMoving) {
        call_cdecl(*this, gva::ResetBracketScrollMarker, self);
    }
    frame_leave();
    ret();
}

// (): the distance from the shown page's resting place, kept to the rest step's grid as the
// title computes it (divided, then multiplied again).
GUEST_FUNCTION(UpdateBracketScrollRest, 0x0FC015) {
    fld_f32(cell(0, 0, kGoals) + kCellY);
    fsub(loadf32(cell(4 * load32(kPage), 0, kGoals) + kCellY));
    fsub(static_cast<double>(load_s32(kScrollOffset)));
    fst_f32(kScrollRest);
    fdiv(K(kRestStep));
    fmul(K(kRestStep));
    fstp_f32(kScrollRest);
    ret();
}

// (): the chooser's answer, then the glide towards the rest.
GUEST_FUNCTION(CupBracketFrame, 0x0FC04F) {
    constexpr GuestVa self = gva::CupBracketFrame;
    frame_enter();
    if (load32(dialog::kState) == dialog::kAccepted) {
        call_cdecl(*this, gva::ScreenClearPending, self);
        start_match(*this, call_cdecl(*this, gva::FindPendingUserMatch, self, {load32(dialog::kValue0)}), self);
    } else if (load32(dialog::kState) == dialog::kCancelled) {
        call_cdecl(*this, gva::ScreenClearPending, self);
    }
    call_cdecl(*this, gva::UpdateBracketScrollRest, self);
    fld_f32(kScrollRest);
    if (fcomp(K(kGlideAbove)) == kAbove) {
        store32(kScrollOffset, load32(kScrollOffset) + kGlide);
    } else {
        fld_f32(kScrollRest);
        if (fcomp(K(kGlideBelow)) == kBelow)
            store32(kScrollOffset, load32(kScrollOffset) - kGlide);
        else if (load32(dialog::kState) != dialog::kNone)
            call_cdecl(*this, gva::ResetBracketScrollMarker, self);
    }
    frame_leave();
    ret();
}
