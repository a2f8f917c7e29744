/*
 * Drives the in-game menu's guest routines, from opening and closing through the per-frame pad
 * watch to the after-match form and the actions of its entries, and checks them by the calls they
 * make and the words they leave in guest memory. The fixture puts recording fakes under them, and
 * calls() turns the record into lists that are compared whole, so order counts as much as content.
 * Where one routine under test calls another, a local CallTrace takes that inner call and keeps it
 * out of the main record. The record grows until it is cleared, so a second comparison in a test
 * needs a clear first.
 */
#include <bit>
#include <functional>

#include "tests/title/screens/screen_fixture.h"
#include "title/input/input_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/sound/sound_play.h"
#include "title/text/text_names.h"

GUEST_EXTERN(ChooseSetupEffectSet, 0x16244A)
GUEST_EXTERN(FindPendingUserMatch, 0x15CCCB)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(PauseCueSounds, 0x13ECB6)
GUEST_EXTERN(PlayCue, 0x13796D)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(ResetAudioCueState, 0x13C917)
GUEST_EXTERN(ResumeCueSounds, 0x13ED1C)
GUEST_EXTERN(SetChosenSide, 0x0EA594)
GUEST_EXTERN(SetFlowChoice4, 0x0EA9FD)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(SetSideTeamId, 0x0EA533)
GUEST_EXTERN(SetupMatchSides, 0x0EB82C)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(TaskSetSolo, 0x12C205)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)

namespace {
using namespace screens;

// kMenuPad holds the opening pad plus one, so that 0 can mean closed: pad 1 is stored as 2.
// kOverlayMenuPad uses -1 for none instead. kMissing is a mask by side, 1 for side 0 and 2 for
// side 1.
constexpr GuestVa kMenuPad = 0x34AF9C, kOpenings = 0x34B4D8, kMenuSound = 0x34B23C, kConfirmFlag = 0x34B240,
                  kSituationFlag = 0x34E10C, kMissing = 0x34B4B0, kOverlayMenuPad = 0x28BD08, kCueFlags = 0x3B4250;
// The two sides' lists lie 44 bytes apart in scratch memory; the first word of each is that side's
// first pad, negative when it has none.
constexpr GuestVa kSideLists = kScreenScratch;
using Calls = std::vector<std::vector<uint32_t>>;

class InGameMenuTest : public ScreenTest {
protected:
    CallTrace trace;
    // The fakes read these members when they are called, so a test changes an answer by assigning
    // here, even after SetUp.
    uint32_t situation = 0, flow_word_h = 0, instance = 0x7700;
    // Indexed by pad number: type 0 makes a pad count as missing, 9 as present.
    std::array<uint32_t, 4> types{9, 9, 9, 9};
    void SetUp() override {
        ScreenTest::SetUp();
        // The result is a float, so it goes back on the x87 stack and not in eax. Adding 0.5 makes
        // the converted level distinguishable from the step: step 3 gives 3.5, which must then
        // turn up among the cue's arguments.
        trace.fake(gva::VolumeStepToLevel, 0, [] { fld(static_cast<double>(loadf32(cpu.esp + 4)) + 0.5); });
        // Each cue gets a new instance number, 0x7700 and then 0x7701, so a test can tell which
        // cue's handle was stored.
        trace.fake(gva::PlayCue, 0, [this] { cpu.eax = instance++; });
        trace.fake(gva::GetMatchSituation, 0, [this] { cpu.eax = situation; });
        trace.fake(gva::GetFlowWordH, 0, [this] { cpu.eax = flow_word_h; });
        trace.fake(gva::SideListAddr, 0, [] { cpu.eax = kSideLists + 44 * stack_arg32(0); });
        // The mask keeps the index inside the four-entry array whatever pad number the guest
        // passes.
        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = types[stack_arg32(0) & 3]; });
        // The answer 7 is looked for later in the menu object, in the after-match test of mode 2.
        trace.fake(gva::FindPendingUserMatch, 7);
        for (GuestVa va : {gva::SetFlyCameraPad, gva::ResetScreenEffects, gva::PauseCueSounds, gva::StopOverlayEffects,
                           gva::ResetTimedSlots, gva::SetCursorList, gva::TaskSetSolo, gva::SndInstanceRelease,
                           gva::ResumeCueSounds, gva::PauseMenuHandleInput, gva::DrawPauseMenu,
                           gva::DrawControllerLostPanel, gva::DrawSideJoinPanel, gva::ResetAudioCueState,
                           gva::SetupMatchSides, gva::SetChosenSide, gva::SetSideTeamId, gva::SetSetupId,
                           gva::ChooseSetupEffectSet, gva::SetFlowChoice4, gva::OpenConfirmList,
                           gva::StartScreenItemEffects, gva::PlaySfx, gva::OpenScreen})
            trace.fake(va);
        // The volume step the opening converts; it reaches VolumeStepToLevel as 3.0f.
        store32(0x389AEC, 3);
        // Bit 2 starts clear: opening must set it, giving 0x43, and closing must clear it again
        // without touching 0x41.
        store32(kCueFlags, 0x41);
        store32(kOverlayMenuPad, 0xFFFFFFFF);
    }
    // Every call with its first arguments: the cue's five, two for the routines taking two, one
    // for those taking one, none otherwise.
    Calls calls() const {
        Calls out;
        for (const GuestCall& c : trace.calls()) {
            // Routines not named below are logged by address alone. PlaySfx is one of them, so its
            // sound id needs a check of its own.
            unsigned n = 0;
            if (c.va == gva::PlayCue)
                n = 5;
            else if (c.va == gva::SetSideTeamId || c.va == gva::SetupMatchSides)
                n = 2;
            else if (c.va == gva::SetFlyCameraPad || c.va == gva::SetCursorList || c.va == gva::TaskSetSolo ||
                     c.va == gva::SndInstanceRelease || c.va == gva::PauseMenuHandleInput ||
                     c.va == gva::DrawControllerLostPanel || c.va == gva::SetChosenSide || c.va == gva::SetSetupId ||
                     c.va == gva::ChooseSetupEffectSet || c.va == gva::SetFlowChoice4 || c.va == gva::OpenScreen ||
                     c.va == gva::VolumeStepToLevel || c.va == gva::OpenConfirmList)
                n = 1;
            std::vector<uint32_t> call{c.va};
            call.insert(call.end(), c.arg, c.arg + n);
            out.push_back(call);
        }
        return out;
    }
    // Negative pads are stored as their 32-bit pattern, so -1 becomes 0xFFFFFFFF in the list.
    void set_side_pads(int32_t a, int32_t b) {
        store32(kSideLists, static_cast<uint32_t>(a));
        store32(kSideLists + 44, static_cast<uint32_t>(b));
    }
};

// The conversion that comes before the cue; with the fake's added half it yields the 3.5 that
// PlayCue is then given.
const std::vector<uint32_t> kLevel35{gva::VolumeStepToLevel, std::bit_cast<uint32_t>(3.0f)};

// The expected list fixes the order: sounds are paused before the menu's own cue starts, and the
// solo task mode comes last.
TEST_F(InGameMenuTest, OpeningRunsItsTwelveStepsAndAlternatesTheCue) {
    store32(kSituationFlag, 1);
    // The argument has a bit above the pad number: the camera is given only 2, while the stored
    // word is the whole argument plus one, 0x103.
    call_guest_v(gva::OpenInGameMenu, {0x102});
    EXPECT_EQ(load32(kMenuPad), 0x103u);
    EXPECT_EQ(calls(), (Calls{{gva::SetFlyCameraPad, 2},
                              {gva::ResetScreenEffects},
                              {gva::PauseCueSounds},
                              kLevel35,
                              {gva::PlayCue, 5296, 0, 10, std::bit_cast<uint32_t>(3.5f), 0},
                              {gva::StopOverlayEffects},
                              {gva::ResetTimedSlots},
                              {gva::SetCursorList, 0x28BFF0},
                              {gva::TaskSetSolo, 1}}));
    EXPECT_EQ(load32(kOpenings), 1u);
    EXPECT_EQ(load32(kMenuSound), 0x7700u);
    EXPECT_EQ(load32(kCueFlags), 0x43u);
    EXPECT_EQ(load32(kSituationFlag), 0u);
    // The count of openings is now 1, which selects the other cue, 5297 in place of 5296.
    trace.clear();
    call_guest_v(gva::OpenInGameMenu, {1});
    EXPECT_EQ(trace.of(gva::PlayCue)[0].arg[0], 5297u);
    EXPECT_EQ(load32(kMenuSound), 0x7701u);
}

// Both close routines must leave the same state; the situation form differs by first asking for
// the match situation and by setting its flag from the answer.
TEST_F(InGameMenuTest, ClosingUndoesTheOpening) {
    const Calls closing{{gva::TaskSetSolo, 0}, {gva::SndInstanceRelease, 0x7700}, {gva::ResumeCueSounds}};
    for (const bool situation_form : {false, true}) {
        SCOPED_TRACE(situation_form);
        store32(kMenuPad, 3);
        store32(kConfirmFlag, 1);
        store32(kMenuSound, 0x7700);
        store32(kCueFlags, 0x43);
        // Zeroed so that the item table address expected below can only come from the close.
        store32(kCurrentItems, 0);
        trace.clear();
        {
            // The situation form makes the same steps itself: a fake at the plain close is never run.
            CallTrace plain;
            if (situation_form) plain.fake(gva::CloseInGameMenu);
            call_guest_v(situation_form ? gva::CloseInGameMenuForSituation : gva::CloseInGameMenu, {});
            Calls expected = closing;
            if (situation_form) expected.insert(expected.begin(), {gva::GetMatchSituation});
            EXPECT_EQ(calls(), expected);
            EXPECT_TRUE(plain.calls().empty());
        }
        EXPECT_EQ(std::vector<uint32_t>({load32(kCurrentItems), load32(kConfirmFlag), load32(kMenuPad), load32(kCueFlags)}),
                  (std::vector<uint32_t>{0x28C480, 0, 0, 0x41}));
        // The instance is released once: a second close releases nothing.
        EXPECT_EQ(load32(kMenuSound), 0u);
        // The first close left the sound handle at 0, and that is what keeps the second from
        // releasing an instance it no longer owns.
        trace.clear();
        call_guest_v(gva::CloseInGameMenu, {});
        EXPECT_TRUE(trace.of(gva::SndInstanceRelease).empty());
    }
    // Situations 20, 23 and 24 raise the flag; 21, between them, shows that the test is not a
    // plain range.
    const struct {
        uint32_t situation, flag;
    } cases[] = {{20, 1}, {23, 1}, {24, 1}, {21, 0}, {0, 0}};
    for (const auto& c : cases) {
        situation = c.situation;
        // Neither 0 nor 1, so both outcomes prove that the flag was written.
        store32(kSituationFlag, 7);
        call_guest_v(gva::CloseInGameMenuForSituation, {});
        EXPECT_EQ(load32(kSituationFlag), c.flag) << c.situation;
    }
}

// Resetting makes no calls and leaves the sound handle alone, so it does not take the place of a
// close: the cue is neither released nor forgotten.
TEST_F(InGameMenuTest, ResetClearsOnlyTheMenuWords) {
    store32(kMenuPad, 2);
    store32(kOverlayMenuPad, 1);
    store32(kMenuSound, 0x7700);
    call_guest_v(gva::ResetInGameMenuState, {});
    EXPECT_EQ(load32(kMenuPad), 0u);
    EXPECT_EQ(load32(kOverlayMenuPad), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kMenuSound), 0x7700u);
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(InGameMenuTest, WatchMatchPadsFrameByFrame) {
    // Flow word H set: nothing at all.
    flow_word_h = 1;
    // The flow word is tested before anything else, so not even the pads' input is handled in such
    // a frame.
    call_guest_v(gva::WatchMatchPads, {});
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::GetFlowWordH});
    flow_word_h = 0;

    // A side is missing when it has a pad and that pad's type is 0. With pads 0 and 2 and type 0
    // at pad 2, only side 1 is marked: mask 2, the menu opened for pad 2, message 3. With both
    // missing the mask is 3, but the menu is opened once, for side 0's pad, and the message is 4.
    const struct {
        const char* name;
        int32_t pad0, pad1;           // the sides' first pads
        std::array<uint32_t, 4> types;
        // Stored as pad plus one, as the opening does. A menu already open is not opened again for
        // a missing pad.
        uint32_t menu_pad;
        // Any value but -1 here suspends the check: pad 2 has type 0 in that case, yet the mask is
        // written as 0 and the join panel is drawn.
        int32_t overlay;
        uint32_t missing;
        std::vector<uint32_t> opened;  // OpenInGameMenu's pads
        bool menu_drawn;
        int32_t message;               // -1 none
        bool overlay_drawn;
    } cases[] = {
        {"all present, menu closed", 0, 1, {9, 9, 9, 9}, 0, -1, 0, {}, false, -1, false},
        {"all present, menu open", 0, 1, {9, 9, 9, 9}, 2, -1, 0, {}, true, -1, false},
        {"a side without a pad is never marked", -1, 1, {0, 9, 9, 9}, 0, -1, 0, {}, false, -1, false},
        {"side 1's pad missing", 0, 2, {9, 9, 0, 9}, 0, -1, 2, {2}, false, 3, false},
        {"missing with the menu open", 0, 2, {9, 9, 0, 9}, 1, -1, 2, {}, false, 3, false},
        {"a pad menu holds the watch", 0, 2, {0, 9, 0, 9}, 0, 1, 0, {}, false, -1, true},
        {"both missing", 3, 2, {9, 9, 0, 0}, 0, -1, 3, {3}, false, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        set_side_pads(c.pad0, c.pad1);
        types = c.types;
        store32(kMenuPad, c.menu_pad);
        store32(kOverlayMenuPad, static_cast<uint32_t>(c.overlay));
        // Not a mask the watch can produce, so each case proves that the word is rewritten every
        // frame, also when no pad is missing.
        store32(kMissing, 0x55);
        // The menu opened by the watch is faked so that it only marks the menu as open.
        CallTrace opens;
        // The watch thus sees an open menu right after opening it, and the cases still expect the
        // lost-pad panel in place of the pause menu in that frame.
        opens.fake(gva::OpenInGameMenu, 0, [] { store32(kMenuPad, stack_arg32(0) + 1); });
        call_guest_v(gva::WatchMatchPads, {});
        std::vector<uint32_t> inputs, opened;
        for (const GuestCall& p : trace.of(gva::PauseMenuHandleInput)) inputs.push_back(p.arg[0]);
        for (const GuestCall& o : opens.calls()) opened.push_back(o.arg[0]);
        // Input is handled for the four pads in order in each case, also while a pad is missing or
        // the overlay is up.
        EXPECT_EQ(inputs, (std::vector<uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(load32(kMissing), c.missing);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(trace.of(gva::DrawPauseMenu).size(), c.menu_drawn ? 1u : 0u);
        const auto message = trace.of(gva::DrawControllerLostPanel);
        // Fatal on a mismatch, because the first element is read next.
        ASSERT_EQ(message.size(), c.message < 0 ? 0u : 1u);
        if (c.message >= 0) {
            EXPECT_EQ(message[0].arg[0], static_cast<uint32_t>(c.message));
        }
        EXPECT_EQ(trace.of(gva::DrawSideJoinPanel).size(), c.overlay_drawn ? 1u : 0u);
    }
}

// The mode picks the cursor list, and the completion words pick between preparing the next match
// and setting the next step. Modes 0 and 4 get a common list and ignore completion and score.
TEST_F(InGameMenuTest, TheAfterMatchMenuByModeAndCompletion) {
    constexpr GuestVa kMode = 0x368338, kDone = 0x368554, kDoneToo = 0x368560, kStep = 0x368318, kStepToo = 0x36831C,
                      kSecond = 0x368558, kSetUp = 0x3685A8, kBehind = 0x34AF98, kMenuObject = 0x2FBCE4;
    // A filler that none of the expected results uses, so a word that must be left alone can be
    // told from one written with 0.
    constexpr uint32_t kUntouched = 0xEE;
    // While a schedule runs, the sides are set up and 0x3685A8 becomes 1. Once done, the step word
    // is 2, 4 or 6 for modes 1 to 3, and one less when the second completion word is set too; mode
    // 3 then also writes 19 to the next word. In mode 3 the last column is 1 when side 0's score
    // is lower, compared as signed: -1 against 2 gives 1, and a draw at 2 gives 0.
    const struct {
        const char* name;
        uint32_t mode, done, done_too;
        int32_t score0, score1;
        Calls calls;  // past the opening
        std::array<uint32_t, 4> words;  // 0x368318, 0x36831C, 0x368558, 0x3685A8
        uint32_t behind;
    } cases[] = {
        {"mode 1, schedule running", 1, 0, 0, 0, 0, {{gva::SetCursorList, 0x28BF2C}, {gva::SetupMatchSides, 1, 1}},
         {kUntouched, kUntouched, kUntouched, 1}, kUntouched},
        {"mode 1 done", 1, 1, 0, 0, 0, {{gva::SetCursorList, 0x28BF5C}}, {2, kUntouched, 1, kUntouched}, kUntouched},
        {"mode 1 done too", 1, 1, 1, 0, 0, {{gva::SetCursorList, 0x28BF5C}}, {1, kUntouched, 1, kUntouched}, kUntouched},
        {"mode 2, schedule running", 2, 0, 0, 0, 0,
         {{gva::SetCursorList, 0x28BF80}, {gva::FindPendingUserMatch}, {gva::SetupMatchSides, 2, 1}},
         {kUntouched, kUntouched, kUntouched, 1}, kUntouched},
        {"mode 2 done", 2, 1, 0, 0, 0, {{gva::SetCursorList, 0x28BFB0}}, {4, kUntouched, 1, kUntouched}, kUntouched},
        {"mode 2 done too", 2, 1, 1, 0, 0, {{gva::SetCursorList, 0x28BFB0}}, {3, kUntouched, 1, kUntouched}, kUntouched},
        {"mode 3 running, side 0 behind", 3, 0, 0, -1, 2,
         {{gva::SetCursorList, 0x28BED8}, {gva::SetupMatchSides, 3, 1}}, {kUntouched, kUntouched, kUntouched, 1}, 1},
        {"mode 3 done too", 3, 1, 1, 2, 2, {{gva::SetCursorList, 0x28BF08}}, {5, 19, 1, kUntouched}, 0},
        {"mode 3 done", 3, 1, 0, 3, 1, {{gva::SetCursorList, 0x28BF08}}, {6, kUntouched, 1, kUntouched}, 0},
        {"mode 0", 0, 1, 1, 0, 0, {{gva::SetCursorList, 0x28BEA8}}, {kUntouched, kUntouched, kUntouched, kUntouched},
         kUntouched},
        {"mode 4", 4, 0, 0, 0, 5, {{gva::SetCursorList, 0x28BEA8}}, {kUntouched, kUntouched, kUntouched, kUntouched},
         kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // Without this fake the opening's own calls would stand in the main record, and the lists
        // would have to repeat them.
        CallTrace opens;
        opens.fake(gva::OpenInGameMenu);
        store32(kSituationFlag, 1);
        store32(kMode, c.mode);
        store32(kDone, c.done);
        store32(kDoneToo, c.done_too);
        store32(0x368458, static_cast<uint32_t>(c.score0));
        store32(0x36845C, static_cast<uint32_t>(c.score1));
        for (const GuestVa w : {kStep, kStepToo, kSecond, kSetUp, kBehind}) store32(w, kUntouched);
        // The menu object is reached through a pointer, so the pointer is aimed at a scratch block
        // whose word at 2676 is watched.
        store32(kMenuObject, kScreenScratch + 0x1000);
        store32(kScreenScratch + 0x1000 + 2676, kUntouched);
        call_guest_v(gva::OpenPostMatchScreen, {});
        EXPECT_EQ(load32(kSituationFlag), 0u);
        ASSERT_EQ(opens.calls().size(), 1u);
        EXPECT_EQ(opens.calls()[0].arg[0], 5u);
        Calls expected{{gva::ResetAudioCueState}};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(calls(), expected);
        EXPECT_EQ(std::vector<uint32_t>({load32(kStep), load32(kStepToo), load32(kSecond), load32(kSetUp)}),
                  std::vector<uint32_t>(c.words.begin(), c.words.end()));
        EXPECT_EQ(load32(kBehind), c.behind);
        // Only mode 2 with its schedule still running stores the pending match, the 7 answered by
        // the fake.
        EXPECT_EQ(load32(kScreenScratch + 0x1000 + 2676), c.mode == 2 && c.done == 0 ? 7u : kUntouched);
    }
}

TEST_F(InGameMenuTest, TheMenuEntryRoutines) {
    // Three different values, so that a swapped side or set-up shows in the arguments: 11 belongs
    // to side 0, 22 to side 1 and 33 is the set-up.
    store32(0x34B4FC, 11);
    store32(0x34B5D4, 22);
    store32(0x368474, 33);
    // Builds the common sequence around the part that varies: sides and set-up first, then the
    // effect set if there is one, then the flow choice.
    const auto reapplied = [](std::initializer_list<std::vector<uint32_t>> effect) {
        Calls c{{gva::SetChosenSide, 0}, {gva::SetSideTeamId, 11, 0}, {gva::SetSideTeamId, 22, 1}, {gva::SetSetupId, 33}};
        c.insert(c.end(), effect.begin(), effect.end());
        c.push_back({gva::SetFlowChoice4, 2});
        return c;
    };
    CallTrace closes;
    closes.fake(gva::CloseInGameMenu);
    // The selector is not passed on as it is: 0 asks for effect set 0, 1 asks for set 2, and 2
    // leaves the effect set alone.
    const struct {
        uint32_t selector;
        std::initializer_list<std::vector<uint32_t>> effect;
    } selectors[] = {{0, {{gva::ChooseSetupEffectSet, 0}}}, {1, {{gva::ChooseSetupEffectSet, 2}}}, {2, {}}};
    for (const auto& s : selectors) {
        // Two guest addresses must behave alike, so both go through the same cases.
        for (const GuestVa entry : {gva::ReapplyMatchChoices, GuestVa{0x0C09DF}}) {
            SCOPED_TRACE(testing::Message() << s.selector << " " << std::hex << entry);
            store32(0x36834C, s.selector);
            trace.clear();
            closes.clear();
            call_guest_v(entry, {0});
            EXPECT_EQ(closes.calls().size(), 1u);
            EXPECT_EQ(calls(), reapplied(s.effect));
        }
    }
    store32(0x36834C, 1);
    // The word the after-match screen sets when side 0 is behind. Nonzero reapplies the choices in
    // full; zero only makes flow choice 1.
    store32(0x34AF98, 1);
    trace.clear();
    closes.clear();
    call_guest_v(gva::ReapplyMatchChoicesIfFlagged, {0});
    EXPECT_EQ(closes.calls().size(), 1u);
    EXPECT_EQ(calls(), reapplied({{gva::ChooseSetupEffectSet, 2}}));
    store32(0x34AF98, 0);
    trace.clear();
    call_guest_v(gva::ReapplyMatchChoicesIfFlagged, {0});
    EXPECT_EQ(calls(), (Calls{{gva::SetFlowChoice4, 1}}));

    trace.clear();
    // The argument 9 is not handed on: the confirm list is opened with 0.
    call_guest_v(gva::OpenInGameConfirmList, {9});
    EXPECT_EQ(load32(kConfirmFlag), 1u);
    EXPECT_EQ(calls(), (Calls{{gva::OpenConfirmList, 0}}));

    trace.clear();
    // With no button bit set the effects are still reset, but the screen stays.
    call_guest_v(gva::LeaveToScreenSix, {0});
    EXPECT_EQ(calls(), (Calls{{gva::ResetScreenEffects}}));
    // Either bit alone is enough to leave.
    for (const uint32_t value : {0x02u, 0x80u}) {
        trace.clear();
        // Cleared each time round, so the 2 read below comes from this press.
        store16(effect_slot(1) + kSlotState, 0);
        call_guest_v(gva::LeaveToScreenSix, {value});
        EXPECT_EQ(calls(), (Calls{{gva::ResetScreenEffects},
                                  {gva::StartScreenItemEffects},
                                  {gva::PlaySfx},
                                  {gva::SetCursorList, 0x28BDA8},
                                  {gva::OpenScreen, 6}}));
        EXPECT_EQ(trace.of(gva::PlaySfx)[0].arg[0], 5178u);
        EXPECT_EQ(load16(effect_slot(1) + kSlotState), 2u);
    }
}
}  // namespace
