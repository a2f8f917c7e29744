// The members' name-and-number textures: the line layout, the fill and palette, the glyph look-up
// and copy at depths 4, 8 and 32, and the per-side loop that names and files the textures.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

namespace {
using namespace side;

// Checks the 128 x 128 name-and-number textures at three levels. BuildNameNumberTexture lays out
// the lines and draws each glyph with BlitGlyph, and BuildSideMemberTextures repeats this for a
// side's pending members, then names and files the results. The layout tests replace BlitGlyph by
// a recorder and so see positions but no pixels; the drawing tests compare bytes in guest memory.
// The small reader on this line fetches a faked call's later arguments from the guest stack, past
// the return address, and is good only while that call is running.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class SideNameTextures : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        put_text(0x2FBC30, "%d");
        put_text(0x2FBC34, "s%d_m%d");
    }
    struct Glyph {
        char ch;
        int16_t row, column, width, height;
    };
    // A glyph table of these entries, ended by an entry of character 0.
    GuestVa glyphs(const std::vector<Glyph>& entries) {
        // One entry more than given is reserved and left unwritten, so the end mark of character 0
        // depends on the placed block being zeroed.
        const GuestVa t = place(kGlyphBytes * static_cast<uint32_t>(entries.size() + 1));
        for (size_t i = 0; i < entries.size(); ++i) {
            const GuestVa e = t + kGlyphBytes * static_cast<uint32_t>(i);
            // A table entry is given with the row before the column, while the rectangle handed to
            // BlitGlyph has the column first. Keep the two orders apart when adding cases.
            store16(e + kGlyphRow, static_cast<uint16_t>(entries[i].row));
            store16(e + kGlyphColumn, static_cast<uint16_t>(entries[i].column));
            store16(e + kGlyphWidth, static_cast<uint16_t>(entries[i].width));
            store16(e + kGlyphHeight, static_cast<uint16_t>(entries[i].height));
            store8(e + kGlyphChar, static_cast<uint8_t>(entries[i].ch));
        }
        return t;
    }
    // A source texture over a surface of width x height at the depth, its pixel bytes numbered 1..
    GuestVa source(uint32_t width, uint32_t height, uint32_t depth, uint8_t format_byte = 0) {
        // At depth 4 two pixels share a byte, so 8 pixels make a stride of 4. Pixel byte i holds 1
        // + i cut to 8 bits: at depth 8 and width 16, row 2 column 1 holds 1 + 32 + 1 = 34.
        const uint32_t stride = width * depth / 8;
        const GuestVa s = surface(width, height, depth, format_byte, stride);
        for (uint32_t i = 0; i < height * stride; ++i) store8(load32(s + kSurfPixels) + i, static_cast<uint8_t>(1 + i));
        return engine_texture("src", 1, s);
    }
    uint32_t build(GuestVa src, GuestVa table, const std::string& name, uint32_t number, uint32_t flag) {
        // Number 100 leaves out the number line and flag 0 the name line, which lets a test look
        // at one line, or at the bare fill, by itself.
        return call_guest(gva::BuildNameNumberTexture, {src, table, text(name), number, flag});
    }
    // BlitGlyph recorded: (column, row, width, height, spacing, x, y) of each glyph drawn.
    void record_blits() {
        log.fake(gva::BlitGlyph, [this](const CallLog::Call& c) {
            std::vector<int32_t> b;
            // The rectangle is read while the call runs, since its block belongs to the caller. In
            // a record, index 4 is the spacing, 5 is x and 6 is y.
            for (uint32_t w = 0; w < 4; ++w) b.push_back(static_cast<int32_t>(load32(c.arg[2] + 4 * w)));
            for (unsigned n = 3; n < 6; ++n) b.push_back(static_cast<int32_t>(stack_arg(n)));
            blits.push_back(b);
            return 0u;
        });
    }
    std::vector<int32_t> xs() const {
        std::vector<int32_t> out;
        for (const auto& b : blits) out.push_back(b[5]);
        return out;
    }
    static GuestVa new_surface(GuestVa texture) { return load32(texture); }
    std::vector<std::vector<int32_t>> blits;
};

// Each character adds its width and one spacing, capped at 8. ABABA is 60 wide, so 60 + 5 * 8 =
// 100 and the line starts at (128 - 100) / 2 = 14, with 12 + 8 = 20 to the next glyph. An odd
// start is rounded down at depth 4, 49 to 48. A line of exactly 128 starts at 1, or at 2 at depth
// 4, instead of 0.
TEST_F(SideNameTextures, ALineIsSpreadWithACappedSpacingAndCentred) {
    record_blits();
    struct Case {
        const char* what;
        std::vector<Glyph> table;
        std::string name;
        uint32_t depth;
        std::vector<int32_t> xs;
        int32_t spacing;
    };
    const Case cases[] = {
        {"five glyphs of 60", {{'A', 0, 0, 12, 9}, {'B', 0, 0, 12, 9}}, "ABABA", 8, {14, 34, 54, 74, 94}, 8},
        {"exactly 128", {{'A', 0, 0, 64, 9}}, "AA", 8, {1, 65}, 0},
        {"exactly 128 at depth 4", {{'A', 0, 0, 64, 9}}, "AA", 4, {2, 66}, 0},
        {"an odd x", {{'A', 0, 0, 21, 9}}, "A", 8, {49}, 8},
        {"an odd x at depth 4", {{'A', 0, 0, 21, 9}}, "A", 4, {48}, 8},
        {"a missing glyph advances 10", {{'A', 0, 0, 10, 9}}, "A?A", 8, {37, 73}, 8},
        {"over 128", {{'A', 0, 0, 100, 9}, {'B', 0, 0, 40, 9}}, "AB", 8, {}, 0},
        {"taller than 128", {{'A', 0, 0, 10, 129}}, "A", 8, {}, 0},
        {"empty", {{'A', 0, 0, 10, 9}}, "", 8, {}, 0},
    };
    for (const Case& c : cases) {
        blits.clear();
        const GuestVa t = build(source(64, 16, c.depth), glyphs(c.table), c.name, 100, 1);
        // A line too wide or too tall is left out, yet the texture is still built.
        EXPECT_NE(t, 0u) << c.what;
        EXPECT_EQ(xs(), c.xs) << c.what;
        for (const auto& b : blits) {
            EXPECT_EQ(b[4], c.spacing) << c.what;
            EXPECT_EQ(b[6], 1) << c.what;
        }
    }
}

// The spacing cap is 18 here. For 42 the widths give 20 + 2 * 18 = 56, so the line starts at (128
// - 56) / 2 = 36 and the second digit at 36 + 28 = 64. Both digits share the y of the tallest,
// although the 4 is only 20 rows high.
TEST_F(SideNameTextures, TheNumberSitsOnTheBottomRowWithItsOwnAdvanceAndCap) {
    record_blits();
    const GuestVa table = glyphs({{'1', 0, 0, 10, 20}, {'2', 0, 10, 10, 30}, {'4', 0, 20, 10, 20}});
    const GuestVa src = source(64, 32, 8);
    build(src, table, "", 42, 0);
    EXPECT_EQ(xs(), (std::vector<int32_t>{36, 64}));
    for (const auto& b : blits) EXPECT_EQ(b[4], 18);
    for (const auto& b : blits) EXPECT_EQ(b[6], 97);  // 127 - the tallest, 30
    blits.clear();
    build(src, table, "", 15, 0);  // no glyph for 5: it advances 20
    // The missing 5 counts as 20 wide: 10 + 20 + 36 = 66 and (128 - 66) / 2 = 31. The height comes
    // from the 1 alone, so y is 127 - 20 = 107.
    EXPECT_EQ(xs(), (std::vector<int32_t>{31}));
    EXPECT_EQ(blits.at(0)[6], 107);
}

// A number is drawn from 7 up to 99 in these cases, but not for 100 or for -1, passed as
// 0xFFFFFFFF. Any flag but 0 turns the name on. With glyphs 9 rows high the name has y 1 and the
// digits 127 - 9 = 118, once per digit.
TEST_F(SideNameTextures, TheNameFlagAndTheNumbersRangeChooseTheLines) {
    record_blits();
    const GuestVa table = glyphs({{'A', 0, 0, 10, 9}, {'7', 0, 10, 10, 9}, {'1', 0, 20, 10, 9}, {'0', 0, 30, 10, 9}, {'9', 0, 40, 10, 9}});
    const GuestVa src = source(64, 16, 8);
    struct Case {
        uint32_t number, flag;
        std::vector<int32_t> ys;
    };
    const Case cases[] = {
        {7, 1, {1, 118}}, {7, 0, {118}}, {100, 1, {1}}, {100, 0, {}}, {99, 0xFFFFFFFF, {1, 118, 118}}, {0xFFFFFFFF, 1, {1}},
    };
    for (const Case& c : cases) {
        blits.clear();
        build(src, table, "A", c.number, c.flag);
        std::vector<int32_t> ys;
        for (const auto& b : blits) ys.push_back(b[6]);
        EXPECT_EQ(ys, c.ys) << c.number << " " << c.flag;
    }
}

// The fill is the index of the palette entry with the lowest alpha, and the lower index wins a
// tie, 7 before 9. At depth 4 a byte holds two pixels, so index 3 becomes 0x33 and 15 becomes
// 0xFF. Without a usable palette the fill is 0.
TEST_F(SideNameTextures, TheFillIsThePalettesLowestAlphaAndThePaletteIsCopiedByEntrySize) {
    struct Case {
        const char* what;
        uint32_t depth;
        uint8_t format_byte;
        uint32_t entry_bytes;               // 0: no palette search nor copy
        std::vector<uint32_t> low_alphas;   // entries whose low byte (the model's alpha) is low
        uint8_t fill;
    };
    const Case cases[] = {
        {"4-byte entries at depth 8", 8, 0x25, 4, {9, 7}, 7},
        {"2-byte entries at depth 4", 4, 0x41, 2, {3, 12}, 0x33},
        {"2-byte entries, code 0xA00", 8, 0x2A, 2, {200}, 200},
        {"3-byte entries", 8, 0x26, 3, {5}, 5},
        {"3-byte entries, code 0x800", 4, 0x48, 3, {15}, 0xFF},
        {"4-byte entries, code 0x900", 4, 0x29, 4, {0}, 0},
        {"an unknown code", 8, 0x24, 0, {5}, 0},
        {"a palette deeper than 8 bits", 16, 0x25, 0, {5}, 0},
        {"no palette flags", 8, 0x05, 0, {5}, 0},
    };
    for (const Case& c : cases) {
        converted.clear();
        log.clear();
        const GuestVa src = source(32, 4, c.depth, c.format_byte);
        const GuestVa palette = load32(load32(src) + kSurfPalette);
        // Each palette byte starts at 0x80 or above, then each entry's low byte becomes 0x90 and
        // the chosen ones 0x10. A search with the wrong entry size would read other bytes and find
        // another index.
        for (uint32_t i = 0; i < 1024; ++i) store8(palette + i, static_cast<uint8_t>(0x80 | i));
        const uint32_t step = c.entry_bytes != 0 ? c.entry_bytes : 4;
        for (uint32_t i = 0; i < 256; ++i) store8(palette + step * i, 0x90);
        for (const uint32_t i : c.low_alphas) store8(palette + step * i, 0x10);
        const GuestVa t = build(src, glyphs({}), "", 100, 0);
        ASSERT_NE(t, 0u) << c.what;
        const GuestVa s = new_surface(t);
        EXPECT_EQ(log.calls_of(gva::EngSurfaceCreate).at(0).arg[2], c.depth) << c.what;
        EXPECT_EQ(log.calls_of(gva::EngSurfaceCreate).at(0).arg[3], uint32_t{c.format_byte} << 8 | 4) << c.what;
        const uint32_t pixels = 128 * load32(s + kSurfStride);
        bool filled = true;
        for (uint32_t i = 0; i < pixels; ++i) filled = filled && load8(load32(s + kSurfPixels) + i) == c.fill;
        EXPECT_TRUE(filled) << c.what;
        // The copy covers one entry for each index the depth allows: 2-byte entries at depth 4
        // give 2 << 4 = 32 bytes, 4-byte entries at depth 8 give 1024.
        const uint32_t copied = c.entry_bytes << c.depth;
        const GuestVa dst_palette = load32(s + kSurfPalette);
        for (const uint32_t i : {0u, copied - 1, copied}) {
            // With nothing copied, copied - 1 wraps round, so only byte 0 is checked. With 1024
            // bytes copied there is no byte after the last to look at.
            if ((copied == 0 && i != 0) || i >= 1024) continue;
            EXPECT_EQ(load8(dst_palette + i), i < copied ? load8(palette + i) : 0) << c.what << " byte " << i;
        }
        EXPECT_EQ(converted.size(), c.entry_bytes != 0 ? 1u << c.depth : 0u) << c.what;
        // The format's palette flags alone decide the locking. An unknown code with a flag set
        // still locks and unlocks twice, though nothing is searched or copied.
        const bool locked = (c.format_byte & 0x60) != 0;
        EXPECT_EQ(log.count(gva::EngSurfaceLockPalette), locked ? 2u : 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngSurfaceUnlockPalette), locked ? 2u : 0u) << c.what;
    }
    // The entry values converted: 3 bytes b0 + 256 b1 + 65536 b2, with the format word.
    converted.clear();
    const GuestVa src = source(32, 4, 8, 0x26);
    const GuestVa palette = load32(load32(src) + kSurfPalette);
    // Bytes 3 to 5 are entry 1 when entries take 3 bytes, which gives 0x332211. The 0x44 after
    // them belongs to entry 2 and would appear in the top byte if 4 bytes were read.
    store8(palette + 3, 0x11), store8(palette + 4, 0x22), store8(palette + 5, 0x33), store8(palette + 6, 0x44);
    build(src, glyphs({}), "", 100, 0);
    EXPECT_EQ(converted.at(1), 0x332211u);
    EXPECT_EQ(log.calls_of(gva::EngPixelToColor).back().arg[2], 0x2600u);
}

TEST_F(SideNameTextures, NothingIsBuiltWithoutSourceOrSurfaceAndARefusedTextureGivesBackItsSurface) {
    EXPECT_EQ(build(0, glyphs({}), "A", 7, 1), 0u);
    EXPECT_EQ(build(engine_texture("bare"), glyphs({}), "A", 7, 1), 0u);
    EXPECT_EQ(log.count(gva::EngSurfaceCreate), 0u);
    refuse_surface = true;
    EXPECT_EQ(build(source(8, 8, 8), glyphs({}), "A", 7, 1), 0u);
    EXPECT_EQ(log.count(gva::EngTextureCreate), 0u);
    refuse_surface = false;
    refuse_texture = true;
    EXPECT_EQ(build(source(8, 8, 8), glyphs({}), "A", 7, 1), 0u);
    ASSERT_EQ(log.count(gva::EngSurfaceDestroy), 1u);
    // The surface given back must be the very one that was offered to the refused texture.
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy)[0].arg[0], log.calls_of(gva::EngTextureCreate).back().arg[0]);
    EXPECT_EQ(log.count(gva::EngSurfaceLock), 0u);
}

TEST_F(SideNameTextures, ANameDrawnFromItsGlyphsMatchesTheExpectedTexture) {
    // A 16 x 8 source at depth 8; "AB" from two 4 x 3 glyphs, no number: spacing 8, x 52, so the
    // glyphs land at columns 56 and 68 of rows 1..3.
    const GuestVa src = source(16, 8, 8);
    const GuestVa table = glyphs({{'A', 2, 1, 4, 3}, {'B', 4, 9, 4, 3}});
    const GuestVa t = build(src, table, "AB", 100, 1);
    ASSERT_NE(t, 0u);
    // The source's format byte is 0, so there is no palette to search and the background is 0.
    std::vector<uint8_t> expected(128 * 128, 0);
    const auto put = [&](uint32_t row, uint32_t column, uint32_t x) {
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c) expected[128 * (1 + r) + x + c] = static_cast<uint8_t>(1 + 16 * (row + r) + column + c);
    };
    // Two widths of 4 and two spacings of 8 make 24, and (128 - 24) / 2 = 52. BlitGlyph adds half
    // the spacing, so A lands at 56; B follows 12 later, from 64 to 68.
    put(2, 1, 56);
    put(4, 9, 68);
    const GuestVa pixels = load32(new_surface(t) + kSurfPixels);
    std::vector<uint8_t> got(128 * 128);
    for (uint32_t i = 0; i < got.size(); ++i) got[i] = load8(pixels + i);
    EXPECT_EQ(got, expected);
}

// BlitGlyph on small surfaces.
class SideBlitGlyph : public SideNameTextures {
protected:
    // A destination of width x height at the depth, every byte 0xAA.
    GuestVa destination(uint32_t width, uint32_t height, uint32_t depth) {
        const uint32_t stride = width * depth / 8;
        const GuestVa s = surface(width, height, depth, 0, stride);
        for (uint32_t i = 0; i < height * stride; ++i) store8(load32(s + kSurfPixels) + i, 0xAA);
        return s;
    }
    GuestVa rect(int32_t column, int32_t row, int32_t width, int32_t height) {
        const GuestVa r = place(16);
        store32(r + 0, static_cast<uint32_t>(column)), store32(r + 4, static_cast<uint32_t>(row));
        store32(r + 8, static_cast<uint32_t>(width)), store32(r + 12, static_cast<uint32_t>(height));
        return r;
    }
    static std::vector<uint8_t> bytes(GuestVa s) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < load32(s + kSurfHeight) * load32(s + kSurfStride); ++i) out.push_back(load8(load32(s + kSurfPixels) + i));
        return out;
    }
    void blit(GuestVa dst, GuestVa src, GuestVa r, uint32_t spacing, uint32_t x, uint32_t y) {
        call_guest(gva::BlitGlyph, {dst, src, r, spacing, x, y});
    }
    // The destination's pixels moved between a guard row of kGuard above and one below.
    static constexpr uint8_t kGuard = 0x55;
    GuestVa guarded(GuestVa s) {
        const uint32_t stride = load32(s + kSurfStride), size = load32(s + kSurfHeight) * stride;
        const GuestVa block = place(size + 2 * stride);
        // The first and last stride bytes become guards and the pixels shift down by one stride.
        // The surface is then pointed at the middle, so a write one row too high or too low
        // changes a guard.
        for (uint32_t i = 0; i < size + 2 * stride; ++i)
            store8(block + i, i < stride || i >= size + stride ? kGuard : load8(load32(s + kSurfPixels) + i - stride));
        store32(s + kSurfPixels, block + stride);
        return s;
    }
    // The bytes of both guard rows and of the pixels between them.
    static std::vector<uint8_t> with_guards(GuestVa s) {
        // Starts one stride before the pixels, so it may be used only on a surface that went
        // through guarded().
        const uint32_t stride = load32(s + kSurfStride);
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < (load32(s + kSurfHeight) + 2) * stride; ++i) out.push_back(load8(load32(s + kSurfPixels) - stride + i));
        return out;
    }
};

// Half the spacing is added to x: 3 + 2 / 2 = 4. The first byte drawn comes from source row 1,
// column 2 and is 1 + 8 + 2 = 11. At depth 32 pixel columns 1 and 2 are bytes 4 to 11 of a row.
TEST_F(SideBlitGlyph, WholeBytesAtDepthsEightAndThirtyTwo) {
    // Depth 8: the 3 x 2 glyph at (2, 1) goes to (3 + 2 / 2, 1) of an 8 x 4 destination.
    const GuestVa src8 = load32(source(8, 4, 8)), dst8 = destination(8, 4, 8);
    blit(dst8, src8, rect(2, 1, 3, 2), 2, 3, 1);
    std::vector<uint8_t> expected(32, 0xAA);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 3; ++c) expected[8 * (1 + r) + 4 + c] = static_cast<uint8_t>(1 + 8 * (1 + r) + 2 + c);
    EXPECT_EQ(bytes(dst8), expected);

    // Depth 32: four bytes a pixel.
    const GuestVa src32 = load32(source(4, 2, 32)), dst32 = destination(4, 2, 32);
    blit(dst32, src32, rect(1, 0, 2, 2), 0, 1, 0);
    std::vector<uint8_t> expected32(32, 0xAA);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t b = 4; b < 12; ++b) expected32[16 * r + b] = static_cast<uint8_t>(1 + 16 * r + b);
    EXPECT_EQ(bytes(dst32), expected32);
}

// The high nibble is the left pixel. Source column 1 is a low nibble and is written to a low
// nibble too, so with x = 2 the pixels 2, 3, 4, 5 land at columns 3 to 6. The neighbours sharing
// the first and last byte must keep their 0xA.
TEST_F(SideBlitGlyph, NibbleColumnsAtAnOddStartAndAnOddEndAtDepthFour) {
    const GuestVa src = load32(source(8, 2, 4));
    const uint8_t rows[2][4] = {{0x12, 0x34, 0x56, 0x78}, {0x9A, 0xBC, 0xDE, 0xF0}};
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t b = 0; b < 4; ++b) store8(load32(src + kSurfPixels) + 4 * r + b, rows[r][b]);
    const GuestVa dst = destination(8, 2, 4);
    blit(dst, src, rect(1, 0, 4, 2), 0, 2, 0);
    EXPECT_EQ(bytes(dst), (std::vector<uint8_t>{0xAA, 0xA2, 0x34, 0x5A, 0xAA, 0xAA, 0xBC, 0xDA}));

    // An even start with an odd width: whole bytes, then the trailing column.
    const GuestVa dst2 = destination(8, 2, 4);
    blit(dst2, src, rect(2, 0, 3, 2), 0, 4, 0);
    EXPECT_EQ(bytes(dst2), (std::vector<uint8_t>{0xAA, 0xAA, 0x34, 0x5A, 0xAA, 0xAA, 0xBC, 0xDA}));
}

// In these cases the whole glyph is dropped, not trimmed: one that would end beyond the
// destination's last byte, one whose rectangle leaves the source, and one without width or rows.
TEST_F(SideBlitGlyph, NothingIsDrawnPastTheDestinationOutsideTheSourceOrWithoutSourcePixels) {
    const GuestVa src = load32(source(8, 4, 8));
    struct Case {
        const char* what;
        int32_t column, row, width, height;
        uint32_t x, y;
    };
    const Case cases[] = {
        {"past the destination's last byte", 0, 0, 4, 2, 5, 3},
        {"past the source's right edge", 6, 0, 4, 2, 0, 0},
        {"past the source's bottom", 0, 3, 2, 2, 0, 0},
        {"a negative column", -1, 0, 2, 2, 0, 0},
        {"an empty glyph", 0, 0, 0, 2, 0, 0},
        {"a glyph of no rows", 0, 0, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GuestVa dst = destination(8, 4, 8);
        blit(dst, src, rect(c.column, c.row, c.width, c.height), 0, c.x, c.y);
        EXPECT_EQ(bytes(dst), std::vector<uint8_t>(32, 0xAA)) << c.what;
    }
    // A glyph ending one byte short of the last is drawn.
    const GuestVa dst = destination(8, 4, 8);
    // Row 3, columns 5 and 6 are bytes 29 and 30 of 32, so byte 31 must keep its 0xAA.
    blit(dst, src, rect(0, 0, 2, 1), 0, 5, 3);
    EXPECT_EQ(bytes(dst)[30], 2);
    EXPECT_EQ(bytes(dst)[31], 0xAA);
    // A source without pixels draws nothing.
    store32(src + kSurfPixels, 0);
    const GuestVa untouched = destination(8, 4, 8);
    blit(untouched, src, rect(0, 0, 2, 2), 0, 0, 0);
    EXPECT_EQ(bytes(untouched), std::vector<uint8_t>(32, 0xAA));
}

// A glyph that crosses the top, left or right edge loses only the part outside. With y = -1 its
// first row is lost and its second, starting with 1 + 8 = 9, lands on row 0. With x = -1 the first
// column is lost and byte 2 lands at column 0.
TEST_F(SideBlitGlyph, OnlyTheRowsAndColumnsOnTheDestinationAreDrawn) {
    // An 8 x 4 destination at depth 8 between guard rows; source byte (r, c) is 1 + 8r + c.
    const GuestVa src = load32(source(8, 4, 8));
    const int k = -1;
    const struct {
        const char* what;
        std::array<int32_t, 4> glyph;  // column, row, width, height
        int32_t x, y;
        std::vector<std::vector<int>> drawn;  // per destination row: -1 kept, else the source byte
    } cases[] = {
        {"a row above the top", {0, 0, 2, 3}, 2, -1,
         {{k, k, 9, 10, k, k, k, k}, {k, k, 17, 18, k, k, k, k}, {k, k, k, k, k, k, k, k}, {k, k, k, k, k, k, k, k}}},
        {"a column left of the edge", {0, 0, 3, 2}, -1, 1,
         {{k, k, k, k, k, k, k, k}, {2, 3, k, k, k, k, k, k}, {10, 11, k, k, k, k, k, k}, {k, k, k, k, k, k, k, k}}},
        {"a column right of the edge", {4, 1, 3, 2}, 6, 0,
         {{k, k, k, k, k, k, 13, 14}, {k, k, k, k, k, k, 21, 22}, {k, k, k, k, k, k, k, k}, {k, k, k, k, k, k, k, k}}},
    };
    for (const auto& c : cases) {
        const GuestVa dst = guarded(destination(8, 4, 8));
        blit(dst, src, rect(c.glyph[0], c.glyph[1], c.glyph[2], c.glyph[3]), 0, static_cast<uint32_t>(c.x),
             static_cast<uint32_t>(c.y));
        std::vector<uint8_t> expected(8, kGuard);
        for (const auto& row : c.drawn)
            for (const int b : row) expected.push_back(b < 0 ? 0xAA : static_cast<uint8_t>(b));
        expected.insert(expected.end(), 8, kGuard);
        EXPECT_EQ(with_guards(dst), expected) << c.what;
    }
    // At depth 4 a row above the top is left out too, the nibble columns with it.
    const GuestVa src4 = load32(source(8, 2, 4));
    const GuestVa dst4 = guarded(destination(8, 2, 4));
    // Of the two source rows only the second, 05 06 07 08, stays on the surface. Its nibbles 5 and
    // 0 at columns 1 and 2 go to columns 3 and 4, which gives A5 0A.
    blit(dst4, src4, rect(1, 0, 2, 2), 0, 2, 0xFFFFFFFF);
    EXPECT_EQ(with_guards(dst4), (std::vector<uint8_t>{kGuard, kGuard, kGuard, kGuard, 0xAA, 0xA5, 0x0A, 0xAA, 0xAA, 0xAA,
                                                       0xAA, 0xAA, kGuard, kGuard, kGuard, kGuard}));
}

TEST_F(SideNameTextures, ANumberGlyphAsTallAsTheTextureLeavesTheTexturesRecordAlone) {
    // The number's glyph of 128 rows sits at y = 127 - 128 = -1: its first row would land on the
    // 128 bytes before the pixels, where the new surface's own record lies and the block before it.
    const GuestVa src = source(16, 128, 8);
    // The name's text is placed now, and the builder is called directly further down instead of
    // through build(), which would make the text later and move the spot where the new surface
    // lands.
    const GuestVa table = glyphs({{'7', 0, 0, 16, 128}}), no_name = text("");
    const GuestVa next = place(0);  // where the new surface's record will be placed
    std::vector<uint8_t> before;
    for (GuestVa a = next - 16; a < next; ++a) before.push_back(load8(a));
    const GuestVa t = call_guest(gva::BuildNameNumberTexture, {src, table, no_name, 7, 0});
    ASSERT_NE(t, 0u);
    const GuestVa s = new_surface(t);
    // The bytes compared are the ones before the new surface only if it was placed at the address
    // noted earlier, so the test stops here if it was not.
    ASSERT_EQ(s, next);
    std::vector<uint8_t> after;
    for (GuestVa a = next - 16; a < next; ++a) after.push_back(load8(a));
    EXPECT_EQ(after, before);
    EXPECT_EQ(load32(s + 0), 0u);
    EXPECT_EQ(load32(s + kSurfPixels), s + 0x40);
    // Spacing 18, x = 47, drawn 9 further: texture row r holds glyph row r + 1 at columns 56..71.
    const GuestVa pixels = s + 0x40;
    for (const uint32_t r : {0u, 1u, 126u})
        for (const uint32_t c : {0u, 15u}) EXPECT_EQ(load8(pixels + 128 * r + 56 + c), static_cast<uint8_t>(1 + 16 * (r + 1) + c)) << r;
    // The glyph's last row went to row 126, one up from its place in the glyph, so row 127 shows
    // the plain fill.
    EXPECT_EQ(load8(pixels + 128 * 127 + 56), 0);
}

// The first of two equal characters wins, and Z is not found because it stands after the end
// entry. The width of -3 must come back sign-extended to 32 bits. E9 is found with or without its
// upper bits set, so only the low byte of the character counts.
TEST_F(SideNameTextures, GlyphsAreFoundBySignedCharacterUpToTheEndOfTheTable) {
    const GuestVa table =
        glyphs({{'A', 5, 7, 9, 11}, {static_cast<char>(0xE9), 1, 2, -3, 4}, {'A', 0, 0, 1, 1}, {'\0', 0, 0, 0, 0}, {'Z', 1, 1, 1, 1}});
    const GuestVa r = place(16);
    const auto found = [&](uint32_t ch) {
        // Filled with a marker first, so that the zeros expected after a failed search prove the
        // rectangle was cleared and not just left alone.
        for (uint32_t w = 0; w < 4; ++w) store32(r + 4 * w, 0x5555);
        const uint32_t result = call_guest(gva::FindGlyph, {r, table, ch});
        return std::vector<uint32_t>{result, load32(r), load32(r + 4), load32(r + 8), load32(r + 12)};
    };
    EXPECT_EQ(found('A'), (std::vector<uint32_t>{1, 7, 5, 9, 11}));
    EXPECT_EQ(found(0xFFFFFFE9), (std::vector<uint32_t>{1, 2, 1, 0xFFFFFFFD, 4}));
    EXPECT_EQ(found(0xE9), (std::vector<uint32_t>{1, 2, 1, 0xFFFFFFFD, 4}));
    EXPECT_EQ(found('Z'), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

TEST_F(SideNameTextures, EachPendingMembersTextureIsNamedAddressedFilteredAndFiled) {
    current_dict = side_dictionary({"kit1", "kit1b", "kit2"});
    const GuestVa src1 = side_texture(current_dict, "kit1"), src1b = side_texture(current_dict, "kit1b"),
                  src2 = side_texture(current_dict, "kit2");
    // The three sources get different filter words, so the filter on a finished texture tells
    // which source it was copied from.
    store32(src1 + kTexFilter, 0x77), store32(src1b + kTexFilter, 0x78), store32(src2 + kTexFilter, 0x66);
    const GuestVa g1 = place(16), g2 = place(16);
    const auto style = [&](const char* a, const char* b, GuestVa g) {
        const GuestVa s = place(kStyleBytes);
        store32(s + kStyleSource, text(a)), store32(s + kStyleSource2, text(b)), store32(s + kStyleGlyphs, g);
        return s;
    };
    const GuestVa s1 = style("kit1", "kit1b", g1), s2 = style("kit2", "kit2", g2);
    const GuestVa rec = side_at(1);
    const auto member = [&](uint32_t k, bool pending_word, bool done, GuestVa s) {
        store32(member_at(rec, k) + kPending, pending_word ? 1 : 0);
        store32(member_at(rec, k) + kDone, done ? 1 : 0);
        store32(member_at(rec, k) + kStyle, s);
    };
    member(0, true, false, 0);    // before any style: nothing to draw with
    member(1, true, false, s1);
    member(2, false, false, s2);  // not pending
    member(3, true, true, s2);    // done
    member(4, true, false, 0);    // the last style's source and glyphs
    member(5, true, false, s2);
    log.fake(gva::TeamGetMember, [](const CallLog::Call& c) { return 0x1000 * c.arg[0] + c.arg[1]; });
    // The value is wider than a byte on purpose: 0x1F1 for member 1 must reach the builder as
    // 0xF1.
    log.fake(gva::TeamMemberGetByte13, [](const CallLog::Call& c) { return 0x1F0 + c.arg[1]; });
    // Member 4 gets 0xFF, which must arrive as 0xFFFFFFFF: this byte is sign-extended, the
    // number's byte is not.
    log.fake(gva::TeamMemberGetByte15, [](const CallLog::Call& c) { return c.arg[1] == 4 ? 0xFFu : 0u; });
    std::vector<std::vector<uint32_t>> builds;
    std::vector<GuestVa> made;
    log.fake(gva::BuildNameNumberTexture, [&](const CallLog::Call& c) {
        builds.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], stack_arg(4)});
        // Member 0 comes before any style and has source 0. The builder is still called for it,
        // and its result of 0 must be neither named nor filed, hence three textures from four
        // calls.
        if (c.arg[0] == 0) return 0u;
        made.push_back(engine_texture("", 1));
        return made.back();
    });

    call_guest(gva::BuildSideMemberTextures, {rec, 9, 1, 1});
    EXPECT_EQ(builds, (std::vector<std::vector<uint32_t>>{{0, 0, 0x9000, 0xF0, 0},
                                                           {src1, g1, 0x9001, 0xF1, 0},
                                                           {src1, g1, 0x9004, 0xF4, 0xFFFFFFFF},
                                                           {src2, g2, 0x9005, 0xF5, 0}}));
    ASSERT_EQ(made.size(), 3u);
    const char* names[] = {"s1_m1", "s1_m4", "s1_m5"};
    const uint32_t filters[] = {0x77, 0x77, 0x66};
    // The names carry side and member, such as s1_m4. Member 4 has no style of its own and so
    // shows filter 0x77, taken over from member 1's source.
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(text_at(made[i] + kTexName), names[i]);
        EXPECT_EQ(load32(made[i] + kTexAddressU), 3u);
        EXPECT_EQ(load32(made[i] + kTexAddressV), 3u);
        EXPECT_EQ(load32(made[i] + kTexFilter), filters[i]);
        EXPECT_EQ(side_texture(current_dict, names[i]), made[i]);
    }

    // The second variant's source.
    builds.clear();
    call_guest(gva::BuildSideMemberTextures, {rec, 9, 0, 0});
    // Entry 1 is member 1 again, as member 0 still comes first with nothing to draw from.
    EXPECT_EQ(builds.at(1)[0], src1b);
}
}  // namespace
