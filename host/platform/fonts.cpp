/*
 * Draws text with FreeType into 32-bit pixels, blending each glyph's coverage over what is already
 * there. The library, both faces and a mutex live in one process-wide object; a draw holds the
 * lock from face lookup to last glyph, because setting a size or loading a glyph changes the
 * shared face. It sets the size, reads the metrics, splits the text into lines when wrapping is
 * asked for, then measures, aligns and draws line by line.
 */
#include "host/platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kFontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"};

struct Fonts {
    std::mutex lock;
    FT_Library library = nullptr;
    FT_Face face[2] = {};
    bool tried = false;
};
// Never destroyed: the overlay may draw while the process ends.
Fonts& fonts() {
    static Fonts& f = *new Fonts;
    return f;
}

// The caller must hold the lock. The first call loads both faces, and tried is set beforehand so a
// failure is not repeated on every draw; a face that failed stays null.
FT_Face face_for(FontKind kind) {
    Fonts& f = fonts();
    if (!f.tried) {
        f.tried = true;
        if (FT_Init_FreeType(&f.library) == 0)
            for (int i = 0; i < 2; ++i)
                if (FT_New_Face(f.library, kFontFiles[i], 0, &f.face[i]) != 0) f.face[i] = nullptr;
    }
    return f.face[kind == FontKind::Title ? 0 : 1];
}

int advance_of(FT_Face face, const std::string& s) {
    int x = 0;
    for (unsigned char c : s)
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) x += static_cast<int>(face->glyph->advance.x >> 6);
    return x;
}

void draw_line(TextTarget t, FT_Face face, const std::string& s, int x, int baseline, uint32_t rgb, TextRect clip) {
    for (unsigned char c : s) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        for (unsigned row = 0; row < b.rows; ++row) {
            // bitmap_top counts upwards from the baseline: with baseline 20 and bitmap_top 12, row
            // 0 lands on y 8.
            const int y = baseline - g->bitmap_top + static_cast<int>(row);
            // The rect may reach past the target, so both limits are tested before a pixel is
            // touched.
            if (y < clip.top || y >= clip.bottom || y < 0 || y >= t.h) continue;
            for (unsigned col = 0; col < b.width; ++col) {
                const int px = x + g->bitmap_left + static_cast<int>(col);
                if (px < clip.left || px >= clip.right || px < 0 || px >= t.w) continue;
                const uint32_t cov = b.buffer[row * b.pitch + col];
                if (!cov) continue;
                uint32_t& dst = t.px[size_t(y) * t.w + px];
                uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    const uint32_t s8 = (rgb >> sh) & 0xFF, d8 = (dst >> sh) & 0xFF;
                    // Adding 127 rounds to nearest: colour 200 over 100 at coverage 128 gives
                    // 38427 / 255 = 150.
                    out |= ((s8 * cov + d8 * (255 - cov) + 127) / 255) << sh;
                }
                dst = (dst & 0xFF000000u) | out;
            }
        }
        x += static_cast<int>(g->advance.x >> 6);
    }
}

}  // namespace

bool font_draw_text(TextTarget t, FontKind font, int height, const char* text, uint32_t rgb, TextRect r,
                    unsigned align) {
    std::lock_guard hold(fonts().lock);
    FT_Face face = face_for(font);
    if (!face || height <= 0) return false;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
    const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    const int line = static_cast<int>(face->size->metrics.height >> 6);
    // The descender is negative below the baseline, so it is negated first: -320 becomes 5 pixels.
    const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
    std::vector<std::string> lines;
    if (align & kTextWrap) {
        std::string current, word;
        // The added space ends the last word, so the loop places it like the others.
        const std::string all = std::string(text) + " ";
        for (char c : all) {
            if (c != ' ') {
                word += c;
                continue;
            }
            std::string trial = current.empty() ? word : current + " " + word;
            // A word wider than the rect is still accepted on an empty line, and clipped when
            // drawn.
            if (!current.empty() && advance_of(face, trial) > r.right - r.left) {
                lines.push_back(current);
                current = word;
            } else {
                current = trial;
            }
            word.clear();
        }
        if (!current.empty()) lines.push_back(current);
    } else {
        lines.emplace_back(text);
    }
    int y = r.top + ascent;
    // For a rect from 0 to 40 with ascent 15 and descent 5, the baseline is 10 + 15 = 25.
    if (align & kTextVCenter) y = r.top + (r.bottom - r.top - (ascent + descent)) / 2 + ascent;
    for (const std::string& s : lines) {
        const int w = advance_of(face, s);
        int x = r.left;
        if (align & kTextCenter) x = r.left + (r.right - r.left - w) / 2;
        else if (align & kTextRight) x = r.right - w;
        draw_line(t, face, s, x, y, rgb, r);
        y += line;
    }
    return true;
}
