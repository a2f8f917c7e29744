// Font start-up, the glyph lookup of characters other than letters and digits, and the reset of
// the text-quad queue. Each call inside a routine pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/text/text_font.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(SlotObjectFindChild, 0x15B702)
GUEST_EXTERN(SlotObjectLoad, 0x15B629)

GUEST_EXTERN(InitTextFont, 0x0E3530)

namespace guest {
namespace {
using namespace textfont;

// The font's texture dictionary lives in object slot 6, loaded from a stream of kind 2.
constexpr uint32_t kFontSlot = 6, kFontStreamKind = 2;
constexpr uint32_t kFontSizeBits = 0x41200000;   // 10.0f
constexpr uint32_t kQuadRhwBits = 0x3C23D70A;    // 0.01f
// Texture coordinates sample the middle of a texel on every edge.
constexpr double kTexelCentre = 0.5;

// st(0) = (edge + kTexelCentre) / texture size, stored at va.
void store_coordinate(Routine& rt, GuestVa va) {
    rt.fadd(kTexelCentre);
    rt.fdiv(K(kTextureSize));
    rt.fstp_f32(va);
}
}  // namespace
}  // namespace guest

// (): the font and queue start-up of the start-up flow.
GUEST_FUNCTION(InitText, 0x0E3681) {
    push32(1);
    call(gva::InitTextFont, gva::InitText);
    pop_args(4);
    ret();
}

// (unused): loads the font texture, fills in the glyphs' texture coordinates and the depth
// words of every queued vertex, which no text call writes again.
GUEST_FUNCTION(InitTextFont, 0x0E3530) {
    frame_enter(4);
    const GuestVa near_z = cpu.ebp - 4;
    call(gva::EngGetNearScreenZ, gva::InitTextFont);
    fstp_f32(near_z);
    call(gva::TextFrameReset, gva::InitTextFont);

    push32(kFontDictStream);
    push32(kFontStreamKind);
    push32(kFontSlot);
    call(gva::SlotObjectLoad, gva::InitTextFont);
    pop_args(12);
    push32(cpu.eax);
    call(gva::EngTexDictSetCurrent, gva::InitTextFont);
    pop_args(4);
    push32(kFontTextureName);
    push32(kFontSlot);
    call(gva::SlotObjectFindChild, gva::InitTextFont);
    pop_args(8);
    store32(kFontTexture, cpu.eax);
    store32(kFontSize, kFontSizeBits);

    // The record whose width is the terminator's ends the table and keeps its values.
    for (GuestVa g = kGlyphTable;; g += kGlyphBytes) {
        fld_f32(g + kGlyphW);
        if (fcomp(K(kTerminatorWidth)) & kEqual) break;
        fld_f32(g + kGlyphX);
        store_coordinate(*this, g + kGlyphULeft);
        fld_f32(g + kGlyphX);
        fadd(loadf32(g + kGlyphW));
        store_coordinate(*this, g + kGlyphURight);
        fld_f32(g + kGlyphY);
        store_coordinate(*this, g + kGlyphVTop);
        fld_f32(g + kGlyphY);
        fadd(loadf32(g + kGlyphH));
        store_coordinate(*this, g + kGlyphVBottom);
    }

    for (uint32_t q = 0; q < kQuadCapacity; ++q) {
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa v = kTextQuads + kQuadBytes * q + kVertexBytes * k;
            store32(v + kVertexZ, load32(near_z));
            store32(v + kVertexRhw, kQuadRhwBits);
        }
    }
    store32(kGlyphTablePointer, kGlyphTable);
    frame_leave();
    ret();
}

// (): empties the text-quad queue.
GUEST_FUNCTION(TextFrameReset, 0x0E3690) {
    store32(kTextQuadCount, 0);
    ret();
}

// (character pointer, flag pointer) -> 36 + the character's place in the special list, or -1
// for a space or a character without a glyph; *flag = 1 for a raised glyph, else 0.
GUEST_FUNCTION(FindSpecialGlyph, 0x0E3C7E) {
    store32(stack_arg32(1), 0);
    const uint8_t c = load8(stack_arg32(0));
    cpu.eax = static_cast<uint32_t>(kNoGlyph);
    if (c != ' ') {
        int32_t index = kFirstSpecialGlyph;
        for (GuestVa p = kSpecialGlyphChars; load8(p) != 0; ++p, ++index) {
            if (load8(p) == c) {
                if (index >= kFirstRaisedGlyph) store32(stack_arg32(1), 1);
                cpu.eax = static_cast<uint32_t>(index);
                break;
            }
        }
    }
    ret();
}
