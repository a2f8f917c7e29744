// The members' name-and-number textures. Each pending member of a side gets a 128 x 128 texture
// of its style's source texture's depth, format and palette, filled with the palette's most
// transparent entry, with the member's name drawn along the top and its number along the bottom in
// glyphs cut from the source texture. A line is spread over the width with a capped spacing and
// centred; a line that does not fit is not drawn. The texture is named from the side and the
// member, where the kit binding finds it. Each call pushes the calling routine's own entry as its
// return address.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

namespace guest {
namespace {
using namespace side;

// EngSurface: pixels, palette, width, height, depth, stride and the byte of format bits 8-15.
constexpr uint32_t kSurfPixels = 0x04, kSurfPalette = 0x08, kSurfWidth = 0x0C, kSurfHeight = 0x10, kSurfDepth = 0x14,
                   kSurfStride = 0x18, kSurfFormat = 0x23;
// EngTexture: surface, filter word, the two addressing words.
constexpr uint32_t kTexSurface = 0x00, kTexFilter = 0x54, kTexAddressU = 0x58, kTexAddressV = 0x5C;
constexpr int64_t kSize = 128;
constexpr uint32_t kWidth = 128;
constexpr uint32_t kPaletteFlags = 0x6000, kAddressing = 3;
// The engine's formatting function; the formats of the texture names and of the number.
constexpr GuestVa kStringFormatSlot = 0x3F3210, kTextureNameFormat = 0x2FBC34, kNumberFormat = 0x2FBC30;

// Bytes per palette entry of a pixel-format code (the format word AND 0xF00), 0 for a code whose
// palette is not known.
uint32_t palette_entry_bytes(uint32_t code) {
    switch (code) {
        case 0x100: case 0x200: case 0x300: case 0x700: case 0xA00: return 2;
        case 0x600: case 0x800: return 3;
        case 0x500: case 0x900: return 4;
        default: return 0;
    }
}

// Entry i of a palette of `bytes` per entry as a pixel value.
uint32_t palette_entry(GuestVa palette, uint32_t bytes, uint32_t i) {
    const GuestVa e = palette + bytes * i;
    if (bytes == 2) return load16(e);
    if (bytes == 3) return load8(e) + 256u * load8(e + 1) + 65536u * load8(e + 2);
    return load32(e);
}

// One line of text laid out over the 128 columns and drawn at row y_of(tallest height): the
// spacing is what the width leaves per character, capped; a character without glyph advances by
// `missing`.
struct LineLayout {
    Routine& rt;
    GuestVa self, dst, src, glyphs, rect;
    uint32_t depth;

    static int64_t s64(uint32_t v) { return int64_t{static_cast<int32_t>(v)}; }

    template <typename RowOf>
    void draw(GuestVa text, int64_t missing, int64_t cap, RowOf y_of) {
        int64_t total = 0, tallest = 0, count = 0;
        for (GuestVa c = text; load8(c) != 0; ++c, ++count) {
            if (find(c)) {
                total += s64(load32(rect + 8));
                if (s64(load32(rect + 12)) > tallest) tallest = s64(load32(rect + 12));
            } else {
                total += missing;
            }
        }
        if (total > kSize || tallest > kSize || count == 0) return;
        int64_t spacing = (kSize - total) / count;
        if (spacing > cap) spacing = cap;
        total += count * spacing;
        if (total > kSize) return;
        int64_t x = (kSize - total) / 2;
        if (depth == 4 && (x & 1) != 0) x -= 1;
        if (x <= 0) x = depth == 4 ? 2 : 1;
        const int64_t y = y_of(tallest);
        for (GuestVa c = text; load8(c) != 0; ++c) {
            if (find(c)) {
                call_cdecl(rt, gva::BlitGlyph, self,
                           {dst, src, rect, static_cast<uint32_t>(spacing), static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
                x += spacing + s64(load32(rect + 8));
            } else {
                x += spacing + missing;
            }
        }
    }

    bool find(GuestVa c) {
        const uint32_t ch = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(load8(c))));
        return call_cdecl(rt, gva::FindGlyph, self, {rect, glyphs, ch}) != 0;
    }
};
}  // namespace
}  // namespace guest

// (side record, team id, side, variant): a texture for each pending member, from its style's
// source texture and glyphs, or the last style's for a member without one; named from (side, k),
// addressed with 3 and 3, filtered like its source and added to the current dictionary.
GUEST_FUNCTION(BuildSideMemberTextures, 0x157520) {
    constexpr GuestVa self = gva::BuildSideMemberTextures;
    frame_enter(36);
    const GuestVa buffer = cpu.ebp - 36;
    GuestVa source = 0, glyphs = 0;
    for (uint32_t k = 0; k < kMembers; ++k) {
        const GuestVa m = member_at(arg32(0), k);
        if (load32(m + kPending) == 0 || load32(m + kDone) != 0) continue;
        const GuestVa style = load32(m + kStyle);
        if (style != 0) {
            const GuestVa name = load32(style + (arg32(3) != 0 ? kStyleSource : kStyleSource2));
            glyphs = load32(style + kStyleGlyphs);
            const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
            source = call_cdecl(*this, gva::EngTexDictFindTexture, self, {dictionary, name});
        }
        const GuestVa text = call_cdecl(*this, gva::TeamGetMember, self, {arg32(1), k});
        const uint32_t number = call_cdecl(*this, gva::TeamMemberGetByte13, self, {arg32(1), k}) & 0xFF;
        const uint32_t flag = static_cast<uint32_t>(static_cast<int32_t>(
            static_cast<int8_t>(call_cdecl(*this, gva::TeamMemberGetByte15, self, {arg32(1), k}) & 0xFF)));
        const GuestVa texture = call_cdecl(*this, gva::BuildNameNumberTexture, self, {source, glyphs, text, number, flag});
        if (texture != 0) {
            call_cdecl_indirect(*this, load32(kStringFormatSlot), self, {buffer, kTextureNameFormat, arg32(2), k});
            call_cdecl(*this, gva::EngTextureSetName, self, {texture, buffer});
            store32(texture + kTexAddressU, kAddressing);
            store32(texture + kTexAddressV, kAddressing);
            store32(texture + kTexFilter, load32(source + kTexFilter));
            const GuestVa dictionary = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
            call_cdecl(*this, gva::EngTexDictAddTexture, self, {dictionary, texture});
        }
    }
    frame_leave();
    ret();
}

// (source texture, glyphs, name text, number, name flag) -> a new 128 x 128 texture with the name
// (when the flag is set) and the number (0..99) drawn, or 0. A palette of a known entry size (and
// a surface of at most 8 bits, the depths palettes have) is copied, and the fill is its entry of
// lowest alpha; any other surface is filled with 0.
GUEST_FUNCTION(BuildNameNumberTexture, 0x1576BA) {
    constexpr GuestVa self = gva::BuildNameNumberTexture;
    frame_enter(40);
    const GuestVa best = cpu.ebp - 4, colour = cpu.ebp - 8, number = cpu.ebp - 16, rect = cpu.ebp - 32;
    const GuestVa source = arg32(0);
    if (source == 0 || load32(source + kTexSurface) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa src = load32(source + kTexSurface);
    const uint32_t format = uint32_t{load8(src + kSurfFormat)} << 8;
    const GuestVa dst = call_cdecl(*this, gva::EngSurfaceCreate, self, {kWidth, kWidth, load32(src + kSurfDepth), format | 4});
    if (dst == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa texture = call_cdecl(*this, gva::EngTextureCreate, self, {dst});
    if (texture == 0) {
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {dst});
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const uint32_t depth = load32(src + kSurfDepth);
    uint32_t fill = 0;
    if ((format & kPaletteFlags) != 0) {
        call_cdecl(*this, gva::EngSurfaceLockPalette, self, {dst, 1});
        call_cdecl(*this, gva::EngSurfaceLockPalette, self, {src, 2});
        const uint32_t bytes = depth <= 8 ? palette_entry_bytes(format & 0xF00) : 0;
        if (bytes != 0) {
            const uint32_t entries = 1u << depth;
            const GuestVa palette = load32(src + kSurfPalette);
            uint32_t index = 0;
            call_cdecl(*this, gva::EngPixelToColor, self, {best, palette_entry(palette, bytes, 0), format});
            for (uint32_t i = 1; i < entries; ++i) {
                call_cdecl(*this, gva::EngPixelToColor, self, {colour, palette_entry(palette, bytes, i), format});
                if (load8(colour + 3) < load8(best + 3)) {
                    store32(best, load32(colour));
                    index = i;
                }
            }
            call_cdecl(*this, gva::CrtMemcpy, self, {load32(dst + kSurfPalette), load32(src + kSurfPalette), bytes * entries});
            fill = depth == 4 ? index * 17 : index;
        }
        call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {src});
        call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {dst});
    }
    call_cdecl(*this, gva::EngSurfaceLock, self, {dst, 0, 1});
    call_cdecl(*this, gva::EngSurfaceLock, self, {src, 0, 2});
    call_cdecl(*this, gva::CrtMemset, self, {load32(dst + kSurfPixels), fill, load32(dst + kSurfHeight) * load32(dst + kSurfStride)});
    LineLayout line{*this, self, dst, src, arg32(1), rect, depth};
    if (arg32(4) != 0 && load32(src + kSurfPixels) != 0) line.draw(arg32(2), 10, 8, [](int64_t) { return int64_t{1}; });
    if (static_cast<int32_t>(arg32(3)) >= 0 && static_cast<int32_t>(arg32(3)) <= 99) {
        call_cdecl(*this, gva::CrtSprintf, self, {number, kNumberFormat, arg32(3)});
        line.draw(number, 20, 18, [](int64_t tallest) { return kSize - 1 - tallest; });
    }
    call_cdecl(*this, gva::EngSurfaceUnlock, self, {src});
    call_cdecl(*this, gva::EngSurfaceUnlock, self, {dst});
    cpu.eax = texture;
    frame_leave();
    ret();
}

// (rectangle, glyphs, character) -> 1 with the glyph's column, row, width and height, or 0 with
// all four 0 at the table's end (the first entry of character 0).
GUEST_FUNCTION(FindGlyph, 0x157ED0) {
    frame_enter();
    const int8_t ch = static_cast<int8_t>(arg32(2) & 0xFF);
    GuestVa e = arg32(1);
    while (load8(e + kGlyphChar) != 0 && static_cast<int8_t>(load8(e + kGlyphChar)) != ch) e += kGlyphBytes;
    const bool found = load8(e + kGlyphChar) != 0;
    const GuestVa r = arg32(0);
    store32(r + 0, found ? static_cast<uint32_t>(load_s16(e + kGlyphColumn)) : 0);
    store32(r + 4, found ? static_cast<uint32_t>(load_s16(e + kGlyphRow)) : 0);
    store32(r + 8, found ? static_cast<uint32_t>(load_s16(e + kGlyphWidth)) : 0);
    store32(r + 12, found ? static_cast<uint32_t>(load_s16(e + kGlyphHeight)) : 0);
    cpu.eax = found ? 1 : 0;
    frame_leave();
    ret();
}

// (destination, source, rectangle, spacing, x, y): the glyph's pixels copied to (x + spacing / 2,
// y), whole bytes a row, at depth 4 with a nibble column at an odd start and at an odd end. A
// glyph reaching past the destination's last byte is not drawn, nor one that is empty or not
// inside the source (or a source without a depth); a row past the last byte is skipped. Of the
// rest, only the rows and columns that lie on the destination are drawn: a number glyph as tall
// as the texture starts a row above it, and one ending at column 128 would spill its last column
// onto the next row.
GUEST_FUNCTION(BlitGlyph, 0x157FB0) {
    constexpr GuestVa self = gva::BlitGlyph;
    frame_enter();
    const GuestVa dst = arg32(0), src = arg32(1), rect = arg32(2);
    if (load32(src + kSurfPixels) == 0) {
        frame_leave();
        return ret();
    }
    // Offsets are worked out wide, so no product wraps past the tests.
    const auto s64 = [](uint32_t v) { return int64_t{static_cast<int32_t>(v)}; };
    const int64_t limit = s64(load32(dst + kSurfHeight)) * s64(load32(dst + kSurfStride)) - 1;
    int64_t x = s64(arg32(4)) + s64(arg32(3)) / 2, y = s64(arg32(5));
    const int64_t d = s64(load32(src + kSurfDepth));
    int64_t column = s64(load32(rect + 0)), row = s64(load32(rect + 4)), h = s64(load32(rect + 12));
    int64_t w = s64(load32(rect + 8));
    const int64_t dst_stride = s64(load32(dst + kSurfStride)), src_stride = s64(load32(src + kSurfStride));
    const bool inside = d > 0 && w > 0 && h > 0 && column >= 0 && row >= 0 && column + w <= s64(load32(src + kSurfWidth)) &&
                        row + h <= s64(load32(src + kSurfHeight));
    if (!inside || dst_stride * (y + h - 1) + d * (x + w) / 8 > limit) {
        frame_leave();
        return ret();
    }
    // The part of the glyph on the destination: rows above it and columns left of it are left
    // out at the start, rows below and columns right of it at the end.
    const int64_t above = y < 0 ? -y : 0, left = x < 0 ? -x : 0;
    h = std::min(h, s64(load32(dst + kSurfHeight)) - y) - above;
    w = std::min(w, s64(load32(dst + kSurfWidth)) - x) - left;
    if (h <= 0 || w <= 0) {
        frame_leave();
        return ret();
    }
    y += above, row += above, x += left, column += left;
    const GuestVa dst_pixels = load32(dst + kSurfPixels), src_pixels = load32(src + kSurfPixels);
    int64_t D = dst_stride * y + d * x / 8, S = src_stride * row + d * column / 8;
    const auto at = [](GuestVa base, int64_t offset) { return base + static_cast<uint32_t>(offset); };
    // A column of nibbles: the destination keeps `keep` of its byte and takes the rest of the source's.
    const auto nibble_column = [&](int64_t di, int64_t si, uint8_t keep) {
        for (int64_t r = 0; r < h; ++r, di += dst_stride, si += src_stride) {
            if (di > limit) continue;
            store8(at(dst_pixels, di), static_cast<uint8_t>((load8(at(dst_pixels, di)) & keep) | (load8(at(src_pixels, si)) & ~keep)));
        }
    };
    if (d == 4 && (column & 1) != 0) {
        nibble_column(D, S, 0xF0);
        D += 1, S += 1, w -= 1;
    }
    const int64_t bytes = d * w / 8;
    for (int64_t r = 0, di = D, si = S; r < h; ++r) {
        if (di + bytes > limit) continue;
        call_cdecl(*this, gva::CrtMemcpy, self, {at(dst_pixels, di), at(src_pixels, si), static_cast<uint32_t>(bytes)});
        di += dst_stride, si += src_stride;
    }
    if (d == 4) {
        D += bytes, S += bytes;
        if ((w & 1) != 0) nibble_column(D, S, 0x0F);
    }
    frame_leave();
    ret();
}
