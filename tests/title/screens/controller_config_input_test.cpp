/*
 * Feeds UpdateControllerConfigScreen one button mask at a time and checks the state words, sounds
 * and calls that result, with the routines it calls replaced by fakes. A test seeds the
 * configuration, row and editing words with state(), sends a mask with press(), and reads the
 * outcome from guest memory, from the recorded sounds and from the filtered list that calls()
 * returns. press() empties the trace but leaves guest memory alone, so presses in a row build on
 * each other while calls() shows just the latest. While the two-way question is open it takes the
 * press before the rows see it.
 */
#include <functional>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(PlaySfx, 0x137A0E)
namespace {
using namespace screens;

// kBack and kConfirm hold two bits each and share none, so a combined mask such as kBack |
// kConfirm shows which of the two is handled first.
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kBack = 0x82, kReset = 0x08,
                   kConfirm = 0x41;
// Row 0 is the configuration chooser and rows 1 to 8 are actions 0 to 7, so the calls below carry
// row - 1. kKept holds the button an action had when its editing began.
constexpr GuestVa kConfiguration = 0x34AEF8, kRow = 0x34AEFC, kEditing = 0x34AEF4, kKept = 0x34B4C4,
                  kTwoWayOpen = 0x34B4B8, kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C;
using Calls = std::vector<std::vector<uint32_t>>;

class ControllerConfigTest : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<uint32_t> sounds;
    // The device type answered for each pad number, 0 meaning no device. There is a fifth entry
    // because the search may ask about number 4; it stays 0, so the chooser must not settle there.
    std::array<uint32_t, 5> types{9, 9, 9, 9, 0};
    uint32_t answer = 0, button = 6;
    // Whether the faked question closes on this press. It is separate from the answer because the
    // screen acts on an answer only once the question has closed.
    bool closes = true;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::PlaySfx, 0, [this] { sounds.push_back(stack_arg32(0)); });
        // Only the low byte of the stack word is used as the pad number, and it must be 0 to 4 to
        // stay inside the array.
        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = types[stack_arg32(0) & 0xFF]; });
        trace.fake(gva::UpdateTwoWayChoice, 0, [this] {
            cpu.eax = answer;
            if (closes) store32(kTwoWayOpen, 0);
        });
        trace.fake(gva::GetActionButton, 0, [this] { cpu.eax = button; });
        // The 0x900 answered here turns up as StopEffect's argument in the cases below, so the
        // result is used as the effect to stop and not just as a yes or no.
        trace.fake(gva::IsValidEffectId, 0x900);
        for (GuestVa va : {gva::NudgeScreenOffset, gva::PlaceCursorEffects, gva::StopEffect, gva::CycleActionButton,
                           gva::SetActionButton, gva::ResolveActionButtonClash, gva::ResetActionButtons,
                           gva::ApplyActionButtons, gva::ScreenClearPending, gva::StartSaveSettingsDialog,
                           gva::SetupScreen, gva::StartScreenItemEffects})
            trace.fake(va);
        store32(0x34AE18 + 4 * 1, 6);
    }
    // Sends one mask and checks that the offset nudge comes first with that same mask, whatever
    // the press goes on to do. Call state() beforehand if the words left by an earlier press must
    // not carry over.
    void press(uint32_t mask) {
        trace.clear();
        sounds.clear();
        call_guest_v(gva::UpdateControllerConfigScreen, {mask, 1});
        ASSERT_FALSE(trace.calls().empty());
        EXPECT_EQ(trace.calls()[0].va, gva::NudgeScreenOffset);
        EXPECT_EQ(trace.calls()[0].arg[0], mask);
    }
    // The calls past the nudge, the sound and the lookups, as {routine, up to three arguments}.
    Calls calls() const {
        Calls out;
        for (const GuestCall& c : trace.calls()) {
            if (c.va == gva::NudgeScreenOffset || c.va == gva::PlaySfx || c.va == gva::PadGetType) continue;
            // The number of recorded stack words that are compared for this routine. Routines not
            // named below keep 0 and are matched by address alone, so unrelated stack contents
            // cannot affect the comparison.
            unsigned n = 0;
            if (c.va == gva::CycleActionButton || c.va == gva::SetActionButton || c.va == gva::ResolveActionButtonClash)
                n = 3;
            else if (c.va == gva::GetActionButton)
                n = 2;
            else if (c.va == gva::PlaceCursorEffects || c.va == gva::ResetActionButtons || c.va == gva::SetupScreen ||
                     c.va == gva::StopEffect)
                n = 1;
            std::vector<uint32_t> call{c.va};
            call.insert(call.end(), c.arg, c.arg + n);
            out.push_back(call);
        }
        return out;
    }
    // The seeds are values a handled press does not write: an arrow still at 5 was left alone,
    // since a press sets it to 0 or 7, and a slot state still at 7 was not started, since starting
    // it writes 2.
    void state(uint32_t configuration, uint32_t row, uint32_t editing) {
        store32(kConfiguration, configuration);
        store32(kRow, row);
        store32(kEditing, editing);
        store32(kLeftArrow, 5);
        store32(kRightArrow, 5);
        for (uint32_t slot : {0u, 1u, 10u, 18u}) store16(effect_slot(slot) + kSlotState, 7);
    }
};

TEST_F(ControllerConfigTest, PressesByRowAndEditing) {
    const std::vector<uint32_t> place{gva::PlaceCursorEffects, 0x28B668}, stop{gva::StopEffect, 0x900};
    // Rows wrap between 0 and 8. Landing on row 0 places the cursor effects, while landing on an
    // action row stops them. Left and right act on an action row only while it is being edited:
    // row 3 while editing cycles action 2 by -1. With two buttons in the mask, up goes before
    // down, and back and reset go before confirm.
    const struct {
        const char* name;
        uint32_t row, editing, mask;
        uint32_t row_after, editing_after;
        Calls calls;
        std::vector<uint32_t> sounds;
        std::array<uint32_t, 2> arrows;  // left, right
    } cases[] = {
        {"up from 0", 0, 0, kUp | kDown, 8, 0, {{gva::IsValidEffectId}, stop}, {0x1479}, {0, 0}},
        {"up from 1", 1, 0, kUp, 0, 0, {place}, {0x1479}, {0, 0}},
        {"down from 8", 8, 0, kDown, 0, 0, {place}, {0x1438}, {0, 0}},
        {"down from 3", 3, 0, kDown, 4, 0, {{gva::IsValidEffectId}, stop}, {0x1438}, {0, 0}},
        {"up while editing falls through", 3, 1, kUp, 3, 1, {}, {}, {5, 5}},
        {"left on an action row", 3, 0, kLeft, 3, 0, {}, {}, {5, 5}},
        {"right on an action row", 3, 0, kRight | kBack, 3, 0, {}, {}, {5, 5}},
        {"left while editing", 3, 1, kLeft, 3, 1, {{gva::CycleActionButton, 2, 2, 0xFFFFFFFF}}, {0x1437}, {7, 0}},
        {"right while editing", 8, 1, kRight, 8, 1, {{gva::CycleActionButton, 2, 7, 1}}, {0x147D}, {0, 7}},
        {"back while editing", 4, 1, kBack | kConfirm, 4, 0,
         {{gva::SetActionButton, 2, 3, 11}, {gva::StartScreenItemEffects}}, {0x143A}, {0, 0}},
        {"reset", 2, 0, kReset | kConfirm, 2, 0, {{gva::ResetActionButtons, 2}}, {0x1436}, {0, 0}},
        {"confirm starts editing", 5, 0, kConfirm, 5, 1, {{gva::GetActionButton, 2, 4}}, {0x1434}, {0, 0}},
        {"confirm ends editing", 5, 1, kConfirm, 5, 0, {{gva::ResolveActionButtonClash, 2, 4, 11}}, {0x1434}, {0, 0}},
        {"confirm on row 0", 0, 0, kConfirm, 0, 0, {}, {}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state(2, c.row, c.editing);
        // The kept button is 11 and the GetActionButton fake answers 6, so an 11 in an expected
        // call can only have come from kKept.
        store32(kKept, 11);
        store32(kCursorIndex, 9);
        press(c.mask);
        EXPECT_EQ(load32(kRow), c.row_after);
        EXPECT_EQ(load32(kEditing), c.editing_after);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}),
                  std::vector<uint32_t>(c.arrows.begin(), c.arrows.end()));
        // Back pressed during editing ends the editing and must not open the apply question as
        // well.
        EXPECT_EQ(load32(kTwoWayOpen), 0u);
    }
    // The row cursor's slot is cleared when its effect stops.
    state(2, 0, 0);
    // A nonzero period is planted so that the clearing can be seen; state() has already put 7 in
    // the slot's state word.
    store32(effect_slot(18) + kSlotPeriod, 0x1234);
    press(kUp);
    EXPECT_EQ(std::vector<uint32_t>({load32(effect_slot(18) + kSlotPeriod), load32(effect_slot(18) + kSlotTime),
                                     load16(effect_slot(18) + kSlotState)}),
              (std::vector<uint32_t>{0, 0, 0}));
    // The 9 stored by the last case above still stands: moving between rows leaves this index
    // alone, whereas stepping the configuration resets it to 0.
    EXPECT_EQ(load32(kCursorIndex), 9u);
    // The kept button comes from the action being edited; confirm's slot 0 and reset's slot 10.
    state(2, 5, 0);
    press(kConfirm);
    // The 11 left by the cases is replaced by the 6 that GetActionButton answers, so the button is
    // stored when editing starts, before any cycling.
    EXPECT_EQ(load32(kKept), 6u);
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    state(2, 5, 0);
    press(kReset);
    EXPECT_EQ(load16(effect_slot(10) + kSlotState), 2u);
}

TEST_F(ControllerConfigTest, BackWithoutEditingOpensTheApplyQuestion) {
    state(2, 3, 0);
    store32(0x28B3A4, 0);  // the answer highlighted stays as it is
    press(kBack);
    EXPECT_EQ(load32(kTwoWayOpen), 1u);
    EXPECT_EQ(load32(0x28B3A4), 0u);
    EXPECT_EQ(calls(), (Calls{{gva::StartScreenItemEffects}}));
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x143A});
    EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}), (std::vector<uint32_t>{0, 0}));

    // Back after several cycles restores the button kept when editing began.
    store32(kTwoWayOpen, 0);
    // The question has just been shut again, since while open it would take the presses that
    // follow. Confirm then keeps button 6 for action 2, and the cycles must not overwrite it.
    state(2, 3, 0);
    press(kConfirm);
    press(kLeft);
    press(kLeft);
    press(kRight);
    press(kBack);
    EXPECT_EQ(calls(), (Calls{{gva::SetActionButton, 2, 2, 6}, {gva::StartScreenItemEffects}}));
}

// The search steps in the pressed direction until it meets a pad with a device. From 3 with
// devices on 0 and 3 only, left passes 2 and 1 and stops at 0.
TEST_F(ControllerConfigTest, TheConfigurationRowStepsOverPadsWithADevice) {
    const struct {
        const char* name;
        std::array<uint32_t, 5> types;
        uint32_t from, mask, to;
    } cases[] = {
        {"left", {9, 9, 9, 9, 0}, 2, kLeft, 1},
        {"left below 0 skips 4", {9, 0, 9, 9, 0}, 0, kLeft, 3},
        {"left over pads without a device", {9, 0, 0, 9, 0}, 3, kLeft, 0},
        {"right wraps from 3", {9, 9, 0, 9, 0}, 3, kRight, 0},
        {"right", {0, 9, 9, 0, 0}, 1, kRight, 2},
        {"one pad comes back to itself", {0, 0, 9, 0, 0}, 2, kLeft, 2},
        {"and right", {0, 0, 9, 0, 0}, 2, kRight, 2},
        {"no device anywhere: the search gives up", {0, 0, 0, 0, 0}, 1, kLeft, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        types = c.types;
        state(c.from, 0, 0);
        store32(kCursorIndex, 9);
        press(c.mask);
        EXPECT_EQ(load32(kConfiguration), c.to);
        // The index is reset even when the search comes back to the configuration it started from;
        // the sound and the arrow do not depend on a change either.
        EXPECT_EQ(load32(kCursorIndex), 0u);
        // The cursor effects are placed again only if the configuration really changed.
        EXPECT_EQ(trace.of(gva::PlaceCursorEffects).size(), c.to != c.from ? 1u : 0u);
        // Five lookups at most, which is what ends the search when no pad has a device.
        EXPECT_LE(trace.of(gva::PadGetType).size(), 5u);
        EXPECT_EQ(sounds, std::vector<uint32_t>{c.mask == kLeft ? 0x1437u : 0x147Du});
        EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}),
                  c.mask == kLeft ? (std::vector<uint32_t>{7, 0}) : (std::vector<uint32_t>{0, 7}));
    }
}

TEST_F(ControllerConfigTest, TheApplyQuestionTakesEveryPress) {
    // Answer 1 applies the buttons and starts the save dialog before the next screen is set up;
    // answer 0 goes to the same screen without either. While the question stays open, only the
    // pending clear follows the update.
    const struct {
        uint32_t answer;
        bool closes;
        Calls calls;
    } cases[] = {
        {1, true,
         {{gva::UpdateTwoWayChoice}, {gva::ApplyActionButtons}, {gva::ScreenClearPending}, {gva::StartSaveSettingsDialog},
          {gva::SetupScreen, 7}}},
        {0, true, {{gva::UpdateTwoWayChoice}, {gva::ScreenClearPending}, {gva::SetupScreen, 7}}},
        {0, false, {{gva::UpdateTwoWayChoice}, {gva::ScreenClearPending}}},
    };
    for (const auto& c : cases) {
        for (const uint32_t mask : {kConfirm, kUp, kReset, kBack}) {
            SCOPED_TRACE(testing::Message() << c.answer << " " << c.closes << " " << mask);
            answer = c.answer;
            closes = c.closes;
            state(2, 4, 1);
            // Opened again for each mask, because the fake shuts it whenever closes is true.
            store32(kTwoWayOpen, 1);
            press(mask);
            EXPECT_EQ(calls(), c.calls);
            EXPECT_TRUE(sounds.empty());
            // The masks include up and back, which would change the row or the editing word if
            // they reached the normal handling.
            EXPECT_EQ(std::vector<uint32_t>({load32(kRow), load32(kEditing)}), (std::vector<uint32_t>{4, 1}));
            EXPECT_EQ(trace.of(gva::UpdateTwoWayChoice)[0].arg[0], mask);
        }
    }
}
}  // namespace
