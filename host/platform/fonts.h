#pragma once
// Text for the overlays through FreeType: DejaVu Sans Condensed Bold stands for the title font
// and DejaVu Sans Condensed for the menu font. Glyphs are drawn antialiased into premultiplied
// ARGB pixels.
#include <cstdint>

enum class FontKind { Title, Menu };

struct TextRect {
    int left, top, right, bottom;
};
enum TextAlign : unsigned {
    kTextLeft = 0,
    kTextCenter = 1,
    kTextRight = 2,
    kTextVCenter = 4,  // single line centred vertically; otherwise from the top
    kTextWrap = 8,     // word-wrapped from the top
};

// A W x H target of premultiplied ARGB words.
struct TextTarget {
    uint32_t* px;
    int w, h;
};

// Draws text of character height `height` pixels in colour rgb (0xRRGGBB) inside the rect
// (clipped to it); false when the font cannot be loaded (nothing drawn).
bool font_draw_text(TextTarget t, FontKind font, int height, const char* text, uint32_t rgb, TextRect r,
                    unsigned align);
