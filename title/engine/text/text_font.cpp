// The built-in font, its font surfaces and the text batch.
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/text/text_steps.h"

namespace engtext {
Statics& statics() {
    static Statics s;
    return s;
}
}  // namespace engtext

namespace guest {
using engtext::FontDesc;
using engtext_steps::report;

GuestVa EngFontGetBuiltin(FontDesc& desc, int32_t& size) {
    desc.charWidth = 8;
    desc.charHeight = 14;
    desc.cellWidth = desc.charWidth + 1;
    desc.cellHeight = desc.charHeight + 1;
    // The smallest square power of two from 32 up whose rows of cells hold every glyph.
    int32_t s = 16;
    do {
        s *= 2;
        desc.columns = s / desc.cellWidth;
        desc.rows = (engtext::kGlyphCount + desc.columns - 1) / desc.columns;
    } while (s < desc.rows * desc.cellHeight);
    desc.glyphCount = engtext::kGlyphCount;
    size = s;
    return engtext::statics().glyphRows;
}

GuestVa EngFontExpandGlyph(Routine& rt, GuestVa rows, const FontDesc& desc, GuestVa firstPixel, uint32_t stride,
                           GuestVa self) {
    for (int32_t r = 0; r < desc.cellHeight; ++r) {
        call_cdecl(rt, gva::CrtMemset, self, {firstPixel, 0, static_cast<uint32_t>(desc.cellWidth)});
        GuestVa pixel = firstPixel;
        for (uint8_t bits = load8(rows++); bits != 0; bits >>= 1) store8(pixel++, bits & 1);
        firstPixel += stride;
    }
    return rows;
}

GuestVa EngFontDrawGlyphs(Routine& rt, GuestVa image, GuestVa self) {
    FontDesc desc;
    int32_t size;
    GuestVa rows = EngFontGetBuiltin(desc, size);
    const GuestVa pixels = load32(image + 20);
    const uint32_t stride = load32(image + 16);
    int32_t column = 0, row = 0;
    for (int32_t g = 0; g < desc.glyphCount; ++g) {
        const GuestVa cell = pixels + row * desc.cellHeight * stride + column * desc.cellWidth;
        rows = EngFontExpandGlyph(rt, rows, desc, cell, stride, self);
        if (++column == desc.columns) {
            column = 0;
            ++row;
        }
    }
    return image;
}

// Flushes the batch first when its waiting characters use this surface.
static void flush_if_waiting_on(Routine& rt, GuestVa surface, GuestVa self) {
    const auto& b = engtext::statics();
    if (b.open == 1 && b.surface == surface) EngTextBatchFlush(rt, self);
}

GuestVa EngFontRenderAtlas(Routine& rt, GuestVa surface, GuestVa ink, GuestVa paper, GuestVa self) {
    if (surface == 0 || ink == 0 || paper == 0) {
        report(rt, eng::kErrBadParameter, 0, 0, self);
        return 0;
    }
    FontDesc desc;
    int32_t size;
    EngFontGetBuiltin(desc, size);
    flush_if_waiting_on(rt, surface, self);
    const GuestVa image = call_cdecl(rt, gva::EngImageCreate, self, {static_cast<uint32_t>(size), static_cast<uint32_t>(size), 8});
    if (image == 0) return 0;
    GuestVa result = 0;
    if (call_cdecl(rt, gva::EngImageAllocatePixels, self, {image}) != 0) {
        const GuestVa palette = load32(image + 24);
        store32(palette + 0, load32(paper));
        store32(palette + 4, load32(ink));
        // Texels outside the glyph cells are paper too, so that codes without a glyph sample
        // a defined colour rather than what the allocation left there.
        call_cdecl(rt, gva::CrtMemset, self, {load32(image + 20), 0, load32(image + 16) * static_cast<uint32_t>(size)});
        EngFontDrawGlyphs(rt, image, self);
        // A copy the surface refused leaves it without glyphs: that is a failure.
        result = call_cdecl(rt, gva::EngSurfaceFromImage, self, {surface, image}) != 0 ? surface : 0;
    }
    call_cdecl(rt, gva::EngImageDestroy, self, {image});
    return result;
}

uint32_t EngFontDestroy(Routine& rt, GuestVa surface, GuestVa self) {
    if (surface == 0) {
        report(rt, eng::kErrBadParameter, 0, 0, self);
        return 0;
    }
    flush_if_waiting_on(rt, surface, self);
    call_cdecl(rt, gva::EngSurfaceDestroy, self, {surface});
    return 1;
}

uint32_t EngTextBatchFlush(Routine& rt, GuestVa self) {
    auto& b = engtext::statics();
    if (b.count != 0)
        engtext_steps::draw_text_quads(rt, b.surface, b.vertices, static_cast<uint32_t>(b.count), b.indices, self);
    b.count = 0;
    b.surface = 0;
    return 1;
}
}  // namespace guest

// (font surface, desc) -> the surface with desc filled; 0 with {384, 0x80000016} when either is 0.
GUEST_FUNCTION(EngFontQuery, 0xFE12D004) {
    const GuestVa surface = stack_arg32(0), desc = stack_arg32(1);
    if (surface == 0 || desc == 0) {
        report(*this, eng::kErrBadParameter, 0, 0, gva::EngFontQuery);
        engtext_steps::answer(0);
        return;
    }
    const engtext::FontDesc d = builtin_font_desc();
    const int32_t words[7] = {d.charWidth, d.charHeight, d.cellWidth, d.cellHeight, d.glyphCount, d.columns, d.rows};
    for (unsigned i = 0; i < 7; ++i) store32(desc + 4 * i, static_cast<uint32_t>(words[i]));
    cpu.eax = surface;
    ret();
}

// (ink colour word address, paper colour word address) -> a new font surface, or 0.
GUEST_FUNCTION(EngFontCreate, 0x19D14D) {
    const GuestVa ink = stack_arg32(0), paper = stack_arg32(1);
    if (ink == 0 || paper == 0) {
        report(*this, eng::kErrBadParameter, 0, 0, gva::EngFontCreate);
        engtext_steps::answer(0);
        return;
    }
    engtext::FontDesc desc;
    int32_t size;
    EngFontGetBuiltin(desc, size);
    const uint32_t s = static_cast<uint32_t>(size);
    GuestVa surface = call_cdecl(*this, gva::EngSurfaceCreate, gva::EngFontCreate, {s, s, 0, 4});
    if (surface != 0 && EngFontRenderAtlas(*this, surface, ink, paper, gva::EngFontCreate) == 0) {
        EngFontDestroy(*this, surface, gva::EngFontCreate);
        surface = 0;
    }
    cpu.eax = surface;
    ret();
}

// () -> 1 with the batch open and empty, or 0 with nothing allocated.
GUEST_FUNCTION(EngTextBatchOpen, 0xFE12D000) {
    auto& b = engtext::statics();
    // An open over an open batch gives back the blocks it held rather than losing them.
    if (b.open == 1) {
        eng_steps::mem_free(*this, b.vertices, gva::EngTextBatchOpen);
        eng_steps::mem_free(*this, b.indices, gva::EngTextBatchOpen);
        b.vertices = b.indices = 0;
        b.open = 0;
    }
    const GuestVa vertices = eng_steps::mem_alloc(*this, engtext::kBatchVertexBlock, gva::EngTextBatchOpen);
    b.vertices = vertices;
    if (vertices == 0) {
        engtext_steps::answer(0);
        return;
    }
    const GuestVa indices = eng_steps::mem_alloc(*this, engtext::kBatchIndexBlock, gva::EngTextBatchOpen);
    if (indices == 0) {
        eng_steps::mem_free(*this, vertices, gva::EngTextBatchOpen);
        b.vertices = 0;
        engtext_steps::answer(0);
        return;
    }
    b.indices = indices;
    b.count = 0;
    b.surface = 0;
    b.open = 1;
    cpu.eax = 1;
    ret();
}

// () closes the batch; characters still waiting are dropped undrawn.
GUEST_FUNCTION(EngTextBatchClose, 0x19D1F4) {
    auto& b = engtext::statics();
    eng_steps::mem_free(*this, b.vertices, gva::EngTextBatchClose);
    eng_steps::mem_free(*this, b.indices, gva::EngTextBatchClose);
    b.vertices = 0;
    b.indices = 0;
    b.open = 0;
    ret();
}
