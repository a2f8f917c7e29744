// The built-in font's layout, font surfaces and the text batch.
#include "tests/title/engine/text/text_fixture.h"

using namespace text_test;
using engine_test::EngError;

namespace {
// The error pair reported for a null argument, as class and then code; fixture calls are compared
// against whole pairs.
constexpr EngError kBadParameter{384, 0x80000016};
// The atlas is one byte per texel with a stride of 128, so texel(54, 90) reads offset 90 * 128 +
// 54 = 11574.
uint8_t texel(int x, int y) { return load8(kPixels + static_cast<GuestVa>(y) * 128 + x); }
// A glyph is 15 bytes, one per row, so row 2 of glyph 90 is byte 90 * 15 + 2 = 1352 of the table.
void glyph_row(int g, int r, uint8_t bits) { store8(kGlyphs + g * 15 + r, bits); }
// The exact log of one flush of `count` characters. The block addresses are read from the batch
// when this is called, so the batch must be open by then.
const std::vector<std::string> kFlushOf(GuestVa surface, uint32_t count) {
    auto batch = engtext::statics();
    // Seven states are saved, set to the text values, and after the draw put back in the order
    // they were read. A get of state N is answered with 100 + N, which is why state 6 returns to
    // 106. Each character takes 4 vertices and 6 indices.
    return {"get:6", "get:8", "get:10", "get:11", "get:1", "get:9", "get:20",
            "set:6=0", "set:8=0", "set:9=1", "set:1=" + std::to_string(surface), "set:10=5", "set:11=6", "set:20=1",
            "draw:3," + std::to_string(batch.vertices) + "," + std::to_string(4 * count) + "," +
                std::to_string(batch.indices) + "," + std::to_string(6 * count),
            "set:6=106", "set:8=108", "set:10=110", "set:11=111", "set:1=101", "set:9=109", "set:20=120"};
}
}  // namespace

// The numbers depend on each other: 128 / 9 gives 14 columns, 91 glyphs in 14 columns need 7 rows,
// and 7 * 15 = 105 rows of texels fit in 128.
TEST_F(TextTest, BuiltinFontIs128SquareWith14ColumnsOf7Rows) {
    engtext::FontDesc d;
    int32_t size = 0;
    EXPECT_EQ(guest::EngFontGetBuiltin(d, size), kGlyphs);
    EXPECT_EQ(size, 128);
    const int32_t want[7] = {8, 14, 9, 15, 91, 14, 7};
    const int32_t got[7] = {d.charWidth, d.charHeight, d.cellWidth, d.cellHeight, d.glyphCount, d.columns, d.rows};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << i;

    // Any surface gets the same description.
    EXPECT_EQ(call_guest(gva::EngFontQuery, {0x1234, engine_test::kScratch}), 0x1234u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<int32_t>(load32(engine_test::kScratch + 4 * i)), want[i]) << i;
}

// Each of the six calls lacks one argument, answers 0 and adds one error. The empty log shows that
// the check comes before a surface or image is touched.
TEST_F(TextTest, MissingArgumentsReportBadParameter) {
    guest::HostRoutine rt;
    EXPECT_EQ(call_guest(gva::EngFontQuery, {0, engine_test::kScratch}), 0u);
    EXPECT_EQ(call_guest(gva::EngFontQuery, {kFont, 0}), 0u);
    EXPECT_EQ(call_guest(gva::EngFontCreate, {0, kPaper}), 0u);
    EXPECT_EQ(call_guest(gva::EngFontCreate, {kInk, 0}), 0u);
    EXPECT_EQ(guest::EngFontRenderAtlas(rt, kFont, kInk, 0, 0), 0u);
    EXPECT_EQ(guest::EngFontDestroy(rt, 0, 0), 0u);
    EXPECT_EQ(errors, std::vector<EngError>(6, kBadParameter));
    EXPECT_TRUE(log.empty());
}

// Bit 0 of a glyph byte is the leftmost pixel. Glyph 13 ends the first row of cells: 13 * 9 = 117,
// and bit 7 lands on x = 124. Glyph 14 wraps to x = 0, y = 15. Glyph 90 is column 6 of row 6, so
// its cell starts at x = 54, y = 90.
TEST_F(TextTest, CreateRendersGlyphCellsInTwoColours) {
    glyph_row(0, 0, 0x01);
    glyph_row(13, 0, 0x80);
    glyph_row(14, 0, 0x01);
    glyph_row(90, 0, 0xFF);
    glyph_row(90, 2, 0x05);
    EXPECT_EQ(call_guest(gva::EngFontCreate, {kInk, kPaper}), kFont);
    EXPECT_EQ(log, (std::vector<std::string>{"surface:create 128 128 0 4", "image:create", "image:pixels", "image:copy",
                                             "image:destroy"}));
    EXPECT_EQ(load32(kPalette + 0), 0x11223344u);  // paper
    EXPECT_EQ(load32(kPalette + 4), 0xFF00FF00u);  // ink

    EXPECT_EQ(texel(0, 0), 1);
    for (int x = 1; x < 9; ++x) EXPECT_EQ(texel(x, 0), 0) << x;
    for (int x = 117; x < 126; ++x) EXPECT_EQ(texel(x, 0), x == 124 ? 1 : 0) << x;
    EXPECT_EQ(texel(0, 15), 1);
    EXPECT_EQ(texel(1, 15), 0);
    for (int x = 54; x < 63; ++x) {
        EXPECT_EQ(texel(x, 90), x < 62 ? 1 : 0) << x;  // the ninth pixel is paper
        EXPECT_EQ(texel(x, 91), 0) << x;                // a row of byte 0
        EXPECT_EQ(texel(x, 92), x == 54 || x == 56 ? 1 : 0) << x;
    }
    // Outside the 91 cells: the two last columns, the rows below 105, the empty cells of row 6.
    EXPECT_EQ(texel(126, 0), 0);
    EXPECT_EQ(texel(127, 50), 0);
    EXPECT_EQ(texel(10, 110), 0);
    // x = 70 lies in column 7 of row 6, which would be glyph 91, one past the last.
    EXPECT_EQ(texel(70, 95), 0);
}

// A failure at each step undoes just what came before it: the image is destroyed only if it was
// created, and the surface goes last. 5248000 is kFont in decimal.
TEST_F(TextTest, CreateDestroysTheSurfaceWhenTheAtlasFails) {
    struct Case {
        bool image, pixels, copy;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {true, false, false, {"surface:create 128 128 0 4", "image:create", "surface:destroy 5248000"}},
        {false, true, false,
         {"surface:create 128 128 0 4", "image:create", "image:pixels", "image:destroy", "surface:destroy 5248000"}},
        {false, false, true,
         {"surface:create 128 128 0 4", "image:create", "image:pixels", "image:copy", "image:destroy",
          "surface:destroy 5248000"}},
    };
    for (const Case& c : cases) {
        log.clear();
        image_fails = c.image;
        pixels_fail = c.pixels;
        copy_fails = c.copy;
        EXPECT_EQ(call_guest(gva::EngFontCreate, {kInk, kPaper}), 0u);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(TextTest, BatchOpenTakesBothBlocksAndCloseGivesThemBack) {
    EXPECT_EQ(call_guest(gva::EngTextBatchOpen, {}), 1u);
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{0x1C000, 0x3000}));
    EXPECT_EQ(live_blocks(), 2u);
    // A second open keeps no blocks of the first.
    EXPECT_EQ(call_guest(gva::EngTextBatchOpen, {}), 1u);
    EXPECT_EQ(live_blocks(), 2u);
    call_guest(gva::EngTextBatchClose, {});
    EXPECT_EQ(live_blocks(), 0u);
    EXPECT_EQ(engtext::statics().open, 0);

    // When the second allocation fails, the first block is already held and has to be given back,
    // so neither round leaves a live block or a stale vertex address.
    for (unsigned nth : {1u, 2u}) {
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngTextBatchOpen, {}), 0u);
        EXPECT_EQ(live_blocks(), 0u);
        EXPECT_EQ(engtext::statics().vertices, 0u);
    }
}

// An empty batch flushes successfully without touching a render state. With 3 characters the draw
// covers 12 vertices and 18 indices.
TEST_F(TextTest, FlushDrawsUnderTheTextStatesAndEmptiesTheBatch) {
    guest::HostRoutine rt;
    call_guest(gva::EngTextBatchOpen, {});
    EXPECT_EQ(guest::EngTextBatchFlush(rt, 0), 1u);
    EXPECT_TRUE(log.empty());

    auto& b = engtext::statics();
    b.count = 3;
    b.surface = kFont;
    const auto want = kFlushOf(kFont, 3);
    EXPECT_EQ(guest::EngTextBatchFlush(rt, 0), 1u);
    EXPECT_EQ(log, want);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.surface, 0u);
}

// Waiting characters take their texels from the batch surface, so they must be drawn before that
// surface is changed or destroyed. Work on another surface leaves them waiting.
TEST_F(TextTest, RerenderingOrDestroyingTheBatchSurfaceFlushesIt) {
    guest::HostRoutine rt;
    call_guest(gva::EngTextBatchOpen, {});
    auto& b = engtext::statics();
    b.count = 2;
    b.surface = kFont;
    guest::EngFontRenderAtlas(rt, kOtherFont, kInk, kPaper, 0);
    guest::EngFontDestroy(rt, kOtherFont, 0);
    EXPECT_EQ(b.count, 2);
    const auto flush = kFlushOf(kFont, 2);

    log.clear();
    guest::EngFontRenderAtlas(rt, kFont, kInk, kPaper, 0);
    // Only the start of the log is compared, because the atlas rendering adds its own entries
    // after the flush.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + flush.size()), flush);
    EXPECT_EQ(log[flush.size()], "image:create");

    b.count = 1;
    b.surface = kFont;
    log.clear();
    guest::EngFontDestroy(rt, kFont, 0);
    auto want = kFlushOf(kFont, 1);
    want.push_back("surface:destroy " + std::to_string(kFont));
    EXPECT_EQ(log, want);
}

// The count is set by hand, so the five characters have no vertices behind them; only the decision
// to draw or drop them is tested.
TEST_F(TextTest, ClosingDropsWaitingCharactersUndrawn) {
    guest::HostRoutine rt;
    call_guest(gva::EngTextBatchOpen, {});
    engtext::statics().count = 5;
    engtext::statics().surface = kFont;
    call_guest(gva::EngTextBatchClose, {});
    EXPECT_TRUE(log.empty());
    // A closed batch is not flushed by the font routines either.
    guest::EngFontDestroy(rt, kFont, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"surface:destroy " + std::to_string(kFont)}));
}
