/*
 * Sends button masks to the custom-team choice screen's update routine and checks the mode,
 * indexes, team records, sounds and calls that follow. Mode 0 picks between a new and a created
 * team, mode 1 steps through base teams and mode 2 through created ones. Confirming in mode 1 or 2
 * fills two working copies of a team record and starts a countdown, during which presses are
 * ignored. The fixture fakes the text, team and effect routines, and its press helper resets the
 * trace and slot words before each call, so a test sees the result of its latest press alone.
 */
#include <cstring>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(PlaySfx, 0x137A0E)

namespace {
using namespace screens;

// Confirm and back are two bits each, 0x40 | 0x01 and 0x80 | 0x02; the tests here press both bits
// together.
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
constexpr GuestVa kMode = 0x343864, kChoice = 0x34AEF8, kIndex = 0x34AEFC, kCountdown = 0x34AE14,
                  kLastEdited = 0x2B4E74, kEditedIndex = 0x34AF28, kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C,
                  kReference = 0x34B260, kEdited = 0x34AFE0, kPage = 0x3438F0;
// Texts take 32 bytes each, so the 18 member names end at offset 0x240, below the two texts at
// 0x400 and 0x420. The squad's 18 * 24 = 432 bytes end before kBasePairs.
constexpr GuestVa kTexts = kScreenScratch + 0x2000, kBaseSquad = kScreenScratch + 0x3000,
                  kBasePairs = kScreenScratch + 0x3400, kKeys = kScreenScratch + 0x3800;
constexpr GuestVa record(uint32_t i) { return kPage + 592 * i; }
// The word at offset 84 tells whether a record is in use: non-zero is used, 0 is free. All twelve
// records are written, so calls with different counts do not leave each other's teams behind.
void set_created(uint32_t n) {
    for (uint32_t i = 0; i < 12; ++i) store32(record(i) + 84, i < n ? 7 : 0);
}

class CustomTeamChoiceInputTest : public ScreenTest {
protected:
    CallTrace trace;
    FindScreenItemFake find;
    std::vector<uint32_t> sounds;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::PlaySfx, 0, [this] { sounds.push_back(stack_arg32(0)); });
        trace.fake(gva::IsValidEffectId, 0x900);
        // Texts: member s of the base team "MEMBER<s>", text 463 "SUB", text 322 "TEAM".
        trace.fake(gva::TeamMemberLookup14, 0, [] { cpu.eax = kTexts + 32 * stack_arg32(1); });
        // Other text ids get address 0, so asking for a wrong text cannot yield the expected name.
        trace.fake(gva::GetText, 0, [] { cpu.eax = stack_arg32(0) == 463 ? kTexts + 0x400 : 0; });
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = stack_arg32(0) == 322 ? kTexts + 0x420 : 0; });
        trace.fake(gva::TeamGetField28, kBaseSquad);
        trace.fake(gva::TeamGetField0C, kBasePairs);
        for (GuestVa va : {gva::NudgeScreenOffset, gva::StartScreenItemEffects, gva::ClearAndRequestScreen,
                           gva::PlaceCursorEffects, gva::SetEffectPos, gva::StopEffect})
            trace.fake(va);
        for (uint32_t s = 0; s < 18; ++s) put_text(kTexts + 32 * s, "MEMBER" + std::to_string(s));
        put_text(kTexts + 0x400, "SUB");
        put_text(kTexts + 0x420, "TEAM");
        put_text(0x28C068, "%s");
        put_text(0x28C06C, "%s %d");
        put_text(0x28C074, "%s %d");
        // 7104 bytes are one page, 12 records of 592 bytes each.
        test_guest_clear(kPage, 7104);
        // The screen's words start as the title's data holds them before the screen opens.
        for (GuestVa g : {kMode, kChoice, kIndex, kCountdown, kEditedIndex}) store32(g, 0);
        store32(0x34AE18 + 4 * 3, 8);
    }
    void press(uint32_t mask) {
        trace.clear();
        sounds.clear();
        // State 7 is a marker that no test expects, so a 2 found later was written by this press.
        for (uint32_t slot : {0u, 1u, 3u, 18u}) store16(effect_slot(slot) + kSlotState, 7);
        store32(effect_slot(4) + kSlotTime, 0);
        call_guest_v(gva::UpdateCustomTeamChoiceScreen, {mask, 3});
        ASSERT_FALSE(trace.calls().empty());
        // The offset nudge comes first whatever the mode and countdown are. Tests that compare
        // call orders drop it with order_past_nudge, and a trace of one call means that the press
        // did nothing else.
        EXPECT_EQ(trace.calls()[0].va, gva::NudgeScreenOffset);
    }
    std::vector<GuestVa> order_past_nudge() const {
        auto order = trace.order();
        order.erase(order.begin());
        return order;
    }
};

TEST_F(CustomTeamChoiceInputTest, TheHandOverIgnoresEveryPress) {
    // A non-zero countdown means that the editor is about to open. A press accepted now could
    // change the mode or the team already handed over.
    store32(kCountdown, 2);
    for (const uint32_t mask : {kUp, kDown, kLeft, kRight, kConfirm, kBack}) {
        for (const uint32_t mode : {0u, 1u, 2u}) {
            store32(kMode, mode);
            press(mask);
            EXPECT_EQ(trace.calls().size(), 1u);
            EXPECT_EQ(load32(kMode), mode);
        }
    }
}

TEST_F(CustomTeamChoiceInputTest, ModeZeroMovesBetweenTheTwoChoices) {
    const struct {
        uint32_t choice, mask, after;
        std::vector<uint32_t> sounds;
    } cases[] = {{1, kUp | kDown, 0, {5241}}, {0, kUp, 0, {}}, {0, kDown, 1, {5176}}, {1, kDown, 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << c.mask);
        store32(kChoice, c.choice);
        press(c.mask);
        EXPECT_EQ(load32(kChoice), c.after);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_FLOAT_EQ(guest_load<float>(effect_slot(4) + kSlotTime), c.sounds.empty() ? 0.0f : 1.1f);
    }
    // Back is handled before confirm, so holding both leaves the screen: screen 6 is requested and
    // no mode is entered.
    press(kBack | kConfirm);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5178});
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_EQ(order_past_nudge(), (std::vector<GuestVa>{gva::StartScreenItemEffects, gva::PlaySfx,
                                                        gva::ClearAndRequestScreen}));
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen)[0].arg[0], 6u);
}

TEST_F(CustomTeamChoiceInputTest, ModeZeroConfirmNeedsRoomOrACreatedTeam) {
    // Items of keys 7 and 8 (choice 0 and 1) and the constants of effect space.
    write_key_table(kKeys, {{2, 7}, {5, 8}});
    store32(kCurrentKeyPairs, kKeys);
    // The effect position is the chosen item's offset from the item of key 7, divided and shifted
    // by the constants below. Choice 1 gives (140 - 100) / 4 + 0.5 = 10.5 and (90 - 50) / 8 - 1 =
    // 4; choice 0 has no offset, which leaves 0.5 and -1.
    guest_store<float>(0x275E10 + 28 * 2 + 8, 100.0f);
    guest_store<float>(0x275E10 + 28 * 2 + 12, 50.0f);
    guest_store<float>(0x275E10 + 28 * 5 + 8, 140.0f);
    guest_store<float>(0x275E10 + 28 * 5 + 12, 90.0f);
    guest_store<float>(0x2313C4, 4.0f);
    guest_store<float>(0x232248, 8.0f);
    guest_store<float>(0x232304, 0.5f);
    guest_store<float>(0x231290, -1.0f);
    // A new team needs the last record free, so 11 created teams are accepted and 12 are not. A
    // created team needs the first record in use. A refused confirm is silent and stays in mode 0.
    const struct {
        const char* name;
        uint32_t choice, created;
        bool accepted;
        float x, y;
    } cases[] = {
        {"new team with the last record in use", 0, 12, false, 0, 0},
        {"new team", 0, 11, true, 0.5f, -1.0f},
        {"created team without one", 1, 0, false, 0, 0},
        {"created team", 1, 1, true, 10.5f, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kMode, 0);
        store32(kChoice, c.choice);
        set_created(c.created);
        store32(kCursorIndex, 9);
        press(kConfirm);
        // An accepted choice leads to mode choice + 1: 0 opens the base teams, 1 the created
        // teams.
        EXPECT_EQ(load32(kMode), c.accepted ? c.choice + 1 : 0u);
        if (!c.accepted) {
            EXPECT_EQ(trace.calls().size(), 1u);
            continue;
        }
        EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
        EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
        EXPECT_EQ(load16(effect_slot(3) + kSlotState), 2u);
        EXPECT_EQ(load32(kCursorIndex), 0u);
        ASSERT_EQ(trace.of(gva::PlaceCursorEffects).size(), 1u);
        EXPECT_EQ(trace.of(gva::PlaceCursorEffects)[0].arg[0], 0x28B62Cu);
        EXPECT_EQ(trace.of(gva::IsValidEffectId)[0].arg[0], 99u);
        EXPECT_EQ(placed_effects(trace), (std::vector<PlacedEffect>{{0x900, c.x, c.y, 0}}));
    }
}

TEST_F(CustomTeamChoiceInputTest, ModesOneAndTwoStepTheIndexWithWrap) {
    // Mode 1 wraps over 50 base teams whatever the number of created ones, and mode 2 wraps at the
    // created count. With one created team there is nowhere to go, so the index, arrows, sound and
    // cursor effects stay as they were. Left wins when both directions are held.
    const struct {
        const char* name;
        uint32_t mode, created, from, mask, to;
        bool flash;
    } cases[] = {
        {"base: left from 0", 1, 0, 0, kLeft | kRight, 49, true}, {"base: right from 49", 1, 0, 49, kRight, 0, true},
        {"base: left", 1, 0, 5, kLeft, 4, true},                  {"base: right", 1, 0, 5, kRight, 6, true},
        {"created: left from 0", 2, 3, 0, kLeft, 2, true},       {"created: right from 2", 2, 3, 2, kRight, 0, true},
        {"created: right", 2, 3, 0, kRight, 1, true},            {"one created: left", 2, 1, 0, kLeft, 0, false},
        {"one created: right", 2, 1, 0, kRight, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kMode, c.mode);
        set_created(c.created);
        store32(kIndex, c.from);
        store32(kLeftArrow, 5);
        store32(kRightArrow, 5);
        press(c.mask);
        EXPECT_EQ(load32(kIndex), c.to);
        const bool left = (c.mask & kLeft) != 0;
        if (c.flash) {
            // The pressed side's arrow is set to 9 and the other to 0, which ends a flash still
            // running on the other side.
            EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}),
                      left ? (std::vector<uint32_t>{9, 0}) : (std::vector<uint32_t>{0, 9}));
            EXPECT_EQ(sounds, std::vector<uint32_t>{left ? 5175u : 5245u});
            EXPECT_EQ(trace.of(gva::PlaceCursorEffects).size(), 1u);
        } else {
            EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}), (std::vector<uint32_t>{5, 5}));
            EXPECT_TRUE(sounds.empty());
            EXPECT_TRUE(trace.of(gva::PlaceCursorEffects).empty());
        }
    }
}

TEST_F(CustomTeamChoiceInputTest, ANewTeamFromABaseTeam) {
    set_created(2);
    // The base team's squad: slot 1 has a name already, the others none; numbers 20 + s.
    for (uint32_t s = 0; s < 18; ++s) {
        // An entry is 24 bytes: the name at 0, the number at 13, and single bytes at 14, 15 and
        // 16. Twelve characters and their terminator fill bytes 0 to 12, so a longer name would
        // run into the number; entry 4 checks this with its cut name and its number 24.
        const GuestVa e = kBaseSquad + 24 * s;
        for (uint32_t b = 0; b < 24; ++b) store8(e + b, 0);
        store8(e + 13, static_cast<uint8_t>(20 + s));
        store8(e + 14, static_cast<uint8_t>(0xC0 + s));
    }
    put_text(kBaseSquad + 24, "OWN");
    store8(kBaseSquad + 24 + 15, 1);
    put_text(kTexts + 32 * 4, "AVERYLONGMEMBERNAME");  // cut to 12 characters
    // Values are rounded to tens: 44 falls to 40, 45 rises to 50, and -5 ends at 0. The total at
    // offset 32 is that of the rounded values, 40 + 50 + 100 = 190, not the 184 of the raw ones.
    const int32_t values[] = {44, 45, 100, -5, 0};
    for (uint32_t k = 0; k < 5; ++k) {
        store32(kBasePairs + 8 * k, 900 + k);
        store32(kBasePairs + 8 * k + 4, static_cast<uint32_t>(values[k]));
    }
    store32(kMode, 1);
    store32(kChoice, 0);
    store32(kIndex, 6);
    press(kConfirm);
    // Base team numbers start at 1, so index 6 asks for team 7.
    EXPECT_EQ(trace.of(gva::TeamGetField28)[0].arg[0], 7u);
    // 666 marks a team that comes from no created record; confirming a created team stores its
    // index here instead.
    EXPECT_EQ(load32(kLastEdited), 666u);
    EXPECT_EQ(load32(kReference + 84), 7u);
    EXPECT_EQ(text_at(kReference + 88), "MEMBER0");
    EXPECT_EQ(text_at(kReference + 88 + 24), "OWN");
    EXPECT_EQ(text_at(kReference + 88 + 24 * 4), "AVERYLONGMEM");
    EXPECT_EQ(load8(kReference + 88 + 24 * 4 + 13), 24u);
    EXPECT_EQ(text_at(kReference + 88 + 24 * 12), "SUB 32");
    for (uint32_t s = 0; s < 18; ++s) {
        SCOPED_TRACE(s);
        const GuestVa e = kReference + 88 + 24 * s;
        EXPECT_EQ(std::vector<uint32_t>({load8(e + 13), load8(e + 14), load8(e + 15), load8(e + 16)}),
                  (std::vector<uint32_t>{20 + s, 0xC0 + s, 1, 1}));
        // The line-up starts as slot s holding member s. Its 18 words run from offset 520 to 592,
        // the end of the record.
        EXPECT_EQ(load32(kReference + 520 + 4 * s), s);
    }
    // Two teams exist, so the new one goes to record 2, the first free one, and its default name
    // counts from 1: "TEAM 3".
    EXPECT_EQ(load32(kEditedIndex), 2u);
    EXPECT_EQ(text_at(kReference), "TEAM 3");
    const int32_t rounded[] = {40, 50, 100, 0, 0};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(load32(kReference + 44 + 8 * k), 900 + k);
        EXPECT_EQ(load_s32(kReference + 48 + 8 * k), rounded[k]) << k;
    }
    EXPECT_EQ(load32(kReference + 32), 190u);
    // Both working records must start out equal, all 592 bytes of them.
    EXPECT_EQ(std::memcmp(guest_ptr(kEdited), guest_ptr(kReference), 592), 0);
    EXPECT_EQ(load32(kCountdown), 2u);
    EXPECT_EQ(load16(effect_slot(0) + kSlotState), 2u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
}

TEST_F(CustomTeamChoiceInputTest, ACreatedTeamAndBack) {
    set_created(4);
    put_text(record(2), "MINE");
    // A marker deep inside the record, so that copying only the name or the header would be
    // noticed by the comparisons below.
    store32(record(2) + 300, 0xABCD);
    store32(kMode, 2);
    store32(kChoice, 1);
    store32(kIndex, 2);
    press(kConfirm);
    EXPECT_EQ(load32(kLastEdited), 2u);
    EXPECT_EQ(load32(kEditedIndex), 2u);
    EXPECT_EQ(std::memcmp(guest_ptr(kReference), guest_ptr(record(2)), 592), 0);
    EXPECT_EQ(std::memcmp(guest_ptr(kEdited), guest_ptr(record(2)), 592), 0);
    EXPECT_EQ(load32(kCountdown), 2u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5172});

    // The confirm above left the countdown at 2, which would make the screen ignore the back
    // press.
    store32(kCountdown, 0);
    store32(kLeftArrow, 3);
    store32(effect_slot(18) + kSlotPeriod, 0x1234);
    store32(effect_slot(18) + kSlotTime, 0x1234);
    press(kBack);
    // Back from mode 2 returns to mode 0 rather than leaving the screen: the running effect is
    // stopped, slot 18 is emptied and the index and both arrows are cleared for the next visit.
    EXPECT_EQ(trace.of(gva::StopEffect).size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>({load32(effect_slot(18) + kSlotPeriod), load32(effect_slot(18) + kSlotTime),
                                     load16(effect_slot(18) + kSlotState)}),
              (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>({load32(kMode), load32(kIndex), load32(kLeftArrow), load32(kRightArrow)}),
              (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5178});
}

TEST_F(CustomTeamChoiceInputTest, CountCustomTeamsStopsAtTheFirstFreeRecord) {
    EXPECT_EQ(call_guest(gva::CountCustomTeams, {0}), 0u);
    set_created(12);
    EXPECT_EQ(call_guest(gva::CountCustomTeams, {0}), 12u);
    set_created(3);
    // Record 5 is in use behind the free records 3 and 4, yet the count stays 3: created teams are
    // expected to lie without gaps from record 0.
    store32(record(5) + 84, 9);
    EXPECT_EQ(call_guest(gva::CountCustomTeams, {0}), 3u);
    // The argument picks the page, and pages follow each other every 7104 bytes.
    store32(kPage + 7104 + 84, 1);  // page 1's first record
    EXPECT_EQ(call_guest(gva::CountCustomTeams, {1}), 1u);
}
}  // namespace
