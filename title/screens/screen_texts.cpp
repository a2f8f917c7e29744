// Item texts and item groups over the sprite quads. An item's flags choose how its text is
// drawn: a screen title, the alignment on its point, the colour, the size, raised above the
// point, with a black shadow. A group names a block of one item array by keys, with the key
// table and the style table that draw it. Each call pushes the calling routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

// A routine of the flow family, which stands beside this one in the layer order: named here
// rather than by including its header.
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)

namespace guest {
namespace {
using namespace screens;

constexpr GuestVa kShadowDivisorId = 0x2313EC, kShadowDivisorString = 0x231210;
constexpr uint32_t kScale1 = 0x3F800000, kScale15 = 0x3FC00000, kScale2 = 0x40000000;
constexpr uint32_t kShadowColour = 1;
constexpr int16_t kEndOfKeys = -1;

// The text layer's colour code of an item's colour field; unlisted fields are white (0).
uint32_t colour_code(uint32_t flags) {
    switch (flags & kTextColour) {
        case 0x100: return 1;
        case 0x200: return 8;
        case 0x300: return 7;
        case 0x400: return 4;
        case 0x800: return 9;
        default: return 0;
    }
}

uint32_t alignment(uint32_t flags) { return (flags & kTextCentred) ? 1 : (flags & kTextEnds) ? 2 : 0; }

uint32_t scale_bits(uint32_t flags) {
    return (flags & kTextScale15) ? kScale15 : (flags & kTextScale2) ? kScale2 : kScale1;
}

// st(0) pushed as a float argument and popped.
void push_st0(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}

// The frame of the text drawers: x, y, the scale and the shadow distance, each a float.
struct TextFrame {
    static constexpr uint32_t kBytes = 16;
    GuestVa x, y, scale, shadow;
    static TextFrame at(GuestVa ebp) { return {ebp - 4, ebp - 8, ebp - 12, ebp - 16}; }
};

// Steps 3 to 9 of an item text: the point (shifted by the screen offset, raised by the text
// height times the scale), the shadow first at (x + s, y + s) in black, then the text. `text`
// is the text id or the string, `draw` the text layer's routine for it.
void draw_item_text(Routine& rt, GuestVa item, uint32_t text, GuestVa draw, GuestVa divisor, GuestVa self) {
    const TextFrame f = TextFrame::at(cpu.ebp);
    const uint32_t flags = load32(item + kItemFlags);
    const uint32_t align = alignment(flags), colour = colour_code(flags);
    store32(f.x, load32(item + kItemX));
    store32(f.y, load32(item + kItemY));
    if (flags & kOffset) {
        rt.fild32(kOffsetX);
        rt.fadd(loadf32(f.x));
        rt.fstp_f32(f.x);
        rt.fild32(kOffsetY);
        rt.fadd(loadf32(f.y));
        rt.fstp_f32(f.y);
    }
    store32(f.scale, scale_bits(flags));
    if (flags & kTextRaised) {
        rt.fld_f32(kTextHeight);
        rt.fmul(loadf32(f.scale));
        rt.fsubr(loadf32(f.y));
        rt.fstp_f32(f.y);
    }
    if (flags & kTextShadow) {
        rt.fld_f32(kTextHeight);
        rt.fmul(loadf32(f.scale));
        rt.fdiv(K(divisor));
        rt.fstp_f32(f.shadow);
        push32(align);
        push32(load32(f.scale));
        push32(kShadowColour);
        push32(text);
        rt.fld_f32(f.y);
        rt.fadd(loadf32(f.shadow));
        push_st0(rt);
        rt.fld_f32(f.x);
        rt.fadd(loadf32(f.shadow));
        push_st0(rt);
        rt.call(draw, self);
        pop_args(24);
    }
    call_cdecl(rt, draw, self, {load32(f.x), load32(f.y), text, colour, load32(f.scale), align});
}


// The item of a group's key: its array + 28 * the key table's index. A key the table lacks
// names no item (0), so nothing before the array is read or written.
GuestVa group_item(Routine& rt, GuestVa group, int16_t key, GuestVa self) {
    const uint32_t index = call_cdecl(rt, gva::FindScreenItem, self, {static_cast<uint32_t>(int32_t{key}), load32(group)});
    return index == kNoItem ? 0 : load32(group + 4) + kItemBytes * index;
}

// Every listed item of the group drawn at the offset (four words at `offset`), then given the
// bits when they are not 0.
void draw_group(Routine& rt, GuestVa group, GuestVa offset, uint32_t bits, GuestVa self) {
    for (GuestVa key = group + 14; load_s16(key) != kEndOfKeys; key += 2) {
        const GuestVa item = group_item(rt, group, load_s16(key), self);
        if (item == 0) continue;
        call_cdecl(rt, gva::DrawScreenQuadAt, self,
                   {item, load32(group + 8), load32(offset), load32(offset + 4), load32(offset + 8),
                    load32(offset + 12)});
        if (bits != 0) {
            const GuestVa again = group_item(rt, group, load_s16(key), self);
            if (again != 0) store32(again + kItemFlags, load32(again + kItemFlags) | bits);
        }
    }
}

// The flags of every listed item of the group: ORed with `set`, then ANDed with `keep`.
void mark_group(Routine& rt, GuestVa group, uint32_t set, uint32_t keep, GuestVa self) {
    for (GuestVa key = group + 14; load_s16(key) != kEndOfKeys; key += 2) {
        const GuestVa item = group_item(rt, group, load_s16(key), self);
        if (item != 0) store32(item + kItemFlags, (load32(item + kItemFlags) | set) & keep);
    }
}
}  // namespace
}  // namespace guest

// (item, text id): the text of a shown item by its flags; a title item goes to DrawScreenTitle.
// Nothing for a negative id or a hidden item.
GUEST_FUNCTION(DrawScreenItemText, 0x0C8F1A) {
    constexpr GuestVa self = gva::DrawScreenItemText;
    frame_enter(TextFrame::kBytes);
    const uint32_t flags = load32(arg32(0) + kItemFlags);
    if (static_cast<int32_t>(arg32(1)) >= 0 && (flags & kShown) != 0) {
        if (flags & kTextTitle)
            call_cdecl(*this, gva::DrawScreenTitle, self, {arg32(1)});
        else
            draw_item_text(*this, arg32(0), arg32(1), gva::DrawTextByIdScaled, kShadowDivisorId, self);
    }
    frame_leave();
    ret();
}

// (item, string): as an item text, for a string the screen supplies; the title bit is not read.
// Nothing for a null or empty string or a hidden item.
GUEST_FUNCTION(DrawScreenItemString, 0x0C9100) {
    constexpr GuestVa self = gva::DrawScreenItemString;
    frame_enter(TextFrame::kBytes);
    if (arg32(1) != 0 && load8(arg32(1)) != 0 && (load32(arg32(0) + kItemFlags) & kShown) != 0)
        draw_item_text(*this, arg32(0), arg32(1), gva::DrawTextScaled, kShadowDivisorString, self);
    frame_leave();
    ret();
}

// (): the text of every {item index, text id} pair of the current screen up to index -1, the
// item array read again for every pair.
GUEST_FUNCTION(DrawScreenTexts, 0x0C8E71) {
    constexpr GuestVa self = gva::DrawScreenTexts;
    for (GuestVa pair = load32(kCurrentTextPairs); load_s16(pair) != -1; pair += 4) {
        const GuestVa item = load32(kCurrentItems) + kItemBytes * static_cast<uint32_t>(int32_t{load_s16(pair)});
        call_cdecl(*this, gva::DrawScreenItemText, self, {item, static_cast<uint32_t>(int32_t{load_s16(pair + 2)})});
    }
    ret();
}

// (offset: four words, item, text id): the item's text with the item moved by (dx, dy), then
// moved back by subtracting.
GUEST_FUNCTION(DrawScreenItemTextAt, 0x0CA52D) {
    constexpr GuestVa self = gva::DrawScreenItemTextAt;
    frame_enter();
    move_screen_item(*this, arg32(4), arg_addr(0), arg_addr(1), false);
    call_cdecl(*this, gva::DrawScreenItemText, self, {arg32(4), arg32(5)});
    move_screen_item(*this, arg32(4), arg_addr(0), arg_addr(1), true);
    frame_leave();
    ret();
}

// (result, group, x, y, bits) -> result: the group drawn with its anchor item moved onto (x, y);
// the offset used, {x - anchor.x, y - anchor.y, 0, 0}, goes to the result area. An anchor key
// the table lacks leaves the offset 0.
GUEST_FUNCTION(DrawScreenItemGroupAt, 0x0CA26A) {
    constexpr GuestVa self = gva::DrawScreenItemGroupAt;
    frame_enter(16);
    const GuestVa offset = cpu.ebp - 16;
    for (uint32_t k = 0; k < 4; ++k) store32(offset + 4 * k, 0);
    const GuestVa anchor = group_item(*this, arg32(1), load_s16(arg32(1) + 12), self);
    if (anchor != 0) {
        fld_f32(arg_addr(2));
        fsub(loadf32(anchor + kItemX));
        fstp_f32(offset);
        fld_f32(arg_addr(3));
        fsub(loadf32(anchor + kItemY));
        fstp_f32(offset + 4);
    }
    draw_group(*this, arg32(1), offset, arg32(4), self);
    for (uint32_t k = 0; k < 4; ++k) store32(arg32(0) + 4 * k, load32(offset + 4 * k));
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (group, offset: four words, bits): the group drawn at the offset.
GUEST_FUNCTION(DrawScreenItemGroup, 0x0CA3B0) {
    constexpr GuestVa self = gva::DrawScreenItemGroup;
    frame_enter();
    draw_group(*this, arg32(0), arg_addr(1), arg32(5), self);
    frame_leave();
    ret();
}

// (group, bits): the bits set on every listed item. Reached through the title's data only.
GUEST_FUNCTION(SetScreenItemGroupFlags, 0x0CA46B) {
    frame_enter();
    mark_group(*this, arg32(0), arg32(1), 0xFFFFFFFF, gva::SetScreenItemGroupFlags);
    frame_leave();
    ret();
}

// (group, bits): the bits cleared on every listed item. Reached through the title's data only.
GUEST_FUNCTION(ClearScreenItemGroupFlags, 0x0CA4CA) {
    frame_enter();
    mark_group(*this, arg32(0), 0, ~arg32(1), gva::ClearScreenItemGroupFlags);
    frame_leave();
    ret();
}
