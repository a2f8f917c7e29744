// The pause menu's highlight bar, the two panels drawn over the match beside the pause menu (a
// controller gone missing, a pad without a side offered to join) and three one-step helpers of
// the screens. Each call pushes the calling routine's own entry as its return address.
//
// The console's sprintf has no bound and the formats are the title's texts, so the panel's lines
// are formatted with their buffer's size: a longer line is cut to fit. A key missing from its
// table (which the title's data never has) skips what it places.
#include <cstdint>
#include <utility>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)

namespace guest {
namespace {
using namespace screens;

// The pause screen: its items, styles, text pairs and key pairs.
constexpr GuestVa kPauseItems = 0x288100, kPauseStyles = 0x2874E0, kPauseTextPairs = 0x28B35C,
                  kPauseKeyPairs = 0x2883A4;
constexpr GuestVa kSecondLineIndex = 0x28B36C;  // the item of text pair entry 4
constexpr uint32_t kHighlightKeys[4] = {1000, 1001, 1002, 1003};
constexpr uint32_t kHiddenKey = 99, kFirstLineKey = 1004;
constexpr uint32_t kFirstLineText = 572, kSecondLineText = 571, kForm1 = 1;
constexpr uint32_t kOffPicture = 0x461C3C00, kBackIntoPicture = 0xC61C3C00;  // 9999.0, -9999.0
constexpr GuestVa kRowStep = 0x232274, kBarOffset = 0x231288;
constexpr uint32_t kLineBytes = 256, kSecondLineWidth = 0x43800000;  // 256.0
constexpr uint32_t kScale1 = 0x3F800000, kScale15 = 0x3FC00000, kCentred = 1, kBlockMode = 3;
constexpr uint32_t kLineColour = 5, kWhite = 0;

// The side-join panel's items, keys and groups, its answer word and its placement constants.
constexpr GuestVa kJoinItems = 0x288610, kJoinKeyPairs = 0x288830, kJoinPanelGroup = 0x28C07C,
                  kJoinMarkerGroup = 0x28C0A4, kJoinChoice = 0x34B4BC;
constexpr uint32_t kQuestionKey = 64, kFirstAnswerKey = 65, kSecondAnswerKey = 66, kText15Key = 1010;
constexpr uint32_t kQuestionText = 232, kText15 = 15, kFirstAnswerText = 50, kSecondAnswerText = 51;
constexpr uint32_t kQuestionColour = 7, kQuestionWidth = 0x438C0000;  // 280.0
constexpr GuestVa kD1 = 0x231280, kD2 = 0x23231C, kD3 = 0x2311DC, kD4 = 0x2322A8, kD5 = 0x232318,
                  kQuestionDrop = 0x2313B4, kAnswerDrop = 0x2313EC;

// The helpers' words.
constexpr GuestVa kPauseHidden = 0x34E10C, kStatsCaption = 0x34B5DC, kPresetList = 0x28BFD4;
constexpr uint16_t kArmedEffect = 112;

// The item of a key in `table` within `items`, or 0 when the table lacks it.
GuestVa item_of(Routine& rt, GuestVa items, uint32_t key, GuestVa table, GuestVa self) {
    const uint32_t index = call_cdecl(rt, gva::FindScreenItem, self, {key, table});
    return index == kNoItem ? 0 : items + kItemBytes * index;
}

// st(0) -> a float argument word on the stack.
void push_st0(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}

// The text's form-1 format with one integer into the buffer (at most its size, terminator
// included).
void format_line(Routine& rt, GuestVa buffer, uint32_t text, GuestVa number, GuestVa self) {
    const GuestVa format = call_cdecl(rt, gva::GetText, self, {text, kForm1});
    guest_barrier();
    guest_vsnprintf(buffer, kLineBytes, format, number);
    guest_barrier();
}
}  // namespace
}  // namespace guest

// (dy): the four items of the highlight bar moved down by dy.
GUEST_FUNCTION(ShiftPauseHighlight, 0x0C19D2) {
    constexpr GuestVa self = gva::ShiftPauseHighlight;
    frame_enter(4);
    const GuestVa item = cpu.ebp - 4;
    for (const uint32_t key : guest::kHighlightKeys) {
        store32(item, guest::item_of(*this, guest::kPauseItems, key, guest::kPauseKeyPairs, self));
        if (load32(item) == 0) continue;
        fld_f32(load32(item) + screens::kItemY);
        fadd(argf32(0));
        fstp_f32(load32(item) + screens::kItemY);
    }
    frame_leave();
    ret();
}

// (number): the pause screen's sprites without item 99 and the bar, then the two lines naming the
// missing controller, and the timed slots.
GUEST_FUNCTION(DrawControllerLostPanel, 0x0C1867) {
    using namespace screens;
    constexpr GuestVa self = gva::DrawControllerLostPanel;
    frame_enter(guest::kLineBytes + 8);
    const GuestVa line = cpu.ebp - guest::kLineBytes, item = cpu.ebp - guest::kLineBytes - 4;
    store32(kCurrentStyles, guest::kPauseStyles);
    store32(kCurrentItems, guest::kPauseItems);
    store32(kCurrentTextPairs, guest::kPauseTextPairs);
    store32(kCurrentKeyPairs, guest::kPauseKeyPairs);
    call_cdecl(*this, gva::SetScreenItemShown, self, {guest::kHiddenKey, 0});
    call_cdecl(*this, gva::ShiftPauseHighlight, self, {guest::kOffPicture});
    call(gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::ShiftPauseHighlight, self, {guest::kBackIntoPicture});
    call_cdecl(*this, gva::SetScreenItemShown, self, {guest::kHiddenKey, 1});

    guest::format_line(*this, line, guest::kFirstLineText, arg_addr(0), self);
    store32(item, guest::item_of(*this, load32(kCurrentItems), guest::kFirstLineKey, 0, self));
    if (load32(item) != 0)
        call_cdecl(*this, gva::DrawTextScaled, self,
                   {load32(load32(item) + kItemX), load32(load32(item) + kItemY), line, guest::kLineColour,
                    guest::kScale1, guest::kCentred});

    store32(item, guest::kPauseItems + kItemBytes * load16(guest::kSecondLineIndex));
    guest::format_line(*this, line, guest::kSecondLineText, arg_addr(0), self);
    push32(guest::kSecondLineWidth);
    push32(guest::kBlockMode);
    push32(guest::kCentred);
    push32(guest::kScale1);
    push32(guest::kWhite);
    push32(line);
    fld_f32(load32(item) + kItemY);
    fld_f32(kTextHeight);
    fmul(K(guest::kRowStep));
    fmul(K(guest::kBarOffset));
    fsubp(1);
    guest::push_st0(*this);
    push32(load32(load32(item) + kItemX));
    call(gva::LayoutText, self);
    pop_args(32);
    call(gva::UpdateTimedSlots, self);
    frame_leave();
    ret();
}

// (): the join question over the match, placed from the frame buffer's size, with its two answers
// and the marker on the chosen one.
GUEST_FUNCTION(DrawSideJoinPanel, 0x0C0E4E) {
    using namespace screens;
    constexpr GuestVa self = gva::DrawSideJoinPanel;
    frame_enter(48);
    const GuestVa size = cpu.ebp - 4, x0 = cpu.ebp - 8, y0 = cpu.ebp - 12, item = cpu.ebp - 16,
                  offset = cpu.ebp - 32, marker = cpu.ebp - 48;
    const auto join_item = [&](uint32_t key) {
        return guest::item_of(*this, guest::kJoinItems, key, guest::kJoinKeyPairs, self);
    };
    store32(size, call_cdecl(*this, gva::GetCameraBufferWidth, self));
    fild32(size);
    fdiv(K(guest::kD1));
    fadd(K(guest::kD2));
    fstp_f32(x0);
    store32(size, call_cdecl(*this, gva::GetCameraBufferHeight, self));
    fild32(size);
    fdiv(K(guest::kD3));
    fadd(K(guest::kD4));
    fsub(K(guest::kD5));
    fstp_f32(y0);
    call_cdecl(*this, gva::DrawScreenItemGroupAt, self, {offset, guest::kJoinPanelGroup, load32(x0), load32(y0), 0});

    store32(item, join_item(guest::kQuestionKey));
    if (load32(item) != 0) {
        push32(guest::kQuestionWidth);
        push32(guest::kBlockMode);
        push32(guest::kCentred);
        push32(guest::kScale15);
        push32(guest::kQuestionColour);
        push32(call_cdecl(*this, gva::GetText, self, {guest::kQuestionText, 0}));
        fld_f32(offset + 4);
        fadd(loadf32(load32(item) + kItemY));
        fadd(K(guest::kQuestionDrop));
        guest::push_st0(*this);
        fld_f32(offset);
        fadd(loadf32(load32(item) + kItemX));
        guest::push_st0(*this);
        call(gva::LayoutText, self);
        pop_args(32);
    }
    store32(item, join_item(guest::kText15Key));
    if (load32(item) != 0)
        call_cdecl(*this, gva::DrawScreenItemTextAt, self,
                   {load32(offset), load32(offset + 4), load32(offset + 8), load32(offset + 12), load32(item),
                    guest::kText15});
    for (const auto& [key, text] : {std::pair{guest::kFirstAnswerKey, guest::kFirstAnswerText},
                                    std::pair{guest::kSecondAnswerKey, guest::kSecondAnswerText}}) {
        store32(item, join_item(key));
        if (load32(item) == 0) continue;
        push32(guest::kCentred);
        push32(guest::kScale15);
        push32(guest::kWhite);
        push32(text);
        fld_f32(offset + 4);
        fadd(loadf32(load32(item) + kItemY));
        fadd(K(guest::kAnswerDrop));
        guest::push_st0(*this);
        fld_f32(offset);
        fadd(loadf32(load32(item) + kItemX));
        guest::push_st0(*this);
        call(gva::DrawTextByIdScaled, self);
        pop_args(24);
    }

    for (uint32_t k = 0; k < 16; k += 4) store32(marker + k, load32(offset + k));
    if (load32(guest::kJoinChoice) == 0) {
        const GuestVa first = join_item(guest::kFirstAnswerKey), second = join_item(guest::kSecondAnswerKey);
        if (first != 0 && second != 0) {
            fld_f32(second + kItemX);
            fsub(loadf32(first + kItemX));
            fadd(loadf32(marker));
            fstp_f32(marker);
        }
    }
    fld_f32(marker + 4);
    fadd(K(guest::kD1));
    fstp_f32(marker + 4);
    call_cdecl(*this, gva::DrawScreenItemGroup, self,
               {guest::kJoinMarkerGroup, load32(marker), load32(marker + 4), load32(marker + 8), load32(marker + 12), 0});
    frame_leave();
    ret();
}

// (i): screen effect entry i armed with effect 112 and period 0; its clock and mode stay.
GUEST_FUNCTION(ArmScreenEffectEntry, 0x0C2E5E) {
    frame_enter();
    store32(screens::effect_slot(arg32(0)) + screens::kSlotPeriod, 0);
    store16(screens::effect_slot(arg32(0)) + screens::kSlotEffect, guest::kArmedEffect);
    frame_leave();
    ret();
}

// (c) -> c in upper case when it is a lower-case letter, else c.
GUEST_FUNCTION(UpperCaseLetter, 0x0C2E90) {
    frame_enter();
    const int32_t c = static_cast<int8_t>(load8(arg_addr(0)));
    if (c >= 'a' && c <= 'z')
        call_cdecl(*this, gva::CrtToupper, gva::UpperCaseLetter, {static_cast<uint32_t>(c)});
    else
        cpu.eax = static_cast<uint32_t>(c);
    frame_leave();
    ret();
}

// (): the preset list installed as it stands (cursor and row flags kept), the pause menu and the
// statistics caption hidden.
GUEST_FUNCTION(InstallPresetCursorList, 0x0C304A) {
    store32(screens::kCurrentCursorList, guest::kPresetList);
    store32(guest::kPauseHidden, 1);
    store32(guest::kStatsCaption, 1);
    ret();
}
