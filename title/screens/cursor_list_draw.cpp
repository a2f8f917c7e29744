// The profile caption in the screen's upper right corner and the drawer of a cursor-list menu:
// the caption, the screen title, up to six rows with their backing sprites and texts, the
// selected row's description, highlight and cursor effect, unavailable rows in grey, and the
// shared items of texts 14 and 15. Each call pushes the calling routine's own entry as its
// return address.
//
// The console's sprintf has no bound and the format is the title's data, so the caption is
// formatted with its buffer's size: a longer caption is cut to fit, terminator included.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_items.h"
#include "title/screens/screen_steps.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

// The text layer's DrawText, which no header names, and a routine of the flow family, which
// stands beside this one in the layer order.
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetText, 0x0F093B)

namespace guest {
namespace {
using namespace screens;

constexpr uint32_t kDefaultBits = 0xBF800000;  // -1.0: the axis takes its default
constexpr uint32_t kDefaultX = 0x441C4000, kDefaultY = 0x42200000;  // 625.0, 40.0
constexpr GuestVa kLineGap = 0x231F74, kShiftX = 0x232324, kShiftY = 0x232290, kShadowOffset = 0x2311C8;
constexpr GuestVa kCaptionFormat = 0x28C108, kProfileName = 0x393D2C;
constexpr uint32_t kCaptionText = 47, kCaptionBytes = 264;
constexpr uint32_t kShadowColour = 1, kCaptionColour = 5, kEndsAtPoint = 2;

// The rows' key tables (six i16 keys each), the shared keys of fixed roles and the texts drawn.
constexpr GuestVa kBackingKeys = 0x28C044, kHighlightKeys = 0x28C050, kRowTextKeys = 0x28C05C;
constexpr uint32_t kDescriptionKey = 20, kText14Key = 21, kText15Key = 22, kText15SpriteKey = 24;
constexpr uint32_t kText14 = 14, kText15 = 15;
constexpr GuestVa kListWithoutText14 = 0x28BE00;
// The description: LayoutText at x 502 on the y of key 20, colour 7, centred, vertical mode 3,
// wrap width 230.4.
constexpr uint32_t kDescriptionX = 0x43FB0000, kDescriptionWrap = 0x43666666, kDescriptionColour = 7;
constexpr uint32_t kCentred = 1, kDescriptionMode = 3, kScale1 = 0x3F800000;
constexpr uint32_t kGreyColour = 9;
// The cursor effect, placed on the highlight relative to the first row's highlight.
constexpr uint32_t kCursorEffect = 100;
constexpr GuestVa kEffectOriginX = 0x23132C, kEffectOriginY = 0x232328;
constexpr int32_t kEndOfList = -1;

// The shared item of a key found in `table` (0: the current screen's), or 0 for a key it lacks.
GuestVa shared_item(Routine& rt, uint32_t key, GuestVa table, GuestVa self) {
    return find_item(rt, kSharedItems, key, table, self);
}

uint32_t row_key(GuestVa table, uint32_t row) { return static_cast<uint32_t>(int32_t{load_s16(table + 2 * row)}); }

bool row_unavailable(uint32_t row) { return (load32(kCursorEntryFlags + 4 * row) & kRowUnavailable) != 0; }

// One caption line: the black shadow d pixels right of and below (x, y), then the line in the
// caption colour, both ending at x.
void draw_caption_line(Routine& rt, GuestVa x, GuestVa y, GuestVa text, GuestVa self) {
    push32(kEndsAtPoint);
    push32(kShadowColour);
    push32(text);
    rt.fld_f32(y);
    rt.fadd(K(kShadowOffset));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.fld_f32(x);
    rt.fadd(K(kShadowOffset));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    rt.call(gva::DrawText, self);
    pop_args(20);
    call_cdecl(rt, gva::DrawText, self, {load32(x), load32(y), text, kCaptionColour, kEndsAtPoint});
}
}  // namespace
}  // namespace guest

// (x, y): while save profile 0 is in use, the caption (text 47 through the title's format) and,
// one line lower, the profile's name, each over its shadow. -1.0 on an axis takes its default.
GUEST_FUNCTION(DrawProfileCaption, 0x0C26E7) {
    constexpr GuestVa self = gva::DrawProfileCaption;
    frame_enter(kCaptionBytes + 16);
    const GuestVa caption = cpu.ebp - kCaptionBytes, step = caption - 4, x = caption - 8, y = caption - 12,
                  text = caption - 16;
    if (call_cdecl(*this, gva::IsProfileInUse, self, {0}) != 0) {
        fld_f32(kTextHeight);
        fadd(K(kLineGap));
        fstp_f32(step);
        store32(x, arg32(0) == kDefaultBits ? kDefaultX : arg32(0));
        store32(y, arg32(1) == kDefaultBits ? kDefaultY : arg32(1));
        fld_f32(x);
        fsub(K(kShiftX));
        fstp_f32(x);
        fld_f32(y);
        fadd(K(kShiftY));
        fstp_f32(y);
        store32(text, call_cdecl(*this, gva::GetText, self, {kCaptionText, 0}));
        guest_barrier();
        guest_vsnprintf(caption, kCaptionBytes, kCaptionFormat, text);
        guest_barrier();
        draw_caption_line(*this, x, y, caption, self);
        fld_f32(y);
        fadd(loadf32(step));
        fstp_f32(y);
        if (call_cdecl(*this, gva::IsProfileInUse, self, {0}) == 1) draw_caption_line(*this, x, y, kProfileName, self);
    }
    frame_leave();
    ret();
}

// (): the caption at its default place.
GUEST_FUNCTION(DrawProfileCaptionDefault, 0x0C283D) {
    call_cdecl(*this, gva::DrawProfileCaption, gva::DrawProfileCaptionDefault, {kDefaultBits, kDefaultBits});
    ret();
}

// (): the current cursor list as a menu. A key the shared tables lack names no item and its
// element is left out; a cursor outside the six rows reads the flag word beyond them, as the
// title does.
GUEST_FUNCTION(DrawCursorList, 0x0C2854) {
    constexpr GuestVa self = gva::DrawCursorList;
    frame_enter(8);
    const GuestVa effect_x = cpu.ebp - 4, effect_y = cpu.ebp - 8;
    call_cdecl(*this, gva::DrawProfileCaption, self, {kDefaultBits, kDefaultBits});
    const GuestVa list = load32(kCurrentCursorList);
    call_cdecl(*this, gva::DrawScreenTitle, self, {load32(list)});
    for (uint32_t row = 0; row < kCursorRows; ++row) {
        const GuestVa entry = list + kCursorEntryBytes * (row + 1);
        if (load_s32(entry) == kEndOfList) break;
        const uint32_t id = load32(entry);
        if (const GuestVa backing = shared_item(*this, row_key(kBackingKeys, row), kSharedKeyPairs, self))
            call_cdecl(*this, gva::DrawScreenQuad, self, {backing, kSharedStyles});
        if (row == load32(kCursorIndex)) {
            // The highlight's key is looked up in the current screen's table, its item taken
            // from the shared array, as the title does.
            const GuestVa highlight = shared_item(*this, row_key(kHighlightKeys, row), 0, self);
            if (const GuestVa anchor = shared_item(*this, kDescriptionKey, kSharedKeyPairs, self)) {
                const uint32_t description = call_cdecl(*this, gva::GetText, self, {id, 1});
                call_cdecl(*this, gva::LayoutText, self,
                           {kDescriptionX, load32(anchor + kItemY), description, kDescriptionColour, kScale1, kCentred,
                            kDescriptionMode, kDescriptionWrap});
            }
            if (highlight != 0) {
                call_cdecl(*this, gva::DrawScreenQuad, self, {highlight, kSharedStyles});
                const GuestVa first = shared_item(*this, row_key(kHighlightKeys, 0), 0, self);
                if (first != 0) {
                    effect_coordinate(*this, highlight + kItemX, first + kItemX, kEffectDivisorX, kEffectOriginX,
                                      effect_x);
                    effect_coordinate(*this, highlight + kItemY, first + kItemY, kEffectDivisorY, kEffectOriginY,
                                      effect_y);
                    if (const uint32_t effect = call_cdecl(*this, gva::IsValidEffectId, self, {kCursorEffect})) {
                        if (row_unavailable(row))
                            call_cdecl(*this, gva::StopEffect, self, {effect});
                        else
                            call_cdecl(*this, gva::SetEffectPos, self, {effect, load32(effect_x), load32(effect_y), 0});
                    }
                }
            }
        }
        if (const GuestVa text = shared_item(*this, row_key(kRowTextKeys, row), kSharedKeyPairs, self)) {
            if (row_unavailable(row))
                call_cdecl(*this, gva::DrawTextAtScreenItem, self, {text, id, kScale1, kGreyColour});
            else
                call_cdecl(*this, gva::DrawScreenItemText, self, {text, id});
        }
    }
    if (list != kListWithoutText14) {
        if (const GuestVa item = shared_item(*this, kText14Key, kSharedKeyPairs, self))
            call_cdecl(*this, gva::DrawScreenItemText, self, {item, kText14});
    }
    const bool selected_unavailable = row_unavailable(load32(kCursorIndex));
    if (const GuestVa sprite = shared_item(*this, kText15SpriteKey, kSharedKeyPairs, self))
        store32(sprite + kItemFlags, selected_unavailable ? 0 : kShown);
    if (!selected_unavailable) {
        if (const GuestVa item = shared_item(*this, kText15Key, kSharedKeyPairs, self))
            call_cdecl(*this, gva::DrawScreenItemText, self, {item, kText15});
    }
    frame_leave();
    ret();
}
