/*
 * Drives two guest drawing routines, the profile caption and the cursor list, and checks which
 * text, quads and effect moves they ask for. A fixture for each writes the strings, item records
 * and key tables its routine reads, then puts recording fakes in place of the routines it calls. A
 * test changes some of that guest state, calls the routine, and compares the recorded arguments
 * with positions and ids worked out by hand. The fakes look up their answers in fixture members at
 * call time, so a test may change those after SetUp.
 */
#include <string>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetText, 0x0F093B)

namespace {
using namespace screens;

// The bits of -1.0f, since guest arguments are passed as raw 32-bit words. As a caption coordinate
// it selects the default for that axis.
constexpr uint32_t kMinusOne = 0xBF800000;

// ---- DrawProfileCaption -------------------------------------------------------------------------

constexpr GuestVa kCaptionText = kScreenScratch, kName = 0x393D2C;

// Holds the caption's inputs fixed and keeps what reaches DrawText. The text returned by GetText
// goes through the "Profile: %s" format, while the name is drawn as it stands at kName.
class ProfileCaptionTest : public ScreenTest {
protected:
    CallRecorder rec;
    std::vector<uint32_t> in_use = {1, 1};  // IsProfileInUse's answers, in turn
    struct Line {
        float x, y;
        std::string text;
        uint32_t colour, align;
    };
    std::vector<Line> lines;

    void SetUp() override {
        ScreenTest::SetUp();
        guest_store<float>(0x231F74, 4.0f);  // line gap: step 14
        // The offsets added to the position differ per axis, 5 taken from x and 6 added to y, so
        // swapped axes would show in the results.
        guest_store<float>(0x232324, 5.0f);
        guest_store<float>(0x232290, 6.0f);
        put_text(0x28C108, "Profile: %s");
        put_text(kCaptionText, "Ann");
        put_text(kName, "ANNA");
        fake_in_use = std::make_unique<ScopedFake>(gva::IsProfileInUse, [this] {
            EXPECT_EQ(stack_arg32(0), 0u);
            // The answer depends on whether GetText has been recorded yet, not on how often this
            // fake ran: entry 0 before it, entry 1 after. A one-entry list gives the same answer
            // both times. Clearing rec goes back to entry 0.
            const size_t n = rec.calls_of(gva::GetText).size() ? 1 : 0;
            answer_eax(in_use.at(std::min(n, in_use.size() - 1)));
            ret();
        });
        rec.fake(gva::GetText, kCaptionText);
        rec.fake(gva::DrawText, 0, [this] {
            // On entry esp points at the return address, so the first two arguments sit at esp + 4
            // and esp + 8 and are read as floats. The text is copied into a std::string at the
            // time of the call, so later guest writes to that buffer cannot change the record.
            lines.push_back({guest_load<float>(cpu.esp + 4), guest_load<float>(cpu.esp + 8), text_at(stack_arg32(2)),
                             stack_arg32(3), stack_arg32(4)});
        });
    }
    // Held by pointer so that SetUp can install it. Being declared after rec and in_use, it is
    // destroyed before them, and its lambda reads both.
    std::unique_ptr<ScopedFake> fake_in_use;
    void caption(uint32_t x, uint32_t y) { call_guest_v(gva::DrawProfileCaption, {x, y}); }
};

TEST_F(ProfileCaptionTest, CaptionAndNameOneLineStepApartEachOverItsShadow) {
    caption(kMinusOne, kMinusOne);
    const auto text = rec.calls_of(gva::GetText);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].arg[0], 47u);
    EXPECT_EQ(text[0].arg[1], 0u);
    // 625 - 5 and 40 + 6; the shadow 1 (c2) right and down; the name 14 lower.
    const struct {
        float x, y;
        const char* text;
        // Shadows use colour 1 and the text above them colour 5. Drawing order matters: entries 0
        // and 2 are shadows, 1 and 3 the text covering them.
        uint32_t colour;
    } expected[] = {{621, 47, "Profile: Ann", 1}, {620, 46, "Profile: Ann", 5}, {621, 61, "ANNA", 1}, {620, 60, "ANNA", 5}};
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].x, expected[i].x);
        EXPECT_EQ(lines[i].y, expected[i].y);
        EXPECT_EQ(lines[i].text, expected[i].text);
        EXPECT_EQ(lines[i].colour, expected[i].colour);
        EXPECT_EQ(lines[i].align, 2u);
    }
}

TEST_F(ProfileCaptionTest, CaptionCases) {
    const struct {
        const char* name;
        std::vector<uint32_t> in_use;
        float x, y;
        size_t lines;
        float first_x, first_y;
    } cases[] = {
        {"profile 0 not in use", {0}, -1.0f, -1.0f, 0, 0, 0},
        {"no longer in use for the name", {1, 0}, -1.0f, -1.0f, 2, 620, 46},
        {"only x takes its default", {1, 1}, -1.0f, 100.0f, 4, 620, 106},
        {"only y takes its default", {1, 1}, 300.0f, -1.0f, 4, 295, 46},
        {"-1.0000001 is used as given", {1, 1}, -1.0000001f, -1.0000001f, 4, -1.0000001f - 5.0f,
         -1.0000001f + 6.0f},
    };
    // Each axis is tested against -1 by itself: y = 100 gives 106 while x still falls back to 625
    // - 5 = 620. The last case uses the float next to -1, which shows that the comparison is exact
    // and has no tolerance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        lines.clear();
        in_use = c.in_use;
        caption(f32_bits(c.x), f32_bits(c.y));
        // Must be an ASSERT, because the checks below index lines[1].
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 0) continue;
        // Entry 1 is the caption itself, so the shadow's offset of 1 does not enter the expected
        // position.
        EXPECT_EQ(lines[1].x, c.first_x);
        EXPECT_EQ(lines[1].y, c.first_y);
    }
}

TEST_F(ProfileCaptionTest, ALongCaptionIsCutToItsBuffer) {
    put_text(kCaptionText, std::string(400, 'A'));
    caption(kMinusOne, kMinusOne);
    ASSERT_EQ(lines.size(), 4u);
    // The formatted caption keeps 263 characters: 9 for "Profile: " and 254 of the 400 letters.
    // Entry 2, the name's shadow, shows that the name is still intact after the cut.
    EXPECT_EQ(lines[0].text, "Profile: " + std::string(263 - 9, 'A'));
    EXPECT_EQ(lines[2].text, "ANNA");
}

TEST_F(ProfileCaptionTest, DefaultCallsTheCaptionAtMinusOneOnBothAxes) {
    CallRecorder outer;
    // Replaces the caption routine itself, so this checks just the two arguments handed on and
    // draws nothing.
    outer.fake(gva::DrawProfileCaption);
    call_guest_v(gva::DrawProfileCaptionDefault, {});
    ASSERT_EQ(outer.calls().size(), 1u);
    EXPECT_EQ(outer.calls()[0].arg[0], kMinusOne);
    EXPECT_EQ(outer.calls()[0].arg[1], kMinusOne);
}

// ---- DrawCursorList ----------------------------------------------------------------------------

constexpr GuestVa kList = kScreenScratch + 0x1000, kCurrentKeys = kScreenScratch + 0x2000;
constexpr GuestVa kDescription = kScreenScratch + 0x3000, kEffect = kScreenScratch + 0x4000;

// The shared key table: backing keys 100 + i name item 1 + i, row text keys 120 + i item 7 + i,
// keys 20, 21, 22 and 24 items 20, 21, 22 and 24. The highlight keys 110 + i are only in the
// current screen's table, naming shared item 13 + i. (The shared key table follows item 26.)
class CursorListTest : public ScreenTest {
protected:
    FindScreenItemFake find;
    CallRecorder rec;
    // What the IsValidEffectId fake answers; 0 stands for an effect that is not running.
    uint32_t effect = kEffect;

    void SetUp() override {
        ScreenTest::SetUp();
        // Three adjoining tables of six 16-bit keys: 0x28C044 + 2 * 6 is 0x28C050, where the next
        // begins. An index of 6 would therefore read the following table's first key.
        for (uint32_t i = 0; i < 6; ++i) {
            store16(0x28C044 + 2 * i, static_cast<uint16_t>(100 + i));
            store16(0x28C050 + 2 * i, static_cast<uint16_t>(110 + i));
            store16(0x28C05C + 2 * i, static_cast<uint16_t>(120 + i));
        }
        test_guest_clear(kSharedItems, 28 * 27);
        write_key_table(kSharedKeyPairs, {{1, 100}, {2, 101}, {3, 102}, {4, 103}, {5, 104}, {6, 105}, {7, 120},
                                          {8, 121}, {9, 122}, {10, 123}, {11, 124}, {12, 125}, {20, 20}, {21, 21},
                                          {22, 22}, {24, 24}});
        write_key_table(kCurrentKeys, {{13, 110}, {14, 111}, {15, 112}, {16, 113}, {17, 114}, {18, 115}});
        store32(kCurrentKeyPairs, kCurrentKeys);
        ItemRec anchor;
        // Item 20 supplies the y at which the selected row's description is laid out.
        anchor.y = 333;
        write_item(shared(20), anchor);
        // Highlights lie 20 apart in y, so the effect's position tells which row was selected.
        for (uint32_t i = 0; i < 6; ++i) {
            ItemRec h;
            h.x = 300, h.y = 100.0f + 20.0f * static_cast<float>(i);
            write_item(shared(13 + i), h);
        }
        // Effect space: x / 2 + 1, y / 4 - 1.
        guest_store<float>(0x2313C4, 2.0f);
        guest_store<float>(0x23132C, 1.0f);
        guest_store<float>(0x232248, 4.0f);
        guest_store<float>(0x232328, -1.0f);
        // drawing() compares six arguments of LayoutText, so the last two are kept here.
        rec.fake(gva::LayoutText, 0, [this] { layout_tail = {stack_arg32(6), stack_arg32(7)}; });
        for (GuestVa va : {gva::DrawProfileCaption, gva::DrawScreenTitle, gva::DrawScreenQuad, gva::DrawTextAtScreenItem, gva::DrawScreenItemText, gva::StopEffect, gva::SetEffectPos})
            rec.fake(va);
        rec.fake(gva::GetText, kDescription);
        fake_effect = std::make_unique<ScopedFake>(gva::IsValidEffectId, [this] {
            rec_effect_ids.push_back(stack_arg32(0));
            answer_eax(effect);
            ret();
        });
        store32(kCurrentCursorList, kList);
        for (uint32_t i = 0; i < 7; ++i) store32(kCursorEntryFlags + 4 * i, 0);
    }
    std::unique_ptr<ScopedFake> fake_effect;
    std::vector<uint32_t> rec_effect_ids;
    std::vector<uint32_t> layout_tail;

    static GuestVa shared(uint32_t index) { return kSharedItems + 28 * index; }
    // The header's title id and the rows' text ids, then the end record.
    static void write_list(GuestVa va, std::initializer_list<uint32_t> ids) {
        for (uint32_t id : ids) {
            store32(va, id);
            store32(va + 4, 0);
            store32(va + 8, 0);
            va += 12;
        }
        store32(va, 0xFFFFFFFF);
    }
    void draw() { call_guest_v(gva::DrawCursorList, {}); }
    // The drawing calls, each as (address, first arguments).
    std::vector<std::vector<uint32_t>> drawing() const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : rec.calls()) {
            if (c.va == gva::GetText) continue;
            std::vector<uint32_t> row{c.va};
            // Rows carry as many arguments as the expected tables spell out for that routine,
            // because whole rows are compared.
            const unsigned n = c.va == gva::LayoutText ? 6 : c.va == gva::SetEffectPos || c.va == gva::DrawTextAtScreenItem ? 4 : 2;
            for (unsigned k = 0; k < n; ++k) row.push_back(c.arg[k]);
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(CursorListTest, DrawsCaptionTitleRowsAndTheSelectedRowsDescriptionHighlightAndEffect) {
    write_list(kList, {200, 201, 202, 203});
    // The cursor counts rows without the header, so index 1 selects the third id, 202.
    store32(kCursorIndex, 1);
    draw();
    const uint32_t q = gva::DrawScreenQuad, t = gva::DrawScreenItemText;
    const std::vector<std::vector<uint32_t>> expected = {
        {gva::DrawProfileCaption, kMinusOne, kMinusOne},
        {gva::DrawScreenTitle, 200, 0},
        {q, shared(1), kSharedStyles},
        {t, shared(7), 201},
        {q, shared(2), kSharedStyles},
        {gva::LayoutText, 0x43FB0000, f32_bits(333), kDescription, 7, 0x3F800000, 1},
        {q, shared(14), kSharedStyles},
        // (300 - 300) / 2 + 1, (120 - 100) / 4 - 1
        {gva::SetEffectPos, kEffect, f32_bits(1.0f), f32_bits(4.0f), 0},
        {t, shared(8), 202},
        {q, shared(3), kSharedStyles},
        {t, shared(9), 203},
        {t, shared(21), 14},
        {t, shared(22), 15},
    };
    // Comparing the whole sequence fixes the order as well as the arguments: backing, description,
    // highlight, effect, then the row's text. An additional call such as StopEffect would also
    // fail here.
    EXPECT_EQ(drawing(), expected);
    const auto layout = rec.calls_of(gva::LayoutText);
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(layout_tail, (std::vector<uint32_t>{3, 0x43666666}));  // vertical mode 3, wrap 230.4
    const auto text = rec.calls_of(gva::GetText);
    ASSERT_EQ(text.size(), 1u);
    // The description is fetched with the selected row's own text id and a second argument of 1.
    EXPECT_EQ(text[0].arg[0], 202u);
    EXPECT_EQ(text[0].arg[1], 1u);
    EXPECT_EQ(rec_effect_ids, (std::vector<uint32_t>{100}));
    EXPECT_EQ(load32(shared(24) + kItemFlags), 1u);
}

TEST_F(CursorListTest, AnUnavailableSelectedRowIsGreyStopsTheEffectAndHidesText15) {
    write_list(kList, {200, 201, 202});
    store32(kCursorIndex, 0);
    store32(kCursorEntryFlags, 1);
    // Set beforehand so that the 0 expected at the end proves the draw cleared it.
    store32(shared(24) + kItemFlags, 1);
    draw();
    EXPECT_EQ(rec.calls_of(gva::SetEffectPos).size(), 0u);
    ASSERT_EQ(rec.calls_of(gva::StopEffect).size(), 1u);
    EXPECT_EQ(rec.calls_of(gva::StopEffect)[0].arg[0], kEffect);
    const auto grey = rec.calls_of(gva::DrawTextAtScreenItem);
    ASSERT_EQ(grey.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(grey[0].arg, grey[0].arg + 4),
              (std::vector<uint32_t>{shared(7), 201, 0x3F800000, 9}));
    std::vector<uint32_t> texts;
    for (const auto& c : rec.calls_of(gva::DrawScreenItemText)) texts.push_back(c.arg[1]);
    EXPECT_EQ(texts, (std::vector<uint32_t>{202, 14}));
    EXPECT_EQ(load32(shared(24) + kItemFlags), 0u);
}

TEST_F(CursorListTest, ListCases) {
    const struct {
        const char* name;
        GuestVa list;
        // An initializer_list does not own its ids. Their array lives as long as cases does, so a
        // copied case must not outlive it.
        std::initializer_list<uint32_t> ids;
        uint32_t cursor;
        uint32_t effect;
        // Quads are one backing per drawn row plus one highlight, and texts are one per row plus
        // 14 and 15. With the sixth row selected that gives 6 + 1 = 7 and 6 + 2 = 8. A cursor on
        // the undrawn seventh row loses the highlight and the effect.
        size_t quads, texts, effects_placed;
    } cases[] = {
        {"a list ending after its header", kList, {200}, 0, kEffect, 0, 2, 0},
        {"seven rows: the seventh is not drawn", kList, {200, 1, 2, 3, 4, 5, 6, 7}, 6, kEffect, 6, 8, 0},
        {"the sixth row selected", kList, {200, 1, 2, 3, 4, 5, 6, 7}, 5, kEffect, 7, 8, 1},
        {"list 0x28BE00 has no text 14", 0x28BE00, {200, 1}, 0, kEffect, 2, 2, 1},
        {"effect 100 not running", kList, {200, 1}, 0, 0, 2, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        write_list(c.list, c.ids);
        store32(kCurrentCursorList, c.list);
        store32(kCursorIndex, c.cursor);
        effect = c.effect;
        draw();
        EXPECT_EQ(rec.calls_of(gva::DrawScreenQuad).size(), c.quads);
        EXPECT_EQ(rec.calls_of(gva::DrawScreenItemText).size(), c.texts);
        EXPECT_EQ(rec.calls_of(gva::SetEffectPos).size(), c.effects_placed);
        EXPECT_EQ(rec.calls_of(gva::StopEffect).size(), 0u);
        EXPECT_EQ(rec.calls_of(gva::DrawScreenTitle).size(), 1u);
        EXPECT_EQ(load32(shared(24) + kItemFlags), 1u);
    }
}

// A key the tables lack names no item: that element is left out, nothing is written before the
// shared array.
TEST_F(CursorListTest, AMissingKeyLeavesItsElementOut) {
    write_list(kList, {200, 201, 202});
    store32(kCursorIndex, 1);
    // Row 0 keeps its text but has no backing, and row 1 has its backing but neither text nor
    // highlight. Without keys 22 and 24, text 15 and the flagged item drop out too.
    write_key_table(kSharedKeyPairs, {{2, 101}, {7, 120}, {20, 20}, {21, 21}});
    write_key_table(kCurrentKeys, {{13, 110}});
    // A guard word where an item of index -1 would start.
    store32(kSharedItems - 28, 0x5A5A5A5A);
    draw();
    std::vector<uint32_t> quads;
    for (const auto& c : rec.calls_of(gva::DrawScreenQuad)) quads.push_back(c.arg[0]);
    EXPECT_EQ(quads, (std::vector<uint32_t>{shared(2)}));  // no backing 0, no highlight 1
    // The description depends on key 20, which is present, so it is drawn even though the
    // highlight is left out. The effect takes its place from the highlight and is not moved.
    EXPECT_EQ(rec.calls_of(gva::LayoutText).size(), 1u);
    EXPECT_EQ(rec.calls_of(gva::SetEffectPos).size(), 0u);
    std::vector<uint32_t> texts;
    for (const auto& c : rec.calls_of(gva::DrawScreenItemText)) texts.push_back(c.arg[1]);
    EXPECT_EQ(texts, (std::vector<uint32_t>{201, 14}));
    EXPECT_EQ(load32(kSharedItems - 28), 0x5A5A5A5Au);
}
}  // namespace
