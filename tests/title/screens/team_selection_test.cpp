/*
 * Presses one button mask for one pad at a time on the team-selection screen and checks what
 * changes in the side records, the question word, the sounds and the calls made. The state lives
 * in guest memory and outlasts a press, so several tests chain presses and depend on what the one
 * before left behind. In those tests the row-effect and stage-marker routines are faked and only
 * their calls are checked. The remaining tests run these routines themselves and look at the
 * effect slots and item flags they write.
 */
#include <set>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"

GUEST_EXTERN(PlaySfx, 0x137A0E)

namespace {
using namespace screens;

// Confirm and back are two bits each, and the tests press both bits together. Several tests also
// mix buttons in one mask to pin down which one is handled first.
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr GuestVa kSide0 = 0x34386C, kSide1 = 0x343878, kConfirmChoice = 0x34AE10, kFromTeamSelection = 0x34AF50,
                  kFrontEndMode = 0x368338, kLists = kScreenScratch;

void set_sides(std::array<int32_t, 4> sides) {
    for (uint32_t pad = 0; pad < 4; ++pad) store16(0x342D9C + 904 * pad, static_cast<uint16_t>(sides[pad]));
}
// With two pads, row 0 is the group row, 1 the team row and 4 means ready. With one pad, side 0's
// row word is a position over both sides: 0 and 1 are side 0's rows, 2 and 3 are side 1's.
void set_record(GuestVa r, uint32_t group, uint32_t team, uint32_t row) {
    store32(r, group);
    store32(r + 4, team);
    store32(r + 8, row);
}
uint32_t group(GuestVa r) { return load32(r); }
uint32_t team(GuestVa r) { return load32(r + 4); }
uint32_t row(GuestVa r) { return load32(r + 8); }
// Created teams 0..n-1 of profile k.
void set_created_teams(uint32_t k, uint32_t n) {
    // Writes the first byte of all twelve slots, so a smaller n also removes the teams that an
    // earlier call left. Profiles are 42180 bytes apart and slots 592.
    for (uint32_t i = 0; i < 12; ++i) store8(0x39216C + 42180 * k + 592 * i, i < n ? 1 : 0);
}
// Group g's id list (0 for the created teams).
void set_group_list(uint32_t g, GuestVa list, std::initializer_list<int16_t> ids = {}) {
    // This is the pointer at +8 of the group's 12-byte entry.
    store32(0x28BCA0 + 12 * g, list);
    for (const int16_t id : ids) {
        store16(list, static_cast<uint16_t>(id));
        list += 2;
    }
    // 0xFFFF ends the list. A zero list pointer gets no terminator, since there is no list to
    // write to, and must be passed without ids.
    if (list != 0) store16(list, 0xFFFF);
}

// Fakes every routine that the screen hands work to, so that a press leaves a list of calls, and
// starts each test with two pads, both sides on group 0, and no created teams.
class TeamSelectionTest : public ScreenTest {
protected:
    CallTrace trace;
    // Team ids that the faked profile check reports as lacking. It is read at each call, so a test
    // can swap the set between presses.
    std::set<uint32_t> lacking;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::ProfileListLacks, 0, [this] { cpu.eax = lacking.count(stack_arg32(0)) ? 1 : 0; });
        for (GuestVa va : {gva::PlaySfx, gva::ShowSideRowEffects, gva::StopSideRowEffect, gva::SetSideStageItemsShown,
                           gva::OpenScreen, gva::OpenFirstScreen, gva::ApplyMatchOptions, gva::StartScreenItemEffects})
            trace.fake(va);
        set_sides({0, 1, -1, -1});  // two-pad play unless a test says otherwise
        set_record(kSide0, 0, 0, 0);
        set_record(kSide1, 0, 0, 0);
        for (uint32_t k = 0; k < 4; ++k) set_created_teams(k, 0);
    }
    void press(uint32_t mask, uint32_t pad) {
        trace.clear();
        // Clears the state of effect slots 0 and 1, so that a 2 found there afterwards was written
        // by this press. The side records and the question word are left as they are.
        store16(effect_slot(0) + kSlotState, 0);
        store16(effect_slot(1) + kSlotState, 0);
        call_guest_v(gva::UpdateTeamSelectScreen, {mask, pad});
    }
    // The sounds as {id, second argument}, each checked to be (id, second, 10, 1).
    std::vector<std::pair<uint32_t, uint32_t>> sounds() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const GuestCall& c : trace.of(gva::PlaySfx)) {
            EXPECT_EQ(std::vector<uint32_t>({c.arg[2], c.arg[3]}), (std::vector<uint32_t>{10, 1}));
            out.emplace_back(c.arg[0], c.arg[1]);
        }
        return out;
    }
    // Most sounds pass 0xFFFF as the second argument; closing the question passes 1.
    static std::vector<std::pair<uint32_t, uint32_t>> sound(uint32_t id, uint32_t second = 0xFFFF) {
        return {{id, second}};
    }
    // The row-effect calls as {routine, flag}, in order.
    std::vector<std::pair<GuestVa, uint32_t>> effects() const {
        // Puts the calls of both routines into one list, because the order between stopping one
        // side and showing the other matters and separate lists would lose it.
        std::vector<std::pair<GuestVa, uint32_t>> out;
        for (const GuestCall& c : trace.calls())
            if (c.va == gva::ShowSideRowEffects || c.va == gva::StopSideRowEffect) out.emplace_back(c.va, c.arg[0]);
        return out;
    }
    // The stage markers depend on the row words, so they must be refreshed exactly once and after
    // everything else the press did.
    bool ended_with_markers() const {
        return !trace.calls().empty() && trace.order().back() == gva::SetSideStageItemsShown &&
               trace.of(gva::SetSideStageItemsShown).size() == 1;
    }
};

TEST_F(TeamSelectionTest, APadWithoutASideGetsNoReaction) {
    for (const uint32_t mask : {kLeft, kConfirm, kBack, kDown}) {
        // Pad 2 has side -1, so not even the markers are refreshed. A pad with a side gets that
        // refresh even with no button pressed.
        press(mask, 2);
        EXPECT_TRUE(trace.calls().empty());
    }
    press(0, 0);
    EXPECT_TRUE(ended_with_markers());
}

// Group 6 is open when the profile has at least one of the teams 59 and 61, and group 7 when it
// has created teams. A step passes over closed groups and wraps round: right from 5 with both
// closed goes past 6 and 7 to 0.
TEST_F(TeamSelectionTest, GroupStepsSkipTheGroupsThePadMayNotChoose) {
    const struct {
        const char* name;
        uint32_t from, mask;
        bool lacks_optional, created;
        uint32_t to;
    } cases[] = {
        {"right from 5, lacking 59 and 61, no created teams", 5, kRight, true, false, 0},
        {"right from 5 with 59 or 61", 5, kRight, false, false, 6},
        {"right from 6 with created teams", 6, kRight, true, true, 7},
        {"right from 7", 7, kRight, false, true, 0},
        {"left from 0 with created teams", 0, kLeft | kRight, true, true, 7},
        {"left from 0 with 59 or 61", 0, kLeft, false, false, 6},
        {"left from 0 lacking both", 0, kLeft, true, false, 5},
        {"left from 3", 3, kLeft, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second set lacks only 61, which shows that having 59 alone is enough to open group
        // 6.
        lacking = c.lacks_optional ? std::set<uint32_t>{59, 61} : std::set<uint32_t>{61};
        set_created_teams(1, c.created ? 1 : 0);
        // The team index starts at 5 so that the reset to 0 can be seen; an index into the old
        // group's list would mean nothing in the new group.
        set_record(kSide1, c.from, 5, 0);
        // One case holds left and right together and expects a step to the left, so left is
        // handled first.
        press(c.mask, 1);
        EXPECT_EQ(group(kSide1), c.to);
        EXPECT_EQ(team(kSide1), 0u);
        EXPECT_EQ(sounds(), sound((c.mask & kLeft) ? 0x1437 : 0x147D));
        EXPECT_TRUE(ended_with_markers());
    }
}

TEST_F(TeamSelectionTest, OnePadPermissionAndRecordFollowThePosition) {
    set_sides({-1, -1, 0, -1});
    set_created_teams(2, 3);
    // Position 0, the pad on side 0: side 0's group, custom teams allowed.
    set_record(kSide0, 6, 0, 0);
    set_record(kSide1, 6, 0, 0);
    press(kRight, 2);
    EXPECT_EQ(group(kSide0), 7u);
    // Position 2 (side 1's group row) with the pad on side 0: side 1's record, not allowed.
    set_record(kSide0, 6, 0, 2);
    // Position 2 selects side 1's record, but the pad sits on side 0, so group 7 stays closed
    // although its profile has created teams. The step from 6 therefore wraps to 0.
    press(kRight, 2);
    EXPECT_EQ(group(kSide0), 6u);
    EXPECT_EQ(group(kSide1), 0u);
    // Position 2 with the pad on side 1: allowed.
    set_sides({-1, -1, 1, -1});
    // Side 0's row word still holds position 2 from the step before, and that word, not side 1's
    // own row of 0, decides which record the press changes.
    set_record(kSide1, 6, 0, 0);
    press(kRight, 2);
    EXPECT_EQ(group(kSide1), 7u);
    // Position 4 (not a row): left and right do nothing.
    set_record(kSide0, 6, 0, 4);
    press(kLeft, 2);
    EXPECT_TRUE(sounds().empty());
}

// A step walks the list in the pressed direction, passes over lacked teams and wraps at both ends.
// From index 0 with 52 and 53 lacking, right tries indices 1 and 2 and stops at 3.
TEST_F(TeamSelectionTest, TeamStepsOverTheListsAndTheCreatedTeams) {
    set_group_list(2, kLists, {51, 52, 53, 54});
    // A zero list pointer marks the group whose teams are the created ones, which are counted from
    // the profile's slots instead of read from a list.
    set_group_list(7, 0);
    const struct {
        const char* name;
        uint32_t group, from, mask, created;
        std::set<uint32_t> lacking;
        uint32_t to;
    } cases[] = {
        {"right over lacked teams", 2, 0, kRight, 0, {52, 53}, 3},
        {"right wraps at the end", 2, 3, kRight, 0, {52, 53}, 0},
        {"left from 0 wraps to the last", 2, 0, kLeft, 0, {52, 53}, 3},
        {"left over lacked teams", 2, 3, kLeft, 0, {52, 53}, 0},
        {"right", 2, 1, kRight, 0, {}, 2},
        {"every team lacked: the index stays", 2, 1, kRight, 0, {51, 52, 53, 54}, 1},
        {"every team lacked, left", 2, 2, kLeft, 0, {51, 52, 53, 54}, 2},
        {"created: right from the last", 7, 4, kRight, 5, {}, 0},
        {"created: right", 7, 1, kRight, 5, {}, 2},
        {"created: left from 0", 7, 0, kLeft, 5, {}, 4},
        {"created: left", 7, 3, kLeft, 5, {}, 2},
        {"twelve created: left from 0", 7, 0, kLeft, 12, {}, 11},
        {"twelve created: right from 11", 7, 11, kRight, 12, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lacking = c.lacking;
        set_created_teams(0, c.created);
        set_record(kSide0, c.group, c.from, 1);
        press(c.mask, 0);
        EXPECT_EQ(team(kSide0), c.to);
        EXPECT_EQ(group(kSide0), c.group);
        // With every team lacking, the walk has to stop after one round of the four ids. The index
        // then stays where it was, yet the sound is still played.
        EXPECT_LE(trace.of(gva::ProfileListLacks).size(), 4u);
        EXPECT_EQ(sounds(), sound((c.mask & kLeft) ? 0x1437 : 0x147D));
    }
}

TEST_F(TeamSelectionTest, ConfirmReadiesASideOrOpensTheQuestion) {
    // Two pads: the first confirm readies one side only.
    set_record(kSide0, 1, 0, 1);
    // Confirm and back are pressed together and the side becomes ready, so confirm is handled
    // before back.
    press(kConfirm | kBack, 0);
    EXPECT_EQ(row(kSide0), 4u);
    EXPECT_EQ(sounds(), sound(0x148E));
    // Flag 1 stands for side 0 and flag 0 for side 1, the reverse of the side numbers.
    EXPECT_EQ(effects(), (std::vector<std::pair<GuestVa, uint32_t>>{{gva::StopSideRowEffect, 1}}));
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    EXPECT_EQ(load32(kConfirmChoice), 0u);
    // A ready side's confirm changes nothing.
    press(kConfirm, 0);
    // Side 0 is already at row 4, so pressing again must not count as the second confirm and open
    // the question.
    EXPECT_TRUE(sounds().empty());
    // The second opens the question.
    press(kConfirm, 1);
    EXPECT_EQ(row(kSide1), 4u);
    // The second confirm plays two sounds: the one for getting ready, then the one for the
    // question.
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x148E, 0xFFFF}, {0x1434, 0xFFFF}}));
    EXPECT_EQ(effects(), (std::vector<std::pair<GuestVa, uint32_t>>{{gva::StopSideRowEffect, 0}}));
    EXPECT_EQ(load32(kConfirmChoice), 1u);
    EXPECT_TRUE(ended_with_markers());

    // One pad: confirm opens the question from any position.
    set_sides({-1, 0, -1, -1});
    // The question is still open from the press above and would take the next confirm itself.
    store32(kConfirmChoice, 0);
    set_record(kSide0, 1, 0, 2);
    press(kConfirm, 1);
    EXPECT_EQ(load32(kConfirmChoice), 1u);
    EXPECT_EQ(sounds(), sound(0x148E));
    // One pad chooses for both sides, so both row effects are stopped. The position stays at 2 and
    // no side is marked ready.
    EXPECT_EQ(effects(), (std::vector<std::pair<GuestVa, uint32_t>>{{gva::StopSideRowEffect, 1},
                                                                    {gva::StopSideRowEffect, 0}}));
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    EXPECT_EQ(row(kSide0), 2u);
}

TEST_F(TeamSelectionTest, BackUnreadiesASideOrLeavesForTheSideScreen) {
    set_record(kSide1, 1, 0, 4);
    press(kBack, 1);
    // Back on a ready side returns it to its team row and shows its effects again, without leaving
    // the screen.
    EXPECT_EQ(row(kSide1), 1u);
    EXPECT_EQ(sounds(), sound(0x143A));
    EXPECT_EQ(effects(), (std::vector<std::pair<GuestVa, uint32_t>>{{gva::ShowSideRowEffects, 0}}));
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    EXPECT_EQ(load32(kFromTeamSelection), 0u);

    for (const bool one_pad : {false, true}) {
        SCOPED_TRACE(one_pad);
        if (one_pad) set_sides({-1, 1, -1, -1});
        // With one pad, row 4 does not mean ready, so back leaves the screen from there too. With
        // two pads, side 1 is on row 1 from the press above and has nothing left to undo.
        set_record(kSide0, 1, 0, one_pad ? 4 : 1);
        store32(kFromTeamSelection, 0);
        // Down is held as well, and the screen is still left, so back comes before the row steps.
        press(kBack | kDown, 1);
        EXPECT_EQ(sounds(), sound(0x143A));
        EXPECT_EQ(load32(kFromTeamSelection), 1u);
        const auto open = trace.of(gva::OpenScreen);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].arg[0], 16u);
        EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
        EXPECT_TRUE(ended_with_markers());
    }
}

// With one pad the four positions form a ring; with two pads each side stays between rows 0 and 1.
// Entering a team row shows that side's effects and leaving it stops them. A step is refused when
// the group row being left is on group 7 and there are no created teams, in either direction: up
// from 0 would reach row 3, yet side 0's group decides.
TEST_F(TeamSelectionTest, DownAndUpOverTheRowsWithTheirRefusals) {
    using Effects = std::vector<std::pair<GuestVa, uint32_t>>;
    const GuestVa show = gva::ShowSideRowEffects, stop = gva::StopSideRowEffect;
    const struct {
        const char* name;
        bool one_pad;
        uint32_t mask, from;
        uint32_t group0, group1;  // the sides' groups
        bool created;             // whether the pads' profiles have created teams
        uint32_t to;
        Effects effects;
    } cases[] = {
        {"1 pad: down from 0", true, kDown, 0, 7, 0, true, 1, {{show, 1}}},
        {"1 pad: down from 0 refused", true, kDown, 0, 7, 0, false, 0, {}},
        {"1 pad: down from 0, another group", true, kDown | kUp, 0, 6, 7, false, 1, {{show, 1}}},
        {"1 pad: down from 1", true, kDown, 1, 7, 7, false, 2, {{stop, 1}}},
        {"1 pad: down from 2", true, kDown, 2, 0, 3, false, 3, {{show, 0}}},
        {"1 pad: down from 2 refused", true, kDown, 2, 0, 7, false, 2, {}},
        {"1 pad: down from 3", true, kDown, 3, 7, 7, false, 0, {{stop, 0}}},
        {"1 pad: up from 0", true, kUp, 0, 1, 0, false, 3, {{show, 0}}},
        {"1 pad: up from 0 refused", true, kUp, 0, 7, 0, false, 0, {}},
        {"1 pad: up from 1", true, kUp, 1, 7, 7, false, 0, {{stop, 1}}},
        {"1 pad: up from 2", true, kUp, 2, 0, 2, false, 1, {{show, 1}}},
        {"1 pad: up from 2 refused", true, kUp, 2, 0, 7, false, 2, {}},
        {"1 pad: up from 3", true, kUp, 3, 7, 7, false, 2, {{stop, 0}}},
        {"2 pads: down from the group row", false, kDown, 0, 3, 0, false, 1, {{show, 1}}},
        {"2 pads: down refused on group 7", false, kDown, 0, 7, 0, false, 0, {}},
        {"2 pads: down on group 7 with created teams", false, kDown, 0, 7, 0, true, 1, {{show, 1}}},
        {"2 pads: down from the team row", false, kDown, 1, 3, 0, false, 1, {}},
        {"2 pads: up from the team row", false, kUp, 1, 7, 0, false, 0, {{stop, 1}}},
        {"2 pads: up from the group row", false, kUp, 0, 3, 0, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The single pad is pad 1 on side 0, the side pads' words name pads 2 and 3 (one pad) or
        // the pads are 0 and 1 (two pads); only the relevant profile has created teams.
        set_sides(c.one_pad ? std::array<int32_t, 4>{-1, 0, -1, -1} : std::array<int32_t, 4>{0, 1, -1, -1});
        // With one pad, the profile checked for created teams is the one named by the side's pad
        // word, not that of the pressing pad 1. With two pads these words still say 2 and 3, but
        // pad 0's own profile counts.
        store32(0x34AFD0, 2);
        store32(0x34B238, 3);
        for (uint32_t k = 0; k < 4; ++k) set_created_teams(k, 0);
        if (c.created) set_created_teams(c.one_pad ? (c.from < 2 ? 2 : 3) : 0, 1);
        set_record(kSide0, c.group0, 0, c.from);
        set_record(kSide1, c.group1, 0, 0);
        press(c.mask, c.one_pad ? 1 : 0);
        EXPECT_EQ(row(kSide0), c.to);
        EXPECT_EQ(effects(), c.effects);
        const bool moved = c.to != c.from;
        if (moved) {
            EXPECT_EQ(sounds(), sound((c.mask & kDown) ? 0x1438 : 0x1479));
        } else {
            // A refused step is silent and leaves the effects alone; only the marker refresh still
            // happens.
            EXPECT_TRUE(sounds().empty());
        }
        EXPECT_TRUE(ended_with_markers());
    }
}

// The question word is 0 while closed, 1 for starting the match and 2 for the match options. While
// it is open, the presses act on it and not on the rows.
TEST_F(TeamSelectionTest, TheQuestionOpensTheMatchOptionsOrStartsTheMatch) {
    store32(kConfirmChoice, 1);
    press(kLeft | kRight, 0);
    EXPECT_EQ(load32(kConfirmChoice), 2u);
    EXPECT_EQ(sounds(), sound(0x1437));
    // Right and confirm together only move the choice back to 1; the confirm is not carried out in
    // the same press.
    press(kRight | kConfirm, 0);
    EXPECT_EQ(load32(kConfirmChoice), 1u);
    EXPECT_EQ(sounds(), sound(0x147D));

    store32(kConfirmChoice, 2);
    // Pad 1 answers here although pad 0 moved the choice, so either pad may confirm.
    press(kConfirm, 1);
    EXPECT_EQ(sounds(), sound(0x1434));
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    EXPECT_EQ(load32(kFromTeamSelection), 1u);
    ASSERT_EQ(trace.of(gva::OpenScreen).size(), 1u);
    EXPECT_EQ(trace.of(gva::OpenScreen)[0].arg[0], 9u);
    EXPECT_TRUE(trace.of(gva::ApplyMatchOptions).empty());

    store32(kConfirmChoice, 1);
    store32(kFromTeamSelection, 0);
    store32(kFrontEndMode, 3);
    press(kConfirm, 1);
    EXPECT_EQ(sounds(), sound(0x1434));
    auto order = trace.order();
    // Skips the first call, the sound checked above. The match options must be applied before the
    // first screen is opened.
    EXPECT_EQ(std::vector<GuestVa>(order.begin() + 1, order.end()),
              (std::vector<GuestVa>{gva::ApplyMatchOptions, gva::OpenFirstScreen, gva::SetSideStageItemsShown}));
    // Starting the match resets the mode from 3 to 0 and, unlike opening the options, leaves the
    // return word at 0.
    EXPECT_EQ(load32(kFrontEndMode), 0u);
    EXPECT_EQ(load32(kFromTeamSelection), 0u);
}

TEST_F(TeamSelectionTest, BackClosesTheQuestionOntoTheTeamRows) {
    using Effects = std::vector<std::pair<GuestVa, uint32_t>>;
    store32(kConfirmChoice, 1);
    set_record(kSide0, 0, 0, 4);
    set_record(kSide1, 0, 0, 4);
    press(kBack, 0);
    EXPECT_EQ(load32(kConfirmChoice), 0u);
    EXPECT_EQ(sounds(), sound(0x143A, 1));
    EXPECT_EQ(trace.of(gva::StartScreenItemEffects).size(), 1u);
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    // Both sides lose their ready state and go back to their team rows, so each has to confirm
    // again.
    EXPECT_EQ(std::vector<uint32_t>({row(kSide0), row(kSide1)}), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(effects(), (Effects{{gva::ShowSideRowEffects, 1}, {gva::ShowSideRowEffects, 0}}));

    set_sides({-1, -1, -1, 1});
    store32(kConfirmChoice, 2);
    set_record(kSide0, 0, 0, 1);
    set_record(kSide1, 0, 0, 0);
    press(kBack, 3);
    // With one pad the position goes to the team row of the pad's own side: pad 3 is on side 1, so
    // row 3. Side 0's effect is stopped before side 1's are shown, and side 1's own row word is
    // not touched.
    EXPECT_EQ(row(kSide0), 3u);
    EXPECT_EQ(row(kSide1), 0u);
    EXPECT_EQ(effects(), (Effects{{gva::StopSideRowEffect, 1}, {gva::ShowSideRowEffects, 0}}));
    EXPECT_TRUE(ended_with_markers());
}

// The row-effect routines themselves: slots 16, 18, 20 and 21 carry effect ids 116, 118, 120 and
// 121, running as objects 0x7000 + id unless listed as stopped.
class SideRowEffectsTest : public ScreenTest {
protected:
    CallTrace trace;
    std::set<uint32_t> stopped;
    // Zeroes the state and the times as well as the trace, so that a value read after a call comes
    // from that call and not from an earlier case.
    void reset() {
        trace.clear();
        for (const uint32_t slot : {16u, 18u, 20u, 21u}) {
            store16(effect_slot(slot) + kSlotEffect, static_cast<uint16_t>(100 + slot));
            store16(effect_slot(slot) + kSlotState, 0);
            store32(effect_slot(slot) + kSlotPeriod, 0);
            store32(effect_slot(slot) + kSlotTime, 0);
        }
    }
    void SetUp() override {
        ScreenTest::SetUp();
        reset();
        trace.fake(gva::IsValidEffectId, 0, [this] {
            // A running effect is answered with its object and a stopped one with 0. The object,
            // not the id, is what the placing and stopping calls must receive.
            cpu.eax = stopped.count(stack_arg32(0)) ? 0 : 0x7000 + stack_arg32(0);
        });
        trace.fake(gva::SetEffectPos);
        trace.fake(gva::StopEffect);
    }
    using Placed = PlacedEffect;
    std::vector<Placed> placed() const { return placed_effects(trace); }
};

// Only the low byte of the flag counts: 0x100 selects side 1 just as 0 does, and 0xFF selects side
// 0. Of a side's two slots one gets state 2 and the other a period and time of 2.1.
TEST_F(SideRowEffectsTest, ShowStartsTheSideSlotsThatRun) {
    const struct {
        uint32_t flag;
        std::set<uint32_t> stopped;
        uint32_t started, timed;
        std::vector<Placed> placed;
    } cases[] = {
        {1, {}, 16, 18, {{0x7000 + 116, 0.045f, 0.045f, 0}, {0x7000 + 118, 0.045f, 0.045f, 0}}},
        {0x100, {}, 20, 21, {{0x7000 + 120, 0.47f, 0.045f, 0}, {0x7000 + 121, 0.47f, 0.045f, 0}}},
        {0, {120}, 20, 21, {{0x7000 + 121, 0.47f, 0.045f, 0}}},
        {0xFF, {118}, 16, 18, {{0x7000 + 116, 0.045f, 0.045f, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        reset();
        stopped = c.stopped;
        call_guest_v(gva::ShowSideRowEffects, {c.flag});
        EXPECT_EQ(placed(), c.placed);
        // Each slot is handled on its own, so one stopped effect is left alone while its partner
        // is still placed and set.
        const bool started_runs = !c.stopped.count(100 + c.started), timed_runs = !c.stopped.count(100 + c.timed);
        EXPECT_EQ(load16(effect_slot(c.started) + kSlotState), started_runs ? 2u : 0u);
        EXPECT_FLOAT_EQ(guest_load<float>(effect_slot(c.timed) + kSlotPeriod), timed_runs ? 2.1f : 0.0f);
        EXPECT_FLOAT_EQ(guest_load<float>(effect_slot(c.timed) + kSlotTime), timed_runs ? 2.1f : 0.0f);
    }
}

// The stop call goes out only if the effect runs, but the period of 99999 is written in either
// case, so that the slot does not come round again soon.
TEST_F(SideRowEffectsTest, StopNeverRestartsTheTimedSlot) {
    const struct {
        uint32_t flag, slot;
        bool runs;
    } cases[] = {{1, 18, true}, {0x200, 21, true}, {0, 21, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        trace.clear();
        // For the case that does not run, the slot's own effect is listed as stopped, so the faked
        // check returns 0 and there is no object to stop.
        stopped = c.runs ? std::set<uint32_t>{} : std::set<uint32_t>{100 + c.slot};
        store32(effect_slot(c.slot) + kSlotPeriod, 0);
        call_guest_v(gva::StopSideRowEffect, {c.flag});
        const auto stops = trace.of(gva::StopEffect);
        ASSERT_EQ(stops.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_EQ(stops[0].arg[0], 0x7000 + 100 + c.slot);
        }
        EXPECT_EQ(guest_load<float>(effect_slot(c.slot) + kSlotPeriod), 99999.0f);
    }
}

// Side 0's markers are hidden when its row word is 1. Side 1's are hidden when its own word is 1
// or when side 0's word is 3, which is side 1's team row in one-pad play. Ready sides, with row 4,
// show theirs.
TEST_F(ScreenTest, SideStageMarkersFollowTheRowWords) {
    FindScreenItemFake find;
    // Marker keys 31, 32 (side 0) and 41, 42 (side 1) as items 0..3.
    store16(0x28B304, 31);
    store16(0x28B306, 32);
    store16(0x28B30E, 41);
    store16(0x28B310, 42);
    write_key_table(0x27E7B0, {{0, 31}, {1, 32}, {2, 41}, {3, 42}});
    const struct {
        uint32_t row0, row1;
        std::array<uint32_t, 4> flags;
    } cases[] = {{0, 0, {1, 1, 1, 1}}, {1, 0, {0, 0, 1, 1}}, {0, 1, {1, 1, 0, 0}}, {3, 0, {1, 1, 0, 0}},
                 {4, 4, {1, 1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row0 << " " << c.row1);
        // The start value is neither 0 nor 1, so each flag must be written in full, whether the
        // marker ends up shown or hidden.
        for (uint32_t i = 0; i < 4; ++i) store32(0x27DFC8 + 28 * i, 0xF0F0);
        store32(0x34386C + 8, c.row0);
        store32(0x343878 + 8, c.row1);
        call_guest_v(gva::SetSideStageItemsShown, {});
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(0x27DFC8 + 28 * i), c.flags[i]) << i;
    }
    // A key the table lacks is skipped: nothing is written before the array.
    store16(0x28B310, 99);
    // An index of -1 for the missing key would land one 28-byte item before the array, so a known
    // value is placed there to catch such a write.
    store32(0x27DFC8 - 28, 0xF0F0);
    call_guest_v(gva::SetSideStageItemsShown, {});
    EXPECT_EQ(load32(0x27DFC8 - 28), 0xF0F0u);
}
}  // namespace
