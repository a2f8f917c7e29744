// Competition mode 1's screen group over placed jump tables: the dispatchers, the small set-ups,
// the arrow resets and pad-state handlers the list screens share, and the slot-name copies.
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/mode_one_lists.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/text/tournament_mode_names.h"

namespace dialog = screens::dialog;
using namespace screens::profile;

// Calls the guest routines of screens 21 to 33 with their neighbours faked, then checks the
// recorded calls, the answers and the words left in guest memory. The first fixture fakes the
// handlers and writes the jump tables, so a dispatcher's choice shows up as the one call in the
// trace. The second runs the hub and team choice handlers for real and fakes what they draw, play
// or open. The third drives the shared list code directly with a list description of its own.
// Steps within a test build on each other through the cursor, dialog and index words, so their
// order matters.
GUEST_EXTERN(PlaySfx, 0x137A0E)

namespace {
// Screens 21..33 as the fixture's tables lay them out.
constexpr uint32_t kTeamChoice = 22, kListA = 23, kListB = 24, kSquad = 25, kGroups = 26, kStages = 27,
                   kTeamFixtures = 32, kPassThrough = 33;

// The handler fakes answer 7, a value the dispatchers do not produce themselves. An answer of 7
// therefore means the handler's eax was handed on, and 1 means the dispatcher put its own answer
// in place.
class ModeOne : public ScreenTest {
protected:
    CallTrace trace;
    // Item key and shown flag of each SetScreenItemShown call, in call order.
    std::vector<std::pair<uint32_t, bool>> shown;
    void SetUp() override {
        ScreenTest::SetUp();
        // Entry i belongs to screen 21 + i. Entries 7 to 10, screens 28 to 31, share the target
        // 0x0F81E0, which answers zero. Screen 33 is entry 12 and uses 0x0F8191, so the targets do
        // not rise with the screen number.
        const GuestVa setup[13] = {0x0F8183, 0x0F818A, 0x0F8198, 0x0F81A4, 0x0F81B0, 0x0F81BC, 0x0F81C8,
                                   0x0F81E0, 0x0F81E0, 0x0F81E0, 0x0F81E0, 0x0F81D4, 0x0F8191};
        for (uint32_t i = 0; i < 13; ++i) store32(0x0F81E6 + 4 * i, setup[i]);
        // The draw table has two levels: a byte per screen picks a target. Its bytes start at
        // screen 22, so screen 25 reads byte 3, gets 1 and goes to 0x0F824B. Index 5 is the case
        // with no handler.
        place(0x0F8299, 0x0F8281, {0x0F8244, 0x0F824B, 0x0F8257, 0x0F8263, 0x0F826F, 0x0F827B},
              {0, 5, 5, 1, 2, 3, 5, 5, 5, 5, 4, 5});
        // The button bytes start at screen 21, one earlier than the draw and pad-state bytes,
        // hence 13 of them. Screen 27 reads byte 6, gets 4 and goes to 0x0F8325; index 6 is the
        // case with no handler.
        place(0x0F8375, 0x0F8359, {0x0F82D3, 0x0F82E5, 0x0F82F7, 0x0F830E, 0x0F8325, 0x0F833C, 0x0F8353},
              {0, 1, 6, 6, 2, 3, 4, 6, 6, 6, 6, 5, 6});
        // The pad-state bytes equal the draw bytes and also start at screen 22; the targets
        // differ.
        place(0x0F8450, 0x0F8438, {0x0F83B0, 0x0F83C6, 0x0F83E1, 0x0F83FC, 0x0F8417, 0x0F8432},
              {0, 5, 5, 1, 2, 3, 5, 5, 5, 5, 4, 5});
        for (GuestVa va : {gva::ModeOneMenuSetup,       gva::ModeOneMenuButton,     gva::ModeOneMenuFrame,
                           gva::ModeOneTeamChoiceSetup, gva::ModeOneTeamChoiceDraw, gva::ModeOneTeamChoiceButton,
                           gva::SquadStatsSetup,        gva::SquadStatsDraw,        gva::SquadStatsButton,
                           gva::GroupTableSetup,        gva::GroupTableDraw,        gva::GroupTableButton,
                           gva::StageFixturesSetup,     gva::StageFixturesDraw,     gva::StageFixturesButton,
                           gva::TeamFixturesSetup,      gva::TeamFixturesDraw,      gva::TeamFixturesButton,
                           gva::SetupMatchSides,        gva::ClearAndRequestScreen, gva::SetCursorList,
                           gva::InitScreenItemEffects})
            trace.fake(va, 7);
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
    }
    // Targets are written four bytes apart and index bytes one apart. The two lists differ in
    // length because several screens share a target, so each index byte has to stay below the
    // number of cases.
    static void place(GuestVa bytes, GuestVa targets, std::initializer_list<GuestVa> cases,
                      std::initializer_list<uint8_t> index) {
        uint32_t i = 0;
        for (const GuestVa c : cases) store32(targets + 4 * i++, c);
        i = 0;
        for (const uint8_t b : index) store8(bytes + i++, b);
    }
    // Answers 0 when there was no call or more than one, so comparing it with a handler also fails
    // if the dispatcher called something extra.
    GuestVa only_call() const { return trace.calls().size() == 1 ? trace.calls()[0].va : 0; }
};

// Covers numbers on both sides of the group, the gap inside it, and screen 21, which lies below
// the first byte of the draw and pad-state tables.
TEST_F(ModeOne, NumbersOutsideTheGroupAnswerZero) {
    const GuestVa dispatchers[] = {gva::DispatchModeOneGroupSetup, gva::DispatchModeOneGroupDraw,
                                   gva::DispatchModeOneGroupButton, gva::DispatchModeOneGroupPadState,
                                   gva::DispatchModeOneGroupFrame};
    // 20 and 34 sit directly beside the range, 28 to 31 lie inside it without a screen, and
    // 0xFFFFFFFF is the largest unsigned number.
    for (const uint32_t n : {20u, 28u, 29u, 30u, 31u, 34u, 0xFFFFFFFFu})
        for (const GuestVa d : dispatchers) EXPECT_EQ(call_guest(d, {n, 0, 0, 0}), 0u) << n;
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupDraw, {21}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {21, 0, 0, 0}), 0u);
    // A zero could also come from a handler, so the empty trace is needed to show that none of the
    // faked ones ran.
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(ModeOne, HandlersThroughThePlacedTables) {
    // The answer column separates two kinds of case: 7 where the handler's result is passed on, 1
    // where the dispatcher answers for it.
    struct Case {
        GuestVa dispatcher;
        uint32_t screen, answer;
        GuestVa handler;
    };
    const Case cases[] = {
        {gva::DispatchModeOneGroupSetup, 21, 7, gva::ModeOneMenuSetup},
        {gva::DispatchModeOneGroupSetup, kTeamChoice, 7, gva::ModeOneTeamChoiceSetup},
        {gva::DispatchModeOneGroupSetup, kSquad, 1, gva::SquadStatsSetup},
        {gva::DispatchModeOneGroupSetup, kGroups, 1, gva::GroupTableSetup},
        {gva::DispatchModeOneGroupSetup, kStages, 1, gva::StageFixturesSetup},
        {gva::DispatchModeOneGroupSetup, kTeamFixtures, 1, gva::TeamFixturesSetup},
        {gva::DispatchModeOneGroupDraw, kTeamChoice, 7, gva::ModeOneTeamChoiceDraw},
        {gva::DispatchModeOneGroupDraw, kSquad, 1, gva::SquadStatsDraw},
        {gva::DispatchModeOneGroupDraw, kGroups, 1, gva::GroupTableDraw},
        {gva::DispatchModeOneGroupDraw, kStages, 1, gva::StageFixturesDraw},
        {gva::DispatchModeOneGroupDraw, kTeamFixtures, 1, gva::TeamFixturesDraw},
        {gva::DispatchModeOneGroupButton, 21, 7, gva::ModeOneMenuButton},
        {gva::DispatchModeOneGroupButton, kTeamChoice, 7, gva::ModeOneTeamChoiceButton},
        {gva::DispatchModeOneGroupButton, kSquad, 1, gva::SquadStatsButton},
        {gva::DispatchModeOneGroupButton, kGroups, 1, gva::GroupTableButton},
        {gva::DispatchModeOneGroupButton, kStages, 1, gva::StageFixturesButton},
        {gva::DispatchModeOneGroupButton, kTeamFixtures, 1, gva::TeamFixturesButton},
        {gva::DispatchModeOneGroupFrame, 21, 7, gva::ModeOneMenuFrame},
    };
    for (const Case& c : cases) {
        // Without this the calls of earlier rows would pile up and only_call would answer 0 from
        // the second row on.
        trace.clear();
        EXPECT_EQ(call_guest(c.dispatcher, {c.screen, 0x800, 3, 0}), c.answer) << c.screen;
        EXPECT_EQ(only_call(), c.handler) << c.screen;
    }
    // The trace was cleared at the start of the last row, so this counts that row's frame call
    // alone.
    EXPECT_EQ(trace.of(gva::ModeOneMenuFrame).size(), 1u);
    trace.clear();
    call_guest(gva::DispatchModeOneGroupButton, {kStages, 0x800, 3});
    // The screen number is dropped on the way: the handler's first argument is the button code and
    // its second the pad.
    EXPECT_EQ(trace.calls()[0].arg[0], 0x800u);
    EXPECT_EQ(trace.calls()[0].arg[1], 3u);
    // These three screens have a set-up but no draw, button or pad-state handler; their index
    // bytes name the last target of each table.
    for (const uint32_t n : {kListA, kListB, kPassThrough}) {
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupDraw, {n}), 0u);
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupButton, {n, 1, 0}), 0u);
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {n, 0, 0, 0}), 0u);
    }
    // The tables decide: the byte of screen 25 pointed at the group table's case.
    store8(0x0F8299 + 3, 2);
    // Byte 3 is screen 25 (22 + 3), and index 2 names the third target, the one screen 26 normally
    // reaches.
    trace.clear();
    call_guest(gva::DispatchModeOneGroupDraw, {kSquad});
    EXPECT_EQ(only_call(), gva::GroupTableDraw);
    // A target none of the cases: called with the dispatcher's arguments, its eax the answer.
    store32(0x0F81E6 + 4 * 2, 0x0F8F00);
    // Declared before the fake that captures it by reference, so it outlives the fake. The table
    // entry changed above is number 2, which is screen 23.
    std::vector<uint32_t> args;
    ScopedFake other(0x0F8F00, [&] {
        args = {stack_arg32(0), stack_arg32(1)};
        answer_eax(42);
        ret();
    });
    // Unlike the known handlers, an unknown target receives the screen number too: 23 first, then
    // the 9 passed as the second argument.
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {kListA, 9}), 42u);
    EXPECT_EQ(args, (std::vector<uint32_t>{kListA, 9}));
}

// The three small set-ups, inline in the set-up dispatcher and at their own addresses; the
// previous screen has no effect.
TEST_F(ModeOne, SmallSetups) {
    // The first round goes through the dispatcher, the second calls each set-up at its own
    // address; the calls made must be the same.
    for (const bool direct : {false, true}) {
        for (const uint32_t previous : {0u, 99u}) {
            trace.clear();
            // Both faked callees leave 7 in eax, so the answer of 1 has to be set by the set-up
            // itself.
            if (direct)
                EXPECT_EQ(call_guest(gva::ModeOneMatchStartSetup, {}), 1u);
            else
                EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {kPassThrough, previous}), 1u);
            // The sides are set up for mode 1 before screen 31 is requested.
            EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetupMatchSides, gva::ClearAndRequestScreen}));
            EXPECT_EQ(trace.calls()[0].arg[0], 1u);
            EXPECT_EQ(trace.calls()[0].arg[1], 0u);
            EXPECT_EQ(trace.calls()[1].arg[0], 31u);
        }
        // The two list screens run the same two steps and differ in the cursor list address alone.
        for (const auto& [screen, list] : {std::pair{kListA, 0x2B3E10u}, std::pair{kListB, 0x2B3E4Cu}}) {
            trace.clear();
            // No answer is checked on the direct route; on the dispatched route the 1 is the
            // dispatcher's, since the fakes answer 7.
            if (direct)
                call_guest_v(screen == kListA ? gva::ModeOneListMenuASetup : gva::ModeOneListMenuBSetup, {});
            else
                EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {screen, 0}), 1u);
            EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetCursorList, gva::InitScreenItemEffects}));
            EXPECT_EQ(trace.calls()[0].arg[0], list);
        }
    }
}

TEST_F(ModeOne, ArrowResetsAndPadStates) {
    using Shown = std::vector<std::pair<uint32_t, bool>>;
    // The resting state of the list arrows: 0x23 and 0x22 hidden first, 0x21 shown last. The
    // comparison includes this order.
    const Shown list = {{0x23, false}, {0x22, false}, {0x21, true}};
    for (const GuestVa reset : {gva::ResetSquadStatsArrows, gva::ResetGroupTableArrows, gva::ResetStageFixturesArrows,
                                gva::ResetTeamFixturesArrows}) {
        shown.clear();
        call_guest_v(reset, {});
        EXPECT_EQ(shown, list);
    }
    shown.clear();
    // The team choice has the same resting pattern on its own three items, 0x42 down to 0x40.
    call_guest_v(gva::ResetModeOneChoiceArrows, {});
    EXPECT_EQ(shown, (Shown{{0x42, false}, {0x41, false}, {0x40, true}}));

    // The pad state resets only for the last button's pad, with nothing held and no repeat
    // pending; the dispatcher runs the same body.
    store32(dialog::kLastButtonPad, 2);
    struct Case {
        uint32_t held, pad, repeat;
        bool reset;
    };
    // The first row meets all three conditions and each later row breaks one: another pad, a held
    // button, a pending repeat. A repeat word of 0 already counts as pending; 0xFFFFFFFF stands
    // for none.
    for (const Case& c : {Case{0, 2, 0xFFFFFFFF, true}, Case{0, 1, 0xFFFFFFFF, false}, Case{1, 2, 0xFFFFFFFF, false},
                          Case{0, 2, 0, false}}) {
        // One repeat word per pad, four bytes apart, so pad 2 reads the word at +8.
        store32(dialog::kKeyRepeat + 4 * c.pad, c.repeat);
        shown.clear();
        // The answer is 1 whether or not the arrows were reset, so the handler's result does not
        // reveal a reset.
        EXPECT_EQ(call_guest(gva::SquadStatsPadState, {c.held, 0, c.pad}), 1u);
        EXPECT_EQ(shown, c.reset ? list : Shown{}) << c.held << c.pad;
        shown.clear();
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {kGroups, c.held, 0, c.pad}), 1u);
        EXPECT_EQ(shown, c.reset ? list : Shown{});
    }
    shown.clear();
    // The last row above left pad 2's repeat word at 0, which would block the reset expected next.
    // The last button's pad is still 2.
    store32(dialog::kKeyRepeat + 8, 0xFFFFFFFF);
    call_guest(gva::DispatchModeOneGroupPadState, {kTeamChoice, 0, 0, 2});
    // Item 0x40 as the last one shown proves that screen 22 took the choice reset and not the list
    // reset, which ends on 0x21.
    EXPECT_EQ(shown.back(), (std::pair<uint32_t, bool>{0x40, true}));
    for (const GuestVa pad_state : {gva::ModeOneTeamChoicePadState, gva::GroupTablePadState, gva::StageFixturesPadState,
                                    gva::TeamFixturesPadState})
        EXPECT_EQ(call_guest(pad_state, {0, 0, 2}), 1u);
}

TEST_F(ModeOne, SlotNameCopies) {
    // The fake builds the name from the slot number and answers its address, as a source the copy
    // routines must read from.
    trace.fake(gva::GetGroupSlotName, 0, [] {
        put_text(0x5E0000, "SLOT" + std::to_string(stack_arg32(0)));
        cpu.eax = 0x5E0000;
    });
    for (const GuestVa copy : {gva::CopyGroupSlotName, gva::CopyGroupSlotNameB}) {
        // Arguments are the slot number and the destination buffer.
        call_guest_v(copy, {17, kScreenScratch});
        EXPECT_EQ(text_at(kScreenScratch), "SLOT17");
        // Emptied so that the second copy routine cannot pass on the text left by the first.
        put_text(kScreenScratch, "");
    }
}
// The hub (screen 21) and the team choice, over their real handlers.
class ModeOneScreens : public ScreenTest {
protected:
    CallTrace trace;
    // Each record holds a flag, title, body and dialog flags. The flag is true where the body is a
    // plain text id and false where it was composed with the profile's name.
    std::vector<DialogRecord> boxes;
    std::vector<std::pair<uint32_t, bool>> shown;
    // Item key and x of each bar segment drawn; the number of entries for a key is that bar's
    // length.
    std::vector<std::pair<uint32_t, float>> segments;
    // 11 is an ordinary team, whose statistics come from the TeamGetStat fakes. 0x8005 is a stored
    // team, read from slot 1 of profile 0.
    std::vector<uint32_t> values = {11, 0x8005};
    std::map<uint32_t, GuestVa> items;
    static constexpr GuestVa kRecord = 0x600000, kCursor = 0x34AFCC, kEntryFlags = 0x34B244;
    void SetUp() override {
        ScreenTest::SetUp();
        test_guest_clear(kRecord, 0x100);
        store32(kPart1Pointer, kRecord);
        // The state words the hub reads are zeroed so that no recorded result, open question or
        // running save is present at the start of a test.
        for (GuestVa w : {0x36D258u, 0x368338u, 0x3685A8u, 0x368340u, 0x368554u, 0x368558u, 0x368560u, kCursor,
                          kVariantRequest, kVariantKind, dialog::kState})
            store32(w, 0);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        for (GuestVa va : {gva::SetCursorList,
                           gva::InitScreenItemEffects,
                           gva::StartScreenItemEffects,
                           gva::StorageScreenStep,
                           gva::OpenScreen,
                           gva::StartSaveModeOneDialog,
                           gva::CopyScreenItemPosition,
                           gva::ResetSceneModelsAndCamera,
                           gva::ShowSceneModelAt,
                           gva::ApplyTeamToSceneModel,
                           gva::DrawScreenSprites,
                           gva::DrawScreenTitle,
                           gva::DrawScreenTexts,
                           gva::DrawProfileCaptionDefault,
                           gva::DrawScreenItemText,
                           gva::DrawScreenItemString,
                           gva::DrawScreenScene,
                           gva::StartTournament,
                           gva::RequestScreen,
                           gva::PlaySfx})
            trace.fake(va);
        // With a profile in use a recorded result leads to the save question.
        trace.fake(gva::IsProfileInUse, 1);
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
        fake_texts_and_dialogs(trace, boxes);
        trace.fake(gva::PrepareEntryRecord0, 0, [this] { cpu.eax = static_cast<uint32_t>(values.size()); });
        trace.fake(gva::GetChoiceListEntry, 0, [this] { cpu.eax = values.at(stack_arg32(0)); });
        trace.fake(gva::GetChoiceListEntryName, 0x5E0000);
        fake_screen_items(trace, items);
        trace.fake(gva::DrawScreenItemAt, 0,
                   [this] { segments.emplace_back(stack_arg32(0), f32_from_bits(stack_arg32(1))); });
        // Listed in bar order, so TeamGetStat3 comes before TeamGetStat2. The expected lengths fit
        // (value + 5) / 10: 94 gives 9, 95 gives 10, 4 gives 0 and 100 gives 10.
        const std::pair<GuestVa, uint32_t> stats[] = {{gva::TeamGetStat0, 94},
                                                      {gva::TeamGetStat1, 95},
                                                      {gva::TeamGetStat3, 4},
                                                      {gva::TeamGetStat2, 100},
                                                      {gva::TeamGetStat4, 0}};
        for (const auto& [va, v] : stats) trace.fake(va, v);
        // Two tables of five targets, one per bar: the unmarked one serves ordinary teams, the
        // marked one values with the 0x8000 bit.
        const GuestVa unmarked[5] = {0x0F8BCF, 0x0F8BE0, 0x0F8BF1, 0x0F8C02, 0x0F8C13};
        const GuestVa marked[5] = {0x0F8AB9, 0x0F8AEE, 0x0F8B23, 0x0F8B55, 0x0F8B87};
        for (uint32_t i = 0; i < 5; ++i) {
            store32(0x0F8CA8 + 4 * i, unmarked[i]);
            store32(0x0F8C94 + 4 * i, marked[i]);
            const GuestVa va = 0x5D0000 + 0x20 * i;
            // x is stored at +8 and y at +12 of an item; bar segments are placed relative to this
            // x.
            guest_store<float>(va + 8, 300.0f);
            guest_store<float>(va + 12, 40.0f);
            items[0xE0 + i] = va;
        }
        put_text(descriptor(0), "PLAYER");
    }
    std::vector<uint32_t> bar_lengths() const {
        std::vector<uint32_t> n(5, 0);
        // A key outside 0xE0 to 0xE4 makes at() throw, so a segment drawn for a wrong item fails
        // the test instead of being miscounted.
        for (const auto& [key, x] : segments) ++n.at(key - 0xE0);
        return n;
    }
};

TEST_F(ModeOneScreens, MenuSetupLocksAndQuestions) {
    // The record's word at +4 marks a running competition and the word at +8 a finished one.
    store32(kRecord + 4, 1);
    EXPECT_EQ(call_guest(gva::ModeOneMenuSetup, {}), 1u);
    EXPECT_EQ(trace.order().at(0), gva::SetCursorList);
    EXPECT_EQ(trace.calls().at(0).arg[0], 0x2B3DD4u);
    EXPECT_EQ(trace.calls().at(1).va, gva::InitScreenItemEffects);
    EXPECT_EQ(trace.calls().at(2).va, gva::StartScreenItemEffects);
    // The opponent word picks the wording: index 3 gives title 510 with text 548, and 0xFFFFFFFF,
    // no opponent, gives 509 with 534.
    for (const auto& [opponent, title, body] :
         {std::make_tuple(3u, "510", "548:PLAYER"), std::make_tuple(0xFFFFFFFFu, "509", "534:PLAYER")}) {
        store32(0x368338, 1);
        store32(0x3685A8, 1);
        store32(0x368340, opponent);
        call_guest(gva::ModeOneMenuSetup, {});
        EXPECT_EQ(boxes.back(), std::make_tuple(false, std::string(title), std::string(body), 2u));
    }
    // Locks: finished locks entry 1; no record entries 1 and 2.
    store32(kRecord + 8, 1);
    // The cursor stands on the entry about to be locked, so the lock step has to move it back to
    // 0.
    store32(kCursor, 1);
    call_guest_v(gva::ModeOneMenuLockEntries, {});
    EXPECT_EQ(load32(kEntryFlags + 4) & 1, 1u);
    EXPECT_EQ(load32(kEntryFlags + 8) & 1, 0u);
    EXPECT_EQ(load32(kCursor), 0u);
    store32(kPart1Pointer, 0);
    call_guest_v(gva::ModeOneMenuLockEntries, {});
    EXPECT_EQ(load32(kEntryFlags + 8) & 1, 1u);
    // Accept on entry 0 of a running, unfinished competition: 509/523; yes opens screen 22.
    store32(kPart1Pointer, kRecord);
    // Undoes the finished mark; the cursor is already on entry 0 from the lock step.
    store32(kRecord + 8, 0);
    EXPECT_EQ(call_guest(gva::ModeOneMenuButton, {0x41, 0}), 0u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("509"), std::string("523"), 0x102u));
    store32(dialog::kState, 3);
    // Dialog state 3 is an answered dialog, with value 1 for yes and 0 for no. State 4 is back,
    // and state 2 is what a refused back returns to.
    store32(dialog::kValue0, 1);
    EXPECT_EQ(call_guest(gva::ModeOneMenuFrame, {}), 0u);
    EXPECT_EQ(trace.of(gva::OpenScreen).at(0).arg[0], 22u);
    // The save question: back refused, yes starts kind 6's starter; no shows the box (513).
    store32(0x36D258, 1);
    // 1 in this word means the save question is open, which decides what the next dialog answer is
    // applied to.
    store32(dialog::kState, 4);
    call_guest(gva::ModeOneMenuFrame, {});
    EXPECT_EQ(load32(dialog::kState), 2u);
    // The answer value is still the 1 stored earlier, so this is a yes.
    store32(dialog::kState, 3);
    call_guest(gva::ModeOneMenuFrame, {});
    EXPECT_EQ(trace.of(gva::StartSaveModeOneDialog).size(), 1u);
    store32(0x368554, 1);
    store32(0x368338, 1);
    // The word is set again because the yes above has already used up the question.
    store32(0x36D258, 1);
    store32(dialog::kState, 3);
    store32(dialog::kValue0, 0);
    call_guest(gva::ModeOneMenuFrame, {});
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("513"), std::string("427"), 1u));
}

TEST_F(ModeOneScreens, TeamChoice) {
    EXPECT_EQ(call_guest(gva::ModeOneTeamChoiceSetup, {}), 1u);
    // The set-up stores the length of the choice list, which stepping later uses to wrap.
    EXPECT_EQ(load32(0x36D23C), 2u) << "the count from PrepareEntryRecord0";
    // Until here the map held just the five bars; key 16 gives the draw an item for the name.
    items[16] = 0x5C0000;
    segments.clear();
    EXPECT_EQ(call_guest(gva::ModeOneTeamChoiceDraw, {}), 1u);
    EXPECT_EQ(bar_lengths(), (std::vector<uint32_t>{9, 10, 0, 10, 0}));
    EXPECT_EQ(trace.of(gva::DrawScreenItemString).at(0).arg[1], 0x5E0000u) << "the name through its copy";
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 509u);
    float left = 1e9f;
    for (const auto& [key, x] : segments)
        if (key == 0xE3) left = std::min(left, x);
    // The value 100 gives ten segments 22 apart, the last at 300 - 9 x 22 = 102.
    EXPECT_EQ(left, 300.0f - 198.0f) << "100 spans 198 units to the left";
    // A stored team (profile 0, slot 1): its words +48, +56, +72, +64, +80.
    call_guest(gva::ModeOneTeamChoiceButton, {0x800, 0});
    // Stepping right moved the choice to index 1, the stored team 0x8005.
    EXPECT_EQ(load32(0x36D244), 1u);
    const GuestVa slot = profile(0) + kSlots + kSlotBytes;
    // Offsets in bar order, so +72 comes before +64, the same swap as in the statistics. The
    // values 15 to 55 round up at the half: 15 gives 2 and 55 gives 6.
    const uint32_t words[5] = {48, 56, 72, 64, 80}, stats[5] = {15, 25, 35, 45, 55};
    for (uint32_t k = 0; k < 5; ++k) store32(slot + words[k], stats[k]);
    // bar_lengths counts the whole list, so the first draw's segments have to go.
    segments.clear();
    call_guest(gva::ModeOneTeamChoiceDraw, {});
    EXPECT_EQ(bar_lengths(), (std::vector<uint32_t>{2, 3, 4, 5, 6}));
    // Accept: mode 1, the tournament started with the value, screen 21.
    call_guest(gva::ModeOneTeamChoiceButton, {0x40, 0});
    EXPECT_EQ(load32(0x368338), 1u);
    // Accept leaves the same words a result leaves: mode 1, recorded, no opponent. With them the
    // hub's next set-up asks the save question with title 509.
    EXPECT_EQ(load32(0x3685A8), 1u);
    EXPECT_EQ(load32(0x368340), 0xFFFFFFFFu);
    // The tournament receives the list value, not its index.
    EXPECT_EQ(trace.of(gva::StartTournament).at(0).arg[0], 0x8005u);
    EXPECT_EQ(trace.of(gva::RequestScreen).back().arg[0], 21u);
    // Effect entries are 12 bytes long; accept writes 2 at +8 of entry 0.
    EXPECT_EQ(load16(0x34A800 + 8), 2u);
    call_guest(gva::ModeOneTeamChoiceButton, {0x02, 0});
    EXPECT_EQ(trace.of(gva::RequestScreen).back().arg[0], 21u);
    // Back requests the same screen as accept but starts no tournament.
    EXPECT_EQ(trace.of(gva::StartTournament).size(), 1u);
    // Markers in this screen's order.
    shown.clear();
    call_guest(gva::ModeOneTeamChoiceButton, {0x400, 0});
    EXPECT_EQ(load32(0x36D244), 0u);
    // A step left lights 0x42 before the other two are hidden; the comparison fixes that order.
    EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>{{0x42, true}, {0x41, false}, {0x40, false}}));
}
// The list-screen pattern on a small test screen: its own words at scratch, a refresh step and
// an arrow reset faked at free addresses.
class ListPattern : public ScreenTest {
protected:
    static constexpr GuestVa kIndex = kScreenScratch, kCount = kScreenScratch + 4;
    // The refresh and reset steps are addresses with no routine behind them but the fakes, so the
    // list code's calls to them can be traced without a real screen.
    static constexpr GuestVa kRefresh = 0x0FA600, kReset = 0x0FA610;
    CallTrace trace;
    std::vector<std::pair<uint32_t, bool>> shown;
    // What the effect lookup answers; 0 means no such effect is running. The fake reads it at call
    // time, so a test can change it between rounds.
    uint32_t effect = 0x777;
    // The initializers are positional and must follow the order of the fields. 5 is the entry
    // count the set-up stores, 24 the screen that back requests, and the 1 after it the cursor
    // value back leaves behind.
    const screens::ModeOneList list{0x286F70,
                                    0x286170,
                                    0x286F88,
                                    kIndex,
                                    kCount,
                                    5,
                                    kRefresh,
                                    kReset,
                                    24,
                                    1,
                                    gva::IsValidEffectId,
                                    gva::SetEffectPos,
                                    gva::PrepareEntryRecord0,
                                    gva::PlaySfx};
    void SetUp() override {
        ScreenTest::SetUp();
        for (GuestVa va : {kRefresh, kReset, gva::SetEffectPos, gva::PrepareEntryRecord0, gva::PlaySfx,
                           gva::RequestScreen, gva::CopyScreenItemPosition})
            trace.fake(va);
        trace.fake(gva::IsValidEffectId, 0, [this] { cpu.eax = effect; });
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
    }
    // Item shows are checked separately with their arguments, so they are taken out here to keep
    // the expected orders short.
    std::vector<GuestVa> order_without_shows() const {
        std::vector<GuestVa> out;
        for (const GuestVa va : trace.order())
            if (va != gva::SetScreenItemShown) out.push_back(va);
        return out;
    }
};

TEST_F(ListPattern, SetupOrder) {
    for (const uint32_t running : {0x777u, 0u}) {
        effect = running;
        trace.clear();
        shown.clear();
        guest::HostRoutine rt;
        // The head must run before the tail; the checks below look at the result of the pair.
        guest::mode_one_lists::setup_head(rt, list, 0x0F8EA5);
        guest::mode_one_lists::setup_tail(rt, list, 0x0F8EA5);
        EXPECT_EQ(load32(screens::kCurrentItems), 0x286170u);
        EXPECT_EQ(load32(screens::kCurrentStyles), 0x2809A8u);
        // Entry 3 of the 12-byte effect entries: +36 is its start, with 102 at +10 and 2 at +8.
        EXPECT_EQ(load16(0x34A800 + 36 + 10), 102u);
        EXPECT_EQ(load16(0x34A800 + 36 + 8), 2u);
        EXPECT_EQ(trace.of(gva::IsValidEffectId).at(0).arg[0], 106u);
        const auto placed = trace.of(gva::SetEffectPos);
        // An effect is moved only if the lookup found it. The assertion stops the test before
        // placed[0] is read from an empty list.
        ASSERT_EQ(placed.size(), running ? 1u : 0u);
        if (running) {
            EXPECT_EQ(placed[0].arg[0], 0x777u);
            EXPECT_EQ(placed[0].argf(1), 0.28125f);
            EXPECT_EQ(placed[0].argf(2), -0.08928572f);
            EXPECT_EQ(placed[0].argf(3), 0.0f);
        }
        std::vector<GuestVa> want = {gva::IsValidEffectId};
        if (running) want.push_back(gva::SetEffectPos);
        // The refresh comes last because it receives the index and works on the count that the
        // earlier steps prepare.
        want.insert(want.end(), {gva::CopyScreenItemPosition, gva::CopyScreenItemPosition, gva::CopyScreenItemPosition,
                                 kReset, gva::PrepareEntryRecord0, kRefresh});
        EXPECT_EQ(order_without_shows(), want);
        for (uint32_t k = 0; k < 3; ++k) {
            const GuestCall copy = trace.of(gva::CopyScreenItemPosition)[k];
            EXPECT_EQ(copy.arg[0], 0x21u + k);
            EXPECT_EQ(copy.arg[1], 0x20u);
        }
        // Only the list code's own two shows appear, because the arrow reset is faked and hides or
        // shows nothing.
        EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>{{0x21, true}, {0x20, false}}));
        EXPECT_EQ(load32(kIndex), 0u);
        EXPECT_EQ(load32(kCount), 5u);
        EXPECT_EQ(trace.of(kRefresh).at(0).arg[0], 0u);
    }
}

TEST_F(ListPattern, Buttons) {
    guest::HostRoutine rt;
    store32(kCount, 5);
    store32(kIndex, 0);
    // Left from index 0 of 5 entries wraps to 4, and the refresh receives the new index.
    guest::mode_one_lists::button(rt, list, 0x400, 3, 0x0F940D);
    EXPECT_EQ(load32(dialog::kLastButtonPad), 3u);
    EXPECT_EQ(load32(kIndex), 4u);
    EXPECT_EQ(trace.of(kRefresh).back().arg[0], 4u);
    EXPECT_EQ(trace.of(gva::PlaySfx).back().arg[0], 5175u);
    // The reset runs first and the lit arrow is set after it; the other way round the reset would
    // put the arrows back to rest.
    EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>{{0x23, true}, {0x22, false}, {0x21, false}}));
    EXPECT_EQ(order_without_shows(), (std::vector<GuestVa>{kReset, gva::PlaySfx, kRefresh}));
    // Right from 4 gives 5, which equals the count and wraps to 0.
    guest::mode_one_lists::button(rt, list, 0x800, 3, 0x0F940D);
    EXPECT_EQ(load32(kIndex), 0u);
    store32(kCount, 1);
    guest::mode_one_lists::button(rt, list, 0x800, 3, 0x0F940D);
    EXPECT_EQ(load32(kIndex), 0u);
    EXPECT_EQ(trace.of(gva::PlaySfx).size(), 3u) << "a step sounds with a single entry too";
    // Back: entry 1, the sound, the back target, then the cursor.
    trace.clear();
    // A value other than 1, so that the cursor written by back can be seen.
    store32(0x34AFCC, 9);
    guest::mode_one_lists::button(rt, list, 0x02, 1, 0x0F940D);
    EXPECT_EQ(order_without_shows(), (std::vector<GuestVa>{kReset, gva::PlaySfx, gva::RequestScreen}));
    EXPECT_EQ(trace.of(gva::PlaySfx)[0].arg[0], 5178u);
    EXPECT_EQ(trace.of(gva::RequestScreen)[0].arg[0], 24u);
    // Back writes 2 at +8 of effect entry 1; accept on the team choice uses entry 0.
    EXPECT_EQ(load16(0x34A800 + 12 + 8), 2u);
    EXPECT_EQ(load32(0x34AFCC), 1u);
    // Other codes: only the reset.
    trace.clear();
    guest::mode_one_lists::button(rt, list, 0x41, 1, 0x0F940D);
    // Accept has no action on a list screen, so just the arrows return to rest and the index
    // stays.
    EXPECT_EQ(order_without_shows(), (std::vector<GuestVa>{kReset}));
    EXPECT_EQ(load32(kIndex), 0u);
}
}  // namespace
