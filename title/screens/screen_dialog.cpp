// The modal dialog box of the front-end screens: the opener, the frame that draws the box over
// the screen every frame (message, yes/no, one- or two-row chooser, text entry, the two storage
// choosers), and the writers that lay out one text at one of the box's items. Each call pushes
// the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

// Routines of the flow, which stands beside this one in the layer order: named here rather than
// by including its headers.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)

namespace guest {
namespace {
using namespace screens;
using namespace screens::dialog;

constexpr GuestVa kScreenTransition = 0x343848, kRequestedScreen = 0x343898;
constexpr uint32_t kNoScreen = 0xFFFFFFFF, kMinusOne = 0xBF800000, kHalf = 0x3F000000, kOne = 0x3F800000,
                   kOneAndHalf = 0x3FC00000, kWrapWidth = 0x438C0000;  // 280.0
constexpr GuestVa kCentreX = 0x23228C, kCentreY = 0x232530, kScreenDivisor = 0x2311DC, kYesNoShift = 0x232508;
constexpr GuestVa kScreenEffectsDone = 0x34B5CC;
constexpr GuestVa kUnitFormat = 0x2B3C68, kUnitSaveLists = 0x33D8F4;
constexpr uint32_t kUnitListBytes = 36, kUnitListCount = 12, kUnitCount = 9;
constexpr uint32_t kSaveKey = 32, kSaveState = 36;
constexpr uint32_t kTextButton = 15, kTextYes = 50, kTextNo = 51, kTextNoUnit = 56, kTextNoUnitNote = 57,
                   kTextNoSaves = 430, kTextNotReadable = 470;
constexpr uint32_t kAlignCentred = 1, kAlignLeft = 0;

// Keys of the box's items.
constexpr uint32_t kKeyButton = 1, kKeyButtonLabel = 2, kKeyYes = 64, kKeyNo = 65;

// The box's item of `key` at its place in the frame drawn this frame.
void draw_item(Routine& rt, uint32_t key, GuestVa self) {
    const uint32_t i = call_cdecl(rt, gva::FindDialogItem, self, {key});
    push32(load32(kDialogOffset + 12));
    push32(load32(kDialogOffset + 8));
    push32(load32(kDialogOffset + 4));
    push32(load32(kDialogOffset));
    push32(kStyles);
    push32(kItems + kItemBytes * i);
    rt.call(gva::DrawScreenQuadAt, self);
    pop_args(24);
}

// DrawTextByIdScaled(x, y, id, colour 0, scale, alignment) at item `key` plus the offset.
void draw_text_at(Routine& rt, uint32_t key, uint32_t id, uint32_t scale, uint32_t align, GuestVa local, GuestVa self) {
    const GuestVa item = kItems + kItemBytes * call_cdecl(rt, gva::FindDialogItem, self, {key});
    rt.fld_f32(item + kItemY);
    rt.fadd(loadf32(kDialogOffset + 4));
    rt.fstp_f32(local + 4);
    rt.fld_f32(item + kItemX);
    rt.fadd(loadf32(kDialogOffset));
    rt.fstp_f32(local);
    call_cdecl(rt, gva::DrawTextByIdScaled, self, {load32(local), load32(local + 4), id, 0, scale, align});
}

void draw_accept_button(Routine& rt, GuestVa local, GuestVa self) {
    draw_item(rt, kKeyButton, self);
    draw_text_at(rt, kKeyButtonLabel, kTextButton, kOne, kAlignLeft, local, self);
}

// Row arrows by the row's mark: 0 both, 1 only the right one, 2 only the left one.
void draw_arrows(Routine& rt, uint32_t mark, uint32_t left_key, uint32_t right_key, GuestVa self) {
    if (mark == 0 || mark == 2) draw_item(rt, left_key, self);
    if (mark == 0 || mark == 1) draw_item(rt, right_key, self);
}

// The number of storage units 0..8 that are listed.
uint32_t listed_units(Routine& rt, GuestVa self) {
    uint32_t n = 0;
    for (uint32_t u = 0; u < kUnitCount; ++u)
        if (call_cdecl(rt, gva::IsStorageUnitListed, self, {u}) != 0) ++n;
    return n;
}

uint32_t text(Routine& rt, uint32_t id, GuestVa self) { return call_cdecl(rt, gva::GetText, self, {id, 0}); }

// The float v cut to an integer toward zero and back to a float, as the writers place texts.
uint32_t whole(Routine& rt, GuestVa local, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    store32(local, cpu.eax);
    rt.fild32(local);
    rt.fstp_f32(local);
    return load32(local);
}

// (text, colour): the text laid out at the item `key`, centred and wrapped at 280.0.
// The colour rules of the writers: the argument, white with flag 0x10 (the body), grey unless
// the row is selected (the two chooser rows).
enum class Colour { kArgument, kBody, kRow0, kRow1 };

void write_element(Routine& rt, uint32_t key, Colour rule, uint32_t vertical, GuestVa self) {
    frame_enter(8);
    const bool body = rule == Colour::kBody;
    uint32_t colour = arg32(1);
    if (body && (load32(kFlags) & kBodyWhite)) colour = 0;
    if (rule == Colour::kRow0 && colour == 0 && load32(kRow) != 0) colour = 4;
    if (rule == Colour::kRow1 && colour == 0 && load32(kRow) != 1) colour = 4;
    const uint32_t scale = body ? load32(kTextScale) : kOne;
    const GuestVa local = cpu.ebp - 8;
    const GuestVa item = kItems + kItemBytes * call_cdecl(rt, gva::FindDialogItem, self, {key});
    if (body) {
        rt.fld_f32(kTextHeight);
        rt.fadd(K(kScreenDivisor));
        rt.fld_f32(item + kItemY);
        rt.fadd(rt.st(1));
        if ((load32(kFlags) & 7) == 0) rt.fadd(rt.st(1));
        rt.fadd(loadf32(kDialogOffset + 4));
        rt.fstp_st(1);
    } else {
        rt.fld_f32(item + kItemY);
        rt.fadd(loadf32(kDialogOffset + 4));
    }
    const uint32_t y = whole(rt, local, self);
    rt.fld_f32(item + kItemX);
    rt.fadd(loadf32(kDialogOffset));
    const uint32_t x = whole(rt, local + 4, self);
    call_cdecl(rt, gva::LayoutText, self, {x, y, arg32(0), colour, scale, kAlignCentred, vertical, kWrapWidth});
    frame_leave();
    ret();
}

// (id, colour): the form-0 text of the id handed to the writer at `writer`.
void write_by_id(Routine& rt, GuestVa writer, GuestVa self) {
    frame_enter();
    const uint32_t t = text(rt, arg32(0), self);
    call_cdecl(rt, writer, self, {t, arg32(1)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (title, body, value, flags, count, edit, edit max, edit width) -> 1: every field of the box
// stored, state opening.
GUEST_FUNCTION(OpenScreenDialog, 0x0F298D) {
    constexpr GuestVa self = gva::OpenScreenDialog;
    frame_enter();
    if (!(load32(kFlags) & kKeepTransition) && load32(kRequestedScreen) != kNoScreen)
        store32(kScreenTransition, kMinusOne);
    store32(kTextScale, load32(kNextTextScale));
    store32(kTitleText, arg32(0));
    store32(kBodyText, arg32(1));
    store32(kValue0, arg32(2));
    store32(kCount0, arg32(4));
    store32(kFlags, arg32(3));
    store32(kState, kOpening);
    store32(kOpenTimer, kHalf);
    store32(kEditText, arg32(5));
    store32(kEditMax, arg32(6));
    store32(kEditWidth, arg32(7));
    store32(kValue1, 0);
    store32(kCount1, 0);
    store32(cpu.ebp - 4, call_cdecl(*this, gva::GetCameraBufferWidth, self));
    fild32(cpu.ebp - 4);
    fsub(K(kCentreX));
    fdiv(K(kScreenDivisor));
    fstp_f32(kX);
    store32(cpu.ebp - 4, call_cdecl(*this, gva::GetCameraBufferHeight, self));
    fild32(cpu.ebp - 4);
    fsub(K(kCentreY));
    fdiv(K(kScreenDivisor));
    fstp_f32(kY);
    store32(kArrow0, 0);
    store32(kArrow1, 0);
    if (arg32(3) & kUnitSaves) store32(kFlags, load32(kFlags) | kWrap | kChooser);
    if (load32(kFlags) & kUnits) store32(kFlags, load32(kFlags) | kChooser);
    store32(kRow, 0);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (title id, body id, value, flags, count, edit, edit max, edit width): the texts fetched (the
// body in form 1 with flag 0x100), then the opener.
GUEST_FUNCTION(OpenScreenDialogById, 0x0F2ACA) {
    constexpr GuestVa self = gva::OpenScreenDialogById;
    frame_enter();
    store32(kTextScale, load32(kNextTextScale));
    const uint32_t body = call_cdecl(*this, gva::GetText, self, {arg32(1), (arg32(3) & kBodyForm1) ? 1u : 0u});
    const uint32_t title = call_cdecl(*this, gva::GetText, self, {arg32(0), 0});
    call_cdecl(*this, gva::OpenScreenDialog, self,
               {title, body, arg32(2), arg32(3), arg32(4), arg32(5), arg32(6), arg32(7)});
    frame_leave();
    ret();
}

// (key) -> the index of the box's item of the key, -1 when absent.
GUEST_FUNCTION(FindDialogItem, 0x0F39AD) {
    frame_enter();
    cpu.eax = kNoItem;
    for (GuestVa pair = kItemKeys; load16(pair) != 0xFFFF; pair += 4) {
        if (load16(pair + 2) == arg32(0)) {
            cpu.eax = load16(pair);
            break;
        }
    }
    frame_leave();
    ret();
}

// (scale): the body-text scale of the next box.
GUEST_FUNCTION(SetDialogTextScale, 0x0F3A01) {
    store32(kNextTextScale, stack_arg32(0));
    ret();
}

// (text, colour): one text of the box at its item.
GUEST_FUNCTION(DrawDialogTitleText, 0x0F3A0E) { write_element(*this, 16, Colour::kArgument, 3, gva::DrawDialogTitleText); }
GUEST_FUNCTION(DrawDialogBodyText, 0x0F3A81) { write_element(*this, 18, Colour::kBody, 1, gva::DrawDialogBodyText); }
GUEST_FUNCTION(DrawDialogChooserText, 0x0F3B39) {
    write_element(*this, 39, Colour::kArgument, 4, gva::DrawDialogChooserText);
}
GUEST_FUNCTION(DrawDialogRow0Text, 0x0F3BAC) { write_element(*this, 40, Colour::kRow0, 1, gva::DrawDialogRow0Text); }
GUEST_FUNCTION(DrawDialogNoteText, 0x0F3C35) { write_element(*this, 55, Colour::kArgument, 3, gva::DrawDialogNoteText); }
GUEST_FUNCTION(DrawDialogRow1Text, 0x0F3CA8) { write_element(*this, 56, Colour::kRow1, 1, gva::DrawDialogRow1Text); }
GUEST_FUNCTION(DrawDialogTitleTextById, 0x0F3D31) {
    write_by_id(*this, gva::DrawDialogTitleText, gva::DrawDialogTitleTextById);
}
GUEST_FUNCTION(DrawDialogBodyTextById, 0x0F3D51) {
    write_by_id(*this, gva::DrawDialogBodyText, gva::DrawDialogBodyTextById);
}
GUEST_FUNCTION(DrawDialogChooserTextById, 0x0F3D71) {
    write_by_id(*this, gva::DrawDialogChooserText, gva::DrawDialogChooserTextById);
}
GUEST_FUNCTION(DrawDialogRow0TextById, 0x0F3D91) {
    write_by_id(*this, gva::DrawDialogRow0Text, gva::DrawDialogRow0TextById);
}
GUEST_FUNCTION(DrawDialogNoteTextById, 0x0F3DB1) {
    write_by_id(*this, gva::DrawDialogNoteText, gva::DrawDialogNoteTextById);
}
GUEST_FUNCTION(DrawDialogRow1TextById, 0x0F3DD1) {
    write_by_id(*this, gva::DrawDialogRow1Text, gva::DrawDialogRow1TextById);
}

// () -> 1 when a box is open and was drawn over the screen, 0 (nothing touched) without one.
GUEST_FUNCTION(RunScreenFrame, 0x0F2B64) {
    constexpr GuestVa self = gva::RunScreenFrame;
    if (load32(kState) == kNone) {
        cpu.eax = 0;
        return ret();
    }
    frame_enter(16 + 8 + 260);
    const GuestVa offset = cpu.ebp - 16, local = cpu.ebp - 24, line = cpu.ebp - 284;
    call_cdecl(*this, gva::UpdateTimedSlots, self);
    call_cdecl(*this, gva::DrawEffectList0, self);
    store32(kScreenEffectsDone, 1);
    call_cdecl(*this, gva::DrawScreenItemGroupAt, self, {offset, kFrameGroup, load32(kX), load32(kY), 0});
    for (uint32_t k = 0; k < 4; ++k) store32(kDialogOffset + 4 * k, load32(offset + 4 * k));
    if (load32(kFlags) & kButtonAlways) draw_accept_button(*this, local, self);
    if (!(load32(kFlags) & kNoTitle)) call_cdecl(*this, gva::DrawDialogTitleText, self, {load32(kTitleText), 5});

    const uint32_t flags = load32(kFlags);
    if (flags & kChooser) {
        call_cdecl(*this, gva::DrawDialogChooserText, self, {load32(kBodyText), 7});
        const bool row0 = load32(kRow) == 0;
        draw_item(*this, row0 ? 32 : 37, self);
        if (static_cast<int32_t>(load32(kCount0)) > 0) draw_item(*this, row0 ? 34 : 38, self);
        if (!(load32(kFlags) & kTextEntry) && load32(kRow) == 0) draw_item(*this, 33, self);
        if (static_cast<int32_t>(load32(kCount0)) > 0) draw_arrows(*this, load32(kArrow0), 35, 36, self);
        if ((load32(kFlags) & kTextEntry) && load32(kEditText) != 0) {
            const GuestVa edit = load32(kEditText);
            const uint32_t n = call_cdecl(*this, gva::CrtStrlen, self, {edit});
            if (n > 0) {
                if (load8(edit + n - 1) == ' ') {
                    store8(edit + n - 1, '[');
                    call_cdecl(*this, gva::DrawDialogRow0Text, self, {edit, 0});
                    store8(edit + n - 1, ' ');
                } else {
                    call_cdecl(*this, gva::DrawDialogRow0Text, self, {edit, 0});
                }
            }
        }
        if (load32(kFlags) & kSecondRow) {
            const bool row1 = load32(kRow) == 1;
            draw_item(*this, row1 ? 48 : 53, self);
            if (static_cast<int32_t>(load32(kCount1)) > 0) draw_item(*this, row1 ? 50 : 54, self);
            if (row1) draw_item(*this, 49, self);
            if (static_cast<int32_t>(load32(kCount1)) > 0) draw_arrows(*this, load32(kArrow1), 51, 52, self);
        }
        draw_accept_button(*this, local, self);
    } else if (flags & kYesNo) {
        call_cdecl(*this, gva::DrawDialogBodyText, self, {load32(kBodyText), 7});
        draw_text_at(*this, kKeyYes, kTextYes, kOneAndHalf, kAlignCentred, local, self);
        draw_text_at(*this, kKeyNo, kTextNo, kOneAndHalf, kAlignCentred, local, self);
        for (const uint32_t key : {80u, 81u, 82u}) {
            const uint32_t i = call_cdecl(*this, gva::FindDialogItem, self, {key});
            push32(load32(kDialogOffset + 12));
            push32(load32(kDialogOffset + 8));
            push32(load32(kDialogOffset + 4));
            fld_f32(kDialogOffset);
            if (load32(kValue0) == 0) fadd(K(kYesNoShift));
            cpu.esp -= 4;
            fstp_f32(cpu.esp);
            push32(kStyles);
            push32(kItems + kItemBytes * i);
            call(gva::DrawScreenQuadAt, self);
            pop_args(24);
        }
        draw_accept_button(*this, local, self);
    } else if (flags & kMessage) {
        call_cdecl(*this, gva::DrawDialogBodyText, self, {load32(kBodyText), 7});
        draw_accept_button(*this, local, self);
    } else {
        call_cdecl(*this, gva::DrawDialogBodyText, self, {load32(kBodyText), 0});
    }

    if (load32(kFlags) & kUnitSaves) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t n = listed_units(*this, self);
        store32(kCount0, n);
        if (n > 0) {
            const uint32_t count = call_cdecl(*this, gva::CountUnitSaves, self, {0});
            store32(kCount0, count);
            uint32_t row = 0;
            if (count == 0) {
                row = text(*this, kTextNoSaves, self);
            } else {
                if (static_cast<int32_t>(load32(kValue0)) > static_cast<int32_t>(count)) store32(kValue0, 0);
                const GuestVa save = call_cdecl(*this, gva::GetUnitSave, self, {0, load32(kValue0)});
                if (save != 0 && load32(save + kSaveState) == 1 && load32(save + kSaveKey) != 0 && load8(save) != 0)
                    row = save;
                else
                    row = text(*this, kTextNotReadable, self);
            }
            call_cdecl(*this, gva::DrawDialogRow0Text, self, {row, 0});
        } else {
            call_cdecl(*this, gva::DrawDialogRow0Text, self, {text(*this, kTextNoUnit, self), 0});
            call_cdecl(*this, gva::DrawDialogNoteText, self, {text(*this, kTextNoUnitNote, self), 0});
            store32(kFlags, load32(kFlags) & ~kSecondRow);
        }
        if (load32(kCount0) == 0) store32(kCount0, 1);
        if (load32(kCount1) == 0) store32(kCount1, 1);
    }
    if (load32(kFlags) & kUnits) {
        call_cdecl(*this, gva::StorageScreenStep, self);
        const uint32_t n = listed_units(*this, self);
        store32(kCount0, n);
        if (n == 0) {
            call_cdecl(*this, gva::DrawDialogRow0Text, self, {text(*this, kTextNoUnit, self), 0});
        } else {
            while (call_cdecl(*this, gva::IsStorageUnitListed, self, {load32(kValue0)}) == 0) {
                store32(kValue0, load32(kValue0) + 1);
                if (load32(kValue0) == kUnitCount) store32(kValue0, 0);
            }
            call_cdecl(*this, gva::CrtSprintf, self,
                       {line, kUnitFormat, load32(kUnitSaveLists + kUnitListBytes * load32(kValue0) + kUnitListCount)});
            call_cdecl(*this, gva::DrawDialogRow0Text, self, {line, 0});
        }
        if (load32(kCount0) == 0) store32(kCount0, 1);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
