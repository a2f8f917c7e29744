// The controller slots' accessors, the action-button tables and the controller-configuration
// screen's drawing, as traces from placed state words and tables.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(PadMaskPressed, 0x160A9F)

using namespace screens;

namespace {
// The action table has rows of eight words: row 0 holds the defaults and rows 1 to 4 hold
// configurations 0 to 3. The button table has five rows of ten words, and the bits table gives one
// bit number per action.
constexpr GuestVa kActionButtons = 0x34AE30, kButtonConfig = 0x389B14, kActionBits = 0x28B3AC;

// Writes the side word of a pad's slot; the slots are 904 bytes apart.
void side(uint32_t pad, int16_t v) { store16(0x342D9C + 904 * pad, static_cast<uint16_t>(v)); }
// The button that configuration k gives action a. The k + 1 steps over the defaults row: k = 2, a
// = 4 reads byte 32 * 3 + 16 = 112.
uint32_t action(uint32_t k, uint32_t a) { return load32(kActionButtons + 32 * (k + 1) + 4 * a); }

class ControllerSlots : public ScreenTest {
protected:
    CallTrace trace;
    uint32_t pressed_pads = 0;  // bit p: pad p pressed
    void SetUp() override {
        ScreenTest::SetUp();
        // Each pad starts without a side, so a test's pads are exactly those it assigns itself.
        for (uint32_t pad = 0; pad < 4; ++pad) side(pad, -99);
        trace.fake(gva::PadMaskPressed, 0, [this] { cpu.eax = (pressed_pads >> stack_arg32(0)) & 1; });
    }
};

TEST_F(ControllerSlots, Accessors) {
    store16(0x342D9C + 904 * 2, 0xFFFE);
    store16(0x342D9C + 904 * 2 + 2, 0xFFFD);
    EXPECT_EQ(call_guest(gva::GetControllerSide, {2}), 0xFFFFFFFEu);  // sign-extended
    EXPECT_EQ(call_guest(gva::GetControllerSlotWord2, {2}), 0xFFFFFFFDu);
    for (uint32_t pad : {4u, 0xFFFFFFFFu}) {
        // A pad outside 0..3 reads nothing: its slot would lie past the table or before it.
        store16(0x342D9C + 904 * pad, 1);
        // An unchecked read would return the 1 planted just above. For 0xFFFFFFFF the address
        // product wraps round to the slot before the first, so the check has to reject negative
        // pads too.
        EXPECT_EQ(call_guest(gva::GetControllerSide, {pad}), 0xFFFFFFFFu);
        EXPECT_EQ(call_guest(gva::GetControllerSlotWord2, {pad}), 0xFFFFFFFFu);
    }
    struct Case {
        GuestVa set, get;
    };
    for (const Case& c : {Case{gva::SetControllerSide, gva::GetControllerSide}, Case{gva::SetControllerSlotWord2, gva::GetControllerSlotWord2}}) {
        const uint32_t before = call_guest(c.get, {2});
        // Value 5, value -1 and pad 4 must each be ignored. The word still holds the negative
        // value planted earlier, so a write that got through would show; 1 and 0 are then
        // accepted.
        call_guest_v(c.set, {2, 5});
        call_guest_v(c.set, {2, 0xFFFFFFFF});
        call_guest_v(c.set, {4, 1});
        EXPECT_EQ(call_guest(c.get, {2}), before);
        call_guest_v(c.set, {2, 1});
        EXPECT_EQ(call_guest(c.get, {2}), 1u);
        call_guest_v(c.set, {2, 0});
        EXPECT_EQ(call_guest(c.get, {2}), 0u);
    }
}

TEST_F(ControllerSlots, PadsOfASide) {
    side(1, 0);
    side(3, 0);
    // Pads 1 and 3 are both on side 0, and the lower one is found.
    EXPECT_EQ(call_guest(gva::FindPadOfSide, {0}), 1u);
    EXPECT_EQ(call_guest(gva::FindPadOfSide, {1}), 0xFFFFFFFFu);
    // Pads 0 and 2 really hold -99, so a plain comparison would match pad 0; the side itself has
    // to be checked first.
    EXPECT_EQ(call_guest(gva::FindPadOfSide, {0xFFFFFF9D}), 0xFFFFFFFFu);  // -99 is no side
    pressed_pads = 0xF;
    // All pads report a press, yet side 1 has no pad, so the answer is 0 and no pad is asked.
    EXPECT_EQ(call_guest(gva::SidePadPressed, {1, 0x41}), 0u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(call_guest(gva::SidePadPressed, {0, 0x41}), 1u);
    // The mask is asked of pad 1, the one FindPadOfSide gives for side 0.
    EXPECT_EQ(trace.calls().at(0).arg[0], 1u);
    EXPECT_EQ(trace.calls().at(0).arg[1], 0x41u);
}

TEST_F(ControllerSlots, AnySidePadPressedAsksOnlyPadsWithASide) {
    side(0, 1);
    side(2, 0);
    pressed_pads = 0b1010;  // pads 1 and 3, which have no side, press
    EXPECT_EQ(call_guest(gva::AnySidePadPressed, {0x41}), 0u);
    // Two calls, for pads 0 and 2, show that pads without a side are skipped before the query and
    // not filtered afterwards.
    ASSERT_EQ(trace.calls().size(), 2u);
    EXPECT_EQ(trace.calls()[0].arg[0], 0u);
    EXPECT_EQ(trace.calls()[1].arg[0], 2u);
    EXPECT_EQ(trace.calls()[1].arg[1], 0x41u);
    pressed_pads = 0b0100;
    EXPECT_EQ(call_guest(gva::AnySidePadPressed, {0x41}), 1u);
}

class ActionTables : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // This order is not its own inverse: action 2 has button 4 while action 4 has button 7.
        // Mixing up actions and buttons would therefore give different results.
        const uint32_t defaults[8] = {3, 1, 4, 0, 7, 5, 2, 6};
        for (uint32_t a = 0; a < 8; ++a) {
            store32(kActionButtons + 4 * a, defaults[a]);
            // Each action gets a different bit number, so a code read back later identifies its
            // action.
            store32(kActionBits + 4 * a, 2 * a + 1);
        }
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * (k + 1) + 4 * a, a);
        // Every word gets its own marker value, so a word that should have been left alone can be
        // recognised exactly.
        for (uint32_t w = 0; w < 50; ++w) store32(kButtonConfig + 4 * w, 0xC0DE0000 + w);
    }
};

TEST_F(ActionTables, CycleWrapsWithoutReducing) {
    struct Case {
        uint32_t from;
        int32_t step;
        uint32_t to;
    };
    // A step past either end lands on the opposite end whatever its size: 0 - 3 gives 7, not 5,
    // and 5 + 5 gives 0, not 2.
    for (const Case& c : {Case{0, -1, 7}, Case{7, 1, 0}, Case{0, -3, 7}, Case{5, 5, 0}, Case{3, 2, 5}, Case{2, -2, 0}}) {
        store32(kActionButtons + 32 * 3 + 4 * 4, c.from);
        call_guest_v(gva::CycleActionButton, {2, 4, static_cast<uint32_t>(c.step)});
        EXPECT_EQ(action(2, 4), c.to) << c.from << " " << c.step;
    }
}

TEST_F(ActionTables, ClashGivesTheOldButtonToTheLowestOtherHolder) {
    // Row 1: actions 2 and 6 both hold 4 after action 6 moved to it from 1.
    const uint32_t row[8] = {0, 2, 4, 3, 5, 6, 4, 7};
    for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * 2 + 4 * a, row[a]);
    // The arguments are the configuration, the action that moved and the button it had before.
    // Action 2 shares button 4 with action 6, so it receives the freed button 1.
    call_guest_v(gva::ResolveActionButtonClash, {1, 6, 1});
    EXPECT_EQ(action(1, 2), 1u);
    EXPECT_EQ(action(1, 6), 4u);
    // The action itself is never the one changed, even as the lowest holder.
    for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * 2 + 4 * a, row[a]);
    // Same row, but now action 2 is the one that moved, so the search has to pass over it and
    // change action 6.
    call_guest_v(gva::ResolveActionButtonClash, {1, 2, 1});
    EXPECT_EQ(action(1, 2), 4u);
    EXPECT_EQ(action(1, 6), 1u);
    // No other holder: nothing changes, in this row or the next.
    for (uint32_t k : {1u, 3u}) {
        // The first word after the row is watched because a search that ran past eight actions
        // would reach it; for k = 3 that word lies beyond the last configuration.
        const uint32_t before_next = load32(kActionButtons + 32 * (k + 2));
        for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * (k + 1) + 4 * a, a);
        call_guest_v(gva::ResolveActionButtonClash, {k, 3, 6});
        for (uint32_t a = 0; a < 8; ++a) EXPECT_EQ(action(k, a), a) << k;
        EXPECT_EQ(load32(kActionButtons + 32 * (k + 2)), before_next) << k;
    }
}

TEST_F(ActionTables, ResetThenApplyWritesEachActionsCodeIntoItsButtonsColumn) {
    const uint32_t defaults[8] = {3, 1, 4, 0, 7, 5, 2, 6};
    // Only configuration 2 is reset, so the other three keep their identity rows and the two
    // layouts can be told apart after the apply.
    call_guest_v(gva::ResetActionButtons, {2});
    for (uint32_t a = 0; a < 8; ++a) EXPECT_EQ(action(2, a), defaults[a]);
    call_guest_v(gva::ApplyActionButtons, {});
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t a = 0; a < 8; ++a) {
            // The column is the button and the value is the action's bit. In configuration 2,
            // action 2 has button 4, so column 4 of row 3 must hold 1 << 5 = 32.
            const uint32_t column = k == 2 ? defaults[a] : a;
            EXPECT_EQ(call_guest(gva::GetButtonConfigCode, {k + 1, column}), 1u << (2 * a + 1)) << k << " " << a;
        }
        // Columns 8 and 9 are not buttons: kept.
        EXPECT_EQ(load32(kButtonConfig + 40 * (k + 1) + 32), 0xC0DE0000 + 10 * (k + 1) + 8);
        EXPECT_EQ(load32(kButtonConfig + 40 * (k + 1) + 36), 0xC0DE0000 + 10 * (k + 1) + 9);
    }
    EXPECT_EQ(load32(kButtonConfig), 0xC0DE0000u);  // row 0 untouched
    // The setter takes the table row directly, without the + 1 used for configurations, so row 0
    // can be written this way.
    call_guest_v(gva::SetButtonConfigEntry, {0, 3, 77});
    EXPECT_EQ(call_guest(gva::GetButtonConfigCode, {0, 3}), 77u);
}

// Each row must hold every button from 0 to 7 exactly once. Cycling breaks this for a moment, as
// two actions share a button and the old one is free; the clash step repairs it. From 7, a step of
// +1 wraps to 0, and the action that held 0 gets 7.
TEST_F(ActionTables, RowsStayPermutationsUnderCyclesAndClashes) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        const uint32_t k = rng() % 4;
        std::vector<uint32_t> row(8);
        std::iota(row.begin(), row.end(), 0);
        std::shuffle(row.begin(), row.end(), rng);
        for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * (k + 1) + 4 * a, row[a]);
        for (int step = 0; step < 20; ++step) {
            const uint32_t a = rng() % 8;
            // This has to be read before the cycle, which overwrites it; the clash step needs the
            // freed button.
            const uint32_t old = action(k, a);
            const int32_t by = static_cast<int32_t>(rng() % 3) - 1;  // -1, 0 or +1 as the screen steps
            call_guest_v(gva::CycleActionButton, {k, a, static_cast<uint32_t>(by)});
            call_guest_v(gva::ResolveActionButtonClash, {k, a, old});
            std::vector<uint32_t> now;
            for (uint32_t i = 0; i < 8; ++i) now.push_back(action(k, i));
            std::sort(now.begin(), now.end());
            ASSERT_EQ(now, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << "round " << round << " step " << step;
        }
    }
}

// The screen: item k of the key table at index k (its record at 0x279B48 + 28 k), row item i + 2
// at (100 + 10 i, 200 + 20 i); items 2, 3 and 7 give the spacings.
class ConfigScreen : public ScreenTest {
protected:
    static constexpr GuestVa kItems = 0x279B48;
    CallTrace trace;
    // One recorded LayoutText call. Two come from each action row, the upper label first, so
    // labels 2i and 2i + 1 belong to action i.
    struct Label {
        float x, y;
        uint32_t text, style, anchor;
        float width;
    };
    std::vector<Label> labels;
    std::vector<int32_t> quads;  // keys drawn with DrawScreenQuad (and 1000 + key for DrawScreenQuadAt)

    void SetUp() override {
        ScreenTest::SetUp();
        std::vector<std::pair<uint16_t, uint16_t>> pairs;
        for (uint16_t k = 0; k < 60; ++k) {
            write_item(kItems + 28 * k, {kShown, 0, 100.0f + 10.0f * (k - 2), 200.0f + 20.0f * (k - 2)});
        }
        // The key table maps each key to the item of the same number and ends with 0xFFFF, so an
        // item index worked out from an address can be read as its key.
        store32(kCurrentKeyPairs, 0x500000);
        uint32_t va = 0x500000;
        for (uint16_t k = 0; k < 60; ++k, va += 4) {
            store16(va, k);
            store16(va + 2, k);
        }
        store16(va, 0xFFFF);
        // Item 11 is the base place of the row cursor. Item 7, replaced next, gives the second
        // column's x, but it is also action 5's row item, so that row no longer follows the 10 and
        // 20 steps.
        write_item(kItems + 28 * 11, {kShown, 0, 50.0f, 60.0f});
        write_item(kItems + 28 * 7, {kShown, 0, 300.0f, 0.0f});
        // The label's distance above and below its row, followed by the amounts added to the row
        // spacing and to the column spacing.
        storef32(0x23226C, 6.0f);
        storef32(0x2311C8, 4.0f);
        storef32(0x231210, 30.0f);
        // Each button has a pair of text ids, 800 + b for the upper label and 900 + b for the
        // lower.
        for (uint32_t b = 0; b < 8; ++b) {
            store32(0x28BA48 + 8 * b, 800 + b);
            store32(0x28BA4C + 8 * b, 900 + b);
        }
        for (uint32_t a = 0; a < 8; ++a) {
            // Per-action label shifts of a in x and -a in y, then the cursor's y shift of 100 per
            // row. That last table is indexed by row from 1; its entry 0 would be the same word as
            // button 7's lower text id, so it is not written here.
            store32(0x28BAA8 + 4 * a, a);
            store32(0x28BAC8 + 4 * a, static_cast<uint32_t>(-static_cast<int32_t>(a)));
            store32(0x28BA84 + 4 * (a + 1), 100 * (a + 1));
        }
        for (GuestVa w : {0x34AEF8u, 0x34AEFCu, 0x34AEF4u, 0x34AF2Cu, 0x34AF3Cu, 0x34B4B8u}) store32(w, 0);
        // Configuration k gives action a button (a + k) % 8, so the labels reveal which
        // configuration was drawn.
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t a = 0; a < 8; ++a) store32(kActionButtons + 32 * (k + 1) + 4 * a, (a + k) % 8);
        for (GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTitle, gva::DrawScreenTexts, gva::DrawProfileCaption,
                           gva::CrtSprintf, gva::DrawText, gva::OpenScreenDialogById, gva::RunScreenFrame})
            trace.fake(va);
        // The answer carries the text id, which lets a label's text pointer be traced back to its
        // button.
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = 0x600000 + stack_arg32(0); });
        trace.fake(gva::GetText, 0x610000);
        trace.fake(gva::LayoutText, 0, [this] {
            labels.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), stack_arg32(2), stack_arg32(3),
                              stack_arg32(6), f32_from_bits(stack_arg32(7))});
            EXPECT_EQ(f32_from_bits(stack_arg32(4)), 1.0f);
            EXPECT_EQ(stack_arg32(5), 1u);
        });
        trace.fake(gva::DrawScreenQuad, 0, [this] {
            EXPECT_EQ(stack_arg32(1), 0x276998u);
            quads.push_back(static_cast<int32_t>((stack_arg32(0) - kItems) / 28));
        });
        trace.fake(gva::DrawScreenQuadAt, 0, [this] {
            // 7 and 9 are what the item-group fake writes below, so these checks tie the quad's
            // place to the group's result.
            EXPECT_EQ(f32_from_bits(stack_arg32(2)), 7.0f);
            EXPECT_EQ(f32_from_bits(stack_arg32(3)), 9.0f);
            quads.push_back(1000 + static_cast<int32_t>((stack_arg32(0) - kItems) / 28));
        });
        // The resulting point is written through the first argument, whose address is also the
        // answer.
        trace.fake(gva::DrawScreenItemGroupAt, 0, [] {
            storef32(stack_arg32(0), 7.0f);
            storef32(stack_arg32(0) + 4, 9.0f);
            cpu.eax = stack_arg32(0);
        });
    }
    // Draws one frame with fresh records. The arrow timers in guest memory are not reset, so
    // repeated calls act as successive frames.
    void draw() {
        labels.clear();
        quads.clear();
        trace.clear();
        call_guest_v(gva::DrawControllerConfigScreen, {});
    }
};

TEST_F(ConfigScreen, ActionRowsShowTheirButtonsLabels) {
    store32(0x34AEF8, 2);
    for (uint32_t editing : {0u, 1u}) {
        store32(0x34AEF4, editing);
        store32(0x34AEFC, 3);  // action 2
        draw();
        ASSERT_EQ(labels.size(), 16u);
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t b = (i + 2) % 8;
            // Row 3 is action 2; it changes style only while being edited, not merely because the
            // cursor is on it.
            const bool edited = editing && i == 2;
            const Label& up = labels[2 * i];
            const Label& down = labels[2 * i + 1];
            EXPECT_EQ(up.text, 0x600000 + 800 + b);
            EXPECT_EQ(down.text, 0x600000 + 900 + b);
            EXPECT_EQ(up.style, edited ? 0u : 4u) << i;
            EXPECT_EQ(down.style, edited ? 5u : 10u) << i;
            EXPECT_EQ(up.anchor, 4u);
            EXPECT_EQ(down.anchor, 3u);
            EXPECT_EQ(up.width, 145.0f);
            // The place is read back from the item and not computed, because item 7 was moved in
            // SetUp. For i = 1 the item is at (110, 220), so the labels go to (111, 213) and (111,
            // 225).
            const float x = static_cast<float>(loadf32(kItems + 28 * (i + 2) + 8));
            const float y = static_cast<float>(loadf32(kItems + 28 * (i + 2) + 12));
            EXPECT_EQ(up.x, x + i);
            EXPECT_EQ(up.y, y - 6.0f - i);
            EXPECT_EQ(down.x, x + i);
            EXPECT_EQ(down.y, y + 6.0f - i);
        }
    }
    // The caption: configuration 2 shows 3.
    const auto format = trace.of(gva::CrtSprintf).at(0);
    EXPECT_EQ(format.arg[0], 0x36CF98u);
    EXPECT_EQ(format.arg[1], 0x610000u);
    EXPECT_EQ(format.arg[2], 3u);
    EXPECT_EQ(trace.of(gva::GetText).at(0).arg[0], 39u);
    // The drawn text is the same buffer that the format call was given.
    EXPECT_EQ(trace.of(gva::DrawText).at(0).arg[2], 0x36CF98u);
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 69u);
    EXPECT_EQ(trace.order().back(), gva::RunScreenFrame);
}

TEST_F(ConfigScreen, AButtonOutsideTheTableHasEmptyLabels) {
    // 8 is the first value past the button table and 0xFFFFFFFF is -1, so both ends of the range
    // are tried.
    store32(kActionButtons + 32 * 1 + 4 * 5, 8);
    store32(kActionButtons + 32 * 1 + 4 * 6, 0xFFFFFFFF);
    draw();
    for (uint32_t i : {5u, 6u}) {
        EXPECT_EQ(load8(labels[2 * i].text), 0u) << i;
        EXPECT_EQ(load8(labels[2 * i + 1].text), 0u) << i;
    }
    // Six valid actions with two labels each make 12 lookups; the two others are still laid out,
    // but with an empty string and no lookup.
    EXPECT_EQ(trace.of(gva::GetTextForm0).size(), 12u);
}

TEST_F(ConfigScreen, CursorOnTheChooser) {
    store32(0x34AF2C, 2);
    for (int frame = 0; frame < 3; ++frame) {
        draw();
        // While the left timer runs, only quad 58 is drawn. It goes 2, 1, 0 over the first two
        // frames, so quad 57 returns in the third.
        EXPECT_EQ(quads, (frame < 2 ? std::vector<int32_t>{58} : std::vector<int32_t>{58, 57})) << frame;
        // On the chooser row the action-row cursor's items lose their shown bit, so the general
        // sprite drawing has nothing to show for them.
        for (uint32_t key : {11u, 12u, 13u}) EXPECT_EQ(load32(kItems + 28 * key) & kShown, 0u);
        EXPECT_TRUE(trace.of(gva::DrawScreenItemGroupAt).empty());
    }
    store32(0x34AF3C, 1);
    draw();
    // The right timer mirrors the left: while it runs, quad 58 is the one left out.
    EXPECT_EQ(quads, std::vector<int32_t>{57});
    // Both timers: only the left counts down.
    store32(0x34AF2C, 1);
    store32(0x34AF3C, 5);
    draw();
    EXPECT_EQ(quads, std::vector<int32_t>{58});
    EXPECT_EQ(load32(0x34AF2C), 0u);
    EXPECT_EQ(load32(0x34AF3C), 5u);
}

TEST_F(ConfigScreen, CursorOnAnActionRow) {
    struct Case {
        uint32_t row;
        float x, y;
    };
    // Row spacing: item 3 y - item 2 y + 4 = 24; second column: + (item 7 x - item 2 x) + 30.
    for (const Case& c : {Case{1, 50, 60 + 100}, Case{4, 50, 60 + 3 * 24 + 400}, Case{5, 50 + 200 + 30, 60 + 500},
                          Case{8, 50 + 200 + 30, 60 + 3 * 24 + 800}}) {
        store32(0x34AEFC, c.row);
        // One frame of the left arrow's timer: the first draw leaves out item 12's quad and the
        // second brings it back.
        store32(0x34AF2C, 1);
        draw();
        const auto group = trace.of(gva::DrawScreenItemGroupAt).at(0);
        EXPECT_EQ(group.arg[1], 0x28BA34u);
        EXPECT_EQ(group.argf(2), c.x) << c.row;
        // Rows 1 to 4 fill the first column and 5 to 8 the second. Row 8 is three rows down its
        // column, so y is 60 + 3 * 24 + 800 = 932.
        EXPECT_EQ(group.argf(3), c.y) << c.row;
        EXPECT_EQ(quads, (std::vector<int32_t>{54, 56, 1013})) << c.row;
        draw();
        EXPECT_EQ(quads, (std::vector<int32_t>{54, 56, 1013, 1012})) << c.row;
    }
}

TEST_F(ConfigScreen, ApplyQuestion) {
    for (uint32_t answer : {1u, 0u, 2u}) {
        store32(0x34B4B8, 1);
        store32(0x28B3A4, answer);
        draw();
        const auto box = trace.of(gva::OpenScreenDialogById).at(0);
        EXPECT_EQ(box.arg[0], 69u);
        EXPECT_EQ(box.arg[1], 306u);
        // The dialog is given the highlighted position, not the answer: answer 1 is position 0,
        // and the other values, 2 included, give position 1.
        EXPECT_EQ(box.arg[2], answer == 1 ? 0u : 1u);
        EXPECT_EQ(box.argf(7), 170.0f);
        const auto order = trace.order();
        EXPECT_EQ(order.back(), gva::RunScreenFrame);
        // The question is drawn after the rest of the screen and just before the frame is run, so
        // it lies on top.
        EXPECT_EQ(order[order.size() - 2], gva::OpenScreenDialogById);
    }
    store32(0x34B4B8, 0);
    draw();
    EXPECT_TRUE(trace.of(gva::OpenScreenDialogById).empty());
}
}  // namespace
