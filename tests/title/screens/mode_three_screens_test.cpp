// The screens of competition mode 3: the group's dispatchers over a placed set-up table, the
// pass-through screen 37, and the hub menu (locks, questions, answers, the stage panel).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/common/common_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

// Runs the routines of screens 34 to 37 over faked neighbours and checks calls, answers and guest
// memory. The base fixture places the set-up table and a competition record and clears the words
// that drive the menu's questions. The fixtures for the team choice and the stage chart build on
// it: they run its set-up first and then replace some of its fakes with ones that answer from test
// data. A menu question goes through several calls: one opens the dialog, a later frame reads the
// answer from the dialog words, and the phase word remembers which question was open.
GUEST_EXTERN(PlaySfx, 0x137A0E)

using namespace screens::profile;
namespace dialog = screens::dialog;

namespace {
// Four target addresses indexed by screen minus 34, so screen 35 reads the word at +4.
constexpr GuestVa kSetupCases = 0x0F6E7A;
constexpr GuestVa kCaseAddresses[4] = {0x0F6E53, 0x0F6E5A, 0x0F6E68, 0x0F6E61};  // 34, 35, 36, 37
// The phase is 1 while the save question is open and 2 while the information box is; 0 means
// neither. The opponent word holds an index, or 0xFFFFFFFF for none.
constexpr GuestVa kPhase = 0x36D21C, kMode = 0x368338, kResultRecorded = 0x3685A8, kOpponent = 0x368340,
                  kInfoPending = 0x368554, kInfoShown = 0x368558, kInfoVariant = 0x368560;
constexpr GuestVa kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kRecord = 0x600000;

// Most neighbours answer 7, so a 1 from a routine or dispatcher is its own answer and not a
// leftover eax.
class ModeThree : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<std::vector<uint32_t>> coloured;  // key, r, g, b, a as floats' integer values
    std::vector<std::pair<uint32_t, bool>> shown;
    std::vector<DialogRecord> boxes;  // by id, title, body, flags
    // Read by the fake at call time, so a test can switch from the save question to the
    // information box by setting it to 0.
    uint32_t in_use = 1;

    void SetUp() override {
        ScreenTest::SetUp();
        for (uint32_t i = 0; i < 4; ++i) store32(kSetupCases + 4 * i, kCaseAddresses[i]);
        test_guest_clear(kRecord, 0x1000);
        store32(kPart3Pointer, kRecord);
        // Cleared so that a test starts with no result, no open question and no save running.
        for (GuestVa w : {kPhase, kMode, kResultRecorded, kOpponent, kInfoPending, kInfoShown, kInfoVariant, kCursor,
                          kVariantRequest, kVariantKind, kVariantStep, kVariantState, dialog::kState})
            store32(w, 0);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        for (GuestVa va :
             {gva::RefreshChoiceList, gva::SetupMatchSides, gva::ClearAndRequestScreen, gva::StartScreenItemEffects,
              gva::SetCursorList, gva::InitScreenItemEffects, gva::DrawScreenSprites, gva::DrawScreenTexts,
              gva::DrawCursorList, gva::RunScreenFrame, gva::StorageScreenStep, gva::OpenScreen,
              gva::StartSaveModeThreeDialog, gva::BuildScreenVariant})
            trace.fake(va, 7);
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = in_use; });
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
        trace.fake(gva::DrawScreenItemColoured, 0, [this] {
            std::vector<uint32_t> c = {stack_arg32(0)};
            // The colours arrive as float bits; turned into whole numbers they can be compared
            // exactly with plain lists.
            for (unsigned n = 1; n <= 4; ++n) c.push_back(static_cast<uint32_t>(f32_from_bits(stack_arg32(n))));
            coloured.push_back(c);
        });
        fake_texts_and_dialogs(trace, boxes);
        put_text(descriptor(0), "PLAYER");
    }
    // Sets the record's running word at +4 and its finished word at +8; the default is an
    // unfinished competition.
    static void run(bool active, bool finished = false) {
        store32(kRecord + 4, active ? 1 : 0);
        store32(kRecord + 8, finished ? 1 : 0);
    }
    // Bit 0 of an entry's flag word locks the menu entry.
    static bool disabled(uint32_t e) { return (load32(kEntryFlags + 4 * e) & 1) != 0; }
    // Places a dialog result and runs one menu frame on it. State 3 is an answered dialog with
    // value 1 for yes and 0 for no, state 4 is back, and state 0 means no dialog.
    uint32_t frame(uint32_t state, uint32_t value) {
        store32(dialog::kState, state);
        store32(dialog::kValue0, value);
        return call_guest(gva::ModeThreeMenuFrame, {});
    }
};

TEST_F(ModeThree, GroupDispatch) {
    const GuestVa dispatchers[] = {gva::DispatchModeThreeGroupSetup, gva::DispatchModeThreeGroupDraw,
                                   gva::DispatchModeThreeGroupButton, gva::DispatchModeThreeGroupPadState,
                                   gva::DispatchModeThreeGroupFrame};
    // The screen handlers are faked too, so this test sees nothing but the dispatchers' own
    // choices and answers.
    for (GuestVa va : {gva::ModeThreeMenuDraw, gva::TeamChoiceSetup, gva::TeamChoiceDraw, gva::TeamChoiceButton,
                       gva::TeamChoicePadState, gva::StageChartSetup, gva::StageChartDraw, gva::StageChartButton})
        trace.fake(va, 7);
    // 33 and 38 lie directly beside the group; 0 and 0xFFFFFFFF are the ends of the unsigned
    // range.
    for (const uint32_t n : {33u, 38u, 0u, 0xFFFFFFFFu})
        for (const GuestVa d : dispatchers) EXPECT_EQ(call_guest(d, {n, 0, 0, 0}), 0u) << n;
    EXPECT_TRUE(trace.calls().empty());
    // Set-up: the handlers' answers (7 from every fake) for 34 and 35, 1 for 36 and 37.
    struct Case {
        uint32_t screen, answer;
        GuestVa handler;
    };
    trace.fake(gva::ModeThreeMenuSetup, 7);
    trace.fake(gva::ModeThreeMatchStartSetup, 7);
    // All four fakes answer 7, but for screens 36 and 37 the dispatcher answers 1 in their place.
    for (const Case& c : {Case{34, 7, gva::ModeThreeMenuSetup}, Case{35, 7, gva::TeamChoiceSetup},
                          Case{36, 1, gva::StageChartSetup}, Case{37, 1, gva::ModeThreeMatchStartSetup}}) {
        trace.clear();
        EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupSetup, {c.screen, 20}), c.answer) << c.screen;
        EXPECT_EQ(trace.order(), std::vector<GuestVa>{c.handler}) << c.screen;
    }
    // A target none of the cases: called through the dispatch table, its eax the answer.
    store32(kSetupCases + 4, 0x0F6F00);
    // The changed entry is number 1, screen 35. The address is none of the four known cases, so
    // the dispatcher has to call it and hand on its eax, here 42.
    ScopedFake other(0x0F6F00, [] {
        answer_eax(42);
        ret();
    });
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupSetup, {35, 0}), 42u);

    // Draw, button, pad state, frame.
    trace.fake(gva::ModeThreeMenuButton, 0);
    trace.fake(gva::ModeThreeMenuFrame, 9);
    trace.fake(gva::ReturnOne, 1);
    // Screens 34 and 36 turn the handler's 7 into 1, screen 35 passes it on, and 37 has no draw
    // case and answers 0.
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {34}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {35}), 7u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {36}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {37}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {34, 0x41, 1}), 0u) << "the default handling follows";
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {35, 0x41, 1}), 7u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {36, 0x41, 1}), 1u);
    // The handler gets the code and pad without the screen number in front.
    EXPECT_EQ(trace.of(gva::TeamChoiceButton).back().arg[0], 0x41u);
    EXPECT_EQ(trace.of(gva::TeamChoiceButton).back().arg[1], 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {34, 1, 2, 3}), 0u);
    // The pad-state handler's 7 becomes 1 here, although the same screen's draw and button answers
    // are passed on.
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {35, 1, 2, 3}), 1u);
    EXPECT_EQ(trace.of(gva::TeamChoicePadState).back().arg[2], 3u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {36, 1, 2, 3}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {34}), 9u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {35}), 0u) << "screen 35 has no frame case";
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {36}), 1u);
}

TEST_F(ModeThree, PassThroughScreen) {
    EXPECT_EQ(call_guest(gva::ModeThreeMatchStartSetup, {}), 1u);
    // The choice list is refreshed before the sides are set up, and screen 31 is requested last.
    // The fakes answer 7, so the 1 is the set-up's own.
    EXPECT_EQ(trace.order(),
              (std::vector<GuestVa>{gva::RefreshChoiceList, gva::SetupMatchSides, gva::ClearAndRequestScreen}));
    EXPECT_EQ(trace.of(gva::SetupMatchSides)[0].arg[0], 3u);
    EXPECT_EQ(trace.of(gva::SetupMatchSides)[0].arg[1], 0u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen)[0].arg[0], 31u);
}

// Entry 1 is open only for a running, unfinished competition; entry 2 also stays open once it has
// finished.
TEST_F(ModeThree, LocksAsATable) {
    struct Case {
        bool record, active, finished, one, two;
    };
    // The first row has no record pointer but still marks the record running, so the pointer alone
    // must be enough to lock both entries.
    for (const Case& c : {Case{false, true, false, true, true}, Case{true, false, false, true, true},
                          Case{true, true, true, true, false}, Case{true, true, false, false, false}}) {
        store32(kPart3Pointer, c.record ? kRecord : 0);
        run(c.active, c.finished);
        // Locks from the previous row are removed, so each flag seen below was set by this row's
        // call.
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        store32(kCursor, 2);
        call_guest_v(gva::ModeThreeMenuLockEntries, {});
        EXPECT_EQ(disabled(1), c.one);
        EXPECT_EQ(disabled(2), c.two);
        // The cursor returns to 0 only when the entry under it, number 2, becomes locked.
        EXPECT_EQ(load32(kCursor), c.two ? 0u : 2u);
    }
}

// The set-up installs its own item set for its first steps; after a result the save question,
// its wording by the opponent index, or without a profile the information box once.
TEST_F(ModeThree, SetupAfterAResult) {
    // Holds the current item set at the moment the effects start; looking after the call could
    // show a set put in place later.
    uint32_t items_at_effects = 0;
    trace.fake(gva::StartScreenItemEffects, 0, [&] { items_at_effects = load32(screens::kCurrentItems); });
    run(true);
    EXPECT_EQ(call_guest(gva::ModeThreeMenuSetup, {}), 1u);
    EXPECT_EQ(items_at_effects, 0x285DD0u);
    EXPECT_EQ(trace.of(gva::SetCursorList)[0].arg[0], 0x2B3D60u);
    EXPECT_EQ(shown.at(0), (std::pair<uint32_t, bool>{9, true}));
    EXPECT_TRUE(boxes.empty()) << "no result, no question";

    struct Case {
        uint32_t opponent;
        std::string title, body;
    };
    // An opponent index picks title 429 with text 548, and no opponent picks 419 with 551. The
    // flag false goes with a body composed from the profile's name.
    for (const Case& c : {Case{5, "429", "548:PLAYER"}, Case{0xFFFFFFFF, "419", "551:PLAYER"}}) {
        // Set again in each round because the set-up clears the recorded word once it has asked.
        store32(kMode, 3);
        store32(kResultRecorded, 1);
        store32(kOpponent, c.opponent);
        call_guest(gva::ModeThreeMenuSetup, {});
        EXPECT_EQ(boxes.back(), std::make_tuple(false, c.title, c.body, 2u));
        EXPECT_EQ(load32(kPhase), 1u);
        EXPECT_EQ(load32(kResultRecorded), 0u);
    }
    // Without a profile there is nothing to save to, so the pending information box opens and the
    // phase becomes 2.
    in_use = 0;
    store32(kInfoPending, 1);
    // Variant 1 gives the body 426. The test of the questions leaves this word cleared and expects
    // 427.
    store32(kInfoVariant, 1);
    store32(kResultRecorded, 1);
    call_guest(gva::ModeThreeMenuSetup, {});
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("425"), std::string("426"), 1u));
    EXPECT_EQ(load32(kPhase), 2u);
    // The result is recorded again but no second box may follow; the three boxes are two questions
    // and one information box.
    store32(kResultRecorded, 1);
    call_guest(gva::ModeThreeMenuSetup, {});
    EXPECT_EQ(boxes.size(), 3u) << "the information box once per result";
}

TEST_F(ModeThree, QuestionsAndAnswers) {
    run(true);
    store32(kMode, 3);
    store32(kInfoPending, 1);
    // Accept on entry 0 of a running competition asks before it is replaced.
    EXPECT_EQ(call_guest(gva::ModeThreeMenuButton, {0x41, 0}), 0u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("419"), std::string("420"), 0x102u));
    // This question leaves the phase at 0, so the frame tells it from the save question and the
    // information box by that word.
    EXPECT_EQ(load32(kPhase), 0u);
    // Yes opens screen 35, only while the cursor is on entry 0.
    store32(kCursor, 1);
    // A yes with the cursor elsewhere is left alone: the dialog state stays 3 and no screen opens.
    EXPECT_EQ(frame(3, 1), 0u);
    EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    EXPECT_EQ(load32(dialog::kState), 3u);
    store32(kCursor, 0);
    frame(3, 1);
    EXPECT_EQ(trace.of(gva::OpenScreen).at(0).arg[0], 35u);
    // Using the answer also clears the dialog state, so the next frame does not open the screen
    // again.
    EXPECT_EQ(load32(dialog::kState), 0u);
    // Finished or on another entry: no question.
    boxes.clear();
    // Three presses that must not ask: accept on entry 1, accept on entry 0 of a finished
    // competition, and back.
    store32(kCursor, 1);
    call_guest(gva::ModeThreeMenuButton, {0x41, 0});
    store32(kCursor, 0);
    run(true, true);
    call_guest(gva::ModeThreeMenuButton, {0x01, 0});
    call_guest(gva::ModeThreeMenuButton, {0x82, 0});
    EXPECT_TRUE(boxes.empty());

    // The save question: back refused, no shows the box, yes starts the save.
    store32(kPhase, 1);
    // State 4 is turned back into 2, so the question stays open whatever the value says.
    frame(4, 1);
    EXPECT_EQ(load32(dialog::kState), 2u);
    // No to saving opens the information box, which needs the pending word set at the top of this
    // test.
    frame(3, 0);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("425"), std::string("427"), 1u));
    EXPECT_EQ(load32(kPhase), 2u);
    frame(4, 0);
    EXPECT_EQ(load32(dialog::kState), 2u) << "the information box is not cancelled";
    // In phase 2 an answer of 0 closes the box too; the value plays no part.
    frame(3, 0);
    EXPECT_EQ(load32(dialog::kState), 0u);
    // The box has ended the earlier phase, so the save question is put back by hand to test yes.
    store32(kPhase, 1);
    frame(3, 1);
    EXPECT_EQ(trace.of(gva::StartSaveModeThreeDialog).size(), 1u);

    // The save runs: 1 while it does; its end opens the information box.
    store32(kInfoShown, 0);
    // Equal request and kind words stand for a save under way; the frame then builds the variant
    // and answers 1.
    store32(kVariantRequest, 8);
    store32(kVariantKind, 8);
    EXPECT_EQ(frame(0, 0), 1u);
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 1u);
    // Kind 0 ends the save. That frame still answers 1, clears the request and opens the box.
    store32(kVariantKind, 0);
    const size_t before = boxes.size();
    EXPECT_EQ(frame(0, 0), 1u);
    EXPECT_EQ(load32(kVariantRequest), 0u);
    EXPECT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(std::get<1>(boxes.back()), "425");
}

// The panel: the four table words kept, the background black, the stages by state, the legend and
// texts only while a competition runs.
TEST_F(ModeThree, StagePanel) {
    const GuestVa words[4] = {screens::kCurrentItems, screens::kCurrentStyles, screens::kCurrentTextPairs,
                              screens::kCurrentKeyPairs};
    // Four different values, so the check after the call also catches words restored in the wrong
    // places.
    for (uint32_t i = 0; i < 4; ++i) store32(words[i], 0x1110 + i);
    uint32_t items_at_sprites = 0;
    // Sampled during the sprite pass, since the panel puts the caller's item set back before it
    // returns.
    trace.fake(gva::DrawScreenSprites, 0, [&] { items_at_sprites = load32(screens::kCurrentItems); });
    run(true);
    // States 0, 1 and 2 have a colour each. 3 and 0xFFFFFFFF have none, so their stages are
    // missing from the expected list.
    const uint32_t states[7] = {0, 1, 2, 3, 0, 0xFFFFFFFF, 1};
    // Stage entries lie 20 bytes apart from +0xDE4, with the state in the first word.
    for (uint32_t i = 0; i < 7; ++i) store32(kRecord + 0xDE4 + 20 * i, states[i]);
    call_guest_v(gva::DrawModeThreePanel, {1});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(words[i]), 0x1110 + i);
    EXPECT_EQ(items_at_sprites, 0x285DD0u);
    // The black background 0x99 comes first. Stage i uses key 0x9102 + 0x1000 x i, so 0xC102 and
    // 0xE102, stages 3 and 5, are absent. The last three keys are the legend, in the colours of
    // states 0, 1 and 2.
    const std::vector<std::vector<uint32_t>> want = {
        {0x99, 0, 0, 0, 255},         {0x9102, 133, 16, 17, 172}, {0xA102, 58, 86, 36, 172},
        {0xB102, 100, 100, 100, 172}, {0xD102, 133, 16, 17, 172}, {0xF102, 58, 86, 36, 172},
        {0x100, 133, 16, 17, 172},    {0x101, 58, 86, 36, 172},   {0x102, 100, 100, 100, 172}};
    EXPECT_EQ(coloured, want);
    EXPECT_EQ(trace.of(gva::DrawScreenTexts).size(), 1u);
    EXPECT_EQ(shown.front(), (std::pair<uint32_t, bool>{0x120, true}));

    for (const bool show : {false, true}) {
        coloured.clear();
        shown.clear();
        // The two rounds are a running competition with argument 0 and a stopped one with argument
        // 1. Either is enough to leave just the background.
        run(show ? false : true);
        call_guest_v(gva::DrawModeThreePanel, {show ? 1u : 0u});
        EXPECT_EQ(coloured, (std::vector<std::vector<uint32_t>>{{0x99, 0, 0, 0, 255}}));
        EXPECT_EQ(shown.front(), (std::pair<uint32_t, bool>{0x120, false}));
        EXPECT_EQ(shown.back(), (std::pair<uint32_t, bool>{9, false}));
    }
    // Still the one call from the first drawing, so neither round drew the texts.
    EXPECT_EQ(trace.of(gva::DrawScreenTexts).size(), 1u);
}
// Screen 35 over a choice list of `values`: stepping with wrap, the markers, accept and back, and
// the five bars from the placed statistic tables.
class TeamChoice : public ModeThree {
protected:
    // Two ordinary teams and a stored one; 0x8006 is read from slot 2 of profile 0.
    std::vector<uint32_t> values = {11, 12, 0x8006};
    std::vector<std::pair<uint32_t, float>> segments;  // key, x
    std::map<uint32_t, GuestVa> items;
    std::vector<uint32_t> sounds;
    void SetUp() override {
        ModeThree::SetUp();
        // Replaces the base fixture's fixed 7 with the real length of the list, which is why the
        // base set-up has to run first.
        trace.fake(gva::RefreshChoiceList, 0, [this] { cpu.eax = static_cast<uint32_t>(values.size()); });
        trace.fake(gva::GetChoiceListEntry, 0, [this] { cpu.eax = values.at(stack_arg32(0)); });
        trace.fake(gva::GetChoiceListEntryText, 0, [] {
            put_text(0x5E0000, "TEAM" + std::to_string(stack_arg32(0)));
            cpu.eax = 0x5E0000;
        });
        for (GuestVa va : {gva::CopyScreenItemPosition, gva::ResetSceneModelsAndCamera, gva::ShowSceneModelAt,
                           gva::ApplyTeamToSceneModel, gva::DrawScreenTitle, gva::DrawScreenItemIfShown,
                           gva::DrawProfileCaptionDefault, gva::DrawScreenItemText, gva::DrawScreenItemString,
                           gva::DrawScreenScene, gva::StartSchedule, gva::RequestScreen, gva::DrawModeThreePanel})
            trace.fake(va);
        trace.fake(gva::PlaySfx, 0, [this] { sounds.push_back(stack_arg32(0)); });
        fake_screen_items(trace, items);
        trace.fake(gva::DrawScreenItemAt, 0,
                   [this] { segments.emplace_back(stack_arg32(0), f32_from_bits(stack_arg32(1))); });
        // The statistics of team 11: 94, 95, 4, 100, 0 in the order TeamGetStat0, 1, 3, 2, 4.
        const std::pair<GuestVa, uint32_t> stats[] = {{gva::TeamGetStat0, 94},
                                                      {gva::TeamGetStat1, 95},
                                                      {gva::TeamGetStat3, 4},
                                                      {gva::TeamGetStat2, 100},
                                                      {gva::TeamGetStat4, 0}};
        for (const auto& [va, v] : stats) trace.fake(va, v);
        // A target per bar for ordinary teams; the table filled next serves values with the 0x8000
        // bit.
        const GuestVa unmarked[5] = {0x0F7B6A, 0x0F7B7B, 0x0F7B8C, 0x0F7B9D, 0x0F7BAE};
        for (uint32_t i = 0; i < 5; ++i) store32(0x0F7C43 + 4 * i, unmarked[i]);
        for (uint32_t i = 0; i < 5; ++i) store32(0x0F7C2F + 4 * i, 0x0F7BC0 + 0x10 * i);
        for (uint32_t i = 0; i < 5; ++i) {
            const GuestVa va = 0x5D0000 + 0x20 * i;
            // The x of each bar differs by 1 and carries a half, so a segment's position tells
            // which bar it belongs to and shows a dropped fraction.
            guest_store<float>(va + 8, 300.5f + static_cast<float>(i));
            guest_store<float>(va + 12, 40.0f);
            items[0xE0 + i] = va;
        }
    }
    std::vector<uint32_t> bar_lengths() const {
        std::vector<uint32_t> n(5, 0);
        // at() throws for a key outside the five bars, so stray segments are not miscounted.
        for (const auto& [key, x] : segments) ++n.at(key - 0xE0);
        return n;
    }
};

TEST_F(TeamChoice, SetupStepsAndMarkers) {
    EXPECT_EQ(call_guest(gva::TeamChoiceSetup, {}), 1u);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x285530u);
    const auto copies = trace.of(gva::CopyScreenItemPosition);
    ASSERT_EQ(copies.size(), 2u);
    // Both arrows 0x41 and 0x42 are paired with 0x40, the marker shown at rest.
    EXPECT_EQ(std::make_pair(copies[0].arg[0], copies[0].arg[1]), std::make_pair(0x41u, 0x40u));
    EXPECT_EQ(std::make_pair(copies[1].arg[0], copies[1].arg[1]), std::make_pair(0x42u, 0x40u));
    // This word holds the list length and 0x36D214 the chosen index; stepping wraps between them.
    EXPECT_EQ(load32(0x36D218), 3u);
    EXPECT_EQ(load32(0x36D214), 0u);
    EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).at(0).arg[1], 11u);
    const GuestCall at = trace.of(gva::ShowSceneModelAt).at(0);
    EXPECT_EQ(at.arg[0], 0u);
    EXPECT_EQ(std::vector<float>({at.argf(1), at.argf(2), at.argf(3)}), std::vector<float>({-330.0f, 60.0f, 120.0f}));

    // Left from entry 0 wraps to the last, right from the last to 0, each with a reload.
    shown.clear();
    // Index 0 steps left to 2, the last of three entries, and the scene model is loaded with that
    // entry's value.
    EXPECT_EQ(call_guest(gva::TeamChoiceButton, {0x400, 2}), 1u);
    EXPECT_EQ(load32(0x36D214), 2u);
    EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).back().arg[1], 0x8006u);
    EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>{{0x40, false}, {0x42, true}, {0x41, false}}));
    // Index 2 steps right to 3, which equals the length and wraps to 0.
    call_guest(gva::TeamChoiceButton, {0x800, 2});
    EXPECT_EQ(load32(0x36D214), 0u);
    EXPECT_EQ(shown.back(), (std::pair<uint32_t, bool>{0x41, true}));
    // The list and the stored length are cut together; with the old length a step would reach
    // index 1 and the fake would throw.
    values = {11};
    store32(0x36D218, 1);
    call_guest(gva::TeamChoiceButton, {0x800, 2});
    EXPECT_EQ(load32(0x36D214), 0u);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{5175, 5175, 5175}));
    // One load from the set-up and one from each of the three steps.
    EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).size(), 4u) << "a single entry reloads too";
    EXPECT_EQ(call_guest(gva::TeamChoiceButton, {0x1000, 2}), 1u) << "other codes consumed";

    // The markers rest once the last button's pad has let go with no repeat pending.
    store32(dialog::kLastButtonPad, 2);
    // A pending repeat for pad 2 keeps the lit marker even though nothing is held.
    store32(dialog::kKeyRepeat + 8, 3);
    shown.clear();
    call_guest(gva::TeamChoicePadState, {0, 0, 2});
    EXPECT_TRUE(shown.empty());
    store32(dialog::kKeyRepeat + 8, 0xFFFFFFFF);
    // With the repeat gone, the next two calls each break another condition: a pad that was not
    // the last one, then a held button.
    call_guest(gva::TeamChoicePadState, {0, 0, 1});
    call_guest(gva::TeamChoicePadState, {4, 0, 2});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(call_guest(gva::TeamChoicePadState, {0, 0, 2}), 1u);
    EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, bool>>{{0x42, false}, {0x41, false}, {0x40, true}}));
}

TEST_F(TeamChoice, AcceptStartsTheRunAndBackLeaves) {
    call_guest(gva::TeamChoiceSetup, {});
    // Moves to index 1, so the 12 expected below shows that the schedule receives the list value
    // and not the index.
    call_guest(gva::TeamChoiceButton, {0x800, 0});
    call_guest(gva::TeamChoiceButton, {0x01, 0});
    EXPECT_EQ(load32(kMode), 3u);
    // Accept leaves mode 3, a recorded result and no opponent, the words from which the menu's
    // next set-up asks with title 419.
    EXPECT_EQ(load32(kResultRecorded), 1u);
    EXPECT_EQ(load32(kOpponent), 0xFFFFFFFFu);
    EXPECT_EQ(trace.of(gva::StartSchedule).at(0).arg[0], 12u);
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 34u);
    // Accept writes 2 at +8 of effect entry 0; back, further down, writes it in entry 1, 12 bytes
    // on.
    EXPECT_EQ(load16(0x34A800 + 8), 2u);
    EXPECT_EQ(sounds.back(), 5180u);
    call_guest(gva::TeamChoiceButton, {0x80, 0});
    // Back returns to screen 34 as well but must not start a second schedule.
    EXPECT_EQ(trace.of(gva::StartSchedule).size(), 1u);
    EXPECT_EQ(trace.of(gva::RequestScreen).back().arg[0], 34u);
    EXPECT_EQ(load16(0x34A800 + 12 + 8), 2u);
    EXPECT_EQ(sounds.back(), 5178u);
}

TEST_F(TeamChoice, Bars) {
    call_guest(gva::TeamChoiceSetup, {});
    // The first five shows are compared by position, so those of the set-up have to be removed.
    shown.clear();
    EXPECT_EQ(call_guest(gva::TeamChoiceDraw, {}), 1u);
    using Shown = std::vector<std::pair<uint32_t, bool>>;
    const Shown hidden = {{0xE0, false}, {0xE1, false}, {0xE2, false}, {0xE3, false}, {0xE4, false}};
    EXPECT_EQ(Shown(shown.begin(), shown.begin() + 5), hidden) << "the bars hidden from the sprite pass first";
    EXPECT_EQ(trace.of(gva::DrawModeThreePanel).at(0).arg[0], 0u);
    // The lengths fit (value + 5) / 10: 94 gives 9, 95 gives 10, 4 gives 0, 100 gives 10 and 0
    // gives 0.
    EXPECT_EQ(bar_lengths(), (std::vector<uint32_t>{9, 10, 0, 10, 0}));
    // The last segment is bar 3's tenth, because bar 4 is empty: 303.5 - 198 = 105.5.
    EXPECT_EQ(segments.back().second, 303.5f - 22.0f * 9) << "x - 22n in single precision";
    // The table followed: bars 0 and 2 swapped.
    segments.clear();
    store32(0x0F7C43, 0x0F7B8C);
    store32(0x0F7C43 + 8, 0x0F7B6A);
    call_guest(gva::TeamChoiceDraw, {});
    // Bar 0 now shows the value 4 and bar 2 the value 94, so the statistic follows the table and
    // the position follows the bar.
    EXPECT_EQ(bar_lengths(), (std::vector<uint32_t>{0, 10, 9, 10, 0}));
    // A stored team: its slot's words, by the marked table; a missing item draws no bar.
    store32(0x36D214, 2);
    // Index 2 is the value 0x8006, which leads to slot 2 of profile 0.
    const GuestVa slot = profile(0) + kSlots + kSlotBytes * 2;
    const uint32_t words[5] = {48, 56, 72, 64, 80}, stats[5] = {15, 25, 35, 45, 55};
    for (uint32_t k = 0; k < 5; ++k) store32(slot + words[k], stats[k]);
    // The value 55 would give six segments; without its item the bar must be skipped and the
    // others still drawn.
    items.erase(0xE4);
    segments.clear();
    call_guest(gva::TeamChoiceDraw, {});
    EXPECT_EQ(bar_lengths(), (std::vector<uint32_t>{2, 3, 4, 5, 0}));
    EXPECT_EQ(trace.of(gva::DrawScreenItemText).size(), 0u) << "no label item";
}

// Screen 36: the next stage and opponent, or the closing line; seven rows whatever the states.
class StageChart : public ModeThree {
protected:
    std::map<uint32_t, GuestVa> items;
    std::map<uint32_t, std::string> drawn;  // by key
    // The address the schedule lookup answers; 0 means there is no next opponent.
    GuestVa entry = 0;
    void SetUp() override {
        ModeThree::SetUp();
        for (GuestVa va : {gva::DrawProfileCaption, gva::DrawScreenTitle, gva::RequestScreen}) trace.fake(va);
        fake_screen_items(trace, items);
        trace.fake(gva::DrawScreenItemString, 0, [this] {
            // The string call passes an item's address, not its key, so the key is found by
            // searching the map. This works because each item has an address of its own.
            for (const auto& [key, va] : items)
                if (va == stack_arg32(0)) drawn[key] = text_at(stack_arg32(1));
        });
        trace.fake(gva::FindNextScheduleEntry, 0, [this] { cpu.eax = entry; });
        // Writes the name into the buffer given as second argument, numbered by the first, so the
        // drawn line shows which opponent was asked for.
        trace.fake(gva::CopyScheduleOpponentName, 0,
                   [] { put_text(stack_arg32(1), "OPP" + std::to_string(stack_arg32(0))); });
        trace.fake(gva::PlaySfx);
        for (uint32_t i = 0; i < 7; ++i) store32(0x2B3D9C + 4 * i, 600 + i);
        // Each format has its own separator or letter, so the drawn text reveals which format was
        // used.
        put_text(0x2B3DBC, "%s>%s");
        put_text(0x2B3DC4, "%s@%s");
        put_text(0x2B3DB8, "%s!");
        put_text(0x2B3DCC, "a%d");
        put_text(0x2B3DD0, "b%d");
        uint32_t n = 0;
        // The two lines and the 21 cells take consecutive places 0x20 bytes apart; a row's keys
        // start at 0xA00 + 16 x row.
        for (const uint32_t key : {17u, 18u}) items[key] = 0x5D0000 + 0x20 * n++;
        for (uint32_t i = 0; i < 7; ++i)
            for (uint32_t k = 0; k < 3; ++k) items[0xA00 + 16 * i + k] = 0x5D0000 + 0x20 * n++;
        for (uint32_t i = 0; i < 7; ++i) {
            // Different ranges, 10 to 16 at +12 and 20 to 26 at +16, make swapped columns visible.
            store32(kRecord + 0xDE4 + 20 * i + 12, 10 + i);
            store32(kRecord + 0xDE4 + 20 * i + 16, 20 + i);
        }
    }
};

TEST_F(StageChart, LinesAndRows) {
    // The first two stages are done, so the next one is stage 2 and its name has text id 600 + 2 =
    // 602.
    for (uint32_t i = 0; i < 2; ++i) store32(kRecord + 0xDE4 + 20 * i, 1);
    store32(kRecord + 0xDE4 + 20 * 3, 2);  // behind a stage not reached: not counted
    // The first word of the schedule entry is the opponent's number, which the name fake turns
    // into OPP8.
    store32(0x610000, 8);
    entry = 0x610000;
    call_guest_v(gva::StageChartDraw, {});
    EXPECT_EQ(drawn[17], "445>602");
    EXPECT_EQ(drawn[18], "446@OPP8");
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(drawn[0xA00 + 16 * i], std::to_string(600 + i));
        // The middle column takes the word at +16 and the last one the word at +12, so the columns
        // do not follow the order in the record.
        EXPECT_EQ(drawn[0xA01 + 16 * i], "b" + std::to_string(20 + i));
        EXPECT_EQ(drawn[0xA02 + 16 * i], "a" + std::to_string(10 + i));
    }
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).back().arg[0], 526u);
    const GuestCall caption = trace.of(gva::DrawProfileCaption).at(0);
    EXPECT_EQ(caption.argf(0), -1.0f);
    EXPECT_EQ(caption.argf(1), -1.0f);

    // No opponent: no second line. All seven done: the closing line only; missing keys skipped.
    drawn.clear();
    entry = 0;
    // Removes the middle cell of row 4; the check of a14 shows that the rest of the row is still
    // drawn.
    items.erase(0xA01 + 16 * 4);
    call_guest_v(gva::StageChartDraw, {});
    EXPECT_EQ(drawn.count(18), 0u);
    EXPECT_EQ(drawn.count(0xA01 + 16 * 4), 0u);
    EXPECT_EQ(drawn[0xA02 + 16 * 4], "a14");
    for (uint32_t i = 0; i < 7; ++i) store32(kRecord + 0xDE4 + 20 * i, 1);
    // An opponent is available again, so the missing second line must come from the seven finished
    // stages.
    entry = 0x610000;
    drawn.clear();
    call_guest_v(gva::StageChartDraw, {});
    EXPECT_EQ(drawn[17], "422!");
    EXPECT_EQ(drawn.count(18), 0u);
    // The closing line and 20 cells: 21 less the one removed above.
    EXPECT_EQ(drawn.size(), 1u + 20);
}

TEST_F(StageChart, SetupAndBack) {
    trace.fake(gva::RefreshChoiceList, 5);
    // Called directly, the set-up lets the refreshed list's eax through, here 5; the dispatcher
    // answers 1 for the same screen.
    EXPECT_EQ(call_guest(gva::StageChartSetup, {}), 5u);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x286170u);
    EXPECT_EQ(load32(screens::kCurrentTextPairs), 0x286F70u);
    // The address is +46 from 0x34A800: entry 3 of the 12-byte effect entries, halfword +10. The
    // next check reads its +8.
    EXPECT_EQ(load16(0x34A82E), 102u);
    EXPECT_EQ(load16(0x34A82C), 2u);
    // Accept is consumed with 1 but requests no screen.
    EXPECT_EQ(call_guest(gva::StageChartButton, {0x41, 0}), 1u);
    EXPECT_TRUE(trace.of(gva::RequestScreen).empty());
    call_guest(gva::StageChartButton, {0x02, 0});
    EXPECT_EQ(trace.of(gva::PlaySfx).at(0).arg[0], 5178u);
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 34u);
    // Back writes 2 at +8 of effect entry 1, since 0x14 is 12 + 8.
    EXPECT_EQ(load16(0x34A814), 2u);
}
}  // namespace
