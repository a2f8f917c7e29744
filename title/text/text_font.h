#pragma once
// The title's bitmap font and its text-quad queue: where they live in guest memory, the text
// routines other files of the family call, and the steps they share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"

// The queue is emptied at the start of every frame by the main loop, under this name.
GUEST_EXTERN(TextFrameReset, 0x0E3690)
GUEST_EXTERN(DrawTextScaled, 0x0E3707)
GUEST_EXTERN(FindSpecialGlyph, 0x0E3C7E)
GUEST_EXTERN(TextWidth, 0x0E3CF4)
GUEST_EXTERN(TextWidthF, 0x0E3E67)
GUEST_EXTERN(SetRenderState14, 0x0E3511)

namespace textfont {

// Title globals.
inline constexpr GuestVa kFontSize = 0x359550;           // f32: advance of a space
inline constexpr GuestVa kTextQuadCount = 0x359554;      // i32: quads queued, 0..512
inline constexpr GuestVa kTextQuads = 0x359558;          // TextQuad[512]
inline constexpr GuestVa kFontTexture = 0x367590;        // EngTexture of the font, 0 for none
inline constexpr GuestVa kGlyphTablePointer = 0x367594;  // the glyph table in use

// Title data.
inline constexpr GuestVa kGlyphTable = 0x2926F8;         // Glyph records, ended by the terminator width
inline constexpr GuestVa kGlyphYOffset = 0x29311C;       // f32 per glyph index
inline constexpr GuestVa kFontDictStream = 0x293198;     // stream of the font's texture dictionary
inline constexpr GuestVa kFontTextureName = 0x2931AC;
inline constexpr GuestVa kSpecialGlyphChars = 0x2931B8;  // characters with glyph index 36 + position

// Title constants.
inline constexpr GuestVa kScaledSpacing = 0x2311C8;  // glyph spacing when the scale is not 1.0
inline constexpr GuestVa kUnitSpacing = 0x2311DC;    // spacing at 1.0; line gap at other scales
inline constexpr GuestVa kTerminatorWidth = 0x2311D8;
inline constexpr GuestVa kUnitLineFactor = 0x232274;  // line height over the font size at 1.0
inline constexpr GuestVa kTextureSize = 0x232498;     // texels

// Glyph: f32 x, y, w, h in texels, then uLeft, uRight, vTop, vBottom.
inline constexpr uint32_t kGlyphBytes = 32;
inline constexpr uint32_t kGlyphX = 0, kGlyphY = 4, kGlyphW = 8, kGlyphH = 12;
inline constexpr uint32_t kGlyphULeft = 16, kGlyphURight = 20, kGlyphVTop = 24, kGlyphVBottom = 28;
// Glyphs at this index and above sit above the line by their y offset.
inline constexpr int32_t kFirstRaisedGlyph = 54;
inline constexpr int32_t kFirstSpecialGlyph = 36;
inline constexpr int32_t kNoGlyph = -1;

// TextQuad: four pre-transformed vertices {x, y, z, 1/w, colour, u, v} in strip order.
inline constexpr uint32_t kQuadCapacity = 512;
inline constexpr uint32_t kQuadBytes = 112, kVertexBytes = 28;
inline constexpr uint32_t kVertexX = 0, kVertexY = 4, kVertexZ = 8, kVertexRhw = 12, kVertexColour = 16,
                          kVertexU = 20, kVertexV = 24;

// Scale 1.0 is told apart by its bit pattern: only exactly 1.0f takes the unit rules.
inline constexpr uint32_t kUnitScaleBits = 0x3F800000;

}  // namespace textfont

namespace guest::textsteps {

// st(0) = the line advance at the scale in argument slot `scale_slot`: at 1.0 the unit line
// factor times the font size, otherwise the line gap plus scale times the font size.
inline void line_advance(Routine& rt, unsigned scale_slot) {
    using namespace textfont;
    if (arg32(scale_slot) == kUnitScaleBits) {
        rt.fld(K(kUnitLineFactor));
        rt.fmul(loadf32(kFontSize));
    } else {
        rt.fld(argf32(scale_slot));
        rt.fmul(loadf32(kFontSize));
        rt.fadd(K(kUnitSpacing));
    }
}

// EngSetRenderState(state, value), its answer left in eax.
inline void set_render_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    push32(value);
    push32(state);
    rt.call(gva::EngSetRenderState, self);
    pop_args(8);
}

}  // namespace guest::textsteps
