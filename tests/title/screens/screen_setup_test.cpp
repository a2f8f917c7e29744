// The screen framework: requests over frames, SetupScreen's shared steps and its jump table
// (placed permuted, one entry unknown), and the seventeen bodies, each over a trace of its calls.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/input/input_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

// The fakes below are placed by guest address, so the routines used here need a name for theirs.
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(StopHeldSoundC, 0x13F06A)
GUEST_EXTERN(PlayExclusiveSound, 0x13EF83)
GUEST_EXTERN(SetSoundObjectWord476, 0x13F004)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)
GUEST_EXTERN(SetCameraPointA, 0x098E19)
GUEST_EXTERN(SetCameraPointB, 0x098E38)
GUEST_EXTERN(SetCameraPointC, 0x098E57)

using namespace screens;

namespace {
// SetupScreen's jump table: the word for screen number n is at index n - 1. It lies in guest
// memory, so the tests can rewrite it.
constexpr GuestVa kBodyTable = 0xB011E;
constexpr GuestVa kBodyAddresses[17] = {0x0AF3A0, 0x0AF41B, 0x0AF4F5, 0x0AF600, 0x0AF605, 0x0AF66D,
                                        0x0AF705, 0x0AF79D, 0x0AF841, 0x0AF907, 0x0AF9A4, 0x0AFBF3,
                                        0x0AFC0A, 0x0AFD26, 0x0AFE3A, 0x0B00CB, 0x0B00D2};
// The pads' records are 904 bytes apart; the tests read and write this field as a halfword.
GuestVa side_word(uint32_t pad) { return 0x342D9C + 904 * pad; }

// Replaces the routines that SetupScreen and the bodies call with recording fakes, fills the jump
// table and leaves the bodies themselves to run. A typical test seeds memory, calls setup_body and
// then checks the trace and the words written.
class ScreenSetup : public ScreenTest {
protected:
    CallTrace trace;
    // The fakes read these when they are called, so a test can change them between two setups
    // without placing a fake again. Pads 0 and 1 report type 9, pads 2 and 3 type 0.
    uint32_t ntsc = 1, pad_types[4] = {9, 9, 0, 0};
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::IsVideoNtsc, 0, [this] { cpu.eax = ntsc; });
        trace.fake(gva::RandomBelow, 3);
        // Effect id 89 alone is valid and yields the handle 0x500000; other ids give 0.
        trace.fake(gva::IsValidEffectId, 0, [] { cpu.eax = stack_arg32(0) == 89 ? 0x500000 : 0; });
        // The mask keeps the index inside the four entries, even for a pad of 0xFFFFFFFF.
        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = pad_types[stack_arg32(0) & 3]; });
        trace.fake(gva::VolumeStepToLevel, 0, [] { fld(0.75); });
        // Finds an item without a real key table: the index is the key's low three bits, so key 23
        // gives item 7 and key 52 item 4.
        trace.fake(gva::FindScreenItem, 0, [] { cpu.eax = stack_arg32(0) & 7; });
        // The remaining callees return 0 and are only recorded.
        for (const GuestVa va :
             {gva::ShowOnlyScreenQuads, gva::HideScreenQuads, gva::StopHeldSoundC, gva::UpdateScreenEffectSlots,
              gva::ResetScreenEffectSlots, gva::DispatchScreenSetup, gva::SetScreenItemShown, gva::LoadOptionValues,
              gva::ShowOptionValues, gva::ArmScreenEffectEntry, gva::PlaceCursorEffects, gva::PlayExclusiveSound,
              gva::SetSoundObjectWord476, gva::SelectSetupForSettings, gva::GetButtonConfigCode,
              gva::SetActionButton, gva::StartScreenItemEffect, gva::InitScreenItemEffects, gva::SetCursorList,
              gva::ResetProfileAndPage, gva::StartScreenItemEffects, gva::StopEffect, gva::SetControllerSide,
              gva::SetControllerSlotWord2, gva::SetSideStageItemsShown, gva::PrepareTeamChoiceLists,
              gva::ApplySideTeamTextures, gva::SetSceneModelVisible, gva::SetSceneModelPosition, gva::SetCameraPointA,
              gva::SetCameraPointB, gva::SetCameraPointC, gva::SetupCustomTeamChoiceScreen,
              gva::SetupTeamEditorScreen})
            trace.fake(va, 0);
        // The table in body order: number n runs body n - 1; number 18 an unknown entry.
        for (uint32_t n = 0; n < 17; ++n) store32(kBodyTable + 4 * n, kBodyAddresses[n]);
        // Number 18 is the last one with a table entry. Its address matches none of the bodies
        // above and serves the test of an unknown entry.
        store32(kBodyTable + 4 * 17, 0x0E0000);
        store32(kCurrentScreen, 7);
    }
    // SetupScreen of `number` with the table's entry for it naming `body`.
    void setup_body(GuestVa body, uint32_t number = 3) {
        // Lets a body run under a chosen screen number, which proves that the table decides and
        // not the number. The entry stays changed for the rest of the test. The trace is cleared
        // so that it holds this setup alone.
        store32(kBodyTable + 4 * (number - 1), body);
        trace.clear();
        call_guest_v(gva::SetupScreen, {number});
    }
    // Collects argument n from the calls to one routine, in call order; an empty result means it
    // was not called.
    std::vector<uint32_t> args_of(GuestVa va, unsigned n) const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.of(va)) out.push_back(c.arg[n]);
        return out;
    }
    void expect_tables(GuestVa s, GuestVa i, GuestVa t, GuestVa k) const {
        EXPECT_EQ(load32(kCurrentStyles), s);
        EXPECT_EQ(load32(kCurrentItems), i);
        EXPECT_EQ(load32(kCurrentTextPairs), t);
        EXPECT_EQ(load32(kCurrentKeyPairs), k);
    }
    // Maps an item's key to the flag it was last given, so a later call for the same key replaces
    // the earlier one.
    std::map<uint32_t, uint32_t> shown() const {
        std::map<uint32_t, uint32_t> out;
        for (const GuestCall& c : trace.of(gva::SetScreenItemShown)) out[c.arg[0]] = c.arg[1];
        return out;
    }
};

// ---- Requests ------------------------------------------------------------------------------

TEST_F(ScreenSetup, RequestsOpenOnceTheirTransitionRunsOut) {
    // Steps of 1/8 are exact in binary: a transition of 0.5 runs out after four frames, with no
    // rounding to allow for.
    guest_store<float>(kFrameStep, 0.125f);
    store32(kOverlayMode, 0);
    store32(kOverlayPhase, 0);
    trace.fake(gva::OpenScreen, 0);
    // Runs the request step directly as a host routine, one call for one frame.
    const auto frame = [] {
        guest::HostRoutine rt;
        guest::step_screen_request(rt, 0x0ADE22);
    };
    call_guest(gva::RequestScreen, {9});
    frame();
    EXPECT_EQ(guest_load<float>(kScreenTransition), 0.375f);
    // The first request has already used one frame. The new one replaces the screen and sets the
    // time back to 0.5, so screen 9 is not opened.
    EXPECT_EQ(call_guest(gva::RequestScreen, {12}), 12u);  // restarts at 0.5
    // Three frames leave 0.125 and open nothing; the fourth reaches 0 and opens screen 12.
    for (int f = 0; f < 3; ++f) frame();
    EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    frame();
    EXPECT_EQ(args_of(gva::OpenScreen, 0), std::vector<uint32_t>{12});
    frame();  // run out: nothing more
    EXPECT_EQ(trace.of(gva::OpenScreen).size(), 1u);

    // Held a frame at a time while the overlay takes names or nothing is requested.
    for (const auto& [mode, requested] : {std::pair{1u, 5u}, std::pair{0u, kNoRequest}}) {
        trace.clear();
        store32(kOverlayMode, mode);
        store32(kRequestedScreen, requested);
        // One step away from running out, so without the hold the very first frame would finish
        // the transition.
        store32(kScreenTransition, f32_bits(0.125f));
        for (int f = 0; f < 3; ++f) {
            frame();
            // 0x3C888889 is 1/60 as a float. The time is put back to it in each held frame, so the
            // request stays ready and a later frame can still open it.
            EXPECT_EQ(load32(kScreenTransition), 0x3C888889u);
        }
        EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    }
    // Dropped while the overlay has another phase.
    store32(kOverlayMode, 2);
    // With mode 2 and phase 2 the time runs out and stays 0, and the second frame does not try
    // again. The requested number remains in memory although nothing was opened.
    store32(kOverlayPhase, 2);
    store32(kRequestedScreen, 5);
    store32(kScreenTransition, f32_bits(0.125f));
    frame();
    frame();
    EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    EXPECT_EQ(guest_load<float>(kScreenTransition), 0.0f);
    EXPECT_EQ(load32(kRequestedScreen), 5u);
}

TEST_F(ScreenSetup, OpenAndClearAndRequest) {
    trace.fake(gva::SetupScreen, 0);
    store32(kOverlayMode, 3);
    store32(kOverlayPhase, 2);
    store32(kRequestedScreen, 4);
    store32(kScreenTransition, f32_bits(0.25f));
    // Opening resets the overlay's mode and phase before handing the number on, and leaves a
    // pending request and its time as they were.
    call_guest_v(gva::OpenScreen, {11});
    EXPECT_EQ(load32(kOverlayMode), 0u);
    EXPECT_EQ(load32(kOverlayPhase), 0u);
    EXPECT_EQ(args_of(gva::SetupScreen, 0), std::vector<uint32_t>{11});
    EXPECT_EQ(load32(kRequestedScreen), 4u);
    EXPECT_EQ(guest_load<float>(kScreenTransition), 0.25f);
    // Opens screen 1. The trace was not cleared, so the earlier 11 still comes first in the list.
    call_guest_v(gva::OpenFirstScreen, {});
    EXPECT_EQ(args_of(gva::SetupScreen, 0), (std::vector<uint32_t>{11, 1}));

    store32(kOverlayMode, 3);
    // The number is stored and returned unchanged, even 0xFFFFFFFF, while the overlay mode is
    // cleared and the time starts at 0.5.
    EXPECT_EQ(call_guest(gva::ClearAndRequestScreen, {0xFFFFFFFF}), 0xFFFFFFFFu);
    EXPECT_EQ(load32(kOverlayMode), 0u);
    EXPECT_EQ(load32(kRequestedScreen), 0xFFFFFFFFu);
    EXPECT_EQ(guest_load<float>(kScreenTransition), 0.5f);
}

// ---- SetupScreen's frame ------------------------------------------------------------------------

TEST_F(ScreenSetup, SharedStepsAndTheOtherScreens) {
    // Seeds the two words with values other than those the shared steps must leave, 0 and 0x3C00.
    store32(kConfirmChoice, 5);
    store32(kRepeatMask, 0);
    call_guest_v(gva::SetupScreen, {5});  // body 0x0AF605
    // These five calls come first, in this order, before the body's own. Other tests rely on it:
    // index 5 of the trace is a body's first call.
    EXPECT_EQ(trace.order().at(0), gva::ShowOnlyScreenQuads);
    EXPECT_EQ(trace.order().at(1), gva::HideScreenQuads);
    EXPECT_EQ(trace.order().at(2), gva::StopHeldSoundC);
    EXPECT_EQ(trace.order().at(3), gva::UpdateScreenEffectSlots);
    EXPECT_EQ(trace.order().at(4), gva::ResetScreenEffectSlots);
    EXPECT_EQ(trace.calls().at(0).arg[0], 0u);
    EXPECT_EQ(trace.calls().at(1).arg[1], 0u);
    EXPECT_EQ(load32(kConfirmChoice), 0u);
    // Sets bits 10 to 13.
    EXPECT_EQ(load32(kRepeatMask), 0x3C00u);
    EXPECT_EQ(load32(kCurrentScreen), 5u);
    expect_tables(0x273F50, 0x274BC8, 0x274CE0, 0x274CE4);

    trace.clear();
    call_guest_v(gva::SetupScreen, {1});  // screen 1 keeps the slots; its body does nothing here
    EXPECT_TRUE(trace.of(gva::UpdateScreenEffectSlots).empty());

    // Numbers outside 1 to 18 have no table entry and go to DispatchScreenSetup instead.
    for (const uint32_t number : {0u, 19u, 0xFFFFFFFFu}) {
        trace.clear();
        store32(kCurrentScreen, 6);
        call_guest_v(gva::SetupScreen, {number});
        const GuestCall d = trace.of(gva::DispatchScreenSetup).at(0);
        EXPECT_EQ(d.arg[0], number);
        // The second argument is the screen that was current before the call, so it must be read
        // before the new number is stored.
        EXPECT_EQ(d.arg[1], 6u);
        EXPECT_EQ(load32(kCurrentScreen), number);
        // 19 updates the effect slots, while 0 and 0xFFFFFFFF skip it as screen 1 does, which fits
        // a signed comparison with 1.
        EXPECT_EQ(trace.of(gva::UpdateScreenEffectSlots).size(), number == 19 ? 1u : 0u);
    }
    // An entry naming no body is jumped to.
    ScopedFake unknown(0x0E0000, [] { store32(0x400000, 0x77); ret(); });
    store32(kCurrentScreen, 6);
    // The fake at the unknown address writes 0x77, which proves that control arrived there.
    call_guest_v(gva::SetupScreen, {18});
    EXPECT_EQ(load32(0x400000), 0x77u);
}

// ---- Part A bodies ---------------------------------------------------------------------------------

TEST_F(ScreenSetup, AttractScreen) {
    // The body makes 5 the current screen while it sets its items, and the real number is in place
    // again afterwards: the check at the end of the loop expects 9.
    trace.fake(gva::SetScreenItemShown, 0, [] { EXPECT_EQ(load32(kCurrentScreen), 5u); });
    for (const uint32_t video : {1u, 0u}) {
        ntsc = video;
        store16(effect_slot(2) + kSlotEffect, 0);
        setup_body(0x0AF3A0, 9);
        expect_tables(0x275170, 0x2759E0, 0x275AA4, 0x275AA8);
        // The video standard picks one of two items: 112 is shown for NTSC and 113 otherwise, and
        // the other one is switched off explicitly.
        EXPECT_EQ(shown().at(112), video);
        EXPECT_EQ(shown().at(113), 1 - video);
        EXPECT_EQ(load16(effect_slot(2) + kSlotEffect), 93u);
        EXPECT_EQ(load32(kCurrentScreen), 9u);
    }
}

TEST_F(ScreenSetup, LoadingScreen) {
    struct Case {
        uint32_t mode, flag;
        bool pictures;
    };
    // Only mode 3 with flag 0 takes the plain variant; setting the flag or changing the mode to 2
    // brings the pictures back.
    for (const Case& c : {Case{3, 0, false}, Case{3, 1, true}, Case{2, 0, true}}) {
        store32(0x368338, c.mode);
        store32(0x36833C, c.flag);
        // Starts at 9, a value the fake RandomBelow does not return, so the 3 found later must
        // come from the random choice among 5.
        store32(0x34A90C, 9);
        // Nonzero markers, since both variants must clear these three words.
        for (const GuestVa w : {0x3438E8u, 0x34AEECu, 0x34AEE8u}) store32(w, 0x42);
        setup_body(0x0AF41B);
        if (c.pictures) {
            expect_tables(0x273F50, 0x274790, 0x274934, 0x274938);
            EXPECT_EQ(args_of(gva::RandomBelow, 0), std::vector<uint32_t>{5});
            EXPECT_EQ(load32(0x34A90C), 3u);
        } else {
            expect_tables(0x273F50, 0x28A5A0, 0x28AF40, 0x28B050);
            EXPECT_TRUE(trace.of(gva::RandomBelow).empty());
            EXPECT_TRUE(trace.of(gva::SetScreenItemShown).empty());
        }
        EXPECT_EQ(trace.of(gva::ResetScreenEffectSlots).size(), 2u);  // the frame's and the body's
        for (const GuestVa w : {0x3438E8u, 0x34AEECu, 0x34AEE8u}) EXPECT_EQ(load32(w), 0u);
    }
}

TEST_F(ScreenSetup, ProgressBarGeometry) {
    // Bar items at index 2 of both arrays, length 40; the style's anchor 0.25 and scale 1.5.
    write_item(0x274790 + 28 * 1, {kShown, 3, 100.0f, 5.0f, 40.0f, 1.0f});
    write_item(0x28A5A0 + 28 * 1, {kShown, 3, 200.0f, 5.0f, 20.0f, 1.0f});
    // Style 3 is the one both bar items name. Its anchor of 0.25 is what the body turns into a
    // shift of the items.
    write_style(0x273F50, 3, {0, 0.25f, 0, 1.5f, 0});
    setup_body(0x0AF4F5);
    EXPECT_EQ(args_of(gva::FindScreenItem, 1), (std::vector<uint32_t>{0x274938, 0x28B050}));
    EXPECT_EQ(guest_load<float>(0x34A7F0), 40.0f);
    // The full length is the item's length times the style's scale: 40 * 1.5 = 60.
    EXPECT_EQ(guest_load<float>(0x34A7F4), 60.0f);
    // An item moves by anchor times its own length: 100 + 0.25 * 40 = 110, and 200 + 0.25 * 20 =
    // 205.
    EXPECT_EQ(guest_load<float>(0x274790 + 28 + kItemX), 110.0f);
    EXPECT_EQ(guest_load<float>(0x28A5A0 + 28 + kItemX), 205.0f);
    // The anchor is set to 0 once it has been applied. Without that, the second setup below would
    // shift the items again, to 120 and 210.
    EXPECT_EQ(guest_load<float>(0x273F50 + 44 * 3 + kStyleX), 0.0f);
    expect_tables(0x273F50, 0x274A68, 0x274BB8, 0x274BBC);
    EXPECT_EQ(shown().count(112), 1u);
    setup_body(0x0AF4F5);  // again: nothing shifts, the full length is set again
    EXPECT_EQ(guest_load<float>(0x274790 + 28 + kItemX), 110.0f);
    EXPECT_EQ(guest_load<float>(0x28A5A0 + 28 + kItemX), 205.0f);
    EXPECT_EQ(guest_load<float>(0x34A7F4), 60.0f);
}

TEST_F(ScreenSetup, PlainBodies) {
    // A marker that the empty body must leave in place, since it selects no tables.
    store32(kCurrentItems, 0x1234);
    setup_body(0x0AF600);
    EXPECT_EQ(load32(kCurrentItems), 0x1234u);
    EXPECT_EQ(trace.order().size(), 5u);  // only the frame's calls
    setup_body(0x0AF605);
    expect_tables(0x273F50, 0x274BC8, 0x274CE0, 0x274CE4);
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(ScreenSetup, OptionScreens) {
    // One row for each option body: the option rows it loads, whether it loads them before
    // selecting its tables, the four tables, the cursor layout, the backdrop entry and the slot
    // for the entry effect.
    struct Case {
        GuestVa body, rows;
        bool rows_first;
        GuestVa s, i, t, k, layout;
        uint32_t backdrop, entry_slot;
    };
    const Case cases[] = {
        {0x0AF66D, 0x28C170, true, 0x276998, 0x2780F0, 0x278614, 0x278640, 0x28B250, 5, 6},
        {0x0AF705, 0x28C110, true, 0x276998, 0x277910, 0x27802C, 0x278068, 0x28B1E0, 5, 2},
        {0x0AF79D, 0x28C1E0, false, 0x276998, 0x278698, 0x278E60, 0x278EA8, 0x28B288, 4, 2},
        {0x0AF841, 0x28C234, false, 0x276998, 0x278F38, 0x2793EC, 0x279420, 0x28B2D0, 5, 2},
        {0x0AF907, 0x28C1AC, true, 0x276998, 0x279478, 0x279A98, 0x279AB0, 0x28B228, 5, 2},
    };
    store32(0x389AE8, 3);
    store32(0x389AF0, 17);
    store32(0x389AF4, 80);
    for (const Case& c : cases) {
        // Clears the slots, so the effect and state found later were set by this screen and not by
        // the one before.
        for (uint32_t n = 0; n < 22; ++n) store32(effect_slot(n) + 8, 0);
        store32(effect_slot(18) + kSlotPeriod, 0);
        store32(effect_slot(19) + kSlotPeriod, 0);
        bool tables_at_rows = false;
        // Placed again for each case because it compares with that case's items. It notes whether
        // the tables were already selected when the rows were loaded, a difference the final
        // memory would not show.
        trace.fake(gva::LoadOptionValues, 0, [&] { tables_at_rows = load32(kCurrentItems) == c.i; });
        // Not 0, to show that opening an option screen puts the cursor back on the first row.
        store32(kCursorIndex, 4);
        setup_body(c.body);
        EXPECT_EQ(args_of(gva::LoadOptionValues, 0), std::vector<uint32_t>{c.rows}) << std::hex << c.body;
        EXPECT_EQ(tables_at_rows, !c.rows_first) << std::hex << c.body;
        expect_tables(c.s, c.i, c.t, c.k);
        EXPECT_EQ(load32(kCursorIndex), 0u);
        const GuestCall values = trace.of(gva::ShowOptionValues).at(0);
        EXPECT_EQ(values.arg[0], c.layout);
        EXPECT_EQ(values.arg[1], c.i);
        EXPECT_EQ(values.arg[2], c.k);
        EXPECT_EQ(args_of(gva::ArmScreenEffectEntry, 0), std::vector<uint32_t>{c.backdrop});
        EXPECT_EQ(load16(effect_slot(c.entry_slot) + kSlotEffect), 102u);
        EXPECT_EQ(load16(effect_slot(c.entry_slot) + kSlotState), 2u);
        // Slots 18 and 19 get opposite settings: one runs on a timer and the other is held off.
        EXPECT_EQ(load32(effect_slot(18) + kSlotPeriod), kSlotTimed);
        EXPECT_EQ(load32(effect_slot(19) + kSlotPeriod), kSlotNever);
        EXPECT_EQ(args_of(gva::PlaceCursorEffects, 0), std::vector<uint32_t>{c.layout});
        EXPECT_EQ(trace.of(gva::SelectSetupForSettings).size(), c.body == 0x0AF907 ? 1u : 0u);
        if (c.body == 0x0AF907) {
            // Index 5 is the first call after the five shared ones, so the setup is selected
            // before the rows are loaded.
            EXPECT_EQ(trace.order().at(5), gva::SelectSetupForSettings);
        }
    }
    EXPECT_EQ(load32(0x34AFA0), 3u);  // the camera view's value, from the view options
}

TEST_F(ScreenSetup, SoundScreenPlaysAtItsLevel) {
    store32(0x389AF0, 17);
    store32(0x389AF4, 80);
    // The stored step is an integer; it must be converted to the float 80.0, not passed on as raw
    // bits.
    trace.fake(gva::VolumeStepToLevel, 0, [] {
        EXPECT_EQ(f32_from_bits(stack_arg32(0)), 80.0f);
        fld(0.75);
    });
    setup_body(0x0AF841);
    const GuestCall play = trace.of(gva::PlayExclusiveSound).at(0);
    // The sound number comes from 0x389AF0 and the level is what VolumeStepToLevel returned, not
    // the stored 80.
    EXPECT_EQ(play.arg[0], 17u);
    EXPECT_EQ(play.argf(1), 0.75f);
    // 0x3F6E147B is 0.93 as a float. It is set last, after the sound has been started.
    EXPECT_EQ(args_of(gva::SetSoundObjectWord476, 0), std::vector<uint32_t>{0x3F6E147B});
    EXPECT_EQ(trace.order().back(), gva::SetSoundObjectWord476);
}

// ---- Part B bodies -----------------------------------------------------------------------------------

TEST_F(ScreenSetup, ControllerConfiguration) {
    // Action a's bit is a; configuration row c's column b holds 1 << (b + c) for b < 8 - c, so a
    // row misses its last c actions' bits.
    for (uint32_t a = 0; a < 8; ++a) store32(0x28B3AC + 4 * a, a + 32);  // taken modulo 32
    // Stands in for the configuration table. Row 2, column 3 gives 1 << 5, the bit of action 5;
    // past bit 7 it gives 0, which matches no action.
    trace.fake(gva::GetButtonConfigCode, 0, [] {
        const uint32_t c = stack_arg32(0), b = stack_arg32(1);
        cpu.eax = b + c < 8 ? 1u << (b + c) : 0;
    });
    store32(0x34AFD8, 2);
    // Odd items start shown and even ones hidden, so that both directions of change can be seen.
    for (uint32_t i = 0; i < 8; ++i) write_item(0x279B48 + 28 * i, {i % 2 ? kShown : 0u, 0, 0, 0});
    store32(0x34AF2C, 9);
    store32(0x34AF3C, 9);
    setup_body(0x0AF9A4);
    expect_tables(0x276998, 0x279B48, 0x279FC4, 0x279FD8);
    // The pad number 2 is copied from 0x34AFD8.
    EXPECT_EQ(load32(0x34AEF8), 2u);
    EXPECT_EQ(load32(0x28B3A4), 1u);
    EXPECT_EQ(args_of(gva::PlaceCursorEffects, 0), std::vector<uint32_t>{0x28B668});
    const auto sets = trace.of(gva::SetActionButton);
    // Five configurations times eight actions; the ASSERT guards the indexing below.
    ASSERT_EQ(sets.size(), 40u);
    for (uint32_t c = 0; c < 5; ++c) {
        for (uint32_t a = 0; a < 8; ++a) {
            const GuestCall& s = sets[8 * c + a];
            // The first argument starts at -1, so the first row is passed as 0xFFFFFFFF and the
            // last as 3.
            EXPECT_EQ(s.arg[0], c - 1);
            EXPECT_EQ(s.arg[1], a);
            // The button is the column holding the action's bit: in row 2, action 5 is found in
            // column 3. Action 1 is not in that row, and 8 stands for not found.
            EXPECT_EQ(s.arg[2], a >= c ? a - c : 8u) << c << " " << a;
        }
    }
    // Keys 52..58 map to items 4, 5, 6, 7, 0, 1, 2 (the fake's key & 7).
    const bool want[8] = {false, false, false, true, true, true, false, true};  // items 0..7 after
    // Item 3 belongs to none of these keys and keeps its shown bit. Item 1 goes from shown to
    // hidden, item 4 the other way.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load32(0x279B48 + 28 * i) & 1, want[i] ? 1u : 0u) << i;
    EXPECT_EQ(load32(0x34AF2C), 0u);
    EXPECT_EQ(load32(0x34AF3C), 0u);
    const GuestCall effect = trace.of(gva::StartScreenItemEffect).at(0);
    EXPECT_EQ(effect.arg[0], 10u);
    EXPECT_EQ(effect.argf(1), 10.0f);
    EXPECT_EQ(effect.argf(2), 25.0f);
}

TEST_F(ScreenSetup, MenusAndTheMainMenu) {
    setup_body(0x0AFBF3);
    // The item effects are initialised before the cursor list is set.
    EXPECT_EQ(trace.order().at(5), gva::InitScreenItemEffects);
    EXPECT_EQ(args_of(gva::SetCursorList, 0), std::vector<uint32_t>{0x28BDA8});

    // Must be 0 after the setup: the main menu closes an overlay that is still open.
    store32(kOverlayMode, 2);
    write_item(kSharedItems + 28 * 7, {kShown, 0, 0, 0});  // key 23 -> item 7
    for (const uint32_t video : {1u, 0u}) {
        ntsc = video;
        setup_body(0x0AFC0A);
        // Resets 1, 2 and 3 in turn, the first with 0xFFFFFFFF as its second argument.
        EXPECT_EQ(args_of(gva::ResetProfileAndPage, 0), (std::vector<uint32_t>{1, 2, 3}));
        EXPECT_EQ(trace.of(gva::ResetProfileAndPage).at(0).arg[1], 0xFFFFFFFFu);
        EXPECT_EQ(load32(kOverlayMode), 0u);
        EXPECT_EQ(args_of(gva::SetCursorList, 0), std::vector<uint32_t>{0x28BE00});
        EXPECT_EQ(trace.of(gva::FindScreenItem).at(0).arg[1], kSharedKeyPairs);
        EXPECT_EQ(load32(kSharedItems + 28 * 7), 0u);
        EXPECT_EQ(trace.of(gva::StartScreenItemEffects).size(), 1u);
        // The effect to stop depends on the video standard. The fake knows 89 alone, so for 90 the
        // lookup gives 0 and StopEffect must not be called with it.
        EXPECT_EQ(args_of(gva::IsValidEffectId, 0).back(), video ? 89u : 90u);
        EXPECT_EQ(args_of(gva::StopEffect, 0), video ? std::vector<uint32_t>{0x500000} : std::vector<uint32_t>{});
        // A pad with a type gets -1 and a pad of type 0 gets -2; with the fixture's types those
        // are pads 0 and 1, and 2 and 3.
        for (uint32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(load16(side_word(pad)), pad < 2 ? 0xFFFFu : 0xFFFEu);
    }
}

TEST_F(ScreenSetup, SideSelection) {
    // Runs once with a pad chosen and once with none (-1); the body passes the number on unchanged
    // in both cases.
    for (const uint32_t pad : {1u, 0xFFFFFFFFu}) {
        store32(0x368338, 2);
        store32(0x34AFD8, pad);
        // The keys are halfwords in guest memory, and the fake reduces them: 0x13 & 7 = 3 and 0x15
        // & 7 = 5.
        store16(0x28B5F8, 0x13);  // -> item 3
        store16(0x28B60C, 0x15);  // -> item 5
        write_item(0x27E830 + 28 * 3, {kShown, 0, 0, 0});
        write_item(0x27E830 + 28 * 5, {kShown, 0, 0, 0});
        for (uint32_t p = 0; p < 4; ++p) store16(0x34389C + 2 * p, 5);
        store32(0x34AF20, 1);
        setup_body(0x0AFD26);
        EXPECT_EQ(load32(0x368338), 0u);
        expect_tables(0x27CE10, 0x27E830, 0x27F668, 0x27F680);
        EXPECT_EQ(load16(effect_slot(2) + kSlotEffect), 98u);
        EXPECT_EQ(load16(effect_slot(3) + kSlotEffect), 102u);
        EXPECT_EQ(load16(effect_slot(3) + kSlotState), 2u);
        EXPECT_EQ(args_of(gva::SetControllerSide, 0), std::vector<uint32_t>{pad});
        EXPECT_EQ(args_of(gva::SetControllerSlotWord2, 0), std::vector<uint32_t>{pad});
        EXPECT_EQ(load32(0x27E830 + 28 * 3), 0u);
        EXPECT_EQ(load32(0x27E830 + 28 * 5), 0u);
        EXPECT_EQ(shown().at(1365), 1u);
        EXPECT_EQ(shown().at(1366), 1u);
        for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(load16(0x34389C + 2 * p), 0u);
        EXPECT_EQ(load32(0x34AF20), 0u);
        // The pad number is used up: it is handed to the two controller calls and is then set to
        // -1.
        EXPECT_EQ(load32(0x34AFD8), 0xFFFFFFFFu);
    }
}

TEST_F(ScreenSetup, TeamSelection) {
    std::vector<std::vector<float>> points;
    // Reads the point during the call, as the pointer's target may be reused for the next model.
    trace.fake(gva::SetSceneModelPosition, 0, [&] {
        const GuestVa p = stack_arg32(1);
        points.push_back({guest_load<float>(p), guest_load<float>(p + 4), guest_load<float>(p + 8)});
    });
    // Stored as halfwords 0, 1, -2 and 3. The body widens them with their sign, so -2 becomes
    // 0xFFFFFFFE in the word array at 0x343888.
    for (uint32_t k = 0; k < 4; ++k) store16(side_word(k), static_cast<uint16_t>(k == 2 ? -2 : k));
    struct Case {
        uint32_t number, previous;
        bool lists, starts;
    };
    // The lists are prepared for screen 14 but not for 15. Whether the entry effect starts depends
    // on the screen before: 15 starts it when coming from 16, not from 7.
    for (const Case& c : {Case{14, 6, true, true}, Case{15, 16, false, true}, Case{15, 7, false, false}}) {
        points.clear();
        store32(kCurrentScreen, c.previous);
        store16(effect_slot(2) + kSlotState, 0);
        setup_body(0x0AFE3A, c.number);
        expect_tables(0x27CE10, 0x27DFC8, 0x27E770, 0x27E7B0);
        EXPECT_EQ(trace.of(gva::PrepareTeamChoiceLists).size(), c.lists ? 1u : 0u);
        EXPECT_EQ(trace.of(gva::ApplySideTeamTextures).size(), 1u);
        EXPECT_EQ(load32(0x343888 + 8), 0xFFFFFFFEu);
        EXPECT_EQ(load32(0x343888 + 12), 3u);
        const auto visible = trace.of(gva::SetSceneModelVisible);
        // 52 calls, of which the last two are for models 101 and 102. The ASSERT protects the
        // fixed indexes.
        ASSERT_EQ(visible.size(), 52u);
        EXPECT_EQ(visible[50].arg[0], 101u);
        EXPECT_EQ(visible[50].arg[1], 1u);
        EXPECT_EQ(visible[51].arg[0], 102u);
        EXPECT_EQ(points, (std::vector<std::vector<float>>{{-800, 53, 296}, {-800, -106, -292}}));
        const GuestCall a = trace.of(gva::SetCameraPointA).at(0);
        EXPECT_EQ(a.argf(0), 200.0f);
        EXPECT_EQ(a.argf(1), 40.0f);
        EXPECT_EQ(trace.of(gva::SetCameraPointC).at(0).argf(1), 1.0f);
        EXPECT_EQ(load16(effect_slot(4) + kSlotEffect), 103u);
        EXPECT_EQ(load16(effect_slot(2) + kSlotEffect), 102u);
        // The effect number is set in the three cases alike; only the state tells whether it was
        // started.
        EXPECT_EQ(load16(effect_slot(2) + kSlotState), c.starts ? 2u : 0u) << c.previous;
    }
}

TEST_F(ScreenSetup, CustomTeamAndEditorScreens) {
    setup_body(0x0B00CB);
    EXPECT_EQ(trace.of(gva::SetupCustomTeamChoiceScreen).size(), 1u);
    // The place of the first effect is read from these two floats, so unusual values prove that it
    // is not built in.
    guest_store<float>(0x28B390, 12.5f);
    guest_store<float>(0x28B394, -3.0f);
    setup_body(0x0B00D2);
    EXPECT_EQ(trace.of(gva::SetupTeamEditorScreen).size(), 1u);
    const auto effects = trace.of(gva::StartScreenItemEffect);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].arg[0], 10u);
    EXPECT_EQ(effects[0].argf(1), 12.5f);
    EXPECT_EQ(effects[0].argf(2), -3.0f);
    EXPECT_EQ(effects[1].arg[0], 11u);
    // About -102.4, but one unit in the last place away from the float nearest to it, so it is
    // compared as bits; a literal of -102.4f would not match.
    EXPECT_EQ(effects[1].arg[1], 0xC2CCCCCCu);
    EXPECT_EQ(effects[1].arg[2], 0u);
}
}  // namespace
