// The front end's pad input over scripted frames: the four-poll smoothing, the direction
// counters, first presses, repeats and the opposite-direction wait, then the raw routing and the
// press dispatch with its placed table.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/input/input_names.h"
#include "title/screens/screen_input.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"


using namespace screens;
using namespace screens::input;

namespace {
// Scripts the button masks that PadGetButtonMask answers, drives the guest's poll and press
// routines frame by frame, and compares the calls they make with exact lists. PollScreenInput
// turns the answers into smoothed masks and direction counters in guest memory; screen_press_step
// works from those and hands presses to the dispatcher, so within a frame the poll has to come
// first. The two routing tests skip polling and call the routers directly, choosing a path through
// the screen number, overlay mode and transition in guest memory.
constexpr GuestVa kPrev = kScreenScratch, kLatch = kScreenScratch + 0x10;

class ScreenInput : public ScreenTest {
protected:
    CallTrace trace;
    // The fake installed in SetUp reads this member at each call, so assigning another lambda
    // changes what the pads hold from the next poll on.
    std::function<uint32_t(uint32_t pad)> masks = [](uint32_t) { return 0u; };
    // Advanced by run() and by a test's own loop, but not by a bare poll, and never reset within a
    // test, so scripts and expected presses share one running frame number.
    int frame = 0;
    std::vector<std::pair<int, uint32_t>> presses;  // (frame, latch) of pad 0
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::PadGetButtonMask, 0, [this] { cpu.eax = masks(stack_arg32(0)); });
        // 0x3C00 lets 0x400, 0x800, 0x1000 and 0x2000 repeat. A latch such as 0x41 shares no bit
        // with it and is reported once however long it is held.
        store32(kRepeatMask, 0x3C00);
        for (uint32_t pad = 0; pad < 4; ++pad) store32(pad_word(kRepeatCount, pad), 0xFFFFFFFF);
        call_guest_v(gva::ResetPadInput, {});
    }
    // Frames of poll and pad 0's press step with the dispatch recorded.
    void run(int frames) {
        // Raw routing is silenced for the length of run(). A fake replaces the whole guest
        // routine, so it has to return to its guest caller through ret().
        ScopedFake route(gva::RouteRawScreenInput, [] { ret(); });
        ScopedFake dispatch(gva::DispatchScreenPress, [this] {
            presses.emplace_back(frame, stack_arg32(0));
            ret();
        });
        for (int f = 0; f < frames; ++f, ++frame) {
            call_guest_v(gva::PollScreenInput, {});
            // The step gets the same two scratch words in each frame, so what it keeps there
            // carries over between frames and between calls of run().
            guest::HostRoutine rt;
            guest::screen_press_step(rt, 0, kPrev, kLatch, 0x0ADE22);
        }
    }
};

TEST_F(ScreenInput, OnePollStaysFourFramesAndCountersStopAt26) {
    // 0x20 is answered to one poll only, yet polls 0 to 3 show it because the mask combines the
    // last four answers; poll 4 has lost it.
    masks = [this](uint32_t pad) { return pad == 1 && frame == 0 ? 0x20u : 0u; };
    std::vector<uint32_t> seen;
    for (int f = 0; f < 6; ++f, ++frame) {
        call_guest_v(gva::PollScreenInput, {});
        seen.push_back(load32(pad_word(kPadMask, 1)));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x20, 0x20, 0x20, 0x20, 0, 0}));
    // The frame number stays at 6 here, so the script answers 0. Forty more polls go well past 26
    // and show that the counters hold there.
    for (int f = 0; f < 40; ++f) call_guest_v(gva::PollScreenInput, {});
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(load32(counter(d)), 26u);

    // Locked: nothing polled, masks kept, the lock counted down.
    masks = [](uint32_t) { return 0x41u; };
    // The lock also restarts the direction counters. With 0x41 already held, two polls use up the
    // lock while the mask still reads 0, and the third poll takes the button.
    call_guest_v(gva::LockPadInput, {2});
    EXPECT_EQ(load32(counter(0)), 0u);
    call_guest_v(gva::PollScreenInput, {});
    call_guest_v(gva::PollScreenInput, {});
    EXPECT_EQ(load32(pad_word(kPadMask, 0)), 0u);
    EXPECT_EQ(load32(kInputLock), 0u);
    call_guest_v(gva::PollScreenInput, {});
    EXPECT_EQ(load32(pad_word(kPadMask, 0)), 0x41u);
}

TEST_F(ScreenInput, HeldButtonsRepeatAt26ThenEvery10) {
    // Bare polls leave the frame number at 0, so the expected list below starts at 0.
    for (int f = 0; f < 30; ++f) call_guest_v(gva::PollScreenInput, {});  // counters free
    masks = [](uint32_t pad) { return pad == 0 ? 0x800u : 0u; };
    run(50);
    // The first repeat comes 26 frames after the press, then they are 10 apart. The next would
    // fall on frame 56, past the last one run, 49.
    EXPECT_EQ(presses, (std::vector<std::pair<int, uint32_t>>{{0, 0x800}, {26, 0x800}, {36, 0x800}, {46, 0x800}}));
    // A button outside the repeat mask: once.
    presses.clear();
    masks = [](uint32_t) { return 0u; };
    // Frames 50 to 54 release the button. 0x800 was last polled at 49 and lingers in the mask
    // through 52, so a gap shorter than four frames would leave it held.
    run(5);
    masks = [](uint32_t pad) { return pad == 0 ? 0x01u : 0u; };
    run(60);
    // 0x01 is reported as latch 0x41, at frame 55 and not again through frame 114.
    EXPECT_EQ(presses, (std::vector<std::pair<int, uint32_t>>{{55, 0x41}}));
}

TEST_F(ScreenInput, OppositeDirectionWaitsForItsCounter) {
    for (int f = 0; f < 30; ++f) call_guest_v(gva::PollScreenInput, {});
    masks = [this](uint32_t pad) { return pad == 0 && frame < 2 ? 0x1000u : pad == 0 && frame >= 8 ? 0x2000u : 0u; };
    run(40);
    // Up at frame 0; down held from frame 8 (up leaves the mask at frame 5) is taken when up's
    // counter reaches 25.
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0], (std::pair<int, uint32_t>{0, 0x1000}));
    EXPECT_EQ(presses[1].second, 0x2000u);
    // The 25 frames count from up's press at frame 0, not from its leaving the mask at 5. Down's
    // own first repeat would be due at 51, after the run's end, hence two presses in all.
    EXPECT_EQ(presses[1].first, 25);

    // 0x1000 | 0x41 latches the direction; 0x41 follows once 0x1000 has left the mask.
    presses.clear();
    masks = [](uint32_t) { return 0u; };
    run(30);
    // Copied into the script by value: the frame number moves on during the run, while the
    // comparison needs the fixed start, 70.
    const int start = frame;
    masks = [this, start](uint32_t pad) { return pad != 0 ? 0u : frame == start ? 0x1041u : 0x41u; };
    run(10);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0], (std::pair<int, uint32_t>{start, 0x1000}));
    // 0x1000, polled once at 70, stays in the mask through 73, so 0x41 stands alone from 74 on.
    EXPECT_EQ(presses[1], (std::pair<int, uint32_t>{start + 4, 0x41}));
}

TEST_F(ScreenInput, RawInputRoutes) {
    uint32_t overlay_takes = 1;
    trace.fake(gva::DialogPadState, 0, [&] { cpu.eax = overlay_takes; });
    trace.fake(gva::DispatchScreenPadState, 0);
    store32(kCurrentScreen, 13);
    store32(kOverlayMode, 1);
    // In overlay mode 1 DialogPadState is asked first. A nonzero answer ends the routing there; 0
    // lets the input go on to the screen.
    call_guest_v(gva::RouteRawScreenInput, {0x40, 0x40, 2});
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::DialogPadState});
    overlay_takes = 0;
    trace.clear();
    call_guest_v(gva::RouteRawScreenInput, {0x40, 0x40, 2});
    const GuestCall screen = trace.of(gva::DispatchScreenPadState).at(0);
    EXPECT_EQ(screen.arg[0], 13u);
    // The screen number goes in front, so the pad, passed third to the router, arrives fourth.
    EXPECT_EQ(screen.arg[3], 2u);
    store32(kOverlayMode, 0);
    guest_store<float>(kScreenTransition, 0.5f);
    trace.clear();
    call_guest_v(gva::RouteRawScreenInput, {0x40, 0x40, 2});
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(ScreenInput, PressDispatch) {
    const GuestVa handlers[11] = {gva::UpdateTeamSelectScreen, gva::UpdateCustomTeamChoiceScreen,
                                  gva::UpdateTeamEditorScreen, gva::UpdateSideSelectScreen,
                                  gva::HandleViewOptionsInput, gva::HandleSettingsInput,
                                  gva::HandleSettingsInput,    gva::HandleSettingsInput,
                                  gva::UpdateMatchOptionsScreen, gva::UpdateControllerConfigScreen, 0};
    // Parallel to the handlers above: the body at index b leads to the handler at index b.
    const GuestVa bodies[10] = {0x0AEB4C, 0x0AEB61, 0x0AEB76, 0x0AEB8B, 0x0AEBA0,
                                0x0AEBBF, 0x0AEBED, 0x0AEC1B, 0x0AEC59, 0x0AEC75};
    // Screens 8..17 run the bodies reversed; 18 names an address outside them.
    for (uint32_t s = 0; s < 10; ++s) store32(0xAECC6 + 4 * s, bodies[9 - s]);
    store32(0xAECC6 + 40, 0x0E0000);
    int side = 0;
    trace.fake(gva::GetControllerSide, 0, [&] { cpu.eax = static_cast<uint32_t>(side); });
    trace.fake(gva::IsStorageIdle, 1);
    for (const GuestVa va : {gva::UpdateTeamSelectScreen, gva::UpdateCustomTeamChoiceScreen, gva::UpdateTeamEditorScreen,
                             gva::UpdateSideSelectScreen, gva::HandleViewOptionsInput, gva::HandleSettingsInput,
                             gva::UpdateMatchOptionsScreen, gva::UpdateControllerConfigScreen, gva::StorageScreenStep,
                             gva::NameEntryHandleInput, gva::UpdateCursorListScreen})
        trace.fake(va, 0);
    uint32_t button_answer = 0;
    trace.fake(gva::DispatchScreenButton, 0, [&] { cpu.eax = button_answer; });
    for (uint32_t s = 0; s < 10; ++s) {
        trace.clear();
        store32(kCurrentScreen, 8 + s);
        call_guest_v(gva::DispatchScreenPress, {0x800, 1});
        const uint32_t b = 9 - s;
        const GuestVa h = handlers[b];
        ASSERT_EQ(trace.of(h).size(), 1u) << s;
        EXPECT_EQ(trace.of(h)[0].arg[0], 0x800u);
        // Bodies 4 to 9 make one StorageScreenStep call besides their handler's; bodies 0 to 3
        // make none.
        EXPECT_EQ(trace.of(gva::StorageScreenStep).size(), b >= 4 ? 1u : 0u) << s;
        if (h == gva::HandleSettingsInput) {
            // Three bodies share one handler and differ in the layout address passed second: body
            // 5 passes 0x28B2D0, body 7 passes 0x28B250.
            const GuestVa layouts[3] = {0x28B2D0, 0x28B1E0, 0x28B250};
            EXPECT_EQ(trace.of(h)[0].arg[1], layouts[b - 5]);
        }
    }
    // The settings screen of 0x0AEC1B skips a pad without a side.
    side = -1;
    trace.clear();
    store32(kCurrentScreen, 8 + 2);
    call_guest_v(gva::DispatchScreenPress, {0x800, 1});
    EXPECT_TRUE(trace.of(gva::HandleSettingsInput).empty());
    EXPECT_EQ(trace.of(gva::StorageScreenStep).size(), 1u);
    // An unknown entry is jumped to.
    ScopedFake elsewhere(0x0E0000, [] { store32(0x400100, 5); ret(); });
    store32(kCurrentScreen, 18);
    call_guest_v(gva::DispatchScreenPress, {0x800, 1});
    EXPECT_EQ(load32(0x400100), 5u);

    // Other screens: their dispatcher, then the cursor list on 0.
    trace.clear();
    // Screen 6 lies outside the table's range. DispatchScreenButton answering 0 leaves the press
    // to the cursor list, while a nonzero answer ends the dispatch.
    store32(kCurrentScreen, 6);
    call_guest_v(gva::DispatchScreenPress, {0x41, 2});
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DispatchScreenButton, gva::UpdateCursorListScreen}));
    EXPECT_EQ(trace.calls()[0].arg[0], 6u);
    button_answer = 1;
    trace.clear();
    call_guest_v(gva::DispatchScreenPress, {0x41, 2});
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::DispatchScreenButton});

    // A transition drops the press, but not the name entry's.
    guest_store<float>(kScreenTransition, 0.5f);
    trace.clear();
    call_guest_v(gva::DispatchScreenPress, {0x41, 2});
    EXPECT_TRUE(trace.calls().empty());
    // The transition is still 0.5, so overlay mode has to be looked at before it. The dropped
    // press logged nothing, so the trace needs no clearing here.
    store32(kOverlayMode, 1);
    call_guest_v(gva::DispatchScreenPress, {0x41, 2});
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::NameEntryHandleInput});
}
}  // namespace
