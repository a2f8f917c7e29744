#pragma once
// The engine's 2D text: the built-in 8 x 14 font, the font surfaces its glyphs are rendered
// into, the module-wide batch of up to 1024 characters, and the quads strings become.
#include <cstdint>

#include "host/core/translated.h"

// Entry points the title reaches through addresses no design gives: they sit in the text
// module's own synthetic block.
GUEST_EXTERN(EngTextBatchOpen, 0xFE12D000)
GUEST_EXTERN(EngFontQuery, 0xFE12D004)
GUEST_EXTERN(EngTextDraw, 0xFE12D008)
GUEST_EXTERN(EngTextDrawNow, 0xFE12D00c)
GUEST_EXTERN(EngFontCreate, 0x19D14D)
GUEST_EXTERN(EngTextBatchClose, 0x19D1F4)

namespace engtext {
inline constexpr uint32_t kTextErrorClass = 384;
inline constexpr int32_t kBatchChars = 1024;
inline constexpr uint32_t kVertexBytes = 28, kQuadVertexBytes = 4 * kVertexBytes, kQuadIndexBytes = 12;
inline constexpr uint32_t kBatchVertexBlock = 0x1C000, kBatchIndexBlock = 0x3000;
inline constexpr int32_t kGlyphCount = 91, kFirstCode = 32;

// EngFontDesc, kept on the host side: the routines that fill a guest record copy it out.
struct FontDesc {
    int32_t charWidth, charHeight, cellWidth, cellHeight, glyphCount, columns, rows;
};

// The module's statics: the batch, the skip character, and the title data the module reads
// whose place or value is not known yet (the glyph rows and the texel-offset divisor), which
// whoever loads the title's data sets. The module takes no lock; it runs on the render thread.
struct Statics {
    int32_t open = 0;
    GuestVa surface = 0;
    int32_t count = 0;
    GuestVa vertices = 0;
    GuestVa indices = 0;
    int8_t skipChar = 0;
    GuestVa glyphRows = 0;
    float divisor = 2.0f;
    void reset() { *this = Statics{}; }
};
Statics& statics();
}  // namespace engtext

namespace guest {
// The module's routines that no guest code calls directly. `self` is the entry address of the
// guest routine on whose behalf they run: it is the return address of the calls they make.
GuestVa EngFontGetBuiltin(engtext::FontDesc& desc, int32_t& size);
GuestVa EngFontExpandGlyph(Routine& rt, GuestVa rows, const engtext::FontDesc& desc, GuestVa firstPixel,
                           uint32_t stride, GuestVa self);
GuestVa EngFontDrawGlyphs(Routine& rt, GuestVa image, GuestVa self);
GuestVa EngFontRenderAtlas(Routine& rt, GuestVa surface, GuestVa ink, GuestVa paper, GuestVa self);
uint32_t EngFontDestroy(Routine& rt, GuestVa surface, GuestVa self);
uint32_t EngTextBatchFlush(Routine& rt, GuestVa self);
uint32_t EngTextBuildQuads(Routine& rt, GuestVa string, uint32_t n, GuestVa surface, int32_t x, int32_t y,
                           GuestVa vertices, GuestVa indices, uint32_t firstVertex, uint32_t flag, GuestVa self);
GuestVa EngTextDrawImmediate(Routine& rt, GuestVa surface, GuestVa string, int32_t x, int32_t y, GuestVa self);

// The built-in font's description alone.
inline engtext::FontDesc builtin_font_desc() {
    engtext::FontDesc desc;
    int32_t size;
    EngFontGetBuiltin(desc, size);
    return desc;
}
}  // namespace guest
