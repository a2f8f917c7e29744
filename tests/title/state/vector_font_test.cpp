// The vector font over glyph records written by the test and text objects drawn through recording
// fakes of the engine's render state and 2D drawing, on the state fixture's heap (a reallocation
// fake of its own beside it): the glyph index, the pen and its advance, the buffer's growth (only
// new vertices take depth, rhw and colour), reuse, a refused growth, an empty text and the destroy.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/state/effect_set_names.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)
GUEST_EXTERN(TitleRealloc, 0x073DD0)

using namespace guest::vector_font;

namespace {
constexpr GuestVa kPunctuation = 0x2FBE80, kSigns = 0x2FC240, kDigits = 0x2FC400, kLetters = 0x2FC680;
constexpr GuestVa kSizeScale = 0x23F084, kAdvance = 0x23F080;

class VectorFontTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        test_guest_clear(kPunctuation, kLetters + 26 * 64 - kPunctuation);
        for (uint32_t c = 0; c < 256; ++c) store32(kCounts + 4 * c, 0xEEEE);
        put_floats(kSizeScale, {0.5f});
        put_floats(kAdvance, {10.0f});
        // 'A' / 'a': two segments; '!': three; '0': one.
        put_segments(kLetters, {{0, 128, 4, 0}, {8, 64, 2, 128}});
        put_segments(kPunctuation, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
        put_segments(kDigits, {{5, 6, 7, 8}});
        log.fake(gva::EngSetRenderState);
        log.fake(gva::EngDraw2DPrimitive);
        log.fake(gva::TitleRealloc, [this](const CallLog::Call& c) -> uint32_t {
            realloc_sizes.push_back(c.arg[2]);
            if (refuse_realloc) return 0;
            const GuestVa block = take(c.arg[2]);
            for (uint32_t w = 0; w < c.arg[2] && w < 56 * 16; w += 4) store32(block + w, load32(c.arg[0] + w));
            return block;
        });
        call_guest(gva::InitVectorFont, {});
        view = take(256);
        put_floats(view + 128, {4.0f});
        colour = take(16);
        for (uint32_t i = 0; i < 4; ++i) store8(colour + i, static_cast<uint8_t>(0x11 * (i + 1)));
        size = floats({2, 3});
        pen = floats({100, 200});
    }
    static void put_segments(GuestVa record, const std::vector<std::array<uint8_t, 4>>& segments) {
        GuestVa p = record;
        for (const auto& s : segments)
            for (uint8_t b : s) store8(p++, b);
    }
    GuestVa create() { return call_guest(gva::CreateVectorText, {view, colour, size}); }
    void draw(GuestVa text, const std::string& s) {
        log.clear();
        call_guest_v(gva::DrawVectorText, {text, pen, this->text(s)});
    }
    static std::pair<float, float> xy(GuestVa text, uint32_t i) {
        const GuestVa v = load32(text + kBuffer) + 28 * i;
        return {f(v), f(v + 4)};
    }
    CallLog::Call drawn() const {
        EXPECT_EQ(log.count(gva::EngDraw2DPrimitive), 1u);
        return log.calls_of(gva::EngDraw2DPrimitive).at(0);
    }

    ScopedFake near_z{gva::EngGetNearScreenZ, [] {
                          fld(0.125);
                          ret();
                      }};
    GuestVa view = 0, colour = 0, size = 0, pen = 0;
    std::vector<uint32_t> realloc_sizes;
    bool refuse_realloc = false;
};

// Each glyph's segments counted up to its zero segment, capitals and small letters sharing
// records; every other byte (the space, 0x80 to 0xFF) counts 0.
TEST_F(VectorFontTest, InitVectorFontIndexesTheGlyphRecords) {
    EXPECT_EQ(load32(kCounts + 4 * 'A'), 2u);
    EXPECT_EQ(load32(kCounts + 4 * 'a'), 2u);
    EXPECT_EQ(load32(kLists + 4 * 'A'), kLetters);
    EXPECT_EQ(load32(kLists + 4 * 'a'), kLetters);
    EXPECT_EQ(load32(kCounts + 4 * '!'), 3u);
    EXPECT_EQ(load32(kCounts + 4 * '0'), 1u);
    EXPECT_EQ(load32(kLists + 4 * '9'), kDigits + 9 * 64);
    EXPECT_EQ(load32(kLists + 4 * ':'), kSigns);
    EXPECT_EQ(load32(kLists + 4 * '/'), kPunctuation + 14 * 64);
    for (uint32_t c : {0u, 0x20u, 0x5Bu, 0x7Fu, 0x80u, 0xFFu}) EXPECT_EQ(load32(kCounts + 4 * c), 0u) << c;
}

// A new object: scales times F[0x23F084], the colour word, rhw F[0x2311C8] / near, no buffer. The
// first draw grows the buffer by TitleAlloc to 56 n bytes, a glyph point (0, 128) on the pen, each
// character (glyph or not) moving the pen by scale x times F[0x23F080].
TEST_F(VectorFontTest, DrawPlacesSegmentsFromThePen) {
    const GuestVa t = create();
    EXPECT_EQ(f(t + kScaleX), 1.0f);
    EXPECT_EQ(f(t + kScaleY), 1.5f);
    EXPECT_EQ(load32(t + kColour), load32(colour));
    EXPECT_EQ(f(t + kRhw), 0.25f);
    EXPECT_EQ(load32(t + kBuffer) | load32(t + kCapacity), 0u);

    draw(t, "a A");
    EXPECT_EQ(sizes_asked().back(), 56u * 4);
    EXPECT_EQ(load32(t + kCapacity), 4u);
    EXPECT_EQ(xy(t, 0), (std::pair<float, float>{100, 200}));
    EXPECT_EQ(xy(t, 1), (std::pair<float, float>{104, 200 + 128 * 1.5f}));
    EXPECT_EQ(xy(t, 2), (std::pair<float, float>{108, 200 + 64 * 1.5f}));
    EXPECT_EQ(xy(t, 4), (std::pair<float, float>{120, 200}));  // two advances on
    for (uint32_t i = 0; i < 8; ++i) {
        const GuestVa v = load32(t + kBuffer) + 28 * i;
        EXPECT_EQ(f(v + 8), 0.125f);
        EXPECT_EQ(f(v + 12), 0.25f);
        EXPECT_EQ(load32(v + 16), 0x44112233u);
        EXPECT_EQ(load32(v + 20) | load32(v + 24), 0u);
    }
    const CallLog::Call d = drawn();
    EXPECT_EQ(d.arg[0], 1u);
    EXPECT_EQ(d.arg[1], load32(t + kBuffer));
    EXPECT_EQ(d.arg[2], 8u);
    ASSERT_EQ(log.count(gva::EngSetRenderState), 1u);
    EXPECT_EQ(log.calls_of(gva::EngSetRenderState)[0].arg[0], 1u);
    EXPECT_EQ(log.calls_of(gva::EngSetRenderState)[0].arg[1], 0u);
    EXPECT_EQ(f(pen), 100.0f);  // the caller's position is left alone
}

// A longer text grows the buffer by TitleRealloc, only the new vertices taking z, rhw, colour and
// zero u, v; a shorter one reuses it and draws 2 n vertices; a refused growth draws nothing and
// keeps the object.
TEST_F(VectorFontTest, GrowthReuseAndRefusal) {
    const GuestVa t = create();
    draw(t, "A");
    const GuestVa first = load32(t + kBuffer);
    store32(first + 8, 0x5A5A5A5Au);  // vertex 0's z
    draw(t, "!A");
    EXPECT_EQ(realloc_sizes, (std::vector<uint32_t>{56u * 5}));
    EXPECT_EQ(load32(t + kCapacity), 5u);
    const GuestVa grown = load32(t + kBuffer);
    EXPECT_EQ(load32(grown + 8), 0x5A5A5A5Au);
    EXPECT_EQ(f(grown + 28 * 4 + 8), 0.125f);
    EXPECT_EQ(xy(t, 6), (std::pair<float, float>{110, 200}));  // the A after one advance
    EXPECT_EQ(drawn().arg[2], 10u);

    draw(t, "0");
    EXPECT_EQ(load32(t + kBuffer), grown);
    EXPECT_EQ(drawn().arg[2], 2u);
    EXPECT_EQ(xy(t, 0), (std::pair<float, float>{105, 200 + 122 * 1.5f}));

    refuse_realloc = true;
    draw(t, "!!A");
    EXPECT_EQ(load32(t + kBuffer), grown);
    EXPECT_EQ(load32(t + kCapacity), 5u);
    EXPECT_EQ(log.count(gva::EngDraw2DPrimitive), 0u);
    EXPECT_EQ(log.count(gva::EngSetRenderState), 0u);
}

// A text without segments on a new object draws with the null buffer and 0 vertices (kept); a
// refused record gives 0; the destroy frees the buffer and forgets it, so a later draw grows a new
// buffer instead of writing into the freed one.
TEST_F(VectorFontTest, EmptyTextRefusedRecordAndDestroy) {
    const GuestVa t = create();
    draw(t, " \x80\xFF");
    const CallLog::Call d = drawn();
    EXPECT_EQ(d.arg[1], 0u);
    EXPECT_EQ(d.arg[2], 0u);

    draw(t, "A");
    const GuestVa buffer = load32(t + kBuffer);
    EXPECT_EQ(call_guest(gva::DestroyVectorText, {t}), 1u);
    EXPECT_FALSE(is_live(buffer));
    EXPECT_EQ(load32(t + kBuffer) | load32(t + kCapacity), 0u);
    EXPECT_EQ(call_guest(gva::DestroyVectorText, {t}), 1u);  // nothing to free
    const size_t asked = sizes_asked().size();
    draw(t, "A");
    EXPECT_EQ(sizes_asked().size(), asked + 1);
    EXPECT_NE(load32(t + kBuffer), buffer);
    EXPECT_TRUE(is_live(load32(t + kBuffer)));

    refuse_allocation(1);
    EXPECT_EQ(create(), 0u);
}
}  // namespace
