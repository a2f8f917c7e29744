#include <string>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)

namespace {
using namespace screens;

constexpr GuestVa kItem = kScreenScratch, kString = kScreenScratch + 0x100;

// A text drawn: its point, text (id or string pointer), colour code, scale and alignment.
struct Drawn {
    float x, y;
    uint32_t text, colour;
    float scale;
    uint32_t align;
    bool operator==(const Drawn&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "(" << d.x << ", " << d.y << ", " << d.text << ", " << d.colour << ", " << d.scale << ", " << d.align
              << ")";
}

class ScreenTextsTest : public ScreenTest {
protected:
    CallRecorder rec;
    std::vector<Drawn> drawn;
    std::vector<uint32_t> titles;
    std::function<void()> on_text;

    void SetUp() override {
        ScreenTest::SetUp();
        for (GuestVa va : {gva::DrawTextByIdScaled, gva::DrawTextScaled})
            rec.fake(va, 0, [this] {
                drawn.push_back({guest_load<float>(cpu.esp + 4), guest_load<float>(cpu.esp + 8), stack_arg32(2),
                                 stack_arg32(3), guest_load<float>(cpu.esp + 20), stack_arg32(5)});
                if (on_text) on_text();
            });
        rec.fake(gva::DrawScreenTitle, 0, [this] { titles.push_back(stack_arg32(0)); });
        store32(kOffsetX, 7);
        store32(kOffsetY, 3);
    }
    static void item_at(uint32_t flags, float x = 100, float y = 50, GuestVa va = kItem) {
        ItemRec item;
        item.flags = flags, item.x = x, item.y = y;
        write_item(va, item);
    }
};

TEST_F(ScreenTextsTest, ItemTextByFlags) {
    const struct {
        uint32_t flags;
        int32_t id;
        std::vector<Drawn> texts;
        std::vector<uint32_t> titles;
    } cases[] = {
        {0x0000, 5, {}, {}},
        {0x0001, -1, {}, {}},
        {0x0080, 5, {}, {}},
        {0x0081, -1, {}, {}},
        {0x0081, 5, {}, {5}},
        {0xBFF5, 0, {}, {0}},
        {0x0001, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x0031, 5, {{100, 50, 5, 0, 1.0f, 1}}, {}},
        {0x0021, 5, {{100, 50, 5, 0, 1.0f, 1}}, {}},
        {0x0011, 5, {{100, 50, 5, 0, 1.0f, 2}}, {}},
        {0x0101, 5, {{100, 50, 5, 1, 1.0f, 0}}, {}},
        {0x0201, 5, {{100, 50, 5, 8, 1.0f, 0}}, {}},
        {0x0301, 5, {{100, 50, 5, 7, 1.0f, 0}}, {}},
        {0x0401, 5, {{100, 50, 5, 4, 1.0f, 0}}, {}},
        {0x0801, 5, {{100, 50, 5, 9, 1.0f, 0}}, {}},
        {0x0501, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x0601, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x0701, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x0901, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x0F01, 5, {{100, 50, 5, 0, 1.0f, 0}}, {}},
        {0x3001, 5, {{100, 50, 5, 0, 1.5f, 0}}, {}},
        {0x2001, 5, {{100, 50, 5, 0, 2.0f, 0}}, {}},
        {0x0005, 5, {{107, 53, 5, 0, 1.0f, 0}}, {}},
        // Raised and shadowed: s = (10 * scale) / 4.
        {0x8041, 5, {{102.5f, 42.5f, 5, 1, 1.0f, 0}, {100, 40, 5, 0, 1.0f, 0}}, {}},
        {0xA261, 5, {{105, 35, 5, 1, 2.0f, 1}, {100, 30, 5, 8, 2.0f, 1}}, {}},
        {0x9045, 5, {{110.75f, 41.75f, 5, 1, 1.5f, 0}, {107, 38, 5, 0, 1.5f, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " id " << std::dec << c.id);
        drawn.clear();
        titles.clear();
        item_at(c.flags);
        call_guest_v(gva::DrawScreenItemText, {kItem, static_cast<uint32_t>(c.id)});
        EXPECT_EQ(drawn, c.texts);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(ScreenTextsTest, ItemStringIsAnItemTextWithoutTitleMode) {
    put_text(kString, "GOAL");
    const struct {
        uint32_t flags;
        GuestVa text;
        std::vector<Drawn> texts;
    } cases[] = {
        {0x0001, 0, {}},
        {0x0001, kString + 4, {}},  // the empty string at its end
        {0x0000, kString, {}},
        {0x0081, kString, {{100, 50, kString, 0, 1.0f, 0}}},
        // The strings' divisor: s = 10 / 5.
        {0x8001, kString, {{102, 52, kString, 1, 1.0f, 0}, {100, 50, kString, 0, 1.0f, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " text 0x" << c.text);
        drawn.clear();
        item_at(c.flags);
        call_guest_v(gva::DrawScreenItemString, {kItem, c.text});
        EXPECT_EQ(drawn, c.texts);
        EXPECT_EQ(rec.calls_of(gva::DrawTextByIdScaled).size(), 0u);
    }
    EXPECT_TRUE(titles.empty());
}

TEST_F(ScreenTextsTest, ScreenTextsDrawEveryPairInOrderFromTheItemsCurrentAtThatMoment) {
    constexpr GuestVa kItemsA = kScreenScratch + 0x1000, kItemsB = kScreenScratch + 0x2000,
                      kPairs = kScreenScratch + 0x3000;
    for (uint32_t i = 0; i < 3; ++i) {
        item_at(0x01, 10.0f * static_cast<float>(i), 1, kItemsA + 28 * i);
        item_at(0x01, 500.0f + 10.0f * static_cast<float>(i), 2, kItemsB + 28 * i);
    }
    const int16_t pairs[] = {2, 40, 0, -7, 1, 41, -1, 99};
    for (uint32_t k = 0; k < std::size(pairs); ++k) store16(kPairs + 2 * k, static_cast<uint16_t>(pairs[k]));
    store32(kCurrentTextPairs, kPairs);
    store32(kCurrentItems, kItemsA);
    on_text = [] { store32(kCurrentItems, kItemsB); };
    call_guest_v(gva::DrawScreenTexts, {});
    EXPECT_EQ(drawn, (std::vector<Drawn>{{20, 1, 40, 0, 1.0f, 0}, {510, 2, 41, 0, 1.0f, 0}}));

    drawn.clear();
    store16(kPairs, 0xFFFF);
    call_guest_v(gva::DrawScreenTexts, {});
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ScreenTextsTest, ItemTextAtTakesTheOffsetFirstAndRestoresBySubtracting) {
    item_at(0x0001, 100, 50);
    call_guest_v(gva::DrawScreenItemTextAt, {0, 0, 0, 0, kItem, 5});
    call_guest_v(gva::DrawScreenItemText, {kItem, 5});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(guest_load<float>(kItem + kItemX), 100.0f);

    drawn.clear();
    item_at(0x0001, 0.3f, 50);
    call_guest_v(gva::DrawScreenItemTextAt, {f32_bits(1e7f), f32_bits(-20.0f), f32_bits(9.0f), f32_bits(9.0f), kItem, 5});
    volatile float moved = 0.3f + 1e7f;
    volatile float back = moved - 1e7f;
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, moved);
    EXPECT_EQ(drawn[0].y, 30.0f);
    EXPECT_EQ(guest_load<float>(kItem + kItemX), back);
    EXPECT_EQ(guest_load<float>(kItem + kItemY), 50.0f);
}

// ---- Item groups --------------------------------------------------------------------------------

class ScreenGroupsTest : public ScreenTest {
protected:
    static constexpr GuestVa kGroup = kScreenScratch, kKeys = kScreenScratch + 0x100, kItems = kScreenScratch + 0x200,
                             kStyles = kScreenScratch + 0x800, kResult = kScreenScratch + 0x900;
    FindScreenItemFake find;
    struct Draw {
        GuestVa item;
        uint32_t table;
        float dx, dy;
        uint32_t w2, w3, flags;
    };
    std::vector<Draw> draws;
    std::unique_ptr<ScopedFake> quad_at;

    void SetUp() override {
        ScreenTest::SetUp();
        quad_at = std::make_unique<ScopedFake>(gva::DrawScreenQuadAt, [this] {
            draws.push_back({stack_arg32(0), stack_arg32(1), guest_load<float>(cpu.esp + 12),
                             guest_load<float>(cpu.esp + 16), stack_arg32(4), stack_arg32(5),
                             load32(stack_arg32(0) + kItemFlags)});
            ret();
        });
        // Keys 10 + i name item 4 - i; key 7, the anchor, names item 5.
        write_key_table(kKeys, {{4, 10}, {3, 11}, {2, 12}, {5, 7}});
        for (uint32_t i = 0; i < 6; ++i) {
            ItemRec item;
            item.flags = 0x10, item.x = 100.0f + 10.0f * static_cast<float>(i), item.y = 20.0f;
            write_item(kItems + 28 * i, item);
        }
        store32(kGroup, kKeys);
        store32(kGroup + 4, kItems);
        store32(kGroup + 8, kStyles);
        store16(kGroup + 12, 7);
        list({10, 12, -5, 99, 11});
    }
    // The group's keys, ended by -1.
    static void list(std::initializer_list<int16_t> keys) {
        GuestVa va = kGroup + 14;
        for (int16_t k : keys) {
            store16(va, static_cast<uint16_t>(k));
            va += 2;
        }
        store16(va, 0xFFFF);
    }
    static GuestVa item(uint32_t i) { return kItems + 28 * i; }
    static uint32_t flags(uint32_t i) { return load32(item(i) + kItemFlags); }
};

TEST_F(ScreenGroupsTest, GroupAtMovesTheAnchorOntoThePointAndReturnsTheOffset) {
    for (uint32_t k = 0; k < 4; ++k) store32(kResult + 4 * k, 0xEEEEEEEE);
    const uint32_t eax = call_guest(gva::DrawScreenItemGroupAt, {kResult, kGroup, f32_bits(200.0f), f32_bits(5.5f), 0x01});
    EXPECT_EQ(eax, kResult);
    // The anchor, item 5 at (150, 20), is not listed; -5 and 99 name no item.
    ASSERT_EQ(draws.size(), 3u);
    const GuestVa order[3] = {item(4), item(2), item(3)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].item, order[i]);
        EXPECT_EQ(draws[i].table, kStyles);
        EXPECT_EQ(draws[i].dx, 50.0f);
        EXPECT_EQ(draws[i].dy, -14.5f);
        EXPECT_EQ(draws[i].w2, 0u);
        EXPECT_EQ(draws[i].w3, 0u);
        EXPECT_EQ(draws[i].flags, 0x10u);  // the bits come after the draw
    }
    EXPECT_EQ(guest_load<float>(kResult), 50.0f);
    EXPECT_EQ(guest_load<float>(kResult + 4), -14.5f);
    EXPECT_EQ(load32(kResult + 8), 0u);
    EXPECT_EQ(load32(kResult + 12), 0u);
    for (uint32_t i : {2u, 3u, 4u}) EXPECT_EQ(flags(i), 0x11u);
    for (uint32_t i : {0u, 1u, 5u}) EXPECT_EQ(flags(i), 0x10u);
}

TEST_F(ScreenGroupsTest, GroupAtCases) {
    const struct {
        const char* name;
        std::initializer_list<int16_t> keys;
        float x, y;
        size_t draws;
        float dx, dy;
    } cases[] = {
        {"the anchor's own point draws in place", {10, 11}, 150.0f, 20.0f, 2, 0, 0},
        {"an empty list draws nothing, the offset still returned", {}, 151.0f, 22.0f, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draws.clear();
        list(c.keys);
        EXPECT_EQ(call_guest(gva::DrawScreenItemGroupAt, {kResult, kGroup, f32_bits(c.x), f32_bits(c.y), 0}), kResult);
        EXPECT_EQ(draws.size(), c.draws);
        for (const Draw& d : draws) EXPECT_TRUE(d.dx == c.dx && d.dy == c.dy);
        EXPECT_EQ(guest_load<float>(kResult), c.dx);
        EXPECT_EQ(guest_load<float>(kResult + 4), c.dy);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(flags(i), 0x10u);
    }
}

TEST_F(ScreenGroupsTest, GroupDrawsAtTheGivenOffsetAndTheFlagRoutinesMarkTheListedItems) {
    call_guest_v(gva::DrawScreenItemGroup, {kGroup, f32_bits(3.0f), f32_bits(-4.0f), 0x77, 0x88, 0x04});
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].item, item(2));
    EXPECT_EQ(draws[1].dx, 3.0f);
    EXPECT_EQ(draws[1].dy, -4.0f);
    EXPECT_EQ(draws[1].w2, 0x77u);
    EXPECT_EQ(flags(2), 0x14u);

    call_guest_v(gva::SetScreenItemGroupFlags, {kGroup, 0x01});
    for (uint32_t i : {2u, 3u, 4u}) EXPECT_EQ(flags(i), 0x15u);
    EXPECT_EQ(flags(5), 0x10u);
    call_guest_v(gva::ClearScreenItemGroupFlags, {kGroup, 0x11});
    for (uint32_t i : {2u, 3u, 4u}) EXPECT_EQ(flags(i), 0x04u);
    EXPECT_EQ(flags(0), 0x10u);
}
}  // namespace
