#include <cmath>
#include <cstring>
#include <limits>

#include "tests/title/screens/screen_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screens_d_names.h"

namespace {
using namespace screens;

constexpr GuestVa kItems = kScreenScratch, kStyles = kScreenScratch + 0x1000, kStylesB = kScreenScratch + 0x2000;
constexpr GuestVa kTexA = kScreenScratch + 0x3000, kTexB = kScreenScratch + 0x3010, kTexC = kScreenScratch + 0x3020;
constexpr uint32_t kRasterA = 0xA1, kRasterB = 0xB2, kRasterC = 0xC3, kSaved20 = 0x55;
constexpr float kBias = 1.0f / 512.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The style of the placement cases: offset (10, 5), 32 x 16, and texture edges that tell the
// four coordinates apart.
StyleRec placement_style(GuestVa texture = kTexA) {
    StyleRec s;
    s.texture = texture;
    s.x = 10, s.y = 5, s.width = 32, s.height = 16;
    s.u_left = 0.25f, s.u_right = 0.75f, s.v_top = 0.125f, s.v_bottom = 0.625f;
    return s;
}

uint32_t bits(float f) { return f32_bits(f); }

class ScreenSpritesTest : public ScreenTest {
protected:
    std::unique_ptr<ScreenEngine> engine;
    void SetUp() override {
        ScreenTest::SetUp();
        engine = std::make_unique<ScreenEngine>();
        engine->state[20] = kSaved20;
        write_texture(kTexA, kRasterA);
        write_texture(kTexB, kRasterB);
        write_texture(kTexC, kRasterC);
    }
    void draw_quad(GuestVa item, GuestVa table = kStyles) { call_guest_v(gva::DrawScreenQuad, {item, table}); }
    void draw_sprites() { call_guest_v(gva::DrawScreenSprites, {}); }
    // State 20 read once into a word of the routine, set to 1 first and put back last.
    void expect_state20_held() const {
        const auto& ev = engine->events();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev.front().va, gva::EngGetRenderState);
        EXPECT_EQ(ev.front().arg[0], 20u);
        EXPECT_EQ(engine->of(gva::EngGetRenderState).size(), 1u);
        const auto sets = engine->sets();
        EXPECT_EQ(sets.front(), std::make_pair(20u, 1u));
        EXPECT_EQ(sets.back(), std::make_pair(20u, kSaved20));
        EXPECT_EQ(ev.back().va, gva::EngSetRenderState);
    }
};

// ---- DrawScreenQuad -----------------------------------------------------------------------------

TEST_F(ScreenSpritesTest, PlacementCasesOfBothAxes) {
    const float uL = 0.25f, uR = 0.75f, vT = 0.125f, vB = 0.625f;
    const struct {
        const char* name;
        uint32_t flags;
        float sx, sy;
        int32_t off_x, off_y;
        float x02, x13, y01, y23, u02, u13, v01, v23;
    } cases[] = {
        {"unscaled", 0x01, 1.0f, 1.0f, 0, 0, 110, 142, 55, 71, uL + kBias, uR + kBias, vT + kBias, vB + kBias},
        {"hidden items are drawn all the same", 0x00, 1.0f, 1.0f, 0, 0, 110, 142, 55, 71, uL + kBias, uR + kBias,
         vT + kBias, vB + kBias},
        {"mirrored", 0x01, -3.0f, -0.5f, 0, 0, 59, 91, 54, 70, uR - kBias, uL - kBias, vB - kBias, vT - kBias},
        {"mirrored whatever the magnitude", 0x01, -1e-30f, -1e30f, 0, 0, 59, 91, 54, 70, uR - kBias, uL - kBias,
         vB - kBias, vT - kBias},
        {"scaled", 0x01, 2.0f, 2.0f, 0, 0, 120, 184, 60, 92, uL + kBias, uR, vT + kBias, vB},
        {"unscaled with the screen offset", 0x05, 1.0f, 1.0f, 7, -3, 117, 149, 52, 68, uL + kBias, uR + kBias,
         vT + kBias, vB + kBias},
        {"mirrored with the screen offset", 0x05, -1.0f, -1.0f, 7, -3, 66, 98, 51, 67, uR - kBias, uL - kBias,
         vB - kBias, vT - kBias},
        {"scaled: x offset added, y offset not", 0x05, 2.0f, 2.0f, 7, -3, 127, 191, 60, 92, uL + kBias, uR, vT + kBias,
         vB},
        {"scale 0.5", 0x01, 0.5f, 0.5f, 0, 0, 105, 121, 52.5f, 60.5f, uL + kBias, uR, vT + kBias, vB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRec item;
        item.flags = c.flags, item.x = 100, item.y = 50, item.scale_x = c.sx, item.scale_y = c.sy;
        write_item(kItems, item);
        write_style(kStyles, 0, placement_style());
        store32(kOffsetX, static_cast<uint32_t>(c.off_x));
        store32(kOffsetY, static_cast<uint32_t>(c.off_y));
        engine->clear();
        draw_quad(kItems);
        ASSERT_EQ(engine->submits().size(), 1u);
        const Quad q = engine->submits()[0].quad;
        const float x[4] = {c.x02, c.x13, c.x02, c.x13}, y[4] = {c.y01, c.y01, c.y23, c.y23};
        const float u[4] = {c.u02, c.u13, c.u02, c.u13}, v[4] = {c.v01, c.v01, c.v23, c.v23};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(q[k].x, x[k]) << "vertex " << k;
            EXPECT_EQ(q[k].y, y[k]) << "vertex " << k;
            EXPECT_EQ(bits(q[k].u), bits(u[k])) << "vertex " << k;
            EXPECT_EQ(bits(q[k].v), bits(v[k])) << "vertex " << k;
            // Only x, y, u and v are written.
            EXPECT_EQ(q[k].z, kBufferZ);
            EXPECT_EQ(q[k].w, kBufferW);
            EXPECT_EQ(q[k].colour, kOpaqueWhite);
        }
    }
}

TEST_F(ScreenSpritesTest, NaNScaleTakesTheScaledCase) {
    ItemRec item;
    item.x = 100, item.y = 50, item.scale_x = kNaN, item.scale_y = kNaN;
    write_item(kItems, item);
    write_style(kStyles, 0, placement_style());
    draw_quad(kItems);
    const Quad q = engine->submits().at(0).quad;
    // The texture edges of the scaled case: bias on the left and top edge only.
    EXPECT_EQ(q[0].u, 0.25f + kBias);
    EXPECT_EQ(q[1].u, 0.75f);
    EXPECT_EQ(q[0].v, 0.125f + kBias);
    EXPECT_EQ(q[2].v, 0.625f);
    EXPECT_TRUE(std::isnan(q[0].x) && std::isnan(q[3].y));
}

// Each sum and product is stored as a float before the next step: the first sum, then c2, then
// the screen offset. At 2^24 the float spacing is 2, so rounding once at the end would differ.
TEST_F(ScreenSpritesTest, SumsRoundInTheirOrderUnderBothPrecisionControls) {
    store32(kOffsetX, 1);
    store32(kOffsetY, 1);
    for (uint16_t pc : {kScreenPcSingle, kScreenPcDouble}) {
        for (float scale : {-1.0f, 1.0000001f}) {
            SCOPED_TRACE(testing::Message() << "pc " << pc << " scale " << scale);
            cpu.x87_control = pc;
            ItemRec item;
            item.flags = 0x05, item.x = 16777216.0f, item.y = 16777216.0f, item.scale_x = scale, item.scale_y = scale;
            write_item(kItems, item);
            StyleRec s = placement_style();
            s.x = -0.75f, s.y = 0.75f, s.width = 3.0f, s.height = 3.0f;
            write_style(kStyles, 0, s);
            engine->clear();
            draw_quad(kItems);
            const Quad q = engine->submits().at(0).quad;
            volatile float x0, y0, w, h;
            if (scale < 0) {
                x0 = item.x - s.x;
                x0 = x0 + kC2;
                x0 = x0 + 1.0f;
                y0 = item.y + s.y;
                y0 = y0 - kC2;
                y0 = y0 + 1.0f;
                EXPECT_EQ(bits(q[0].x), bits(x0 - s.width));
                EXPECT_EQ(bits(q[1].x), bits(x0));
                EXPECT_EQ(bits(q[2].y), bits(y0 + s.height));
            } else {
                w = s.width * scale;
                x0 = s.x * scale;
                x0 = item.x + x0;
                x0 = x0 + 1.0f;
                h = s.height * scale;
                y0 = s.y * scale;
                y0 = item.y + y0;
                EXPECT_EQ(bits(q[1].x), bits(x0 + w));
                EXPECT_EQ(bits(q[2].y), bits(y0 + h));
            }
            EXPECT_EQ(bits(q[0].y), bits(y0));
            EXPECT_EQ(bits(q[3].x), bits(q[1].x));
        }
    }
}

TEST_F(ScreenSpritesTest, EachStyleOfTheChainSetsItsTextureAndTheStageStatesThenSubmits) {
    ItemRec item;
    item.style = 4, item.x = 100, item.y = 50;
    write_item(kItems, item);
    StyleRec a = placement_style(kTexA), b = placement_style(kTexB), c = placement_style(kTexC);
    a.next = 7, b.x = 20, b.next = 2, c.x = 30, c.width = 8;
    write_style(kStyles, 4, a);
    write_style(kStyles, 7, b);
    write_style(kStyles, 2, c);
    draw_quad(kItems);
    expect_state20_held();
    const std::vector<std::pair<uint32_t, uint32_t>> sets = {
        {20, 1}, {1, kRasterA}, {9, 2}, {2, 3}, {1, kRasterB}, {9, 2}, {2, 3}, {1, kRasterC}, {9, 2}, {2, 3}, {20, kSaved20}};
    EXPECT_EQ(engine->sets(), sets);
    // Submits follow their styles' states: get, set 20, then (1, 9, 2, submit) three times.
    const auto& ev = engine->events();
    ASSERT_EQ(ev.size(), 15u);
    for (int i : {5, 9, 13}) EXPECT_EQ(ev[i].va, gva::Draw2DIndexed);
    const auto submits = engine->submits();
    const float left[3] = {110, 120, 130}, right[3] = {142, 152, 138};
    for (int i = 0; i < 3; ++i) {
        const auto& s = submits[i];
        EXPECT_EQ(std::vector<uint32_t>(s.arg, s.arg + 5),
                  (std::vector<uint32_t>{4, kQuadBuffer, 4, s.arg[3], 4}));
        EXPECT_EQ(s.indices, (std::array<uint16_t, 4>{0, 1, 2, 3}));
        EXPECT_EQ(s.quad[0].x, left[i]);
        EXPECT_EQ(s.quad[3].x, right[i]);
        EXPECT_EQ(s.quad[0].y, 55.0f);
    }
    // The index list lies in the routine's frame, below the caller's stack.
    EXPECT_LT(submits[0].arg[3], kScreenStackTop);
    EXPECT_EQ(engine->state[1], kRasterC);
}

TEST_F(ScreenSpritesTest, AStyleWithoutTextureDrawsNothingButPassesTheChainOn) {
    ItemRec item;
    item.x = 100, item.y = 50;
    write_item(kItems, item);
    StyleRec none = placement_style(0), last = placement_style(kTexB);
    none.next = 1, last.x = 40;
    write_style(kStyles, 0, none);
    write_style(kStyles, 1, last);
    draw_quad(kItems);
    expect_state20_held();
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {20, 1}, {1, kRasterB}, {9, 2}, {2, 3}, {20, kSaved20}}));
    ASSERT_EQ(engine->submits().size(), 1u);
    EXPECT_EQ(engine->submits()[0].quad[0].x, 140.0f);

    // Alone, it still holds state 20 around nothing.
    none.next = -1;
    write_style(kStyles, 0, none);
    engine->clear();
    draw_quad(kItems);
    EXPECT_EQ(engine->submits().size(), 0u);
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{20, 1}, {20, kSaved20}}));
}

TEST_F(ScreenSpritesTest, AChainThatLoopsBackEndsAtTheBound) {
    ItemRec item;
    write_item(kItems, item);
    StyleRec loop = placement_style();
    loop.next = 0;
    write_style(kStyles, 0, loop);
    draw_quad(kItems);
    EXPECT_EQ(engine->submits().size(), 1024u);
    EXPECT_EQ(engine->sets().back(), std::make_pair(20u, kSaved20));

    write_items(kItems, {item});
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    engine->clear();
    draw_sprites();
    EXPECT_EQ(engine->submits().size(), 1024u);
}

// ---- DrawScreenSprites --------------------------------------------------------------------------

TEST_F(ScreenSpritesTest, SpritePassDrawsShownSpriteItemsUpToTheEndMarker) {
    // Each item at its own x: a submit's left edge names the item (x + 10).
    const struct {
        uint32_t flags;
        int32_t style;
        bool drawn;
    } items[] = {
        {0x01, 0, true},  {0x09, 0, false}, {0x11, 0, false}, {0x21, 0, false}, {0x81, 0, false},
        {0x00, 0, false}, {0x01, -2, false}, {0x05, 0, true}, {0x41, 1, true},
    };
    store32(kOffsetX, 7);
    store32(kOffsetY, 3);
    GuestVa va = kItems;
    std::vector<float> expected;
    for (size_t i = 0; i < std::size(items); ++i, va += kItemBytes) {
        ItemRec r;
        r.flags = items[i].flags, r.style = items[i].style, r.x = 100.0f * static_cast<float>(i), r.y = 50;
        write_item(va, r);
        if (items[i].drawn) expected.push_back(r.x + 10 + ((r.flags & kOffset) ? 7 : 0));
    }
    ItemRec end;
    end.style = -1;
    write_item(va, end);
    write_item(va + kItemBytes, ItemRec{});  // past the end: never reached
    write_style(kStyles, 0, placement_style(kTexA));
    write_style(kStyles, 1, placement_style(kTexB));
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    draw_sprites();
    expect_state20_held();
    std::vector<float> drawn;
    for (const auto& s : engine->submits()) drawn.push_back(s.quad[0].x);
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(engine->submits()[1].quad[0].y, 58.0f);  // the offset item, shifted down too
    // Only the texture state per quad; the stage states are left as they are.
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {20, 1}, {1, kRasterA}, {1, kRasterA}, {1, kRasterB}, {20, kSaved20}}));
}

// The submit runs Draw2DIndexed's steps in place while the table holds it: a fake there sees
// each quad's call with the pass's own entry as the return address, and without the fake the
// same words reach the engine's 2D draw.
TEST_F(ScreenSpritesTest, SpritePassSubmitsThroughAFakeOrInPlaceAlike) {
    ItemRec a, b;
    a.x = 100, b.x = 300;
    write_items(kItems, {a, b});
    write_style(kStyles, 0, placement_style(kTexA));
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    std::vector<std::vector<uint32_t>> faked, reached;
    {
        ScopedFake spy(gva::Draw2DIndexed, [&] {
            faked.push_back({load32(cpu.esp), stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(4)});
            answer_eax(0);
            ret();
        });
        draw_sprites();
    }
    EXPECT_EQ(faked, (std::vector<std::vector<uint32_t>>(2, {gva::DrawScreenSprites, 4, kQuadBuffer, 4, 4})));
    engine.reset();
    ScopedFake get(gva::EngGetRenderState, [] { ret(); });
    ScopedFake set(gva::EngSetRenderState, [] { ret(); });
    ScopedFake draw(gva::EngDraw2DIndexedPrimitive, [&] {
        reached.push_back({load32(cpu.esp), stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(4)});
        ret();
    });
    draw_sprites();
    EXPECT_EQ(reached, (std::vector<std::vector<uint32_t>>(2, {gva::Draw2DIndexed, 4, kQuadBuffer, 4, 4})));
}

TEST_F(ScreenSpritesTest, SpritePassOverAnEmptyArrayStillHoldsState20) {
    write_items(kItems, {});
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    draw_sprites();
    EXPECT_EQ(engine->submits().size(), 0u);
    expect_state20_held();
    EXPECT_EQ(engine->sets().size(), 2u);
}

TEST_F(ScreenSpritesTest, SpritePassReadsEveryStyleFromTheTableCurrentAtThatMoment) {
    ItemRec first, second;
    first.x = 100, second.x = 300;
    write_items(kItems, {first, second});
    StyleRec a0 = placement_style(kTexA), a1 = placement_style(kTexA), b0 = placement_style(kTexC),
             b1 = placement_style(kTexB);
    a0.next = 1, a1.x = 1, b1.x = 2, b0.x = 3;
    write_style(kStyles, 0, a0);
    write_style(kStyles, 1, a1);
    write_style(kStylesB, 0, b0);
    write_style(kStylesB, 1, b1);
    store32(kCurrentItems, kItems);
    store32(kCurrentStyles, kStyles);
    engine->on_submit = [] { store32(kCurrentStyles, kStylesB); };
    draw_sprites();
    // The chained style and the next item's first style both come from the swapped table.
    std::vector<float> drawn;
    for (const auto& s : engine->submits()) drawn.push_back(s.quad[0].x);
    EXPECT_EQ(drawn, (std::vector<float>{110, 102, 303}));
}

// ---- DrawScreenQuadColoured ---------------------------------------------------------------------

class ColouredQuadTest : public ScreenSpritesTest {
protected:
    static constexpr GuestVa kStyle = kStyles + 44 * 3;
    void draw(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        call_guest_v(gva::DrawScreenQuadColoured, {kItems, kStyle, r, g, b, a});
    }
};

TEST_F(ColouredQuadTest, DrawsTheGivenStyleAloneInTheArgumentColour) {
    ItemRec item;
    item.style = 9, item.x = 100, item.y = 50;  // its own index only gates
    write_item(kItems, item);
    StyleRec s = placement_style(kTexB);
    s.next = 0;  // not followed
    write_style(kStyles, 3, s);
    write_style(kStyles, 0, placement_style(kTexA));
    draw(0x100, 0x20, 0x30, 0x40);
    expect_state20_held();
    ASSERT_EQ(engine->submits().size(), 1u);
    const Quad q = engine->submits()[0].quad;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(q[k].colour, 0x41002030u);  // red 0x100 spills into alpha
    EXPECT_EQ(q[0].x, 110.0f);
    EXPECT_EQ(q[3].y, 71.0f);
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{20, 1}, {1, kRasterB}, {20, kSaved20}}));
    for (const Vertex& v : read_quad()) EXPECT_EQ(v.colour, kOpaqueWhite);
}

TEST_F(ColouredQuadTest, WithoutTextureTheQuadIsPlacedAndNothingSubmitted) {
    ItemRec item;
    item.x = 100;
    write_item(kItems, item);
    write_style(kStyles, 3, placement_style(0));
    draw(255, 255, 255, 128);
    EXPECT_EQ(engine->submits().size(), 0u);
    EXPECT_EQ(engine->sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{20, 1}, {20, kSaved20}}));
    const Quad q = read_quad();
    EXPECT_EQ(q[0].x, 110.0f);
    for (const Vertex& v : q) EXPECT_EQ(v.colour, kOpaqueWhite);
}

TEST_F(ColouredQuadTest, ASkippedItemLeavesTheBufferUntouched) {
    const struct {
        uint32_t flags;
        int32_t style;
    } skipped[] = {{0x00, 0}, {0x01, -1}, {0x01, -2}, {0x09, 0}, {0x11, 0}, {0x21, 0}, {0x81, 0}};
    write_style(kStyles, 3, placement_style(kTexA));
    for (uint32_t b = 0; b < 112; b += 4) store32(kQuadBuffer + b, 0x1000 + b);
    for (const auto& c : skipped) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " style " << c.style);
        ItemRec item;
        item.flags = c.flags, item.style = c.style;
        write_item(kItems, item);
        engine->clear();
        draw(1, 2, 3, 4);
        EXPECT_EQ(engine->submits().size(), 0u);
        expect_state20_held();
        for (uint32_t b = 0; b < 112; b += 4) EXPECT_EQ(load32(kQuadBuffer + b), 0x1000 + b);
    }
}

// ---- Draw2DIndexed ------------------------------------------------------------------------------

// Through the landed engine call to the device record's indexed 2D slot: the five arguments
// unchanged, the device's answer returned.
TEST_F(ScreenSpritesTest, SubmitReachesTheDeviceSlotWithItsArgumentsAndReturnsItsAnswer) {
    engine.reset();
    constexpr GuestVa kDeviceDraw = 0x1C7308;
    std::vector<uint32_t> seen;
    ScopedFake device(kDeviceDraw, [&] {
        for (unsigned n = 0; n < 5; ++n) seen.push_back(stack_arg32(n));
        answer_eax(0x600D);
        ret();
    });
    store32(0x3F3154, kDeviceDraw);
    EXPECT_EQ(call_guest(gva::Draw2DIndexed, {4, 0x1234, 7, 0x5678, 9}), 0x600Du);
    EXPECT_EQ(seen, (std::vector<uint32_t>{4, 0x1234, 7, 0x5678, 9}));

    // A sprite quad on the same road.
    seen.clear();
    ScopedFake get(gva::EngGetRenderState, [] { ret(); });
    ScopedFake set(gva::EngSetRenderState, [] { ret(); });
    write_item(kItems, ItemRec{});
    write_style(kStyles, 0, placement_style());
    draw_quad(kItems);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], 4u);
    EXPECT_EQ(seen[1], kQuadBuffer);
    EXPECT_EQ(seen[4], 4u);
}
}  // namespace
