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
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/replay_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)

namespace guest {
namespace {
using namespace screens;

// The pause screen: its items, styles, text pairs and key pairs.
constexpr GuestVa kPauseItems = 0x288100, kPauseStyles = 0x2874E0, kPauseTextPairs = 0x28B35C,
                  kPauseKeyPairs = 0x2883A4;
// Entry 4 lies 16 bytes past the pair table's start: 0x28B35C + 4 * 4 = 0x28B36C. The low half of
// an entry is the item index that pause_item turns into an address.
constexpr GuestVa kSecondLineIndex = 0x28B36C;  // the item of text pair entry 4
// The four items move together as one bar. The camera-view page also takes the first key's item as
// the reference for the y of its rows.
constexpr uint32_t kHighlightKeys[4] = {1000, 1001, 1002, 1003};
constexpr uint32_t kHiddenKey = 99, kFirstLineKey = 1004;
constexpr uint32_t kFirstLineText = 572, kSecondLineText = 571, kForm1 = 1;
// The two amounts are exact negatives, so the second shift undoes the first. Near 9999 a float
// resolves steps of 1/1024, so whole-pixel positions come back unchanged.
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
constexpr GuestVa kPauseHidden = 0x34E10C, kStatsCaption = 0x34B5DC, kPresetList = 0x28BFD4, kSideJoinPad = 0x28BD08;
constexpr uint16_t kArmedEffect = 112;

// st(0) -> a float argument word on the stack.
void push_st0(Routine& rt) {
    // The stack slot is made before the store because the value is written at the new esp. The FPU
    // stack ends one value shorter, and the caller must count these 4 bytes in its own pop_args.
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}

// The text's form-1 format with one integer into the buffer (at most its size, terminator
// included).
void format_line(Routine& rt, GuestVa buffer, uint32_t text, GuestVa number, GuestVa self) {
    // `number` is the guest address of the argument word, not its value: the formatter reads its
    // arguments from memory there. The panel passes the address of its own stack argument.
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
        // Items are looked up by key on each call. A key that is not found gives 0 and is skipped
        // while the remaining items still move.
        store32(item, find_item(*this, guest::kPauseItems, key, guest::kPauseKeyPairs, self));
        if (load32(item) == 0) continue;
        fld_f32(load32(item) + screens::kItemY);
        // The sum is written back into the shared item table, so a shift lasts until it is undone.
        // The drawing routines here follow each shift with one of the opposite sign; leaving that
        // out would make the bar drift from frame to frame.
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
    // The frame holds the 256-byte line buffer directly below ebp, then the item word at ebp -
    // 260, with 4 bytes to spare.
    frame_enter(guest::kLineBytes + 8);
    const GuestVa line = cpu.ebp - guest::kLineBytes, item = cpu.ebp - guest::kLineBytes - 4;
    // The four table words describe one screen and are changed together, because indices and keys
    // from one table are only meaningful in the matching item table.
    store32(kCurrentStyles, guest::kPauseStyles);
    store32(kCurrentItems, guest::kPauseItems);
    store32(kCurrentTextPairs, guest::kPauseTextPairs);
    store32(kCurrentKeyPairs, guest::kPauseKeyPairs);
    // Item 99 and the bar belong to the shared pause tables, so both are put out of view for this
    // one sprite pass and put back at once. The pause menu draws from the same items.
    call_cdecl(*this, gva::SetScreenItemShown, self, {guest::kHiddenKey, 0});
    call_cdecl(*this, gva::ShiftPauseHighlight, self, {guest::kOffPicture});
    call(gva::DrawScreenSprites, self);
    call_cdecl(*this, gva::ShiftPauseHighlight, self, {guest::kBackIntoPicture});
    call_cdecl(*this, gva::SetScreenItemShown, self, {guest::kHiddenKey, 1});

    guest::format_line(*this, line, guest::kFirstLineText, arg_addr(0), self);
    store32(item, find_item(*this, load32(kCurrentItems), guest::kFirstLineKey, 0, self));
    if (load32(item) != 0)
        call_cdecl(*this, gva::DrawTextScaled, self,
                   {load32(load32(item) + kItemX), load32(load32(item) + kItemY), line, guest::kLineColour,
                    guest::kScale1, guest::kCentred});

    // The second line's item is reached by index instead of by key, so it is an address computed
    // directly and needs no test for 0.
    store32(item, guest::kPauseItems + kItemBytes * load16(guest::kSecondLineIndex));
    guest::format_line(*this, line, guest::kSecondLineText, arg_addr(0), self);
    // LayoutText takes eight words pushed last to first: width, mode, centring, scale, colour,
    // text, y, x. They make up the 32 bytes removed after the call.
    push32(guest::kSecondLineWidth);
    push32(guest::kBlockMode);
    push32(guest::kCentred);
    push32(guest::kScale1);
    push32(guest::kWhite);
    push32(line);
    // The y is item.y - text height * row step * bar offset. The product is built above item.y on
    // the FPU stack, and fsubp takes it away from the value below.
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
    // Four single words sit at the top of the frame, then two blocks of four words: `offset` from
    // ebp - 32 and `marker` from ebp - 48.
    frame_enter(48);
    const GuestVa size = cpu.ebp - 4, x0 = cpu.ebp - 8, y0 = cpu.ebp - 12, item = cpu.ebp - 16,
                  offset = cpu.ebp - 32, marker = cpu.ebp - 48;
    const auto join_item = [&](uint32_t key) {
        return find_item(*this, guest::kJoinItems, key, guest::kJoinKeyPairs, self);
    };
    // The width comes back as an integer and goes through memory because fild loads from an
    // address. The panel's x is width / D1 + D2; the y below is height / D3 + D4 - D5.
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
    // This call comes first because it fills the four words at `offset`, which place the question,
    // the answers and the marker below. Nothing else in the routine sets them.
    call_cdecl(*this, gva::DrawScreenItemGroupAt, self, {offset, guest::kJoinPanelGroup, load32(x0), load32(y0), 0});

    store32(item, join_item(guest::kQuestionKey));
    if (load32(item) != 0) {
        // The arguments are pushed last to first, with GetText called between pushes. That works
        // because each nested call leaves esp where it found it, so the words already pushed stay
        // in position.
        push32(guest::kQuestionWidth);
        push32(guest::kBlockMode);
        push32(guest::kCentred);
        push32(guest::kScale15);
        push32(guest::kQuestionColour);
        push32(call_cdecl(*this, gva::GetText, self, {guest::kQuestionText, 0}));
        // The item's coordinates are relative to the panel, so the group's offset is added: word 0
        // of `offset` for x and word 1 for y, plus a fixed drop for the text.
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
    // Both answers take the same path. Six words are pushed for each, which is the 24 bytes
    // popped, and a missing item skips its answer before anything is pushed.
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

    // The marker works on its own copy of the four words, so moving it leaves the panel's offset
    // alone.
    for (uint32_t k = 0; k < 16; k += 4) store32(marker + k, load32(offset + k));
    // Choice 1 leaves the marker at the first answer; choice 0 moves it by the distance between
    // the two. With the answers at x 100 and 180, the marker's x grows by 80. If either item is
    // missing it stays at the first.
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
    // The word that divides the buffer width above is also the marker's drop in y, so changing it
    // would move both the panel and the marker.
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
    // The effect number is a 16-bit field; a 32-bit store would also overwrite the two bytes after
    // it.
    store16(screens::effect_slot(arg32(0)) + screens::kSlotEffect, guest::kArmedEffect);
    frame_leave();
    ret();
}

// (c) -> c in upper case when it is a lower-case letter, else c.
GUEST_FUNCTION(UpperCaseLetter, 0x0C2E90) {
    frame_enter();
    // The byte is sign-extended, so codes from 0x80 up become negative, fail the range test and
    // are returned that way: 0xE9 comes back as 0xFFFFFFE9. In the letter case CrtToupper leaves
    // the result in eax.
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
    // The list word is written directly instead of through SetCursorList. Confirming on this list
    // in drive_menu clears both words set below and goes back to the main list.
    store32(screens::kCurrentCursorList, guest::kPresetList);
    // While this word is set, DrawPauseMenu returns before drawing anything.
    store32(guest::kPauseHidden, 1);
    store32(guest::kStatsCaption, 1);
    ret();
}

// ---------------------------------------------------------------------------------------
// The pause menu's pages.

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kConfirmList = 0x28BE84, kCameraViewList = 0x28BE6C, kMainList = 0x28BFF0;
// Membership here selects the described layout, and the switch in DrawPauseMenu then picks the
// description by address. The first list has no case there, so it gets its heading and rows
// without a description. An address changed here must be changed in the switch too.
constexpr GuestVa kDescribedLists[7] = {0x28BEA8, 0x28BF5C, 0x28BF2C, 0x28BFB0, 0x28BF80, 0x28BF08, 0x28BED8};
constexpr GuestVa kConfirmPairs = 0x28B324, kConfirmPairsKind1 = 0x28B338, kConfirmKind = 0x34B240;
// Counted from the pair table's start, these are entries 1 and 6. Entry 0 is the heading's and
// entry 1 is row 0's, which makes it the position the bar's offsets are measured from.
constexpr GuestVa kBaseRowIndex = 0x28B360, kText15Index = 0x28B374;
// The mask covers a two-bit field in the item flags: 0x200 marks the highlighted row, and both
// bits set, 0x300, is the state a row is put back to.
constexpr uint32_t kHighlightMask = 0x300, kHighlighted = 0x200, kBigText = 0x1000;
constexpr uint32_t kRowsMax = 99, kLastRowItem = 15;
constexpr int32_t kListEnd = -1;
constexpr uint32_t kX320 = 0x43A00000, kY170 = 0x432A0000, kY105 = 0x42D20000, kStartY = 0x41200000;  // 320, 170, 105, 10
constexpr GuestVa kViewStep = 0x232320;  // C2; C1 is kBarOffset
// Each view definition is 148 bytes long; its first word is what RequestCameraView is given, and
// the word at 4 points to the name.
constexpr uint32_t kViewDefBytes = 148, kViewName = 4;
constexpr uint32_t kConfirmText = 119, kViewHint = 251, kViewTitleText = 610, kHighlightColour = 8, kHintColour = 7;
constexpr GuestVa kViewTitleFormat = 0x28C0E4, kViewText15Format = 0x28C0E8;
// This is the size of each of the three text buffers in DrawPauseMenu's frame, and the limit given
// to format_into, which cuts longer lines.
constexpr uint32_t kPageLineBytes = 64;
constexpr uint32_t kLayoutWidth320 = 0x43A00000;
// The described pages' words and strings.
constexpr GuestVa kTextLayerRecord = 0x292664, kSetupWord = 0x368474, kCaseBytes = 0x0C26D4, kUserSideWord = 0x368460,
                  kUserName = 0x368390, kOtherName = 0x368350, kMenuObject = 0x2FBCE4, kCupName = 0x368568,
                  kCupLine = 0x36CF98, kSaveWord = 0x34AF98, kCupFormatA = 0x28C0EC, kCupFormatB = 0x28C0F4,
                  kSaveFormat = 0x28C104;
constexpr uint32_t kMenuObjectWord = 0xA80;
constexpr uint32_t kCaseTexts[3] = {492, 491, 493};

GuestVa pause_item(uint32_t index) { return kPauseItems + kItemBytes * index; }
// Row r's item: the item of text pair entry r + 1.
uint32_t row_index(uint32_t r) { return load16(kPauseTextPairs + 4 * (r + 1)); }
// Two lookups: the row selects a text pair entry, and the low half of that entry selects the item.
// Neither is checked against a table's length, so the caller keeps r in range.
GuestVa row_item(uint32_t r) { return pause_item(row_index(r)); }

void install_pause_screen() {
    store32(kCurrentStyles, kPauseStyles);
    store32(kCurrentItems, kPauseItems);
    store32(kCurrentTextPairs, kPauseTextPairs);
    store32(kCurrentKeyPairs, kPauseKeyPairs);
}
void highlight(GuestVa item) {
    // Both bits are cleared before one is set, so the result doesn't depend on the earlier state:
    // 0x1300 becomes 0x1200 and the other flags survive.
    store32(item + kItemFlags, (load32(item + kItemFlags) & ~kHighlightMask) | kHighlighted);
}

// The bar moved by the float in `dy`, the sprites drawn, the bar moved back.
void sprites_with_bar_at(Routine& rt, GuestVa dy, GuestVa self) {
    // The float is passed as its raw bits. The return shift reloads the same slot and negates it,
    // so the slot must not change while the sprites are being drawn.
    call_cdecl(rt, gva::ShiftPauseHighlight, self, {load32(dy)});
    rt.call(gva::DrawScreenSprites, self);
    rt.fld_f32(dy);
    rt.fchs();
    push_st0(rt);
    rt.call(gva::ShiftPauseHighlight, self);
    pop_args(4);
}

// dy = item.y - (base row item).y into the slot.
void row_offset(Routine& rt, GuestVa item, GuestVa dy) {
    // The result is the distance from row 0, where the bar rests: a base row at y 200 and a chosen
    // row at y 248 give 48, and row 0 itself gives 0.
    rt.fld_f32(item + kItemY);
    rt.fsub(loadf32(pause_item(load16(kBaseRowIndex)) + kItemY));
    rt.fstp_f32(dy);
}

// The pause item of a key in the pause key table, or 0.
GuestVa pause_key_item(Routine& rt, uint32_t key, GuestVa self) {
    return find_item(rt, kPauseItems, key, kPauseKeyPairs, self);
}
void set_big_text(Routine& rt, GuestVa self) {
    // The lookup names the pause tables directly, so it also works before install_pause_screen has
    // run, as on the plain-list page. The flag is added to the shared item and stays set.
    const GuestVa it = pause_key_item(rt, kFirstLineKey, self);
    if (it != 0) store32(it + kItemFlags, load32(it + kItemFlags) | kBigText);
}

// A DrawText or DrawTextById call at x and at y + k x step (k 0, 1, 2, or -1).
void text_at(Routine& rt, GuestVa routine, GuestVa x, GuestVa y, GuestVa step, int k, uint32_t text,
             uint32_t colour, GuestVa self) {
    // Five words are pushed last to first, 20 bytes in all. `text` is an id or a string address,
    // depending on which routine is called.
    push32(kCentred);
    push32(colour);
    push32(text);
    rt.fld_f32(y);
    // The step is added or subtracted |k| times. With y 200 and a step of 20, k = 2 gives 240, k =
    // 0 gives 200 and k = -1 gives 180, one line above.
    for (int n = 0; n < (k < 0 ? -k : k); ++n) {
        if (k < 0)
            rt.fsub(loadf32(step));
        else
            rt.fadd(loadf32(step));
    }
    push_st0(rt);
    push32(load32(x));
    rt.call(routine, self);
    pop_args(20);
}

// The format with the argument words at `args` into a line of `bytes`.
void format_into(GuestVa line, uint32_t bytes, GuestVa format, GuestVa args) {
    // `args` is the address of consecutive argument words, so they must be stored in the order in
    // which the format uses them before this runs.
    guest_barrier();
    guest_vsnprintf(line, bytes, format, args);
    guest_barrier();
}
}  // namespace
}  // namespace guest

// Routines of the flow beside this family and the text layer's DrawText, which no header names.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)
GUEST_EXTERN(CopySideATeamName, 0x15C55D)
GUEST_EXTERN(CopySideBTeamName, 0x15C5B3)
GUEST_EXTERN(GetSideUserName, 0x15C6BF)
GUEST_EXTERN(TaskSetSolo, 0x12C205)
GUEST_EXTERN(SetFlowChoice4, 0x0EA9FD)

// (): the page of the installed cursor list: the confirmation, the camera views, a page with a
// description of its first row, or a plain list.
GUEST_FUNCTION(DrawPauseMenu, 0x0C1A84) {
    using namespace screens;
    using namespace guest;
    constexpr GuestVa self = gva::DrawPauseMenu;
    // The 256-byte frame has eleven single words down to ebp - 44, five argument words from ebp -
    // 64, then three buffers of 64 bytes: `line`, `name_a` and `name_b`.
    frame_enter(64 + 3 * kPageLineBytes);
    const GuestVa dy = cpu.ebp - 4, y = cpu.ebp - 8, e = cpu.ebp - 12, sel = cpu.ebp - 16, flags = cpu.ebp - 20,
                  r = cpu.ebp - 24, step = cpu.ebp - 28, x = cpu.ebp - 32, n = cpu.ebp - 36, def = cpu.ebp - 40,
                  i = cpu.ebp - 44, args = cpu.ebp - 64, line = cpu.ebp - 64 - kPageLineBytes,
                  name_a = line - kPageLineBytes, name_b = name_a - kPageLineBytes;
    if (load32(kPauseHidden) != 0) {
        frame_leave();
        return ret();
    }
    // The list is read once, so the whole page is drawn for the same list even if a called routine
    // installs another.
    const GuestVa list = load32(kCurrentCursorList);
    bool described = false;
    for (const GuestVa d : kDescribedLists) described |= list == d;

    if (list == kConfirmList) {
        install_pause_screen();
        // Answer 0 uses pair entry 1 and answer 1 uses entry 2. The item comes from the first pair
        // table for both kinds of question; the kind changes only the texts drawn further down.
        store32(sel, pause_item(static_cast<uint32_t>(
                         int32_t{load_s16(kConfirmPairs + 4 * (load32(kCursorIndex) + 1))})));
        row_offset(*this, load32(sel), dy);
        sprites_with_bar_at(*this, dy, self);
        // The highlight follows the sprites and precedes the texts, so it is in force only while
        // the texts are drawn.
        highlight(load32(sel));
        store32(kCurrentTextPairs, load32(kConfirmKind) == 0 ? kConfirmPairs : kConfirmPairsKind1);
        call(gva::DrawScreenTexts, self);
        // Both bits are set again so that the next frame starts from the resting state; otherwise
        // a row would stay highlighted after the cursor had left it.
        store32(load32(sel) + kItemFlags, load32(load32(sel) + kItemFlags) | kHighlightMask);
        call_cdecl(*this, gva::DrawTextById, self, {kX320, kY170, kConfirmText, kLineColour, kCentred});
    } else if (list == kCameraViewList) {
        call(gva::StepCameraViewTransition, self);
        store32(def, call_cdecl(*this, gva::GetCameraViewDefs, self));
        // y starts as an offset of 10 from the bar's resting place. Inside the loop it turns into
        // an absolute text position and back into an offset for the next row.
        store32(y, kStartY);
        // The index and the definition pointer advance together in the loop header, so a view
        // skipped by `continue` still moves both and the names stay matched to their views.
        for (store32(i, 0); load_s32(i) < static_cast<int32_t>(call_cdecl(*this, gva::GetCameraViewCount, self));
             store32(i, load32(i) + 1), store32(def, load32(def) + kViewDefBytes)) {
            // A view whose word is 0 takes up no row. Views with other non-zero words are listed,
            // but the cursor stops only on those whose word is 1.
            if (call_cdecl(*this, gva::GetCameraViewWord, self, {load32(i)}) == 0) continue;
            const bool selected = load32(i) == load32(kCursorIndex);
            // The sprites are drawn in the selected row's pass, with the bar moved down to that
            // row. The tables installed here are also what the title lookups further down use.
            if (selected) {
                call_cdecl(*this, gva::ShiftPauseHighlight, self, {load32(y)});
                install_pause_screen();
                call(gva::DrawScreenSprites, self);
                fld_f32(y);
                fchs();
                push_st0(*this);
                call(gva::ShiftPauseHighlight, self);
                pop_args(4);
            }
            // The row's text y is the offset plus the bar item's y minus the bar offset. Without
            // the item, the offset alone is the base.
            store32(sel, pause_key_item(*this, kHighlightKeys[0], self));
            fld_f32(y);
            if (load32(sel) != 0) fadd(loadf32(load32(sel) + kItemY));
            fsub(K(kBarOffset));
            fstp_f32(y);
            call_cdecl(*this, gva::DrawText, self,
                       {kX320, load32(y), load32(load32(def) + kViewName), selected ? kLineColour : kWhite, kCentred});
            if (selected) {
                call_cdecl(*this, gva::DrawTextById, self, {kX320, kY105, kViewHint, kHintColour, kCentred});
                // The single argument word holds a string address, so the format at
                // kViewTitleFormat receives the text itself. The same slot is filled again for the
                // second line once this one has been drawn.
                store32(args, call_cdecl(*this, gva::GetText, self, {kViewTitleText, 0}));
                format_into(line, kPageLineBytes, kViewTitleFormat, args);
                store32(sel, find_item(*this, load32(kCurrentItems), kFirstLineKey, 0, self));
                if (load32(sel) != 0)
                    call_cdecl(*this, gva::DrawTextScaled, self,
                               {load32(load32(sel) + kItemX), load32(load32(sel) + kItemY), line, kWhite, kScale15,
                                kCentred});
                store32(args, call_cdecl(*this, gva::GetText, self, {kText15, 0}));
                format_into(line, kPageLineBytes, kViewText15Format, args);
                store32(sel, find_item(*this, load32(kCurrentItems), kText15Key, 0, self));
                if (load32(sel) != 0)
                    call_cdecl(*this, gva::DrawText, self,
                               {load32(load32(sel) + kItemX), load32(load32(sel) + kItemY), line, kWhite, 0});
            }
            // The item's y is taken out again, leaving an offset. The advance is the view step
            // minus twice the bar offset, with or without the item: with a step of 30 and an
            // offset of 2, 10 becomes 36.
            store32(sel, pause_key_item(*this, kHighlightKeys[0], self));
            fld_f32(y);
            if (load32(sel) != 0) {
                fld_f32(load32(sel) + kItemY);
                fadd(K(kBarOffset));
                fsubp(1);
            } else {
                fsub(K(kBarOffset));
            }
            fadd(K(kViewStep));
            fstp_f32(y);
        }
    } else if (described) {
        install_pause_screen();
        store32(sel, row_item(load32(kCursorIndex)));
        row_offset(*this, load32(sel), dy);
        set_big_text(*this, self);
        sprites_with_bar_at(*this, dy, self);
        // The list's first word is its heading text, drawn at pair entry 0. Stepping past that
        // entry leaves `e` on row 0, which is why the input routine also adds 1 to the cursor.
        store32(e, list);
        call_cdecl(*this, gva::DrawScreenItemText, self, {pause_item(load16(kPauseTextPairs)), load32(load32(e))});
        store32(e, load32(e) + kCursorEntryBytes);
        // The description belongs to row 0 and is drawn only while the cursor is there. Its
        // position is read from the item, and its line spacing is text height times row step.
        if (load32(kCursorIndex) == 0) {
            const GuestVa d = pause_item(load16(kSecondLineIndex));
            store32(x, load32(d + kItemX));
            store32(y, load32(d + kItemY));
            fld_f32(kTextHeight);
            fmul(K(kRowStep));
            fstp_f32(step);
            const auto by_id = [&](int k, uint32_t text) {
                text_at(*this, gva::DrawTextById, x, y, step, k, text, kHighlightColour, self);
            };
            const auto string = [&](int k, uint32_t s, uint32_t colour) {
                text_at(*this, gva::DrawText, x, y, step, k, s, colour, self);
            };
            const auto text_of = [&](uint32_t id, uint32_t form) {
                return call_cdecl(*this, gva::GetText, self, {id, form});
            };
            switch (list) {
            case 0x28BF5C:
                by_id(0, 513);
                by_id(1, load32(load32(kTextLayerRecord) + 12) == 0 ? 427 : 426);
                break;
            case 0x28BF2C: {
                // The subtraction is unsigned, so one comparison checks both ends: 19 to 37 become
                // 0 to 18, while 18 wraps to 0xFFFFFFFF and is rejected. A case byte of 3 or more
                // draws no extra line above.
                const uint32_t v = load32(kSetupWord) - 19;
                if (v <= 18) {
                    const uint32_t c = load8(kCaseBytes + v);
                    if (c < 3) string(-1, text_of(kCaseTexts[c], 1), kWhite);
                }
                string(0, text_of(494, 1), kHighlightColour);
                string(1, load_s32(kUserSideWord) >= 0 ? kUserName : kOtherName, kHighlightColour);
                break;
            }
            case 0x28BFB0:
                by_id(0, 424);
                if (load32(load32(kMenuObject) + kMenuObjectWord) == 0) {
                    by_id(1, 427);
                } else {
                    const GuestVa format = text_of(472, 1);
                    // This line is formatted into a fixed guest buffer instead of the frame, still
                    // with the 64-byte limit, so its text remains there after the page has been
                    // drawn.
                    store32(args, kCupName);
                    format_into(kCupLine, kPageLineBytes, format, args);
                    string(1, kCupLine, kHighlightColour);
                }
                break;
            case 0x28BF80: {
                store32(n, call_cdecl(*this, gva::FindPendingUserMatch, self, {0}));
                store32(args, text_of(396, 0));
                // The number shown is one more than the match index, so index 0 reads as 1.
                store32(args + 4, load32(n) + 1);
                format_into(line, kPageLineBytes, kCupFormatA, args);
                string(0, text_of(494, 1), kHighlightColour);
                string(1, line, kHighlightColour);
                call_cdecl(*this, gva::CopySideATeamName, self, {load32(n), name_a});
                call_cdecl(*this, gva::CopySideBTeamName, self, {load32(n), name_b});
                // The arguments alternate user name and team name, first for side 0 and then for
                // side 1. `line` and `args` are reused here, which is possible because the first
                // text has already been drawn from them.
                store32(args, call_cdecl(*this, gva::GetSideUserName, self, {load32(n), 0}));
                store32(args + 4, name_a);
                store32(args + 8, call_cdecl(*this, gva::GetSideUserName, self, {load32(n), 1}));
                store32(args + 12, name_b);
                format_into(line, kPageLineBytes, kCupFormatB, args);
                push32(kLayoutWidth320);
                push32(kBlockMode);
                push32(kCentred);
                push32(kScale1);
                push32(kWhite);
                push32(line);
                // The block starts two steps below the description's first line, after the lines
                // at 0 and 1: with y 200 and a step of 20, it starts at 240.
                fld_f32(step);
                fadd(loadf32(step));
                fadd(loadf32(y));
                push_st0(*this);
                push32(load32(x));
                call(gva::LayoutText, self);
                pop_args(32);
                break;
            }
            case 0x28BF08:
                by_id(0, 425);
                string(1, text_of(495, 1), kHighlightColour);
                string(2, text_of(496, 1), kHighlightColour);
                break;
            case 0x28BED8:
                if (load32(kSaveWord) == 0) {
                    store32(args, text_of(216, 0));
                    format_into(line, kPageLineBytes, kSaveFormat, args);
                    string(0, line, kHighlightColour);
                } else {
                    string(0, text_of(494, 1), kHighlightColour);
                }
                string(1, kOtherName, kHighlightColour);
                break;
            default:
                break;
            }
        }
        // The loop ends at the row whose item index is 15, and the limit of 99 stops it if no such
        // row is met. When the list's texts run out first, `e` stays on the end mark and the
        // remaining rows draw nothing.
        for (store32(r, 0); load32(r) < kRowsMax; store32(r, load32(r) + 1)) {
            const GuestVa it = row_item(load32(r));
            if (load_s32(load32(e)) != kListEnd) {
                // The full flag word is saved and put back, so this page leaves each row's flags
                // exactly as found, unlike the pages that set the highlight field to a fixed
                // state.
                store32(flags, load32(it + kItemFlags));
                if (load32(r) == load32(kCursorIndex)) highlight(it);
                call_cdecl(*this, gva::DrawScreenItemText, self, {it, load32(load32(e))});
                store32(it + kItemFlags, load32(flags));
                store32(e, load32(e) + kCursorEntryBytes);
            }
            // The test follows the drawing, so the row with item 15 can still show a text.
            if (row_index(load32(r)) == kLastRowItem) break;
        }
        call_cdecl(*this, gva::DrawScreenItemText, self, {pause_item(load16(kText15Index)), kText15});
    } else {
        set_big_text(*this, self);
        install_pause_screen();
        store32(sel, row_item(load32(kCursorIndex)));
        row_offset(*this, load32(sel), dy);
        sprites_with_bar_at(*this, dy, self);
        highlight(load32(sel));
        store32(kCurrentTextPairs, kPauseTextPairs);
        call(gva::DrawScreenTexts, self);
        store32(load32(sel) + kItemFlags, load32(load32(sel) + kItemFlags) | kHighlightMask);
    }
    frame_leave();
    ret();
}

// (pad): the side-join panel opened for the pad over the pause menu's main list.
GUEST_FUNCTION(OpenSideJoinPanel, 0x0C1839) {
    constexpr GuestVa self = gva::OpenSideJoinPanel;
    frame_enter();
    // A pad number of 0 or more here marks the offer as open. PauseMenuHandleInput then takes
    // answers from this pad alone, until answer_side_join puts back -1.
    store32(guest::kSideJoinPad, arg32(0));
    store32(guest::kPauseHidden, 0);
    call_cdecl(*this, gva::SetCursorList, self, {guest::kMainList});
    call_cdecl(*this, gva::TaskSetSolo, self, {1});
    frame_leave();
    ret();
}

// (): the pause menu closed and the flow's choice 3 (the match ended).
GUEST_FUNCTION(ClosePauseMenuChoice3, 0x0C1825) {
    constexpr GuestVa self = gva::ClosePauseMenuChoice3;
    frame_enter();
    call(gva::CloseInGameMenu, self);
    call_cdecl(*this, gva::SetFlowChoice4, self, {3});
    frame_leave();
    ret();
}

// ---------------------------------------------------------------------------------------
// The pause menu's input and the side join.

// Routines of the input family and of the flow beside this family.
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)

namespace guest {
namespace {
// The owner word has four meanings: 0 for no owner, pad + 1 for one pad, 6 for every pad, and a
// negative value for a menu waiting to close. Adding 1 keeps pad 0 apart from no owner.
constexpr GuestVa kPauseOwner = 0x34AF9C, kPadHeld = 0x34AED4, kConfirmChoice = 0x34AE10, kReturnList = 0x34B230,
                  kPauseButtons = 0x389B0C, kMatchResultDone = 0x36855C, kCameraViewSetting = 0x389AE8,
                  kControllerSlots = 0x342D9C;
constexpr uint32_t kControllerSlotBytes = 904;
constexpr int32_t kEveryPad = 6, kNoSideEver = -99, kResumeRowText = 215, kGameStateMatch = 7;
constexpr uint32_t kConfirmButtons = 0x41, kBack = 0x1000, kForward = 0x2000, kJoinButton = 0x400,
                   kDeclineButton = 0x800;
constexpr uint32_t kSfxConfirm = 5172, kSfxForward = 5176, kSfxBack = 5241, kSfxJoin = 5175, kSfxDecline = 5245;
constexpr int32_t kPeriodShootout = 4, kSituationNoView = 5;
constexpr uint32_t kPads = 4;

// The input's frame: the buttons, the cursor's entry, the pad count's pad and count, the side
// and second slot word of the last pad counted.
namespace input {
// These offsets are shared by three routines: PauseMenuHandleInput builds the frame, and the two
// pad-count entries below work on it through ebp. Moving a slot changes all of them.
constexpr int32_t kButtons = -4, kEntry = -8, kPad = -12, kCount = -16, kSide = -20, kWord2 = -24, kView = -28;
constexpr uint32_t kLocals = 28;
}  // namespace input
// The negative offset becomes a large unsigned number and the addition wraps: -4 turns into
// 0xFFFFFFFC, which gives bp - 4.
GuestVa at(GuestVa bp, int32_t offset) { return bp + static_cast<uint32_t>(offset); }
uint32_t word(GuestVa bp, int32_t offset) { return load32(at(bp, offset)); }

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

// |PauseOwner| as the title takes it: fabs of the word as a double, truncated to an integer.
int32_t owner_magnitude(Routine& rt, GuestVa self) {
    // The value passes through the FPU: loaded as an integer, pushed as an 8-byte double, left in
    // st(0) by the absolute-value call and converted from there. Nothing may touch st(0) between
    // the two calls.
    rt.fild32(kPauseOwner);
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtFabs, self);
    pop_args(8);
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<int32_t>(cpu.eax);
}

// The rest of the side-join offer: the pads with a side counted from the frame's pad on, the
// panel opened when fewer than two have one, and the routine's epilogue.
void count_sided_pads_then_offer(Routine& rt, GuestVa bp, GuestVa self) {
    // The pad and count are taken from the frame and not reset here, so the loop can be entered
    // part of the way through. The caller sets both before the first entry.
    for (; load_s32(at(bp, input::kPad)) < static_cast<int32_t>(kPads);
         store32(at(bp, input::kPad), word(bp, input::kPad) + 1)) {
        if (static_cast<int32_t>(call_cdecl(rt, gva::GetControllerSide, self, {word(bp, input::kPad)})) >= 0)
            store32(at(bp, input::kCount), word(bp, input::kCount) + 1);
    }
    if (load_s32(at(bp, input::kCount)) < 2) call_cdecl(rt, gva::OpenSideJoinPanel, self, {frame_arg32(0)});
    // The frame is taken down by hand: esp back to ebp, the saved ebp popped, then the return. A
    // caller must leave straight after this, because a second frame_leave would unwind the wrong
    // frame.
    cpu.esp = bp;
    set_ebp(pop32());
    ret();
}

// The camera view cycle: the cursor stepped (wrapping) until a view whose word is 1. It gives up
// after as many steps as there are views, leaving the cursor where it was: false.
bool step_camera_view(Routine& rt, bool forward, GuestVa self) {
    // The walk moves the real cursor, so the starting value is kept for the case where no view
    // qualifies.
    const uint32_t from = load32(kCursorIndex);
    const int32_t views = static_cast<int32_t>(call_cdecl(rt, gva::GetCameraViewCount, self));
    for (int32_t tries = 0; tries < views; ++tries) {
        if (forward) {
            // From the last view the cursor is set to -1, and the increment below brings it to 0.
            // Going backwards, 0 becomes the count and is then lowered: with 5 views, 0 leads to
            // 4.
            while (load_s32(kCursorIndex) >= static_cast<int32_t>(call_cdecl(rt, gva::GetCameraViewCount, self)) - 1)
                store32(kCursorIndex, 0xFFFFFFFF);
            store32(kCursorIndex, load32(kCursorIndex) + 1);
        } else {
            while (load32(kCursorIndex) == 0) store32(kCursorIndex, call_cdecl(rt, gva::GetCameraViewCount, self));
            store32(kCursorIndex, load32(kCursorIndex) - 1);
        }
        if (call_cdecl(rt, gva::GetCameraViewWord, self, {load32(kCursorIndex)}) == 1) return true;
    }
    store32(kCursorIndex, from);
    return false;
}
void apply_camera_view(Routine& rt, GuestVa view, GuestVa self) {
    // The definition's address is the table start plus 148 times the cursor, kept in the frame
    // slot the caller supplies.
    store32(view, call_cdecl(rt, gva::GetCameraViewDefs, self) + kViewDefBytes * load32(kCursorIndex));
    // In match period 4 or situation 5 the cursor keeps its new place, but no view is requested
    // and the stored setting is left as it was.
    if (static_cast<int32_t>(call_cdecl(rt, gva::GetMatchPeriod, self)) == kPeriodShootout ||
        static_cast<int32_t>(call_cdecl(rt, gva::GetMatchSituation, self)) == kSituationNoView)
        return;
    call_cdecl(rt, gva::RequestCameraView, self, {load32(load32(view))});
    call_cdecl(rt, gva::SetCameraWord850, self, {1});
    // The setting keeps the definition's first word, the same value that was requested, and not
    // the cursor's index.
    store32(kCameraViewSetting, load32(load32(view)));
}

// The menu driven by its pad: by the installed list.
void drive_menu(Routine& rt, GuestVa bp, GuestVa self) {
    const uint32_t b = word(bp, input::kButtons);
    const GuestVa list = load32(kCurrentCursorList);
    if (list == kConfirmList) {
        // With neither a confirm button nor a pause button pressed, the press can only pick an
        // answer. The choice word is what gets acted on and the cursor is what gets drawn, so the
        // two are set together.
        if ((b & kConfirmButtons) == 0 && (b & load32(kPauseButtons)) == 0) {
            if (b & kBack) {
                store32(kCursorIndex, 0);
                store32(kConfirmChoice, 1);
                sfx(rt, kSfxBack, self);
            } else if (b & kForward) {
                store32(kCursorIndex, 1);
                store32(kConfirmChoice, 2);
                sfx(rt, kSfxForward, self);
            }
        } else if (load32(kConfirmChoice) == 2) {
            // Kind 0 marks the match result as done and closes with choice 3; the other kinds
            // close with choice 1.
            if (load32(kConfirmKind) == 0) {
                store32(kMatchResultDone, 1);
                call_cdecl(rt, gva::ClosePauseMenuChoice3, self, {0});
            } else {
                rt.call(gva::CloseInGameMenu, self);
                call_cdecl(rt, gva::SetFlowChoice4, self, {1});
            }
        } else {
            // The question was declined: the kind goes back to 0 so that the next question doesn't
            // inherit it, and the list kept in kReturnList is installed again.
            store32(kConfirmKind, 0);
            sfx(rt, kSfxConfirm, self);
            call_cdecl(rt, gva::SetCursorList, self, {load32(kReturnList)});
        }
    } else if (list == kPresetList) {
        if (b & kConfirmButtons) {
            store32(kPauseHidden, 0);
            store32(kStatsCaption, 0);
            sfx(rt, kSfxConfirm, self);
            call_cdecl(rt, gva::SetCursorList, self, {kMainList});
        }
    } else if (list == kCameraViewList) {
        if (b & (kForward | kBack)) {
            const bool forward = (b & kForward) != 0;
            // The view is requested and the sound played only when the cursor found a view;
            // otherwise the press has no effect.
            if (step_camera_view(rt, forward, self)) {
                apply_camera_view(rt, at(bp, input::kView), self);
                sfx(rt, forward ? kSfxForward : kSfxBack, self);
            }
        } else if (b & kConfirmButtons) {
            call_cdecl(rt, gva::SetCursorList, self, {kMainList});
            sfx(rt, kSfxConfirm, self);
        }
    } else {
        const GuestVa e = word(bp, input::kEntry);
        if (b & kForward) {
            // The next entry is checked before moving, because the list has no stored length: a
            // first word of -1 there means the cursor is already on the last row.
            if (load_s32(e + kCursorEntryBytes) != kListEnd) {
                sfx(rt, kSfxForward, self);
                store32(kCursorIndex, load32(kCursorIndex) + 1);
            }
        } else if (b & kBack) {
            if (load32(kCursorIndex) != 0) {
                sfx(rt, kSfxBack, self);
                store32(kCursorIndex, load32(kCursorIndex) - 1);
            }
        } else if (b & kConfirmButtons) {
            sfx(rt, kSfxConfirm, self);
            // The resume row doesn't close the menu here. It makes the owner negative, 2 becoming
            // -2, and the menu closes once that pad has let go of the confirm buttons. Other rows
            // call the routine at entry + 4 with the word at entry + 8.
            if (load_s32(e) == kResumeRowText)
                store32(kPauseOwner, static_cast<uint32_t>(-owner_magnitude(rt, self)));
            else
                call_cdecl_indirect(rt, load32(e + 4), self, {load32(e + 8)});
        }
    }
}

// The side-join panel's pad: the answer picked, or confirmed.
void answer_side_join(Routine& rt, GuestVa bp, GuestVa self) {
    const uint32_t b = word(bp, input::kButtons);
    if ((b & kConfirmButtons) == 0) {
        // A press towards the answer already chosen does nothing and makes no sound.
        if ((b & kJoinButton) && load32(kJoinChoice) == 0) {
            store32(kJoinChoice, 1);
            sfx(rt, kSfxJoin, self);
        } else if ((b & kDeclineButton) && load32(kJoinChoice) == 1) {
            store32(kJoinChoice, 0);
            sfx(rt, kSfxDecline, self);
        }
        return;
    }
    if (load32(kJoinChoice) == 1) {
        // The pads are counted again because sides may have changed since the panel opened. The
        // side and second word of the last pad counted are kept for the assignment below.
        store32(at(bp, input::kCount), 0);
        for (store32(at(bp, input::kPad), 0); word(bp, input::kPad) < kPads;
             store32(at(bp, input::kPad), word(bp, input::kPad) + 1)) {
            const uint32_t side = call_cdecl(rt, gva::GetControllerSide, self, {word(bp, input::kPad)});
            if (static_cast<int32_t>(side) < 0) continue;
            store32(at(bp, input::kCount), word(bp, input::kCount) + 1);
            store32(at(bp, input::kSide), side);
            store32(at(bp, input::kWord2), call_cdecl(rt, gva::GetControllerSlotWord2, self, {word(bp, input::kPad)}));
        }
        const uint32_t pad = load32(kSideJoinPad);
        const int32_t sided = load_s32(at(bp, input::kCount));
        // With no sided pad, the joining pad gets side 0 and word 0. With one, it gets the
        // opposite of each, since ^ 1 swaps 0 and 1. With two or more, nothing is assigned.
        if (sided < 2) {
            call_cdecl(rt, gva::SetControllerSide, self, {pad, sided == 0 ? 0 : word(bp, input::kSide) ^ 1});
            call_cdecl(rt, gva::SetControllerSlotWord2, self, {pad, sided == 0 ? 0 : word(bp, input::kWord2) ^ 1});
            // The side is read back after being set, and the pad number goes into the first word
            // of that side's list before the pads are assigned to players.
            const GuestVa pads = call_cdecl(rt, gva::SideListAddr, self, {call_cdecl(rt, gva::GetControllerSide, self, {pad})});
            store32(pads, load32(kSideJoinPad));
            call_cdecl(rt, gva::AssignSidePadsToPlayers, self, {call_cdecl(rt, gva::GetControllerSide, self, {pad})});
        }
    }
    // Both answers end here: the choice returns to 0 and the pad to -1, which closes the offer,
    // before the menu itself is closed.
    store32(kJoinChoice, 0);
    store32(kSideJoinPad, 0xFFFFFFFF);
    call_cdecl(rt, gva::CloseInGameMenuForSituation, self, {0});
    sfx(rt, kSfxConfirm, self);
}
}  // namespace
}  // namespace guest

// (pad): one pad's buttons this frame: the pause menu driven by its owner, opened by a pause
// button, or a pad without a side offered to join; one action per press.
GUEST_FUNCTION(PauseMenuHandleInput, 0x0C10BA) {
    using namespace guest;
    namespace input = guest::input;
    constexpr GuestVa self = gva::PauseMenuHandleInput;
    frame_enter(input::kLocals);
    const GuestVa bp = cpu.ebp;
    const auto leave = [&] {
        frame_leave();
        ret();
    };
    const uint32_t mode = call_cdecl(*this, gva::StateBGetMode, self);
    if (mode == 1 || mode == 2) return leave();
    // The entry address skips the heading, so cursor 0 points to entry 1. It is computed before
    // the input is handled, and drive_menu reads it only for lists without a branch of their own.
    store32(at(bp, input::kEntry), load32(kCurrentCursorList) + kCursorEntryBytes * (load32(kCursorIndex) + 1));
    store32(at(bp, input::kButtons), call_cdecl(*this, gva::PadGetButtonMask, self, {arg32(0) & 0xFF}));
    const uint32_t b = word(bp, input::kButtons);
    const GuestVa held = kPadHeld + 4 * arg32(0);
    // This is the second half of the resume row. If pad 1 resumed, the owner is -2, and the menu
    // closes on the first frame in which pad 1 holds no confirm button. Until then, input from
    // every pad is ignored.
    if (load_s32(kPauseOwner) < 0) {
        if (static_cast<int32_t>(arg32(0) + 1) == owner_magnitude(*this, self) && (b & kConfirmButtons) == 0)
            call_cdecl(*this, gva::CloseInGameMenuForSituation, self, {0});
        return leave();
    }
    // Only a frame with no buttons at all clears the held word. Moving from one button to another
    // without letting go counts as the same press and does nothing.
    if (b == 0) {
        store32(held, 0);
        return leave();
    }
    if (load32(held) != 0) return leave();
    // The held word is set before the press is acted on, so a press that leads to no action is
    // used up as well.
    store32(held, 1);
    const int32_t owner = load_s32(kPauseOwner);
    if (owner == static_cast<int32_t>(arg32(0) + 1) || owner == kEveryPad) {
        drive_menu(*this, bp, self);
        return leave();
    }
    if (load_s32(kSideJoinPad) < 0) {
        // With no offer open, a press goes on only if it includes a pause button, nobody owns the
        // menu and the game state is 7.
        if ((b & load32(kPauseButtons)) == 0 || load32(kPauseOwner) != 0 ||
            static_cast<int32_t>(call_cdecl(*this, gva::GetGameState, self)) != kGameStateMatch)
            return leave();
        const int32_t side = load_s16(kControllerSlots + kControllerSlotBytes * arg32(0));
        if (side >= 0) {
            call_cdecl(*this, gva::OpenInGameMenu, self, {arg32(0)});
            return leave();
        }
        // A side of -99 rules out the offer; other negative values let the pad be offered a side.
        if (side == kNoSideEver) return leave();
        store32(at(bp, input::kCount), 0);
        store32(at(bp, input::kPad), 0);
        // The shared tail ends the frame and returns by itself, so this path must not go through
        // `leave`.
        return count_sided_pads_then_offer(*this, bp, self);
    }
    if (arg32(0) == load32(kSideJoinPad)) answer_side_join(*this, bp, self);
    leave();
}

// The pad count's step to the next pad, on the frame of the running call.
GUEST_FUNCTION(PauseMenuHandleInputNextPad, 0x0C17E4) {
    // This entry builds no frame of its own: it takes the ebp of the running PauseMenuHandleInput
    // call, whose slots and pad argument it continues to use.
    const GuestVa bp = cpu.ebp_frame;
    store32(guest::at(bp, guest::input::kPad), guest::word(bp, guest::input::kPad) + 1);
    guest::count_sided_pads_then_offer(*this, bp, gva::PauseMenuHandleInput);
}

// The pad count's increment, then the step.
GUEST_FUNCTION(PauseMenuHandleInputCountPad, 0x0C1804) {
    const GuestVa bp = cpu.ebp_frame;
    store32(guest::at(bp, guest::input::kCount), guest::word(bp, guest::input::kCount) + 1);
    // The frame pointer is put back before the jump because the next step reads it. A jump is used
    // instead of a call so that no return address is added above the frame.
    cpu.ebp_frame = bp;
    jump(gva::PauseMenuHandleInputNextPad);
}
