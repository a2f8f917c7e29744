/*
 * Drives the team editor's update routine with button masks and checks the guest memory, sounds
 * and screen requests that follow. The input fixture builds an edited team and an equal reference
 * copy, and press() clears the records and runs one update. Tests open a mode by writing its state
 * word, so the first open mode in priority order decides what a press does. Edits stay in the
 * working team until a confirm copies it to the reference and the page. The final tests run the
 * computation of a custom team's values, which reads and writes the reference team alone.
 */
#include <cstring>
#include <functional>

#include "tests/title/screens/screen_fixture.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/math/math_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"

GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(SideMemberGetObject, 0x159B41)

namespace {
using namespace screens;

// Back and confirm are each made of two button bits. The constants press both together, and masks
// can be combined to test which button wins.
constexpr uint32_t kUp = 0x1000, kDown = 0x2000, kLeft = 0x400, kRight = 0x800, kEdit = 0x04, kSwap = 0x08,
                   kBack = 0x82, kConfirm = 0x41;
// A team block is 592 bytes. The edited block and the reference are compared over that whole
// length, and kPage is an array of such blocks indexed by kTeamIndex.
constexpr GuestVa kEdited = 0x34AFE0, kReference = 0x34B260, kPage = 0x3438F0;
// Zero closes each mode. That works for kSwapTarget because a swap partner comes from slots 11 to
// 17, so 0 cannot be a target.
constexpr GuestVa kRow = 0x34AEF4, kSlot = 0x34AF08, kSwapTarget = 0x34AF58, kEditing = 0x34B4B4, kBackup = 0x34B4C8,
                  kSaveQuestion = 0x34AEF8, kSaveAnswer = 0x34AEFC, kSaveState = 0x34AF54, kTeamIndex = 0x34AF28,
                  kTwoWayOpen = 0x34B4B8, kTwoWayChoice = 0x28B3A4, kStorageSelection = 0x36CF74,
                  kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C, kRepeat = 0x34AE18;
// Player entries start at offset 88 and take 24 bytes, so player(3) is kEdited + 160.
constexpr GuestVa player(uint32_t slot) { return kEdited + 88 + 24 * slot; }
// Attribute values lie 8 bytes apart from offset 48, so value(3) is kEdited + 72, or 0x34B028.
constexpr GuestVa value(uint32_t k) { return kEdited + 48 + 8 * k; }
using Strings = std::vector<uint32_t>;

// Fixture around one update call. The fakes answer from members that a test may change, and
// reset() restores a known team for tests that loop over cases.
class TeamEditorTest : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<uint32_t> sounds;
    uint32_t two_way = 0, sum = 0, profile_in_use = 0, effect = 0x900;
    // Maps a member to its object address. A test replaces it to return 0 for a member whose model
    // is missing.
    std::function<uint32_t(uint32_t)> model = [](uint32_t member) { return 0x5000 + member; };
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::PlaySfx, 0, [this] {
            sounds.push_back(stack_arg32(0));
            // The arguments after the sound id are checked here for each sound played, so the
            // tests only have to compare ids.
            EXPECT_EQ(Strings({stack_arg32(1), stack_arg32(2), stack_arg32(3)}), (Strings{1, 10, 1}));
        });
        trace.fake(gva::UpdateTwoWayChoice, 0, [this] { cpu.eax = two_way; });
        // This fake does the real conversion because stepping a letter looks up the result in the
        // character set.
        trace.fake(gva::UpperCaseLetter, 0, [] {
            const uint32_t c = stack_arg32(0) & 0xFF;
            cpu.eax = c >= 'a' && c <= 'z' ? c - 32 : c;
        });
        trace.fake(gva::SumAttributeValues, 0, [this] { cpu.eax = sum; });
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = profile_in_use; });
        trace.fake(gva::SideMemberGetObject, 0, [this] { cpu.eax = model(stack_arg32(1)); });
        // The position lies at a fixed distance from the object, so an expected address tells
        // which model was moved.
        trace.fake(gva::PlayerPositionAddr, 0, [] { cpu.eax = stack_arg32(0) + 0x100; });
        trace.fake(gva::IsValidEffectId, 0, [this] { cpu.eax = effect; });
        // With 13 units per character, ten letters measure 130 and eleven 143. A player name may
        // grow from the first length but not from the second.
        trace.fake(gva::TextWidth, 0, [] { cpu.eax = 13 * static_cast<uint32_t>(text_at(stack_arg32(0)).size()); });
        for (GuestVa va : {gva::NudgeScreenOffset, gva::PlaceCursorEffects, gva::ClearAndRequestScreen,
                           gva::StartScreenItemEffects, gva::StartScreenItemEffect, gva::StoreProfileSlots,
                           gva::StopEffect, gva::EmptyStub, gva::Vec4Set})
            trace.fake(va);
        reset();
    }
    // The edited team (name "AB", players "KIM" numbered slot + 1, member i in slot i, values 50,
    // pool 1000) equal to its reference, on row 0 and slot 0 with no mode open.
    void reset() {
        two_way = sum = profile_in_use = 0;
        for (const GuestVa w : {kSwapTarget, kEditing, kSaveQuestion, kSaveAnswer, kSaveState, kTwoWayOpen,
                                kTwoWayChoice, kStorageSelection, kLeftArrow, kRightArrow})
            store32(w, 0);
        // Both blocks are cleared in full before the fields are written, so no stray byte from an
        // earlier case can make the teams differ.
        test_guest_clear(kEdited, 592);
        test_guest_clear(kReference, 592);
        // The last character of each set is the wrap point: stepping up from it gives A, and
        // stepping down from A gives it.
        put_text(0x28BD10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789@");
        put_text(0x28BD58, "ABCDEFGHIJKLMNOPQRSTUVWXYZ .'");
        put_text(kEdited, "AB");
        for (uint32_t s = 0; s < 18; ++s) {
            put_text(player(s), "KIM");
            store8(player(s) + 13, static_cast<uint8_t>(s + 1));
            // This byte is marked per slot so that the swap test can tell what stays with the slot
            // from what travels with the player.
            store8(player(s) + 14, static_cast<uint8_t>(0xA0 + s));
            store32(kEdited + 520 + 4 * s, s);
        }
        for (uint32_t k = 0; k < 5; ++k) store32(value(k), 50);
        store32(kEdited + 32, 1000);
        // The copy has to come after all fields are written; otherwise the teams would differ and
        // back would open the leave question.
        std::memcpy(guest_ptr(kReference), guest_ptr(kEdited), 592);
        store32(kRow, 0);
        store32(kSlot, 0);
        // This is the repeat word of pad 2, the pad that press() passes unless told otherwise.
        store32(kRepeat + 4 * 2, 6);
    }
    void press(uint32_t mask, uint32_t pad = 2) {
        trace.clear();
        sounds.clear();
        // The states are set to 7 before the call, so a 2 or a 0 found afterwards was written by
        // this press.
        for (uint32_t slot : {0u, 1u, 2u, 10u, 11u, 18u}) store16(effect_slot(slot) + kSlotState, 7);
        call_guest_v(gva::UpdateTeamEditorScreen, {mask, pad});
        const auto nudge = trace.of(gva::NudgeScreenOffset);
        // The screen offset is nudged once per update with the full mask, whichever mode takes the
        // press.
        ASSERT_EQ(nudge.size(), 1u);
        EXPECT_EQ(nudge[0].arg[0], mask);
    }
    // Returns the requested screens in call order, so a double request shows as two entries.
    Strings requests() const {
        Strings out;
        for (const GuestCall& c : trace.of(gva::ClearAndRequestScreen)) out.push_back(c.arg[0]);
        return out;
    }
    static uint16_t slot_state(uint32_t slot) { return load16(effect_slot(slot) + kSlotState); }
};

// Each mode is paired with eight presses and the sounds they cause. Several setups also open a
// mode of lower priority, which must stay silent.
TEST_F(TeamEditorTest, TheFirstModeThatHoldsTakesThePress) {
    const uint32_t masks[] = {kUp, kDown, kLeft, kRight, kConfirm, kBack, kEdit, kSwap};
    const struct {
        const char* name;
        std::function<void()> setup;
        std::vector<Strings> sounds;  // per mask, in the order above
    } modes[] = {
        {"pending points", [] { store32(kEdited + 40, 5); store32(kSwapTarget, 12); },
         {{}, {}, {}, {}, {5172}, {}, {}, {}}},
        {"save state 1", [] { store32(kSaveState, 1); store32(kSwapTarget, 12); },
         {{}, {}, {}, {}, {}, {}, {}, {}}},
        {"save state 2", [] { store32(kSaveState, 2); }, {{}, {}, {}, {}, {5172}, {}, {}, {}}},
        {"save state 4", [] { store32(kSaveState, 4); store32(kSaveQuestion, 1); },
         {{}, {}, {}, {}, {5172}, {}, {}, {}}},
        {"swap mode", [] { store32(kSwapTarget, 12); store32(kSaveQuestion, 1); store32(kRow, 1); },
         {{}, {}, {5175}, {5245}, {5172}, {5178}, {}, {}}},
        {"save question", [] { store32(kSaveQuestion, 1); store32(kSaveAnswer, 1); store32(kTwoWayOpen, 1); },
         {{}, {}, {}, {5245}, {5172}, {5178}, {}, {}}},
        {"leave question", [] { store32(kTwoWayOpen, 1); store32(kEditing, 1); },
         {{}, {}, {}, {}, {}, {}, {}, {}}},
        {"name editing", [] { store32(kEditing, 1); },
         {{5241}, {5176}, {5175}, {5245}, {5172}, {5178}, {}, {}}},
        {"rows", [] { store32(kRow, 4); }, {{5241}, {5176}, {5175}, {5245}, {5172}, {5178}, {}, {}}},
    };
    for (const auto& m : modes) {
        for (uint32_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << m.name << ", mask " << std::hex << masks[i]);
            // A press can change the state, by closing a mode for instance, so the team and the
            // mode are built again for each mask.
            reset();
            m.setup();
            press(masks[i]);
            EXPECT_EQ(sounds, m.sounds[i]);
            EXPECT_EQ(trace.of(gva::UpdateTwoWayChoice).size(), std::string(m.name) == "leave question" ? 1u : 0u);
        }
    }
}

// Looks at what confirm changes in the notice, in the save messages and in the leave question.
TEST_F(TeamEditorTest, ModeEffects) {
    store32(kEdited + 40, 5);
    press(kConfirm);
    // The 5 pending points are added to the pool of 1000 and then cleared, so a second confirm
    // cannot add them again.
    EXPECT_EQ(load32(kEdited + 32), 1005u);
    EXPECT_EQ(load32(kEdited + 40), 0u);
    EXPECT_EQ(slot_state(0), 2u);

    store32(kSaveState, 2);
    press(kConfirm);
    EXPECT_EQ(requests(), Strings{17});
    // Message state 2 leaves the screen and keeps its state. State 5 goes back to the editor
    // instead, clearing both the state and the save question.
    EXPECT_EQ(load32(kSaveState), 2u);
    store32(kSaveState, 5);
    store32(kSaveQuestion, 1);
    press(kConfirm);
    EXPECT_EQ(load32(kSaveState), 0u);
    EXPECT_EQ(load32(kSaveQuestion), 0u);
    EXPECT_TRUE(requests().empty());

    // The leave question answered with its first answer leaves without storing.
    store32(kTwoWayOpen, 1);
    store32(kEditing, 1);
    // Answer 0 means that nothing has been chosen yet, so the question must stay open.
    two_way = 0;
    press(kConfirm);
    EXPECT_EQ(load32(kTwoWayOpen), 1u);
    two_way = 1;
    press(kConfirm);
    EXPECT_EQ(load32(kTwoWayOpen), 0u);
    EXPECT_EQ(load32(kEditing), 0u);
    EXPECT_EQ(requests(), Strings{17});
    EXPECT_TRUE(trace.of(gva::StoreProfileSlots).empty());
}

// Eight rows form a ring: up from 0 gives 7 and down from 7 gives 0. Rows 0 to 2 place the cursor
// at their own index, while the value rows leave it and clear effect slot 18.
TEST_F(TeamEditorTest, RowsMoveWithTheCursorAndTheRowEffect) {
    const struct {
        uint32_t from, mask, to;
        int32_t cursor;  // -1: unchanged
        bool cleared;
    } cases[] = {
        {0, kUp, 7, -1, true}, {7, kDown, 0, 0, false}, {1, kDown, 2, 2, false}, {2, kDown, 3, -1, true},
        {3, kUp, 2, 2, false}, {5, kUp, 4, -1, true},   {6, kDown | kUp, 5, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        store32(kRow, c.from);
        // The fields are filled with values that the routine does not write, so an unchanged field
        // differs visibly from one that was cleared or set.
        store32(kCursorIndex, 9);
        store32(kLeftArrow, 3);
        store32(effect_slot(2) + kSlotTime, 0);
        store32(effect_slot(18) + kSlotPeriod, 0x12345);
        store32(effect_slot(18) + kSlotTime, 0x12345);
        press(c.mask);
        EXPECT_EQ(load32(kRow), c.to);
        EXPECT_EQ(load32(kCursorIndex), c.cursor < 0 ? 9u : static_cast<uint32_t>(c.cursor));
        EXPECT_EQ(trace.of(gva::PlaceCursorEffects).size(), c.cursor < 0 ? 0u : 1u);
        if (c.cursor >= 0) {
            EXPECT_EQ(trace.of(gva::PlaceCursorEffects)[0].arg[0], 0x28B640u);
        }
        EXPECT_EQ(trace.of(gva::StopEffect).size(), c.cleared ? 1u : 0u);
        if (c.cleared) {
            EXPECT_EQ(std::vector<uint32_t>({load32(effect_slot(18) + kSlotPeriod), load32(effect_slot(18) + kSlotTime),
                                             slot_state(18)}),
                      (std::vector<uint32_t>{0, 0, 0}));
        }
        // The time of slot 2 is set on each row change, with or without a cursor move.
        EXPECT_FLOAT_EQ(guest_load<float>(effect_slot(2) + kSlotTime), 2.1f);
        EXPECT_EQ(load32(kLeftArrow), 0u);
        EXPECT_EQ(sounds, Strings{(c.mask & kUp) ? 5241u : 5176u});
    }
}

// Left and right mean something different on each row, so the rows are walked one by one with the
// state carried over.
TEST_F(TeamEditorTest, LeftAndRightByRow) {
    // Row 0: the arrows alone.
    press(kRight);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}), (std::vector<uint32_t>{0, 7}));
    // Row 1: the line-up slot, wrapping over 0..10.
    store32(kRow, 1);
    // The slot starts at 0, so left wraps to 10, the last place of the line-up, and the next right
    // comes back to 0.
    press(kLeft);
    EXPECT_EQ(load32(kSlot), 10u);
    EXPECT_EQ(load32(kCursorIndex), 1u);
    EXPECT_EQ(std::vector<uint32_t>({load32(kLeftArrow), load32(kRightArrow)}), (std::vector<uint32_t>{7, 0}));
    EXPECT_EQ(sounds, Strings{5175});
    press(kRight);
    EXPECT_EQ(load32(kSlot), 0u);
    EXPECT_EQ(sounds, Strings{5245});
    // Row 2: the next free number.
    store32(kRow, 2);
    // The other players have the numbers 2 to 18, so 98 is free and one step is enough.
    store8(player(0) + 13, 97);
    press(kRight);
    EXPECT_EQ(load8(player(0) + 13), 98u);
    EXPECT_EQ(load32(kCursorIndex), 2u);
    // Rows 3..7 edit values 0, 1, 3, 2, 4; left raises, right lowers.
    const uint32_t values[] = {0, 1, 3, 2, 4};
    for (uint32_t row = 3; row <= 7; ++row) {
        SCOPED_TRACE(row);
        store32(kRow, row);
        press(kLeft);
        EXPECT_EQ(load32(value(values[row - 3])), 60u);
        EXPECT_EQ(sounds, Strings{5175});
        press(kRight);
        press(kRight);
        // From 60 two steps of 10 lead to 40, which shows that a press lowers by the same amount
        // as it raises.
        EXPECT_EQ(load32(value(values[row - 3])), 40u);
        for (uint32_t k = 0; k < 5; ++k)
            if (k != values[row - 3]) {
                EXPECT_EQ(load32(value(k)), 50u) << k;
            }
        store32(value(values[row - 3]), 10);
        // 10 is the lowest value, so this press changes nothing and must not sound either.
        press(kRight);
        EXPECT_TRUE(sounds.empty());
        // The value is put back to 50 because the next row checks that all other values still have
        // it.
        store32(value(values[row - 3]), 50);
    }
}

// The search goes round 0 to 99 from the current number and skips those worn by slots 0 to 10.
TEST_F(TeamEditorTest, NextFreeNumberSkipsTheOtherLineUpSlots) {
    store8(player(1) + 13, 98);
    store8(player(2) + 13, 99);
    for (uint32_t s = 3; s < 18; ++s) store8(player(s) + 13, static_cast<uint8_t>(s + 10));
    store8(player(12) + 13, 0);  // a substitute's number is not compared
    const struct {
        uint32_t from, step, expect;
    } cases[] = {{97, 1, 0}, {0, 0xFFFFFFFF, 97}, {12, 1, 21}, {5, 0xFFFFFFFF, 4}};
    for (const auto& c : cases) {
        store8(player(0) + 13, static_cast<uint8_t>(c.from));
        EXPECT_EQ(call_guest(gva::NextFreePlayerNumber, {c.step}), c.expect) << c.from;
    }
    // Freeing 99 and then 98 in turn shows that the downward search takes the first free number it
    // meets after wrapping.
    store8(player(2) + 13, 50);
    store8(player(0) + 13, 0);
    EXPECT_EQ(call_guest(gva::NextFreePlayerNumber, {0xFFFFFFFF}), 99u);
    store8(player(2) + 13, 99);
    store8(player(1) + 13, 50);
    EXPECT_EQ(call_guest(gva::NextFreePlayerNumber, {0xFFFFFFFF}), 98u);
}

// A step is cut to the range 10 to 100 and, when raising, to what the pool leaves over. The return
// value tells whether the value changed.
TEST_F(TeamEditorTest, AttributeStepsKeepTheirLimitsAndThePool) {
    const struct {
        int32_t v, delta, pool, sum, after;
        uint32_t changed;
    } cases[] = {
        {10, -10, 100, 0, 10, 0}, {15, -10, 100, 0, 10, 1}, {50, -10, 100, 0, 40, 1}, {95, 10, 200, 170, 100, 1},
        {50, 10, 200, 196, 54, 1}, {50, 10, 200, 200, 50, 0}, {100, 10, 500, 0, 100, 0}, {50, 10, 500, 0, 60, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.delta << " " << c.pool << " " << c.sum);
        for (uint32_t k = 0; k < 5; ++k) store32(value(k), 77);
        store32(value(3), static_cast<uint32_t>(c.v));
        store32(kEdited + 32, static_cast<uint32_t>(c.pool));
        // The sum comes from the fake, so the pool limit is tested independently of the values in
        // memory.
        sum = static_cast<uint32_t>(c.sum);
        // Attribute 2 is expected to change value 3, in line with the address table below.
        EXPECT_EQ(call_guest(gva::StepTeamAttribute, {2, static_cast<uint32_t>(c.delta)}), c.changed);
        EXPECT_EQ(load_s32(value(3)), c.after);
        for (uint32_t k : {0u, 1u, 2u, 4u}) EXPECT_EQ(load32(value(k)), 77u);
    }
    // The third and fourth addresses are out of memory order: attribute 2 lies at 0x34B028 and
    // attribute 3 at 0x34B020.
    const uint32_t addresses[] = {0x34B010, 0x34B018, 0x34B028, 0x34B020, 0x34B030};
    const GuestVa routines[] = {gva::TeamAttributeAddr0, gva::TeamAttributeAddr1, gva::TeamAttributeAddr2,
                                gva::TeamAttributeAddr3, gva::TeamAttributeAddr4};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(call_guest(routines[k], {}), addresses[k]);
}

// Up and down replace the last character, right repeats it and left removes it. Refusals play 5182
// and leave the name as it was.
TEST_F(TeamEditorTest, NamesStepThroughTheirCharacterSets) {
    const struct {
        const char* name;
        uint32_t row;
        const char* before;
        uint32_t mask;
        const char* after;
        Strings sounds;
    } cases[] = {
        {"team: up from the wrap character", 0, "K@", kUp, "KA", {5241}},
        {"team: down from A", 0, "KA", kDown, "K@", {5176}},
        {"team: up from a lower-case letter", 0, "Kc", kUp, "KD", {5241}},
        {"team: down", 0, "KD", kDown, "KC", {5176}},
        {"team: a lone space is stepped once more", 0, "Z", kUp, "0", {5241}},
        {"team: and down", 0, "0", kDown, "Z", {5176}},
        {"team: right appends the last character", 0, "AB", kRight, "ABB", {5245}},
        {"team: right past the width", 0, "ABCDEFGHIJKL", kRight, "ABCDEFGHIJKL", {5182}},
        {"team: right at 15 characters", 0, "ABCDEFGHIJKLMNO", kRight, "ABCDEFGHIJKLMNO", {5182}},
        {"team: left", 0, "AB", kLeft, "A", {5175}},
        {"team: left on one character", 0, "A", kLeft, "A", {5182}},
        {"team: a character the set lacks", 0, "K#", kUp, "KA", {5241}},
        {"player: up from the wrap character", 1, "KI'", kUp, "KIA", {5241}},
        {"player: down from A", 1, "KA", kDown, "K'", {5176}},
        {"player: a lone space", 1, "Z", kUp, ".", {5241}},
        {"player: right at 12 characters", 1, "ABCDEFGHIJKL", kRight, "ABCDEFGHIJKL", {5182}},
        {"player: right", 1, "ABCDEFGHIJ", kRight, "ABCDEFGHIJJ", {5245}},
        {"player: right past the width", 1, "ABCDEFGHIJK", kRight, "ABCDEFGHIJK", {5182}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store32(kRow, c.row);
        store32(kSlot, 4);
        store32(kEditing, 1);
        // The row decides which name is edited: the team's on row 0, the selected slot's on row 1.
        const GuestVa name = c.row == 0 ? kEdited : player(4);
        put_text(name, c.before);
        press(c.mask);
        EXPECT_EQ(text_at(name), c.after);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(load32(kEditing), 1u);
    }
}

// Entering the mode copies the name to the backup. Back writes it over the edits, and confirm
// merely closes the mode.
TEST_F(TeamEditorTest, EditingStartsWithABackupAndBackRestoresIt) {
    store32(kRow, 1);
    store32(kSlot, 3);
    put_text(player(3), "LEE");
    press(kEdit);
    EXPECT_EQ(load32(kEditing), 1u);
    EXPECT_EQ(text_at(kBackup), "LEE");
    const auto start = trace.of(gva::StartScreenItemEffect);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].arg[0], 11u);
    EXPECT_EQ(start[0].argf(1), -130.0f);
    EXPECT_EQ(start[0].argf(2), 26.0f);
    EXPECT_EQ(slot_state(11), 2u);
    EXPECT_EQ(sounds, Strings{5174});
    press(kRight);
    press(kUp);
    // Right made LEEE by repeating the last letter, and up then turned that letter into F.
    EXPECT_EQ(text_at(player(3)), "LEEF");
    // With both buttons held, back is taken first; a confirm would have kept LEEF.
    press(kBack | kConfirm);
    EXPECT_EQ(text_at(player(3)), "LEE");
    EXPECT_EQ(load32(kEditing), 0u);
    EXPECT_EQ(trace.of(gva::StartScreenItemEffects).size(), 1u);
    // In this mode back ends the editing only and must not leave the screen.
    EXPECT_TRUE(requests().empty());
    // Confirm keeps the edit; the edit bit above row 1 does nothing but clear the arrows.
    press(kEdit);
    press(kDown);
    press(kConfirm);
    EXPECT_EQ(text_at(player(3)), "LED");
    EXPECT_EQ(load32(kEditing), 0u);
    EXPECT_EQ(sounds, Strings{5172});
    store32(kRow, 2);
    store32(kRightArrow, 4);
    press(kEdit);
    EXPECT_EQ(load32(kEditing), 0u);
    EXPECT_EQ(load32(kRightArrow), 0u);
    EXPECT_TRUE(sounds.empty());
}

// Walks swap mode from its entry conditions through the choice of a substitute to the exchange of
// names, numbers, members and model positions.
TEST_F(TeamEditorTest, SwapExchangesTwoSlotsAndMovesTheirModels) {
    // These guest constants feed the position formula, which for slot 3 gives (3 - 6) * 10 + 5 -
    // 1.5 = -26.5.
    guest_store<float>(0x23207C, 10.0f);
    guest_store<float>(0x232048, 5.0f);
    guest_store<float>(0x23128C, 1.5f);
    // No swap from slot 10 or another row.
    store32(kRow, 1);
    // Slot 10 can be selected on the player row but offers no swap, and neither does another row,
    // even with a slot that does.
    store32(kSlot, 10);
    press(kSwap);
    EXPECT_EQ(load32(kSwapTarget), 0u);
    store32(kRow, 2);
    store32(kSlot, 3);
    press(kSwap);
    EXPECT_EQ(load32(kSwapTarget), 0u);
    EXPECT_TRUE(sounds.empty());

    store32(kRow, 1);
    press(kSwap);
    // The first substitute is the starting partner; from there left and right wrap between 11 and
    // 17.
    EXPECT_EQ(load32(kSwapTarget), 11u);
    EXPECT_EQ(trace.of(gva::StopEffect).size(), 1u);
    const auto start = trace.of(gva::StartScreenItemEffect);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(std::vector<float>({start[0].argf(1), start[0].argf(2)}), (std::vector<float>{153.0f, 25.0f}));
    EXPECT_EQ(start[0].arg[0], 10u);
    EXPECT_EQ(slot_state(10), 2u);
    EXPECT_EQ(sounds, Strings{5174});
    press(kLeft);
    EXPECT_EQ(load32(kSwapTarget), 17u);
    EXPECT_EQ(load32(kLeftArrow), 7u);
    press(kRight);
    EXPECT_EQ(load32(kSwapTarget), 11u);
    press(kLeft);
    press(kLeft);
    EXPECT_EQ(load32(kSwapTarget), 16u);

    put_text(player(3), "THREE");
    put_text(player(16), "SIXTEEN");
    model = [](uint32_t member) { return member == 3 ? 0u : 0x5000 + member; };  // slot 3's old model is missing
    press(kConfirm);
    EXPECT_EQ(text_at(player(3)), "SIXTEEN");
    EXPECT_EQ(text_at(player(16)), "THREE");
    // The number moves with the name, so slot 3 now has 17, while the byte behind it stays with
    // its slot.
    EXPECT_EQ(load8(player(3) + 13), 17u);
    EXPECT_EQ(std::vector<uint32_t>({load8(player(3) + 14), load8(player(16) + 14)}),
              (std::vector<uint32_t>{0xA3, 0xB0}));
    // The member table is exchanged as well. Models are looked up after this, so slot 3 now finds
    // member 16.
    EXPECT_EQ(std::vector<uint32_t>({load32(kEdited + 520 + 12), load32(kEdited + 520 + 64)}),
              (std::vector<uint32_t>{16, 3}));
    const auto moved = trace.of(gva::Vec4Set);
    ASSERT_EQ(moved.size(), 1u);  // slot 16's model (member 3) is missing
    EXPECT_EQ(moved[0].arg[0], 0x5000u + 16 + 0x100);
    EXPECT_EQ(moved[0].argf(1), (3.0f - 6.0f) * 10.0f + 5.0f - 1.5f);
    EXPECT_EQ(std::vector<uint32_t>({moved[0].arg[2], moved[0].arg[3]}), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(load32(kSwapTarget), 0u);
    EXPECT_EQ(load32(kCursorIndex), 1u);
    EXPECT_EQ(trace.of(gva::PlaceCursorEffects).size(), 1u);
    EXPECT_EQ(sounds, Strings{5172});

    // Both models there: the target's goes aside.
    model = [](uint32_t member) { return 0x5000 + member; };
    store32(kSwapTarget, 12);
    press(kConfirm);
    const auto both = trace.of(gva::Vec4Set);
    ASSERT_EQ(both.size(), 2u);
    // The second call belongs to the substitute's slot, and its model is placed at x 358, well
    // away from the line-up positions.
    EXPECT_EQ(both[1].argf(1), 358.0f);
    // Back leaves swap mode without exchanging.
    store32(kSwapTarget, 14);
    press(kBack);
    EXPECT_EQ(load32(kSwapTarget), 0u);
    EXPECT_TRUE(trace.of(gva::Vec4Set).empty());
    EXPECT_EQ(slot_state(1), 2u);
}

// Back compares the teams and asks only if they differ. Confirm either opens the save question or
// stores at once, depending on whether profile 0 is in use.
TEST_F(TeamEditorTest, LeavingAndStoring) {
    press(kBack);
    EXPECT_EQ(requests(), Strings{17});
    // One byte changed anywhere, the last included: the leave question on its second answer.
    for (const uint32_t at : {0u, 300u, 591u}) {
        SCOPED_TRACE(at);
        // Flipping one bit makes the smallest possible difference, and the same flip afterwards
        // makes the teams equal again. Offset 591 is the final byte of the block.
        store8(kEdited + at, load8(kEdited + at) ^ 1);
        store32(kTwoWayOpen, 0);
        store32(kTwoWayChoice, 0);
        press(kBack);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(load32(kTwoWayOpen), 1u);
        EXPECT_EQ(load32(kTwoWayChoice), 1u);
        store8(kEdited + at, load8(kEdited + at) ^ 1);
    }
    store32(kTwoWayOpen, 0);

    // Confirm with profile 0 in use opens the save question; without it stores and leaves.
    profile_in_use = 1;
    // A stale answer is planted here to show that opening the question resets it to 0.
    store32(kSaveAnswer, 1);
    press(kConfirm);
    EXPECT_EQ(load32(kSaveQuestion), 1u);
    EXPECT_EQ(load32(kSaveAnswer), 0u);
    EXPECT_TRUE(trace.of(gva::StoreProfileSlots).empty());
    store32(kSaveQuestion, 0);
    profile_in_use = 0;
    store32(kTeamIndex, 3);
    put_text(kEdited, "NEW");
    press(kConfirm);
    // The reference takes the new team as well, so a later back would find no difference.
    EXPECT_EQ(text_at(kReference), "NEW");
    // The team index selects the block within the page: index 3 starts at 592 * 3 = 1776.
    EXPECT_EQ(text_at(kPage + 592 * 3), "NEW");
    EXPECT_EQ(std::memcmp(guest_ptr(kPage + 592 * 3), guest_ptr(kEdited), 592), 0);
    const auto store = trace.of(gva::StoreProfileSlots);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(Strings(store[0].arg, store[0].arg + 3), (Strings{0, kPage, 0x342A24}));
    EXPECT_EQ(requests(), Strings{17});
    EXPECT_EQ(trace.of(gva::EmptyStub).size(), 1u);

    // The save question confirmed: stored, then save state 1 or screen 17; answer 0 asks for 17
    // once more with a second sound.
    const struct {
        uint32_t selection, answer;
        Strings requests, sounds;
        uint32_t state;
    } cases[] = {{1, 1, {}, {5172}, 1}, {0, 1, {17}, {5172}, 0}, {1, 0, {17}, {5172, 5172}, 1},
                 {0, 0, {17, 17}, {5172, 5172}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << " " << c.answer);
        store32(kSaveState, 0);
        store32(kSaveQuestion, 1);
        store32(kSaveAnswer, c.answer);
        store32(kStorageSelection, c.selection);
        press(kConfirm);
        EXPECT_EQ(trace.of(gva::StoreProfileSlots).size(), 1u);
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(load32(kSaveState), c.state);
        EXPECT_EQ(load32(kSaveQuestion), 0u);
    }
}

// The squad's attribute bytes a0..a5 at +17..+22 of each reference player entry.
class TeamValuesTest : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        // A fixed random number makes the last value come out as 70 in each run.
        trace.fake(gva::CrtRand, 40);
        test_guest_clear(kReference, 592);
        for (const GuestVa w : {0x232314u, 0x232310u, 0x23230Cu, 0x232308u, 0x231358u}) guest_store<float>(w, 0.0f);
    }
    // The value is passed as signed and stored as a raw byte, so -2 becomes 0xFE and tests the
    // sign extension on reading.
    static void set_byte(uint32_t slot, uint32_t i, int8_t v) {
        store8(kReference + 88 + 24 * slot + 17 + i, static_cast<uint8_t>(v));
    }
    static std::vector<int32_t> values() {
        std::vector<int32_t> out;
        for (uint32_t k = 0; k < 5; ++k) out.push_back(load_s32(kReference + 48 + 8 * k));
        return out;
    }
};

// The first run has zero weights and attributes, which leaves only the part that does not depend
// on the squad. The second adds known terms and follows their truncation.
TEST_F(TeamValuesTest, ValuesFromTheSquad) {
    call_guest(gva::ComputeCustomTeamValues, {});
    EXPECT_EQ(values(), (std::vector<int32_t>{0, 0, 0, 0, 70}));
    EXPECT_EQ(trace.of(gva::CrtRand).size(), 1u);
    // The word in front of each value receives an id, running from 685 to 689.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(load32(kReference + 44 + 8 * k), 685 + k);

    // Truncation slot by slot: 70 x 0.25 = 17 (17.5 cut), then 17 times 3 x 0.25 = 0.75, each cut.
    guest_store<float>(0x232314, 0.25f);
    set_byte(0, 0, 70);
    for (uint32_t s = 1; s < 18; ++s) set_byte(s, 0, 3);
    // Signed bytes: S4 and S1 from a4 and a1, negative from 0x80 up.
    for (uint32_t s = 0; s < 18; ++s) {
        set_byte(s, 4, -2);
        // Nine slots add 5 and nine take away 1, so the total is 45 - 9 = 36 and the average over
        // 18 slots is 2.
        set_byte(s, 1, static_cast<int8_t>(s < 9 ? 5 : -1));
    }
    guest_store<float>(0x231358, 1.0f);
    set_byte(0, 3, 36);
    call_guest(gva::ComputeCustomTeamValues, {});
    // Q: slot 0 36 - 2 = 34, the others -2 each: 34 - 34 = 0.
    EXPECT_EQ(values(), (std::vector<int32_t>{0, 0, -2, (45 - 9) / 18, 70}));
    // The slots add up to 17, and the integer division by 18 cuts that to 0.
    EXPECT_EQ(load_s32(kReference + 48), 17 / 18);
}

// The same squad is computed twice, and only the x87 control word differs between the runs.
TEST_F(TeamValuesTest, EachSlotsSumRoundsAsThePrecisionControlSays) {
    // 0.99999994 + 2^-25 is exact in double (cut to 0) and rounds to 1.0 in single: every slot
    // adds 1 under single precision, 0 under double.
    guest_store<float>(0x232314, 0.99999994f);
    guest_store<float>(0x232310, 2.98023224e-8f);
    // All 18 slots must take part: a total of 17 would be cut to 0 by the division and hide the
    // difference between the two modes.
    for (uint32_t s = 0; s < 18; ++s) {
        set_byte(s, 0, 1);
        set_byte(s, 2, 1);
    }
    cpu.x87_control = kScreenPcDouble;
    call_guest(gva::ComputeCustomTeamValues, {});
    EXPECT_EQ(values()[0], 0);
    cpu.x87_control = kScreenPcSingle;
    call_guest(gva::ComputeCustomTeamValues, {});
    EXPECT_EQ(values()[0], 1);
}
}  // namespace
