/*
 * Runs the guest routines that draw a quad at an offset, a text at a screen item and a screen
 * title, and checks what they hand on to the quad and text draws. Items, styles and a texture are
 * written into guest memory, the routine is called by its guest address, and the result is read
 * from the engine's submits or from recording fakes. ScreenTitleTest installs its fakes in SetUp;
 * the key lookup reads the map "keys" at the moment of the call, so a test changes the map before
 * it calls title(). Several tests also read the item back, because a draw must leave its stored
 * point as the routine's arithmetic says.
 */
#include <map>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(DrawTextByIdScaledDefault, 0x0F06D0)

namespace {
using namespace screens;

constexpr GuestVa kItem = kScreenScratch, kStyles = kScreenScratch + 0x1000, kTexture = kScreenScratch + 0x2000;

// ---- DrawScreenQuadAt ---------------------------------------------------------------------------

TEST_F(ScreenTest, QuadAtZeroOffsetDrawsAsTheQuadItself) {
    ScreenEngine engine;
    ItemRec item;
    item.x = 100.5f, item.y = 50.25f, item.scale_x = 2.0f, item.scale_y = -1.0f;
    write_item(kItem, item);
    StyleRec s;
    s.texture = kTexture, s.x = 3, s.y = 4, s.width = 30, s.height = 20, s.u_right = 1, s.v_bottom = 1;
    write_style(kStyles, 0, s);
    write_texture(kTexture, 0x77);
    call_guest_v(gva::DrawScreenQuad, {kItem, kStyles});
    call_guest_v(gva::DrawScreenQuadAt, {kItem, kStyles, 0, 0, 0, 0});
    const auto submits = engine.submits();
    ASSERT_EQ(submits.size(), 2u);
    // A byte comparison is stricter than comparing floats: it would also tell 0.0 from -0.0 in a
    // corner of the quad.
    EXPECT_EQ(std::memcmp(&submits[0].quad, &submits[1].quad, sizeof(Quad)), 0);
    EXPECT_EQ(guest_load<float>(kItem + kItemX), 100.5f);
}

// The point moved by (dx, dy) while the quad draws, then moved back by subtracting: the stored
// point keeps the rounding of both steps. The two words after dy are not read.
TEST_F(ScreenTest, QuadAtMovesThePointAndBackBySubtracting) {
    CallRecorder rec;
    float seen_x = 0, seen_y = 0;
    // The moved point exists only while the quad draws, so the fake has to copy it during the
    // call; after the return the item holds the moved-back value.
    rec.fake(gva::DrawScreenQuad, 0, [&] {
        seen_x = guest_load<float>(stack_arg32(0) + kItemX);
        seen_y = guest_load<float>(stack_arg32(0) + kItemY);
    });
    ItemRec item;
    item.x = 0.3f, item.y = 7.0f;
    write_item(kItem, item);
    for (uint16_t pc : {kScreenPcSingle, kScreenPcDouble}) {
        cpu.x87_control = pc;
        // The round before left a drifted x in the item, so each precision control starts from a
        // freshly written point.
        write_item(kItem, item);
        call_guest_v(gva::DrawScreenQuadAt,
                     {kItem, kStyles, f32_bits(1e7f), f32_bits(-2.5f), f32_bits(100.0f), f32_bits(100.0f)});
        // Floats near 1e7 lie 1 apart, so 0.3 + 1e7 rounds to 1e7 and subtracting 1e7 gives 0, not
        // 0.3. The volatile variables force each step to be stored as a single. The y step is
        // exact: 7 - 2.5 = 4.5, and back to 7.
        volatile float moved = 0.3f + 1e7f;
        volatile float back = moved - 1e7f;
        EXPECT_EQ(seen_x, moved);
        EXPECT_EQ(seen_y, 4.5f);
        EXPECT_EQ(f32_bits(guest_load<float>(kItem + kItemX)), f32_bits(back));
        EXPECT_NE(guest_load<float>(kItem + kItemX), 0.3f);
        EXPECT_EQ(guest_load<float>(kItem + kItemY), 7.0f);
    }
    ASSERT_EQ(rec.calls_of(gva::DrawScreenQuad).size(), 2u);
    EXPECT_EQ(rec.calls()[0].arg[0], kItem);
    EXPECT_EQ(rec.calls()[0].arg[1], kStyles);
}

// ---- DrawTextAtScreenItem and DrawScreenTitle ---------------------------------------------------

struct TextCall {
    float x, y;
    uint32_t id, colour;
    float scale;
};

// Replaces the quad draw, the text draw and the key lookup, so a title call leaves only records:
// panels() for the quads, "texts" for the texts in call order.
class ScreenTitleTest : public ScreenTest {
protected:
    CallRecorder rec;
    std::vector<TextCall> texts;
    // Key 0x3000 answers item 2, the panel, and key 19 answers item 5, whose point places the
    // text. Tests erase a key to make its lookup fail.
    std::map<uint32_t, uint32_t> keys = {{0x3000, 2}, {19, 5}};
    std::unique_ptr<ScopedFake> find;

    void SetUp() override {
        ScreenTest::SetUp();
        // Items are 28 bytes each; clearing eight covers indices 0 to 7, and so both items the
        // keys lead to.
        test_guest_clear(kSharedItems, 28 * 8);
        rec.fake(gva::DrawTextByIdScaledDefault, 0, [this] {
            // At entry esp points at the return address, so the arguments start at esp + 4: x, y,
            // id, colour, and the scale at esp + 20.
            texts.push_back({guest_load<float>(cpu.esp + 4), guest_load<float>(cpu.esp + 8), stack_arg32(2),
                             stack_arg32(3), guest_load<float>(cpu.esp + 20)});
        });
        rec.fake(gva::DrawScreenQuad);
        // The shared key table's answers: the item index of a key, -1 for one it lacks.
        find = std::make_unique<ScopedFake>(gva::FindScreenItem, [this] {
            EXPECT_EQ(stack_arg32(1), kSharedKeyPairs);
            const auto it = keys.find(stack_arg32(0));
            answer_eax(it == keys.end() ? 0xFFFFFFFF : it->second);
            ret();
        });
        ItemRec text;
        text.flags = 0, text.x = 320, text.y = 40;
        write_item(kSharedItems + 28 * 5, text);
    }
    void title(uint32_t id) { call_guest_v(gva::DrawScreenTitle, {id}); }
    std::vector<RecordedCall> panels() const { return rec.calls_of(gva::DrawScreenQuad); }
};

TEST_F(ScreenTitleTest, TextAtItemGoesToTheTextLayerWhateverTheFlags) {
    // Non-zero offsets are stored so that the check of x = 12.5 and y = -3 below proves they are
    // not added to the text's position.
    store32(kOffsetX, 50);
    store32(kOffsetY, 60);
    for (uint32_t flags : {0x0000u, 0x0001u, 0x0005u, 0x0031u, 0x80F1u}) {
        SCOPED_TRACE(flags);
        texts.clear();
        ItemRec item;
        item.flags = flags, item.x = 12.5f, item.y = -3.0f;
        write_item(kItem, item);
        call_guest_v(gva::DrawTextAtScreenItem, {kItem, 77, f32_bits(1.5f), 4});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].x, 12.5f);
        EXPECT_EQ(texts[0].y, -3.0f);
        EXPECT_EQ(texts[0].id, 77u);
        EXPECT_EQ(texts[0].colour, 4u);
        EXPECT_EQ(texts[0].scale, 1.5f);
    }
    texts.clear();
    // Ids are taken as signed: -1 and the lowest 32-bit value, the two ends of the negative range,
    // both draw nothing.
    call_guest_v(gva::DrawTextAtScreenItem, {kItem, 0xFFFFFFFF, f32_bits(1.5f), 4});
    call_guest_v(gva::DrawTextAtScreenItem, {kItem, 0x80000000, f32_bits(1.5f), 4});
    EXPECT_TRUE(texts.empty());
}

TEST_F(ScreenTitleTest, TitleDrawsThePanelThenTheTextOverItsShadow) {
    // The panel is drawn only when the current items are not the shared array, so this points them
    // elsewhere.
    store32(kCurrentItems, kScreenScratch);
    title(42);
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_EQ(panels()[0].arg[0], kSharedItems + 28 * 2);
    EXPECT_EQ(panels()[0].arg[1], kSharedStyles);
    ASSERT_EQ(texts.size(), 2u);
    // The shadow in black at the point, the text in the default colour k up and left of it.
    EXPECT_EQ(texts[0].x, 320.0f);
    EXPECT_EQ(texts[0].y, 40.0f);
    EXPECT_EQ(texts[0].colour, 1u);
    EXPECT_EQ(texts[1].x, 320.0f - kShadowK);
    EXPECT_EQ(texts[1].y, 40.0f - kShadowK);
    EXPECT_EQ(texts[1].colour, 0u);
    for (const TextCall& t : texts) {
        EXPECT_EQ(t.id, 42u);
        EXPECT_EQ(t.scale, 2.0f);
    }
    // The text is drawn away from the item's point, yet the shared item must hold its old point
    // afterwards, or the next title would start from a shifted one.
    EXPECT_EQ(guest_load<float>(kSharedItems + 28 * 5 + kItemX), 320.0f);
    EXPECT_EQ(guest_load<float>(kSharedItems + 28 * 5 + kItemY), 40.0f);
    // The panel comes first.
    EXPECT_EQ(rec.order().front(), gva::DrawScreenQuad);
}

TEST_F(ScreenTitleTest, TitleCases) {
    // Panel and text are decided independently: each row switches off one of them and expects the
    // other still drawn. Two texts stand for one title, the shadow and the text over it.
    const struct {
        const char* name;
        GuestVa current;
        uint32_t id;
        bool lack_panel, lack_text;
        size_t panels, texts;
    } cases[] = {
        {"on the shared array itself no panel", kSharedItems, 42, false, false, 0, 2},
        {"a negative id draws the panel and no text", kScreenScratch, 0xFFFFFFFF, false, false, 1, 0},
        {"a missing panel key skips the panel", kScreenScratch, 42, true, false, 0, 2},
        {"a missing text key skips the text", kScreenScratch, 42, false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        texts.clear();
        // A row may erase a key, so the map is rebuilt before each one.
        keys = {{0x3000, 2}, {19, 5}};
        if (c.lack_panel) keys.erase(0x3000);
        if (c.lack_text) keys.erase(19);
        store32(kCurrentItems, c.current);
        title(c.id);
        EXPECT_EQ(panels().size(), c.panels);
        EXPECT_EQ(texts.size(), c.texts);
        EXPECT_EQ(guest_load<float>(kSharedItems + 28 * 5 + kItemX), 320.0f);
        EXPECT_EQ(guest_load<float>(kSharedItems + 28 * 5 + kItemY), 40.0f);
    }
}
}  // namespace
