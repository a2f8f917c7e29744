// The controller configuration: the four controller slots' side words and their accessors, the
// two action-button tables (the assignment the screen edits and the button codes the pad code
// reads) with their routines, and the screen that shows one configuration's assignment with a
// cursor over the chooser and the eight action rows.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/arrow_timers.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/state/state_names.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
// Routines of other families named by no header.
GUEST_EXTERN(DrawText, 0x0E36BE)

namespace guest {
namespace {
using namespace screens;

// ControllerSlot: four 904-byte records; the words here are the side word and the one after it.
constexpr GuestVa kSideWords = 0x342D9C;
constexpr uint32_t kSlotBytes = 904, kPads = 4, kSecondWord = 2;
constexpr int32_t kNoPad = -1;
GuestVa slot_word(uint32_t pad, uint32_t offset) { return kSideWords + kSlotBytes * pad + offset; }
bool is_side(int32_t v) { return v == 0 || v == 1; }

// The tables.
constexpr GuestVa kActionButtons = 0x34AE30, kButtonConfig = 0x389B14, kActionBits = 0x28B3AC;
constexpr uint32_t kActions = 8, kActionRowBytes = 32, kConfigRowBytes = 40, kConfigurations = 4;
constexpr int32_t kLastButton = 7;
GuestVa action_word(uint32_t k, uint32_t a) { return kActionButtons + kActionRowBytes * (k + 1) + 4 * a; }

// The screen.
constexpr GuestVa kItems = 0x279B48, kStyles = 0x276998, kCursorGroup = 0x28BA34;
constexpr GuestVa kConfiguration = 0x34AEF8, kRow = 0x34AEFC, kEditing = 0x34AEF4;
constexpr GuestVa kQuestion = 0x34B4B8, kAnswer = 0x28B3A4;
constexpr GuestVa kButtonTexts = 0x28BA48, kCursorAdjust = 0x28BA84, kLabelAdjustX = 0x28BAA8, kLabelAdjustY = 0x28BAC8;
constexpr GuestVa kHalfGap = 0x23226C, kRowGap = 0x2311C8, kColumnGap = 0x231210;
constexpr GuestVa kCaption = 0x36CF98;
constexpr uint32_t kTitleText = 69, kCaptionText = 39, kQuestionText = 306;
constexpr uint32_t kMinusOne = 0xBF800000, kOne = 0x3F800000, kWidth145 = 0x43110000, kWidth170 = 0x432A0000;
constexpr uint32_t kAnchorUp = 4, kAnchorDown = 3;
}  // namespace
}  // namespace guest

// ---- Controller slots -----------------------------------------------------------------------

// (pad) -> the side word of pads 0..3, -1 for any other pad.
GUEST_FUNCTION(GetControllerSide, 0x0B8315) {
    const uint32_t pad = stack_arg32(0);
    cpu.eax = pad < kPads ? static_cast<uint32_t>(static_cast<int32_t>(load_s16(slot_word(pad, 0)))) : 0xFFFFFFFF;
    ret();
}
// (pad, side): side 0 or 1 stored for pads 0..3; anything else changes nothing.
GUEST_FUNCTION(SetControllerSide, 0x0B833B) {
    if (stack_arg32(0) < kPads && is_side(static_cast<int32_t>(stack_arg32(1))))
        store16(slot_word(stack_arg32(0), 0), static_cast<uint16_t>(stack_arg32(1)));
    ret();
}
// (pad) -> the second word; (pad, v) stores 0 or 1, as for the side word.
GUEST_FUNCTION(GetControllerSlotWord2, 0x0B836C) {
    const uint32_t pad = stack_arg32(0);
    cpu.eax = pad < kPads ? static_cast<uint32_t>(static_cast<int32_t>(load_s16(slot_word(pad, kSecondWord)))) : 0xFFFFFFFF;
    ret();
}
GUEST_FUNCTION(SetControllerSlotWord2, 0x0B8392) {
    if (stack_arg32(0) < kPads && is_side(static_cast<int32_t>(stack_arg32(1))))
        store16(slot_word(stack_arg32(0), kSecondWord), static_cast<uint16_t>(stack_arg32(1)));
    ret();
}
// (side) -> the first pad on side 0 or 1, -1 when none (or for another side).
GUEST_FUNCTION(FindPadOfSide, 0x0B83C3) {
    const int32_t side = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = static_cast<uint32_t>(kNoPad);
    if (is_side(side)) {
        for (uint32_t pad = 0; pad < kPads; ++pad) {
            if (load_s16(slot_word(pad, 0)) == side) {
                cpu.eax = pad;
                break;
            }
        }
    }
    ret();
}
// (mask) -> 1 when a pad with a side has newly pressed a button of the mask.
GUEST_FUNCTION(AnySidePadPressed, 0x0B840E) {
    constexpr GuestVa self = gva::AnySidePadPressed;
    frame_enter(4);
    const GuestVa r = cpu.ebp - 4;
    store32(r, 0);
    for (uint32_t pad = 0; pad < kPads; ++pad)
        if (is_side(load_s16(slot_word(pad, 0))))
            store32(r, load32(r) | call_cdecl(*this, gva::PadMaskPressed, self, {pad, arg32(0)}));
    cpu.eax = load32(r);
    frame_leave();
    ret();
}
// (side, mask) -> whether the side's first pad has newly pressed a button of the mask.
GUEST_FUNCTION(SidePadPressed, 0x0B8473) {
    constexpr GuestVa self = gva::SidePadPressed;
    frame_enter();
    const int32_t pad = static_cast<int32_t>(call_cdecl(*this, gva::FindPadOfSide, self, {arg32(0)}));
    cpu.eax = pad >= 0 ? call_cdecl(*this, gva::PadMaskPressed, self, {static_cast<uint32_t>(pad), arg32(1)}) : 0;
    frame_leave();
    ret();
}

// ---- The action-button tables ---------------------------------------------------------------

// (row, column) -> the button code; (row, column, value) stores it.
GUEST_FUNCTION(GetButtonConfigCode, 0x0B25C5) {
    cpu.eax = load32(kButtonConfig + kConfigRowBytes * stack_arg32(0) + 4 * stack_arg32(1));
    ret();
}
GUEST_FUNCTION(SetButtonConfigEntry, 0x0B267A) {
    store32(kButtonConfig + kConfigRowBytes * stack_arg32(0) + 4 * stack_arg32(1), stack_arg32(2));
    ret();
}
// (configuration, action) -> its button; (configuration, action, button) stores it.
GUEST_FUNCTION(GetActionButton, 0x0B25DA) {
    cpu.eax = load32(action_word(stack_arg32(0), stack_arg32(1)));
    ret();
}
GUEST_FUNCTION(SetActionButton, 0x0B25F2) {
    store32(action_word(stack_arg32(0), stack_arg32(1)), stack_arg32(2));
    ret();
}
// (): every configuration's assignment written into its button codes: the column of each
// action's button gets the action's code; the other columns keep theirs.
GUEST_FUNCTION(ApplyActionButtons, 0x0B260D) {
    constexpr GuestVa self = gva::ApplyActionButtons;
    for (uint32_t r = 1; r <= kConfigurations; ++r)
        for (uint32_t a = 0; a < kActions; ++a)
            call_cdecl(*this, gva::SetButtonConfigEntry, self,
                       {r, load32(kActionButtons + kActionRowBytes * r + 4 * a), 1u << (load32(kActionBits + 4 * a) & 31)});
    ret();
}
// (configuration): the default assignment copied into it.
GUEST_FUNCTION(ResetActionButtons, 0x0B269D) {
    constexpr GuestVa self = gva::ResetActionButtons;
    for (uint32_t a = 0; a < kActions; ++a)
        call_cdecl(*this, gva::SetActionButton, self, {stack_arg32(0), a, load32(kActionButtons + 4 * a)});
    ret();
}
// (configuration, action, step): the action's button stepped, below 0 to 7 and above 7 to 0.
GUEST_FUNCTION(CycleActionButton, 0x0B26DA) {
    constexpr GuestVa self = gva::CycleActionButton;
    frame_enter();
    int32_t v = static_cast<int32_t>(call_cdecl(*this, gva::GetActionButton, self, {arg32(0), arg32(1)})) +
                static_cast<int32_t>(arg32(2));
    if (v < 0) v = kLastButton;
    else if (v > kLastButton) v = 0;
    call_cdecl(*this, gva::SetActionButton, self, {arg32(0), arg32(1), static_cast<uint32_t>(v)});
    frame_leave();
    ret();
}
// (configuration, action, old button): the lowest other action holding the action's button now
// takes the old one, so the two swap. A row where no other action holds it stays as it is (the
// search would otherwise end past the row's last action, in the next configuration's row).
GUEST_FUNCTION(ResolveActionButtonClash, 0x0B272E) {
    constexpr GuestVa self = gva::ResolveActionButtonClash;
    frame_enter();
    const uint32_t v = call_cdecl(*this, gva::GetActionButton, self, {arg32(0), arg32(1)});
    uint32_t i = 0;
    for (; i < kActions; ++i) {
        if (i == arg32(1)) continue;
        if (call_cdecl(*this, gva::GetActionButton, self, {arg32(0), i}) == v) break;
    }
    if (i < kActions) call_cdecl(*this, gva::SetActionButton, self, {arg32(0), i, arg32(2)});
    frame_leave();
    ret();
}

// ---- The screen -------------------------------------------------------------------------------

// (): one configuration's eight action rows with their buttons' two labels, the caption, the
// chooser's or the action row's arrows and cursor (arrow timers run down), the apply question
// and the screen's frame.
GUEST_FUNCTION(DrawControllerConfigScreen, 0x0B2798) {
    constexpr GuestVa self = gva::DrawControllerConfigScreen;
    frame_enter(32);
    const GuestVa shift = cpu.ebp - 16, empty = cpu.ebp - 20;
    store32(empty, 0);
    const auto c = [&](GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_cdecl(*this, va, self, args); };
    const auto item = [&](uint32_t key) { return kItems + kItemBytes * c(gva::FindScreenItem, {key, 0}); };
    const auto as_float = [&] {
        const uint32_t v = f32_bits(static_cast<float>(st(0)));
        fpop();
        return v;
    };

    c(gva::DrawScreenSprites);
    c(gva::DrawScreenTitle, {kTitleText});
    c(gva::DrawScreenTexts);
    c(gva::DrawProfileCaption, {kMinusOne, kMinusOne});

    for (uint32_t i = 0; i < kActions; ++i) {
        const bool edited = load32(kEditing) != 0 && load32(kRow) == i + 1;
        const uint32_t styles[2] = {edited ? 0u : 4u, edited ? 5u : 10u};
        for (uint32_t label = 0; label < 2; ++label) {
            const uint32_t b = c(gva::GetActionButton, {load32(kConfiguration), i});
            // A button outside the table (an action whose code no column holds) has no labels.
            const GuestVa text = b <= static_cast<uint32_t>(kLastButton)
                                     ? c(gva::GetTextForm0, {load32(kButtonTexts + 8 * b + 4 * label)})
                                     : empty;
            const GuestVa row = item(i + 2);
            fld_f32(row + kItemX);
            fadd(static_cast<double>(load_s32(kLabelAdjustX + 4 * i)));
            const uint32_t x = as_float();
            fld_f32(row + kItemY);
            if (label == 0) fsub(K(kHalfGap));
            else fadd(K(kHalfGap));
            fadd(static_cast<double>(load_s32(kLabelAdjustY + 4 * i)));
            const uint32_t y = as_float();
            c(gva::LayoutText, {x, y, text, styles[label], kOne, 1, label == 0 ? kAnchorUp : kAnchorDown, kWidth145});
        }
    }

    const GuestVa format = c(gva::GetText, {kCaptionText, 0});
    c(gva::CrtSprintf, {kCaption, format, load32(kConfiguration) + 1});
    const GuestVa caption = item(51);
    c(gva::DrawText, {load32(caption + kItemX), load32(caption + kItemY), kCaption, 0, 1});

    const uint32_t r = load32(kRow);
    if (r == 0) {
        draw_flashing_arrows([&](uint32_t key) { c(gva::DrawScreenQuad, {item(key), kStyles}); }, 58u, 57u);
        for (uint32_t key : {11u, 12u, 13u}) {
            const GuestVa it = item(key);
            store32(it, load32(it) & ~kShown);
        }
    } else {
        c(gva::DrawScreenQuad, {item(54), kStyles});
        c(gva::DrawScreenQuad, {item(56), kStyles});
    }
    if (r >= 1 && r <= 8) {
        const GuestVa base = item(11), first = item(2), second = item(3);
        uint32_t x = load32(base + kItemX);
        if (r >= 5) {
            fld_f32(item(7) + kItemX);
            fsub(loadf32(first + kItemX));
            fadd(loadf32(base + kItemX));
            fadd(K(kColumnGap));
            x = as_float();
        }
        fld_f32(second + kItemY);
        fsub(loadf32(first + kItemY));
        fadd(K(kRowGap));
        fmul(static_cast<double>(static_cast<int32_t>(r >= 5 ? r - 5 : r - 1)));
        fadd(loadf32(base + kItemY));
        fadd(static_cast<double>(load_s32(kCursorAdjust + 4 * r)));
        const uint32_t y = as_float();
        c(gva::DrawScreenItemGroupAt, {shift, kCursorGroup, x, y, 0});
        draw_flashing_arrows(
            [&](uint32_t key) {
                c(gva::DrawScreenQuadAt, {item(key), kStyles, load32(shift), load32(shift + 4), load32(shift + 8), load32(shift + 12)});
            },
            13u, 12u);
    }
    if (load32(kQuestion) != 0)
        c(gva::OpenScreenDialogById, {kTitleText, kQuestionText, load32(kAnswer) == 1 ? 0u : 1u, 2, 0, 0, 12, kWidth170});
    c(gva::RunScreenFrame);
    frame_leave();
    ret();
}
