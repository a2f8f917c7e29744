/*
 * Checks how the options screens turn a button mask into cursor moves, value steps, sounds and
 * screen changes. HandleViewOptionsInput serves the view screen and HandleSettingsInput the sound,
 * vibration and match screens. Both work on shared guest words: kCursorIndex for the row,
 * option_value for the row values, and kConfirmChoice, where 0 means browsing and 1 or 2 is the
 * answer marked in the prompt. The routines they call are faked, so a step changes no value here,
 * and the trace keeps the order of calls for the helpers. It grows from press to press until a
 * test clears it.
 */
#include <algorithm>
#include <bit>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(GetCameraViewCount, 0x0981E2)
GUEST_EXTERN(GetCameraViewDefs, 0x098060)
GUEST_EXTERN(GetCameraViewWord, 0x098203)
GUEST_EXTERN(PlayCue, 0x13796D)
GUEST_EXTERN(PlayExclusiveSound, 0x13EF83)
GUEST_EXTERN(PlayHeldSoundA, 0x13EF58)
GUEST_EXTERN(PlayThrottledSound, 0x13EFB3)
GUEST_EXTERN(RequestCameraView, 0x09829D)
GUEST_EXTERN(SetHeldSoundALevel, 0x13EEBF)
GUEST_EXTERN(SetHeldSoundBLevel, 0x13EF25)
GUEST_EXTERN(SetScreenSoundLevel, 0x13EEF2)
GUEST_EXTERN(SetSoundObjectWord476, 0x13F004)
GUEST_EXTERN(StopHeldSoundA, 0x13EE35)
GUEST_EXTERN(StopHeldSoundB, 0x13EE7F)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)

namespace {
using namespace screens;
using namespace screens::options;

constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kAccept = 0x41, kBack = 0x82;
constexpr uint32_t kAll = kUp | kDown | kLeft | kRight | kAccept | kBack;
constexpr GuestVa kHeld = 0x34AED4, kTable = kScreenScratch, kDefs = kScreenScratch + 0x1000;
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// One options screen as the handlers see it: three guest table addresses, and the number of rows
// that SetUp writes into the layout. The layout address also tells the helpers which screen they
// have.
struct Screen {
    GuestVa layout, items, keys;
    uint32_t rows;
};
constexpr Screen kView{kViewLayout, kViewItems, kViewKeys, 6}, kSound{kSoundLayout, kSoundItems, kSoundKeys, 4},
    kVibration{kVibrationLayout, kVibrationItems, kVibrationKeys, 6}, kMatch{kMatchLayout, kMatchItems, kMatchKeys, 4};

// The menu sound level: VolumeStepToLevel(setting) answers setting + 0.5, so the level tells the
// setting it was taken from. The menu sound setting is 3 (level 3.5).
class OptionsInputTest : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        for (const Screen& s : {kView, kSound, kVibration, kMatch}) {
            // Rows get the keys 1 to s.rows, and 0xFFFF right after them ends the layout. The
            // last-row cases depend on that end mark, since press passes no row count to the
            // handlers.
            for (uint32_t r = 0; r < s.rows; ++r) store16(layout_row(s.layout, r) + kRowKeyA, static_cast<uint16_t>(r + 1));
            store16(layout_row(s.layout, s.rows) + kRowKeyA, 0xFFFF);
        }
        // The settings differ from one another so that a level tells its source: the 3 here
        // becomes 3.5 for the menu sounds, and the 9 at 0x389AEC comes back as 9.0 when the sound
        // screen's prompt is accepted.
        store32(0x389AF8, 3);
        store32(0x389AF4, 7);
        store32(0x389AEC, 9);
        store32(kCurrentOptionTable, kTable);
        // A float result is handed back on the x87 stack, so the fake pushes it with fld instead
        // of setting eax.
        trace.fake(gva::VolumeStepToLevel, 0, [] { fld(static_cast<double>(loadf32(cpu.esp + 4)) + 0.5); });
        for (GuestVa va : {gva::PlayCue, gva::StepOptionValue, gva::StoreOptionValues, gva::ScreenClearPending,
                           gva::ApplyScreenMatchOptions, gva::ClearAndRequestScreen, gva::SetupScreen,
                           gva::PlaceCursorEffects, gva::ShowOptionValues, gva::PulsePadRumble, gva::RequestCameraView,
                           gva::PlayExclusiveSound, gva::PlayHeldSoundA, gva::PlayThrottledSound,
                           gva::SetHeldSoundALevel, gva::SetHeldSoundBLevel, gva::SetScreenSoundLevel,
                           gva::SetSoundObjectWord476, gva::StopHeldSoundA, gva::StopHeldSoundB})
            trace.fake(va);
    }
    void press(const Screen& s, uint32_t mask) {
        if (s.layout == kViewLayout)
            call_guest_v(gva::HandleViewOptionsInput, {mask});
        else
            call_guest_v(gva::HandleSettingsInput, {mask, s.layout, s.items, s.keys});
    }
    // The menu sounds played, each checked as PlayCue(id, 1, 10, level, 1).
    std::vector<uint32_t> sounds(float level = 3.5f) const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.of(gva::PlayCue)) {
            EXPECT_EQ(std::vector<uint32_t>({c.arg[1], c.arg[2], c.arg[4]}), (std::vector<uint32_t>{1, 10, 1}));
            EXPECT_EQ(c.argf(3), level);
            out.push_back(c.arg[0]);
        }
        return out;
    }
    // Tells whether the handler redrew the screen. A redraw is one PlaceCursorEffects and then one
    // ShowOptionValues as the last two calls. Wrong counts fail the test and return early, before
    // place[0] or show[0] could index an empty list.
    bool redrawn(const Screen& s) const {
        const auto place = trace.of(gva::PlaceCursorEffects);
        const auto show = trace.of(gva::ShowOptionValues);
        if (place.empty() && show.empty()) return false;
        EXPECT_EQ(place.size(), 1u);
        EXPECT_EQ(show.size(), 1u);
        if (place.size() != 1 || show.size() != 1) return true;
        EXPECT_EQ(place[0].arg[0], s.layout);
        EXPECT_EQ(std::vector<uint32_t>(show[0].arg, show[0].arg + 3), (std::vector<uint32_t>{s.layout, s.items, s.keys}));
        const auto order = trace.order();
        EXPECT_EQ(std::vector<GuestVa>(order.end() - 2, order.end()),
                  (std::vector<GuestVa>{gva::PlaceCursorEffects, gva::ShowOptionValues}));
        return true;
    }
    // The calls after the first one to `from`, up to the redraw, as {routine, first argument}
    // (0 for the routines that take none).
    std::vector<std::pair<GuestVa, uint32_t>> calls_after(GuestVa from) const {
        // The stack word recorded for these means nothing, so it is replaced by 0 to keep the
        // comparisons stable.
        static const std::vector<GuestVa> no_arguments{gva::StopHeldSoundA,     gva::StopHeldSoundB,
                                                       gva::PlayThrottledSound, gva::StoreOptionValues,
                                                       gva::ScreenClearPending, gva::ApplyScreenMatchOptions};
        std::vector<std::pair<GuestVa, uint32_t>> out;
        bool on = false;
        for (const GuestCall& c : trace.calls()) {
            if (c.va == gva::PlaceCursorEffects) break;
            const bool none = std::find(no_arguments.begin(), no_arguments.end(), c.va) != no_arguments.end();
            if (on) out.emplace_back(c.va, none ? 0 : c.arg[0]);
            // Set after the call has been handled, so the first call to `from` is left out and a
            // later one would be listed.
            if (c.va == from) on = true;
        }
        return out;
    }
    std::vector<GuestCall> of(GuestVa va) const { return trace.of(va); }
};

TEST_F(OptionsInputTest, CursorMovesOverTheLayoutRows) {
    // The sound plays even when the cursor can't move: down on row 5 of 6 gives 0x1438 but no new
    // index and no redraw. Down beats all the other bits, and up beats left and back.
    const struct {
        const char* name;
        Screen screen;
        uint32_t mask, before, after, sound;
    } cases[] = {
        {"down", kVibration, kDown, 0, 1, 0x1438},
        {"down wins over every other bit", kVibration, kAll, 2, 3, 0x1438},
        {"up", kMatch, kUp | kLeft | kBack, 3, 2, 0x1479},
        {"down on the last row", kVibration, kDown, 5, 5, 0x1438},
        {"up on row 0", kMatch, kUp, 0, 0, 0x1479},
        {"view options: down", kView, kDown | kRight, 4, 5, 0x1438},
        {"view options: down on the last row", kView, kDown, 5, 5, 0x1438},
        {"view options: up on row 0", kView, kUp, 0, 0, 0x1479},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        store32(kCursorIndex, c.before);
        press(c.screen, c.mask);
        EXPECT_EQ(load32(kCursorIndex), c.after);
        EXPECT_EQ(sounds(), std::vector<uint32_t>{c.sound});
        EXPECT_EQ(redrawn(c.screen), c.before != c.after);
        EXPECT_TRUE(of(gva::StepOptionValue).empty());
    }
}

TEST_F(OptionsInputTest, LeftAndRightStepTheValueAndSlidersPlayNothing) {
    // Slider rows stay silent and clear the four words at kHeld; the others play 0x1437 for left
    // or 0x147D for right and leave those words at 1. The masks with an extra button show that
    // right is taken before accept and back.
    const struct {
        const char* name;
        Screen screen;
        uint32_t row, mask;
        bool slider;
    } cases[] = {
        {"sound row 1", kSound, 1, kLeft, true},   {"sound row 3", kSound, 3, kRight | kAccept, true},
        {"sound row 0", kSound, 0, kRight, false}, {"match row 3", kMatch, 3, kLeft, true},
        {"match row 2", kMatch, 2, kLeft, false},  {"vibration row 5", kVibration, 5, kRight, true},
        {"vibration row 4", kVibration, 4, kLeft | kRight, false},
        {"view options row 2", kView, 2, kRight | kBack, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        for (uint32_t pad = 0; pad < 4; ++pad) store32(kHeld + 4 * pad, 1);
        store32(kCursorIndex, c.row);
        // Left wins when both bits are set, so a mask counts as right when it lacks left: kLeft |
        // kRight on vibration row 4 expects a step of -1.
        const bool right = (c.mask & kLeft) == 0;
        press(c.screen, c.mask);
        // The sound screen plays its menu sounds at the level of row 3's value (0 here).
        if (c.slider)
            EXPECT_TRUE(sounds().empty());
        else
            EXPECT_EQ(sounds(c.screen.layout == kSoundLayout ? 0.5f : 3.5f),
                      std::vector<uint32_t>{right ? 0x147Du : 0x1437u});
        for (uint32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(load32(kHeld + 4 * pad), c.slider ? 0u : 1u);
        const auto steps = of(gva::StepOptionValue);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].arg[0], right ? 1u : 0xFFFFFFFFu);
        EXPECT_TRUE(redrawn(c.screen));
        EXPECT_EQ(load32(kCursorIndex), c.row);
    }
}

TEST_F(OptionsInputTest, VibrationSwitchPulsesThePadsWhileNotAtItsEntryLimit) {
    // Table entries are twelve bytes, so this is the second word of row 3, the one the handler
    // compares with the row's value.
    store32(kTable + 12 * 3 + 4, 0x08);  // row 3: a bit option of mask 0x08
    // The pulse depends on the value not being the mask itself: 1, which is how a load leaves a
    // set bit, still pulses on right, while 0x08 does not, and neither does left from 0. The four
    // pulses come before the menu sound and the step, so the value compared is the old one.
    const struct {
        uint32_t value, mask;
        bool pulses;
    } cases[] = {{0, kRight, true}, {1, kRight, true}, {0x08, kRight, false}, {0, kLeft, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.mask);
        trace.clear();
        store32(kCursorIndex, 3);
        store32(option_value(3), c.value);
        press(kVibration, c.mask);
        std::vector<GuestVa> expected;
        if (c.pulses) {
            expected.assign(4, gva::PulsePadRumble);
            std::vector<uint32_t> pads;
            for (const GuestCall& p : of(gva::PulsePadRumble)) pads.push_back(p.arg[0]);
            EXPECT_EQ(pads, (std::vector<uint32_t>{0, 1, 2, 3}));
        }
        expected.insert(expected.end(), {gva::PlayCue, gva::StepOptionValue, gva::PlaceCursorEffects, gva::ShowOptionValues});
        auto order = trace.order();
        order.erase(order.begin());  // the level taken at entry
        EXPECT_EQ(order, expected);
    }
    // Another screen's row 3 never pulses.
    trace.clear();
    store32(option_value(3), 0);
    press(kSound, kRight);
    EXPECT_TRUE(of(gva::PulsePadRumble).empty());
}

TEST_F(OptionsInputTest, AcceptAndBackWhileBrowsing) {
    // Accept does nothing but on the match options, which it stores, applies and leaves for 13.
    for (const Screen& s : {kView, kSound, kVibration}) {
        trace.clear();
        store32(kCursorIndex, 2);
        press(s, kAccept);
        // The level is looked up on entry to the handler, so it is the one call left when a press
        // has no effect.
        EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::VolumeStepToLevel});
    }
    trace.clear();
    store16(effect_slot(0) + kSlotState, 0);
    // Accept wins over back when both arrive: the trace shows 0x1434 and screen 13, not back's
    // 0x143A and screen 15.
    press(kMatch, kAccept | kBack);
    EXPECT_EQ(sounds(), std::vector<uint32_t>{0x1434});
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    EXPECT_EQ(calls_after(gva::PlayCue),
              (std::vector<std::pair<GuestVa, uint32_t>>{
                  {gva::StoreOptionValues, 0}, {gva::ApplyScreenMatchOptions, 0}, {gva::ClearAndRequestScreen, 13}}));
    EXPECT_FALSE(redrawn(kMatch));

    // Back: the view options keep the cursor, the others go to row 0; the match options leave for
    // 15 without storing, the others open the question on its dropping answer.
    const struct {
        const char* name;
        Screen screen;
        uint32_t cursor, confirm;
        bool leaves;
    } cases[] = {{"view", kView, 3, 1, false},
                 {"sound", kSound, 0, 1, false},
                 {"vibration", kVibration, 0, 1, false},
                 {"match", kMatch, 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // This must be 0 again before each case, because a screen that opened the question leaves
        // it at 1 and the next press would go to the prompt.
        store32(kConfirmChoice, 0);
        store16(effect_slot(1) + kSlotState, 0);
        store32(kCursorIndex, 3);
        press(c.screen, kBack);
        EXPECT_EQ(sounds(c.screen.layout == kSoundLayout ? 0.5f : 3.5f), std::vector<uint32_t>{0x143A});
        EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
        EXPECT_EQ(load32(kCursorIndex), c.cursor);
        EXPECT_EQ(load32(kConfirmChoice), c.confirm);
        const auto leave = of(gva::ClearAndRequestScreen);
        EXPECT_EQ(leave.size(), c.leaves ? 1u : 0u);
        if (!leave.empty()) {
            EXPECT_EQ(leave[0].arg[0], 15u);
        }
        EXPECT_TRUE(of(gva::StoreOptionValues).empty());
        EXPECT_FALSE(redrawn(c.screen));
    }
}

TEST_F(OptionsInputTest, ThePromptTogglesItsAnswerAndLeavesOnAccept) {
    for (const Screen& s : {kView, kSound, kVibration, kMatch}) {
        SCOPED_TRACE(s.layout);
        // On the sound screen the menu level follows the edited value of row 3, here 4 + 0.5 =
        // 4.5; the other screens use the stored setting 3.
        const float level = s.layout == kSoundLayout ? 4.5f : 3.5f;
        store32(option_value(3), 4);
        // Left marks answer 2 and right marks answer 1. Both beat the other bits sent with them,
        // so right with accept moves the mark without leaving.
        const struct {
            uint32_t before, mask, after, sound;
        } moves[] = {{1, kLeft | kRight | kDown, 2, 0x1437}, {2, kRight | kAccept, 1, 0x147D}};
        for (const auto& m : moves) {
            trace.clear();
            store32(kConfirmChoice, m.before);
            press(s, m.mask);
            EXPECT_EQ(load32(kConfirmChoice), m.after);
            EXPECT_EQ(sounds(level), std::vector<uint32_t>{m.sound});
        }
        for (const uint32_t mask : {kBack, kDown, kUp}) {
            trace.clear();
            press(s, mask);
            EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::VolumeStepToLevel});
        }
        // Answer 2 stores the values and answer 1 calls ScreenClearPending instead. Both then go
        // on to SetupScreen(7) and keep the cursor on row 2.
        for (const uint32_t answer : {2u, 1u}) {
            trace.clear();
            store32(kConfirmChoice, answer);
            store32(kCursorIndex, 2);
            press(s, kAccept);
            EXPECT_EQ(sounds(level), std::vector<uint32_t>{0x1434});
            std::vector<std::pair<GuestVa, uint32_t>> expected{
                {answer == 2 ? gva::StoreOptionValues : gva::ScreenClearPending, 0}};
            if (s.layout == kSoundLayout) {
                // The sound screen also has to end its previews: the screen level returns to the 9
                // stored at 0x389AEC, without the 0.5 of VolumeStepToLevel, and both held sounds
                // stop before the next screen is set up.
                expected.insert(expected.end(), {{gva::SetScreenSoundLevel, bits(9.0f)},
                                                 {gva::StopHeldSoundA, 0},
                                                 {gva::StopHeldSoundB, 0},
                                                 {gva::SetSoundObjectWord476, bits(1.0f)}});
            }
            expected.emplace_back(gva::SetupScreen, 7);
            EXPECT_EQ(calls_after(gva::PlayCue), expected);
            EXPECT_FALSE(redrawn(s));
            EXPECT_EQ(load32(kCursorIndex), 2u);
        }
    }
}

TEST_F(OptionsInputTest, SoundScreenPreviewsTheRowTheCursorReaches) {
    // Distinct row values show where a level comes from: the held sounds take rows 1 and 3
    // directly as 5.0 and 6.0, and the menu sounds use row 3 as 6 + 0.5.
    store32(option_value(0), 2);
    store32(option_value(1), 5);
    store32(option_value(3), 6);
    using Calls = std::vector<std::pair<GuestVa, uint32_t>>;
    // Reaching row 0 or row 2 stops both held sounds, in opposite orders. Reaching row 1 stops
    // them first and then starts sound A at 7 + 0.5 = 7.5; reaching row 3 plays the throttled
    // sound, sets level B and stops sound A alone.
    const struct {
        uint32_t from, mask;
        Calls calls;
    } cases[] = {
        {1, kUp, {{gva::StopHeldSoundB, 0}, {gva::StopHeldSoundA, 0}}},
        {0, kDown,
         {{gva::StopHeldSoundB, 0},
          {gva::StopHeldSoundA, 0},
          {gva::VolumeStepToLevel, bits(7.0f)},
          {gva::PlayHeldSoundA, 2},
          {gva::SetHeldSoundALevel, bits(5.0f)}}},
        {1, kDown, {{gva::StopHeldSoundA, 0}, {gva::StopHeldSoundB, 0}}},
        {2, kDown, {{gva::PlayThrottledSound, 0}, {gva::SetHeldSoundBLevel, bits(6.0f)}, {gva::StopHeldSoundA, 0}}},
        {3, kDown, {}},  // the last row: no move, no preview
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        trace.clear();
        store32(kCursorIndex, c.from);
        press(kSound, c.mask);
        EXPECT_EQ(calls_after(gva::PlayCue), c.calls);
        EXPECT_EQ(sounds(6.5f).size(), 1u);
        for (const GuestCall& held : of(gva::PlayHeldSoundA)) EXPECT_EQ(held.argf(1), 7.5f);
    }
}

TEST_F(OptionsInputTest, SoundScreenPreviewsTheValueStepped) {
    store32(option_value(0), 2);
    store32(option_value(1), 5);
    store32(option_value(2), 8);
    store32(option_value(3), 6);
    using Calls = std::vector<std::pair<GuestVa, uint32_t>>;
    // StepOptionValue is a fake, so left and right leave the value unchanged and give the same
    // preview. A step on row 1 changes level A without starting the sound again, unlike the
    // cursor's arrival there. Row 2 passes its 8 on as the screen sound level.
    const struct {
        uint32_t row;
        Calls calls;
    } cases[] = {
        {0, {{gva::VolumeStepToLevel, bits(7.0f)}, {gva::PlayExclusiveSound, 2}, {gva::SetHeldSoundALevel, bits(5.0f)}}},
        {1, {{gva::SetHeldSoundALevel, bits(5.0f)}}},
        {2, {{gva::SetScreenSoundLevel, bits(8.0f)}}},
        {3, {{gva::PlayThrottledSound, 0}, {gva::SetHeldSoundBLevel, bits(6.0f)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        for (const uint32_t mask : {kLeft, kRight}) {
            trace.clear();
            store32(kCursorIndex, c.row);
            press(kSound, mask);
            EXPECT_EQ(calls_after(gva::StepOptionValue), c.calls);
            EXPECT_TRUE(redrawn(kSound));
            for (const GuestCall& exclusive : of(gva::PlayExclusiveSound)) EXPECT_EQ(exclusive.argf(1), 7.5f);
        }
    }
}

TEST_F(OptionsInputTest, ViewOptionsRowZeroStepsTheCameraViewAndRequestsIt) {
    std::vector<uint32_t> words;
    trace.fake(gva::GetCameraViewCount, 0, [&] { cpu.eax = static_cast<uint32_t>(words.size()); });
    // The fakes capture `words` by reference, so one set of them serves every case. An index past
    // the end answers 9, a word no case uses.
    trace.fake(gva::GetCameraViewWord, 0, [&] { cpu.eax = stack_arg32(0) < words.size() ? words[stack_arg32(0)] : 9; });
    trace.fake(gva::GetCameraViewDefs, kDefs);
    // View entries are 148 bytes apart and begin with the number to request, here 100 + index.
    for (uint32_t i = 0; i < 8; ++i) store32(kDefs + 148 * i, 100 + i);
    // The search goes one view at a time, skips words of 0 and wraps at both ends: left from 0 in
    // {1, 0, 1, 0, 0} passes 4 and 3 and stops at 2, so 102 is requested. With a single selectable
    // view it comes round to the start and requests it again. With none the value stays and
    // nothing is requested, which needs a search that ends after one round.
    const struct {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t before, mask, after;
        bool requested;
    } cases[] = {
        {"left skips and wraps below 0", {1, 0, 1, 0, 0}, 0, kLeft, 2, true},
        {"right skips and wraps past the last", {1, 0, 1, 0, 0}, 2, kRight, 0, true},
        {"right skips", {1, 0, 1, 0, 0}, 0, kRight, 2, true},
        {"left to the next below", {1, 0, 1, 0, 0}, 2, kLeft, 0, true},
        {"at least one step", {1, 1, 1}, 1, kRight, 2, true},
        {"the only selectable view is the current one", {0, 1, 0}, 1, kLeft, 1, true},
        {"none selectable", {0, 0, 0}, 1, kRight, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        words = c.words;
        store32(kCursorIndex, 0);
        store32(option_value(0), c.before);
        press(kView, c.mask);
        EXPECT_EQ(load32(option_value(0)), c.after);
        const auto requests = of(gva::RequestCameraView);
        ASSERT_EQ(requests.size(), c.requested ? 1u : 0u);
        if (c.requested) {
            EXPECT_EQ(requests[0].arg[0], 100 + c.after);
        }
        EXPECT_EQ(sounds(), std::vector<uint32_t>{c.mask == kLeft ? 0x1437u : 0x147Du});
        // Row 0 of the view screen is handled by this search and not by the general step. The
        // sound and the redraw happen even when no view was found.
        EXPECT_TRUE(of(gva::StepOptionValue).empty());
        EXPECT_TRUE(redrawn(kView));
    }
}
}  // namespace
