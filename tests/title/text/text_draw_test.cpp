#include <cmath>

#include "tests/title/text/text_fixture.h"

GUEST_EXTERN(DrawTextDefault, 0x0E369F)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextScaledDefault, 0x0E36E4)

namespace {
using namespace textfont;

constexpr uint32_t kScaleNext = 0x3F800001;  // the single just above 1.0
constexpr int32_t kA = 0, kB = 1, kDigit1 = 27;

struct Expected {
    float x0, y0;
    int32_t glyph;
};

// Strings, alignments and scales against hand-computed pen positions (x 100, y 50; letters
// advance 8.75 when drawn and measure 8 at scale 1.0, digits measure 7, a space measures 10).
TEST_F(TextTest, DrawingPlacesEachGlyphAtThePen) {
    const float s_next = f32_from_bits(kScaleNext);
    struct Case {
        const char* name;
        std::string text;
        uint32_t scale, align;
        std::vector<Expected> quads;
    } const cases[] = {
        {"empty", "", kScale1, 0, {}},
        {"empty centred", "", kScale1, 1, {}},
        {"unit advance", "ab", kScale1, 0, {{100, 50, kA}, {108.75f, 50, kB}}},
        {"capitals share glyphs", "aB", kScale1, 0, {{100, 50, kA}, {108.75f, 50, kB}}},
        // "a1" measures 15: centred at 100 - 7 (integer halving); the second line starts at x.
        {"centred first line only", "a1\nb", kScale1, 1, {{93, 50, kA}, {101.75f, 50, kDigit1}, {100, 65, kB}}},
        {"right-aligned first line", "a1\nb", kScale1, 2, {{85, 50, kA}, {93.75f, 50, kDigit1}, {100, 65, kB}}},
        {"other align measures only", "a1", kScale1, 3, {{100, 50, kA}, {108.75f, 50, kDigit1}}},
        {"no glyph is a space", "a@b", kScale1, 0, {{100, 50, kA}, {118.75f, 50, kB}}},
        {"space", "a b", kScale1, 0, {{100, 50, kA}, {118.75f, 50, kB}}},
        // Scale 2: advance 2 (w + 1), a line 2 + 2 * 10 lower, '~' raised by 2 * 3 and the next
        // glyph back on the line.
        {"scaled line feed", "a\nb", kScale2, 0, {{100, 50, kA}, {100, 72, kB}}},
        {"raised glyph", "a~b", kScale2, 0, {{100, 50, kA}, {115.5f, 44, kRaisedGlyph}, {125.5f, 50, kB}}},
        // Just above 1.0 the measure is truncate(s (w + 1)) = 7 a letter and the advance s (w + 1).
        {"scaled rules above 1.0", "ab", kScaleNext, 2,
         {{86, 50, kA}, {static_cast<float>(86.0 + 7.75 * s_next), 50, kB}}},
        {"unit rules at 1.0", "ab", kScale1, 2, {{84, 50, kA}, {92.75f, 50, kB}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kTextQuadCount, 0);
        draw(c.text, 0, c.scale, c.align);
        const auto got = queued();
        ASSERT_EQ(got.size(), c.quads.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x0, c.quads[i].x0) << i;
            EXPECT_EQ(got[i].y0, c.quads[i].y0) << i;
            EXPECT_EQ(got[i].glyph, c.quads[i].glyph) << i;
        }
    }
}

TEST_F(TextTest, UnitAdvanceRoundsAfterTheWidthUnderSinglePrecision) {
    // pen + w = 2^24 + 7 is a tie between singles: rounded there (single precision) it goes up to
    // 2^24 + 8 before the spacing is added; kept (double) it is 2^24 + 9, a tie that rounds down.
    struct {
        uint16_t control;
        float second_x;
    } const cases[] = {{kPcSingle, 16777226.0f}, {kPcDouble, 16777224.0f}};
    for (const auto& c : cases) {
        cpu.x87_control = c.control;
        store32(kTextQuadCount, 0);
        draw("1b", 0, kScale1, 0, 16777218.0f);
        ASSERT_EQ(queue_count(), 2u);
        EXPECT_EQ(quad(1).x0, c.second_x) << std::hex << c.control;
    }
}

TEST_F(TextTest, QuadCornersSpanTheScaledCellAndCarryItsCoordinates) {
    draw("~", 0, kScale2, 0, 10.0f, 20.0f);
    ASSERT_EQ(queue_count(), 1u);
    const GuestVa q = kTextQuads;
    // Strip order: top-left, top-right, bottom-left, bottom-right; y raised by 2 * 3.
    const float xs[4] = {10, 18, 10, 18}, ys[4] = {14, 14, 26, 26};
    const float us[4] = {54.25f, 54.5f, 54.25f, 54.5f}, vs[4] = {54.75f, 54.75f, 55.0f, 55.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa v = q + kVertexBytes * k;
        EXPECT_EQ(guest_load<float>(v + kVertexX), xs[k]) << k;
        EXPECT_EQ(guest_load<float>(v + kVertexY), ys[k]) << k;
        EXPECT_EQ(guest_load<float>(v + kVertexU), us[k]) << k;
        EXPECT_EQ(guest_load<float>(v + kVertexV), vs[k]) << k;
        EXPECT_EQ(load32(v + kVertexZ), 0u) << "depth words are written once at start-up";
    }
}

TEST_F(TextTest, RightQuoteBecomesAnApostropheOnlyWhenMeasured) {
    struct {
        uint32_t align;
        uint8_t left_in_text;
        size_t quads;
    } const cases[] = {{0, 0x92, 2}, {1, '\'', 3}, {2, '\'', 3}};
    for (const auto& c : cases) {
        store32(kTextQuadCount, 0);
        draw("a\x92" "b", 0, kScale1, c.align);
        EXPECT_EQ(load8(kTextScratch + 1), c.left_in_text) << c.align;
        ASSERT_EQ(queue_count(), c.quads) << c.align;
        if (c.quads == 3) {
            EXPECT_EQ(quad(1).glyph, kApostropheGlyph);
        }
    }
}

TEST_F(TextTest, QueueStopsAtFiveHundredAndTwelve) {
    store32(kTextQuadCount, 510);
    draw("abcd", 0, kScale1, 0);
    EXPECT_EQ(queue_count(), 512u);
    EXPECT_EQ(quad(510).glyph, kA);
    EXPECT_EQ(quad(511).glyph, kB);
    // A full queue: the call does not even look at the string.
    draw("\x92" "c", 0, kScale1, 1);
    EXPECT_EQ(queue_count(), 512u);
    EXPECT_EQ(quad(511).glyph, kB);
    EXPECT_EQ(load8(kTextScratch), 0x92);
}

TEST_F(TextTest, ColourIndicesMapThroughTheTable) {
    struct {
        int32_t index;
        uint32_t colour;
    } const cases[] = {{0, 0xFFFFFFFF}, {1, 0xFF000000}, {2, 0xFF802020}, {5, 0xFFE9C000}, {7, 0xFF6CA8CD},
                       {8, 0xFFE9C000}, {10, 0xFF4E4517}, {11, 0xFFFFFFFF}, {-1, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        store32(kTextQuadCount, 0);
        draw("a", static_cast<uint32_t>(c.index), kScale1, 0);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(load32(kTextQuads + kVertexBytes * k + kVertexColour), c.colour) << c.index;
    }
}

TEST_F(TextTest, FrontDoorsPassDefaultsOn) {
    CallRecorder rec;
    rec.fake(gva::DrawTextScaled);
    const uint32_t x = fw(3), y = fw(4), s = fw(0.5f);
    call_guest_v(gva::DrawTextDefault, {x, y, kTextScratch, 5});
    call_guest_v(gva::DrawText, {x, y, kTextScratch, 5, 2});
    call_guest_v(gva::DrawTextScaledDefault, {x, y, kTextScratch, 5, s});
    const uint32_t expected[3][6] = {{x, y, kTextScratch, 5, kScale1, 0},
                                     {x, y, kTextScratch, 5, kScale1, 2},
                                     {x, y, kTextScratch, 5, s, 0}};
    ASSERT_EQ(rec.calls().size(), 3u);
    for (int i = 0; i < 3; ++i)
        for (int n = 0; n < 6; ++n) EXPECT_EQ(rec.calls()[i].arg[n], expected[i][n]) << i << ' ' << n;
}

TEST_F(TextTest, TextWidthMeasuresUpToTheLimitOrTheFirstLineFeed) {
    struct {
        std::string text;
        uint32_t scale;
        int32_t limit;
        int32_t width;
    } const cases[] = {
        {"ab cd", kScale1, 3, 26},  {"ab cd", kScale1, -1, 42}, {"ab\ncd", kScale1, -1, 16},
        {"ab cd", kScale1, 0, 0},   {"a1", kScale1, 9, 15},     {"ab", kScale2, -1, 30},
        // Each term is truncated on its own: 8.1375 -> 8, 8 + 10.5 -> 18, then 8 more.
        {"a a", fw(1.05f), -1, 26},
        // 0x92 is not replaced here: without a glyph it measures as a space.
        {"a\x92", kScale1, -1, 18},
    };
    for (const auto& c : cases) {
        put_text(kTextScratch, c.text);
        const uint32_t limit = static_cast<uint32_t>(c.limit);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::TextWidth, {kTextScratch, c.scale, limit})), c.width) << c.text;
        EXPECT_EQ(call_guest_f(gva::TextWidthF, {kTextScratch, c.scale, limit}), c.width) << c.text;
    }
    EXPECT_EQ(load8(kTextScratch + 1), 0x92);
}
}  // namespace
