/*
 * Feeds button masks to the match options screen and checks the calls and state words that follow
 * from one press. The confirm choice decides which of two modes reads the mask: at 0 the screen
 * browses rows and values, otherwise it asks a question whose answer is 1 to drop the changes or 2
 * to keep them. Another flag tells whether the screen was reached from the team selection, which
 * changes what confirm and back do. One mask can hold several buttons, and the cases mix them to
 * show which one wins.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/option_layouts.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(PlaySfx, 0x137A0E)

namespace {
using namespace screens;
using namespace screens::options;

// Confirm and back are two bits each; the tests press both bits together.
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr GuestVa kFromTeamSelection = 0x34AF50, kFrontEndMode = 0x368338;
using Calls = std::vector<std::vector<uint32_t>>;

class MatchOptionsInputTest : public ScreenTest {
protected:
    CallTrace trace;
    // Both answers are steps relative to the current row, not row numbers: 3 forward, and -2 back
    // as an unsigned word. They go straight to StepOptionValue.
    uint32_t setup_id = 4, next_row = 3, prev_row = 0xFFFFFFFE;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetOptionSetupId, 0, [this] { cpu.eax = setup_id; });
        trace.fake(gva::NextUnlockedSetupRow, 0, [this] { cpu.eax = next_row; });
        trace.fake(gva::PrevUnlockedSetupRow, 0, [this] { cpu.eax = prev_row; });
        for (GuestVa va : {gva::PlaySfx, gva::StepOptionValue, gva::StoreOptionValues, gva::SelectSetupForSettings,
                           gva::ScreenClearPending, gva::SetupScreen, gva::OpenFirstScreen, gva::OpenScreen,
                           gva::PlaceCursorEffects, gva::ShowOptionValues})
            trace.fake(va);
        // Nonzero, so that starting a match can be seen to clear it and a refused one to leave it.
        store32(kFrontEndMode, 5);
    }
    // Every call as {routine, its arguments}: four for PlaySfx, three for ShowOptionValues, one
    // for the routines taking one, none for the others.
    Calls calls() const {
        Calls out;
        for (const GuestCall& c : trace.calls()) {
            // Routines missing from the chain are logged by address alone, so their arguments are
            // not compared.
            unsigned n = 0;
            if (c.va == gva::PlaySfx) n = 4;
            else if (c.va == gva::ShowOptionValues) n = 3;
            else if (c.va == gva::StepOptionValue || c.va == gva::SetupScreen || c.va == gva::OpenScreen ||
                     c.va == gva::PlaceCursorEffects || c.va == gva::NextUnlockedSetupRow ||
                     c.va == gva::PrevUnlockedSetupRow)
                n = 1;
            std::vector<uint32_t> call{c.va};
            call.insert(call.end(), c.arg, c.arg + n);
            out.push_back(call);
        }
        return out;
    }
    // The record is cleared first, so calls() afterwards describes this press alone.
    void press(uint32_t mask) {
        trace.clear();
        call_guest_v(gva::UpdateMatchOptionsScreen, {mask});
    }
};

const std::vector<uint32_t> kPlace{gva::PlaceCursorEffects, 0x28B228};
const std::vector<uint32_t> kShow{gva::ShowOptionValues, 0x28B228, 0x279478, 0x279AB0};
// The second argument is 1 for sounds of the question and 0xFFFF for those of browsing; only the
// refusal sound passes a third argument other than 10.
std::vector<uint32_t> sfx(uint32_t id, uint32_t second, uint32_t third = 10) { return {gva::PlaySfx, id, second, third, 1}; }

// Left is tested first, then right, then confirm, and a press acts once: all three together at
// answer 1 only change it to 2. Confirm stores the values when the answer is 2 and clears the
// pending ones when it is 1; both ways lead to screen 7.
TEST_F(MatchOptionsInputTest, TheQuestionTogglesItsAnswerAndLeaves) {
    const struct {
        const char* name;
        uint32_t before, mask, after;
        Calls calls;
    } cases[] = {
        {"left keeps", 1, kLeft | kRight | kConfirm, 2, {sfx(0x1437, 1)}},
        {"right drops", 2, kRight | kConfirm, 1, {sfx(0x147D, 1)}},
        {"confirm keeping",
         2,
         kConfirm,
         2,
         {sfx(0x1434, 1), {gva::StoreOptionValues}, {gva::SelectSetupForSettings}, {gva::SetupScreen, 7}}},
        {"confirm dropping", 1, kConfirm | kBack, 1, {sfx(0x1434, 1), {gva::ScreenClearPending}, {gva::SetupScreen, 7}}},
        {"back does nothing", 1, kBack | kDown | kUp, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kConfirmChoice, c.before);
        // A middle row, from which a stray up or down would be noticed.
        store32(kCursorIndex, 1);
        press(c.mask);
        EXPECT_EQ(load32(kConfirmChoice), c.after);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(load32(kCursorIndex), 1u);
    }
}

// Here right comes before left, the reverse of the question, followed by down, up and back. Row 0
// steps by the distance to an unlocked set-up row, the others by 1 or -1. At the ends of rows 0 to
// 2 the cursor stays and the sound still plays, but nothing is redrawn.
TEST_F(MatchOptionsInputTest, BrowsingStepsValuesAndMovesTheCursor) {
    const struct {
        const char* name;
        uint32_t row, mask;
        Calls calls;
        uint32_t after;
    } cases[] = {
        {"right on row 0 steps to the next unlocked set-up row", 0, kRight | kLeft | kDown,
         {sfx(0x147D, 0xFFFF), {gva::NextUnlockedSetupRow, 6}, {gva::StepOptionValue, 3}, kPlace, kShow}, 0},
        {"left on row 0 steps to the previous one", 0, kLeft | kDown,
         {sfx(0x1437, 0xFFFF), {gva::PrevUnlockedSetupRow, 6}, {gva::StepOptionValue, 0xFFFFFFFE}, kPlace, kShow}, 0},
        {"right on row 1", 1, kRight, {sfx(0x147D, 0xFFFF), {gva::StepOptionValue, 1}, kPlace, kShow}, 1},
        {"left on row 2", 2, kLeft, {sfx(0x1437, 0xFFFF), {gva::StepOptionValue, 0xFFFFFFFF}, kPlace, kShow}, 2},
        {"down", 1, kDown | kUp, {sfx(0x1438, 0xFFFF), kPlace, kShow}, 2},
        {"down on row 2", 2, kDown, {sfx(0x1438, 0xFFFF)}, 2},
        {"up", 2, kUp | kBack, {sfx(0x1479, 0xFFFF), kPlace, kShow}, 1},
        {"up on row 0", 0, kUp, {sfx(0x1479, 0xFFFF)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kConfirmChoice, 0);
        store32(kCursorIndex, c.row);
        // Row 0's value is the starting point handed to the search for an unlocked row, hence the
        // 6 in the expected calls.
        store32(option_value(0), 6);
        press(c.mask);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(load32(kCursorIndex), c.after);
    }
    // No later unlocked row: a step of 0, with the sound and the redraw all the same.
    next_row = 0;
    // The cursor must be back on row 0, as the other rows do not ask for an unlocked row.
    store32(kCursorIndex, 0);
    press(kRight);
    EXPECT_EQ(calls(), (Calls{sfx(0x147D, 0xFFFF), {gva::NextUnlockedSetupRow, 6}, {gva::StepOptionValue, 0}, kPlace, kShow}));
}

TEST_F(MatchOptionsInputTest, ConfirmStartsTheMatchOnlyFromTheTeamSelection) {
    store32(kConfirmChoice, 0);
    store32(kFromTeamSelection, 0);
    // Outside the team selection confirm is ignored altogether: no sound, and the set-up is not
    // even asked for.
    press(kConfirm);
    EXPECT_EQ(calls(), Calls{});

    store32(kFromTeamSelection, 1);
    // -1 means no set-up is chosen: only the refusal sound plays, and both state words stay for
    // another try.
    setup_id = 0xFFFFFFFF;
    press(kConfirm);
    EXPECT_EQ(calls(), (Calls{{gva::GetOptionSetupId}, sfx(0x143E, 0xFFFF, 50)}));
    EXPECT_EQ(load32(kFromTeamSelection), 1u);
    EXPECT_EQ(load32(kFrontEndMode), 5u);

    // Set-up 0 is a valid choice, so the refusal must not test for zero. Back is pressed as well
    // and loses to confirm.
    setup_id = 0;
    press(kConfirm | kBack);
    EXPECT_EQ(calls(), (Calls{{gva::GetOptionSetupId},
                              sfx(0x1434, 0xFFFF),
                              {gva::StoreOptionValues},
                              {gva::SelectSetupForSettings},
                              {gva::OpenFirstScreen}}));
    EXPECT_EQ(load32(kFromTeamSelection), 0u);
    EXPECT_EQ(load32(kFrontEndMode), 0u);
}

TEST_F(MatchOptionsInputTest, BackReturnsToTheTeamSelectionOrOpensTheQuestion) {
    store32(kConfirmChoice, 0);
    store32(kFromTeamSelection, 1);
    store32(kCursorIndex, 2);
    press(kBack);
    EXPECT_EQ(calls(), (Calls{sfx(0x143A, 0xFFFF), {gva::OpenScreen, 14}}));
    EXPECT_EQ(load32(kFromTeamSelection), 0u);
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_EQ(load32(kConfirmChoice), 0u);

    // The first press cleared the team selection flag, so the same button now takes the other path
    // and opens the question. The slot state is zeroed to show that this path sets it too.
    store16(effect_slot(1) + kSlotState, 0);
    press(kBack);
    EXPECT_EQ(calls(), Calls{sfx(0x143A, 0xFFFF)});
    EXPECT_EQ(load32(kConfirmChoice), 1u);
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_EQ(load32(kCursorIndex), 2u);

    // Confirming the question at once leaves for screen 7 without storing.
    press(kConfirm);
    // The question opens with answer 1, so the changes are dropped unless the player moves to keep
    // them.
    EXPECT_EQ(calls(), (Calls{sfx(0x1434, 1), {gva::ScreenClearPending}, {gva::SetupScreen, 7}}));
}
}  // namespace
