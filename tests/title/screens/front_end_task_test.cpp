// The front end's task under the real task list and fibers, over recording fakes of the loading
// bar, the storage, the screens and the set-up routines: the loading stages, the waits, the
// attract screen's timeout and buttons, the frame loop up to screen 1, and the set-up choice.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/screens_b_names.h"

// Creates the front end's task and steps frames until the task list is empty, then compares the
// logged calls, their arguments and the guest words. The task's loop depends on guest memory that
// the fakes change: the fakes that open screens write the current-screen word, and the poll fake
// writes the pad masks. Together they decide which branch a pass takes and when the task ends. The
// counters behind the fakes live in the fixture, so a test that runs the task more than once has
// to reset them with the log.
GUEST_EXTERN(GetFlowFloatK, 0x0EAA16)
GUEST_EXTERN(SetTimeMark, 0x0EA524)
GUEST_EXTERN(SetFlowWordH, 0x0EA507)
GUEST_EXTERN(SetFlowWordM, 0x0E9CC8)
GUEST_EXTERN(OpenScreenForMode, 0x0EBC6F)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(ChooseSetupEffectSet, 0x16244A)

namespace {
// kPadMask is the first of four words, one per pad, so pad 2's mask is at + 8 and pad 3's at + 12.
constexpr GuestVa kCurrentScreen = 0x28B398, kAttractPending = 0x28B39C, kPadMask = 0x343838;
constexpr GuestVa kMenuMusic = 0x34384C, kSetupChoice = 0x343850, kEditorCountdown = 0x34AE14;
constexpr GuestVa kSettings = 0x389AFC, kMode = 0x368338, kModeSetup = 0x368474, kModeEffects = 0x36834C;
// Scratch memory for a choice record; the task reaches it through the pointer in kSetupChoice, and
// a null pointer there means no choice was made.
constexpr GuestVa kChoiceEntry = kScratch + 0x100;

class FrontEndTask : public FlowTaskTest {
protected:
    // The percent at the start of each of the two loading stages; a third read in one run throws
    // from at().
    std::vector<float> starts{10.0f, 30.0f};
    uint32_t elapsed = 0;
    int loaded_frame = 0, first_poll_frame = 0, polls = 0;
    // The pass (1 = first) on which pad 2 presses 0x41 and its handler opens screen 1.
    int leave_pass = 3;
    std::vector<uint32_t> screens;
    // A ScopedFake and not a log fake, because the result must be left on the x87 stack with fld.
    // The body uses progress_calls, declared further down, which is sound since it runs long after
    // the fixture is built.
    ScopedFake percent{gva::GetProgressPercent, [this] {
                           fld(starts.at(progress_calls++));
                           ret();
                       }};
    ScopedFake flow_k{gva::GetFlowFloatK, [] {
                          fld(4.0);
                          ret();
                      }};
    unsigned progress_calls = 0;

    void SetUp() override {
        FlowTaskTest::SetUp();
        test_guest_clear(0x343800, 0x200);
        test_guest_clear(0x34AE00, 0x200);
        // With a refresh rate of 50 and K of 4, stage one is 20 / 4 = 5 percent over 50 x 2 / 50 =
        // 2, and stage two is 40 / 4 = 10 percent over 50 x 4 / 50 = 4.
        storef32(0x231248, 50.0f);
        storef32(0x232258, 20.0f);
        storef32(0x23225C, 2.0f);
        storef32(0x232250, 40.0f);
        storef32(0x232254, 4.0f);
        store32(kCurrentScreen, 0);
        store32(kAttractPending, 0);
        // An arbitrary marker, looked for later at the address the task copies this word to.
        store32(0x389AF0, 0x5A);
        store32(kMode, 0);
        store32(kSetupChoice, 0);
        for (uint32_t k = 0; k < 3; ++k) store32(kSettings + 4 * k, 0);
        log.fake(gva::GetRefreshRate, 50);
        log.fake(gva::TimerCreate, 3);
        log.fake(gva::TimerLap, 77);
        log.fake(gva::PlayMenuMusic, 0x99);
        // The comma keeps the frame number and still returns 0 as the guest result; the number is
        // later set against the first poll's to measure the wait.
        log.fake(gva::LoadFrontEndScene, [this](const CallLog::Call&) { return loaded_frame = frame_number(), 0u; });
        log.fake(gva::GetElapsedSinceMark, [this](const CallLog::Call&) { return elapsed; });
        // Both records the screen and makes it current. Without the store the task would go on
        // seeing the old screen and its loop would not change course.
        log.fake(gva::OpenScreen, [this](const CallLog::Call& c) {
            screens.push_back(c.arg[0]);
            return store32(kCurrentScreen, c.arg[0]), 0u;
        });
        // Makes screen 6 current without adding to screens, so that list holds just what the task
        // opened through OpenScreen.
        log.fake(gva::OpenScreenForMode, [](const CallLog::Call&) { return store32(kCurrentScreen, 6), 0u; });
        // Presses 0x41 on pad 2 for one pass and clears it on the others, so the press is
        // dispatched once. While the attract screen, 5, is up the mask is left alone, since a
        // button there would leave it early.
        log.fake(gva::PollScreenInput, [this](const CallLog::Call&) {
            if (polls++ == 0) first_poll_frame = frame_number();
            if (load32(kCurrentScreen) != 5) store32(kPadMask + 8, polls == leave_pass ? 0x41 : 0);
            return 0u;
        });
        // Stands for a handler that opens screen 1, the screen on which the menu loop ends;
        // without this store run() would go on to its frame limit.
        log.fake(gva::DispatchScreenPress, [](const CallLog::Call&) { return store32(kCurrentScreen, 1), 0u; });
        for (const GuestVa va :
             {gva::ResetPadInput, gva::CrtPrintf, gva::SetProgressRamp, gva::SetProgressPercent, gva::TimerRelease,
              gva::InitSaveDescriptors, gva::StartStorageManager, gva::SelectSetupForSettings, gva::SetFlowWordH,
              gva::SetTimeMark, gva::LockPadInput, gva::PlaySfx, gva::RouteRawScreenInput, gva::StepScreenFrame,
              gva::SetSetupId, gva::ChooseSetupEffectSet, gva::SetFlowWordM, gva::CloseFrontEnd, gva::SetupDemoMatch})
            log.fake(va);
    }
    // Starts the task as the flow does and runs frames until it has ended; the frames run.
    int run() {
        // The task removes itself from the list when it ends, so an empty keys() is the end
        // signal. The limit of 200 frames turns a task that never ends into a failed check instead
        // of a hang.
        task_call(gva::TaskCreate, {0x2941A0, 7, 0, gva::FrontEndMenuTask, 0});
        int n = 0;
        while (!keys().empty() && n < 200) {
            frame();
            ++n;
        }
        EXPECT_TRUE(keys().empty()) << "the task did not end";
        return n;
    }
    std::vector<uint32_t> args0(GuestVa va) const {
        std::vector<uint32_t> v;
        for (const CallLog::Call& c : log.calls_of(va)) v.push_back(c.arg[0]);
        return v;
    }
    // Filters the log down to the wanted calls, keeping their order and repeats, so a call made
    // twice by mistake shows up as well as a wrong order.
    std::vector<GuestVa> order_of(std::initializer_list<GuestVa> wanted) const {
        std::vector<GuestVa> v;
        for (const GuestVa va : log.order())
            for (const GuestVa w : wanted)
                if (va == w) v.push_back(va);
        return v;
    }
};

TEST_F(FrontEndTask, LoadsBehindTheBarThenRunsTheMenuUntilScreenOne) {
    // A negative countdown makes the task open screen 18 on its first pass; the word must then be
    // back at 0, or the screen would open again.
    store32(kEditorCountdown, static_cast<uint32_t>(-420000));
    run();
    // Two stages: the scene, then the storage, each a share of K over 50 x ramp / 50 frames.
    EXPECT_EQ(order_of({gva::ResetPadInput, gva::LoadFrontEndScene, gva::InitSaveDescriptors, gva::StartStorageManager,
                        gva::PlayMenuMusic, gva::OpenScreenForMode, gva::PollScreenInput}),
              (std::vector<GuestVa>{gva::ResetPadInput, gva::LoadFrontEndScene, gva::InitSaveDescriptors,
                                    gva::StartStorageManager, gva::PlayMenuMusic, gva::OpenScreenForMode,
                                    gva::PollScreenInput, gva::PollScreenInput, gva::PollScreenInput}));
    const auto ramps = log.calls_of(gva::SetProgressRamp);
    ASSERT_EQ(ramps.size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(ramps[0].arg[0]), 5.0f);
    EXPECT_EQ(std::bit_cast<float>(ramps[0].arg[1]), 2.0f);
    EXPECT_EQ(std::bit_cast<float>(ramps[1].arg[0]), 10.0f);
    EXPECT_EQ(std::bit_cast<float>(ramps[1].arg[1]), 4.0f);
    std::vector<float> percents;
    for (const uint32_t p : args0(gva::SetProgressPercent)) percents.push_back(std::bit_cast<float>(p));
    // Start plus share for each stage: 10 + 5 and 30 + 10. The log holds raw words, hence the bit
    // casts.
    EXPECT_EQ(percents, (std::vector<float>{15.0f, 40.0f}));
    const auto prints = log.calls_of(gva::CrtPrintf);
    ASSERT_EQ(prints.size(), 4u);
    const GuestVa formats[] = {0x28B880, 0x28B894, 0x28B8C0, 0x28B8D4};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(prints[k].arg[0], formats[k]) << k;
    EXPECT_EQ(std::bit_cast<double>(prints[2].arg[1] | uint64_t{prints[2].arg[2]} << 32), 30.0);
    EXPECT_EQ(prints[1].arg[1], 77u);
    EXPECT_EQ(prints[3].arg[1], 77u);
    EXPECT_EQ(log.count(gva::TimerRelease), 2u);
    // One frame, then 50 / 8 = 6 more, before the first pass; the settings word copied.
    EXPECT_EQ(first_poll_frame - loaded_frame, 7);
    EXPECT_EQ(load32(0x34294C), 0x5Au);
    EXPECT_EQ(load32(kMenuMusic), 0x99u);
    // The editor opened on the first pass; pad 2's press on the third reaches screen 1, and that
    // pass still steps the screen.
    EXPECT_EQ(screens, (std::vector<uint32_t>{18}));
    EXPECT_EQ(load32(kEditorCountdown), 0u);
    EXPECT_EQ(polls, 3);
    // Four pads on each of three passes.
    EXPECT_EQ(log.count(gva::RouteRawScreenInput), 12u);
    const auto press = log.calls_of(gva::DispatchScreenPress);
    ASSERT_EQ(press.size(), 1u);
    // The handler gets the button mask first and the pad number second.
    EXPECT_EQ(press[0].arg[0], 0x41u);
    EXPECT_EQ(press[0].arg[1], 2u);
    EXPECT_EQ(log.count(gva::StepScreenFrame), 3u);
    EXPECT_EQ(log.order().back(), gva::CloseFrontEnd);
    EXPECT_EQ(log.count(gva::SetupDemoMatch), 0u);
}

TEST_F(FrontEndTask, SetUpOfTheComingMatch) {
    struct Case {
        const char* what;
        uint32_t mode, mode_setup, mode_effects, setting_c;
        bool choice;
        uint16_t entry;
        uint32_t setup;
        std::vector<uint32_t> effects;
    };
    // With a mode set, the id comes from the mode's word, and effects 0 and 1 choose sets 0 and 2;
    // the third row has C at 1 and still chooses none, so the settings are not consulted. With
    // mode 0, C takes that part: 1 gives set 2, 2 gives set 4, 3 gives none. The id is then the
    // choice's entry, or 20 when the entry is 0xFFFF, which is -1 as a signed 16-bit value, or
    // when there is no choice.
    const Case cases[] = {
        {"mode, effects 0", 2, 33, 0, 0, false, 0, 33, {0}},
        {"mode, effects 1", 1, 34, 1, 0, false, 0, 34, {2}},
        {"mode, other effects", 3, 35, 2, 1, false, 0, 35, {}},
        {"settings, entry 12, C 1", 0, 0, 0, 1, true, 12, 12, {2}},
        {"settings, entry -1, C 2", 0, 0, 0, 2, true, 0xFFFF, 20, {4}},
        {"settings, no choice, C 3", 0, 0, 0, 3, false, 0, 20, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        // The fakes' counters must restart with each run: polls so that the press falls on the
        // third pass again, progress_calls so that starts.at() stays in range. The screen word
        // still holds 1 from the run before.
        polls = 0;
        progress_calls = 0;
        store32(kCurrentScreen, 0);
        store32(kMode, c.mode);
        store32(kModeSetup, c.mode_setup);
        store32(kModeEffects, c.mode_effects);
        store32(kSettings + 8, c.setting_c);
        store16(kChoiceEntry, c.entry);
        store32(kSetupChoice, c.choice ? kChoiceEntry : 0);
        run();
        EXPECT_EQ(args0(gva::SetSetupId), (std::vector<uint32_t>{c.setup})) << c.what;
        EXPECT_EQ(args0(gva::ChooseSetupEffectSet), c.effects) << c.what;
        EXPECT_EQ(log.count(gva::SelectSetupForSettings), c.mode ? 0u : 1u) << c.what;
        EXPECT_EQ(args0(gva::SetFlowWordM), c.mode ? std::vector<uint32_t>{} : std::vector<uint32_t>{0}) << c.what;
        EXPECT_EQ(log.order().back(), gva::CloseFrontEnd) << c.what;
    }
}

TEST_F(FrontEndTask, AttractScreenTimesOutIntoADemoMatch) {
    store32(kAttractPending, 1);
    store32(kSettings + 4, 9);
    log.fake(gva::SetupDemoMatch, [this](const CallLog::Call&) { return elapsed = 0, 0u; });
    // Each reading is 10 seconds later than the last, so the number of readings tells where the
    // limit lies.
    log.fake(gva::GetElapsedSinceMark, [this](const CallLog::Call&) { return elapsed += 10000; });
    run();
    EXPECT_EQ(load32(kSettings), 7u);
    EXPECT_EQ(load32(kSettings + 4), 0u);
    EXPECT_EQ(screens, (std::vector<uint32_t>{5}));
    EXPECT_EQ(args0(gva::SetFlowWordH), (std::vector<uint32_t>{0}));
    // 10, 20 and 30 s are not above the mark; 40 s is.
    EXPECT_EQ(log.count(gva::GetElapsedSinceMark), 4u);
    // One fewer than the time readings: the pass that finds the time up leaves before it polls.
    EXPECT_EQ(polls, 3);
    // The demo match is set up after the front end has closed.
    EXPECT_EQ(order_of({gva::SelectSetupForSettings, gva::SetTimeMark, gva::CloseFrontEnd, gva::SetupDemoMatch}),
              (std::vector<GuestVa>{gva::SelectSetupForSettings, gva::SetTimeMark, gva::CloseFrontEnd,
                                    gva::SetupDemoMatch}));
    EXPECT_EQ(log.order().back(), gva::SetupDemoMatch);
    EXPECT_EQ(load32(kAttractPending), 1u) << "still pending for the next front end";
    EXPECT_EQ(log.count(gva::SetSetupId), 0u);
    EXPECT_EQ(log.count(gva::OpenScreenForMode), 0u);
}

TEST_F(FrontEndTask, AnyPadsButtonLeavesTheAttractScreen) {
    store32(kAttractPending, 1);
    // Pads 1 and 3 with a button of 0xC3FF on the second poll, pad 0 with one outside it.
    log.fake(gva::PollScreenInput, [this](const CallLog::Call&) {
        // Poll 1 shows just pad 0's 0x3C00, which shares no bit with 0xC3FF and must not leave the
        // screen. Poll 2 adds 0x0200 and 0x4000, both inside the mask. Poll 3, on screen 6, clears
        // all pads so nothing carries over, and poll 4 presses 0x41 to end the task.
        ++polls;
        if (load32(kCurrentScreen) == 5) {
            store32(kPadMask + 0, 0x3C00);
            store32(kPadMask + 4, polls == 2 ? 0x0200 : 0);
            store32(kPadMask + 12, polls == 2 ? 0x4000 : 0);
        } else {
            store32(kPadMask + 0, 0);
            store32(kPadMask + 4, 0);
            store32(kPadMask + 12, 0);
            store32(kPadMask + 8, polls == 4 ? 0x41 : 0);
        }
        return 0u;
    });
    run();
    // Pads 1 and 3 press in the same pass and each is handled in full, so the lock, the opening of
    // screen 6 and the sound all happen twice; the loop over the pads does not stop at the first
    // press.
    EXPECT_EQ(args0(gva::LockPadInput), (std::vector<uint32_t>{20, 20}));
    EXPECT_EQ(screens, (std::vector<uint32_t>{5, 6, 6}));
    const auto sfx = log.calls_of(gva::PlaySfx);
    ASSERT_EQ(sfx.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{sfx[1].arg[0], sfx[1].arg[1], sfx[1].arg[2], sfx[1].arg[3]}),
              (std::vector<uint32_t>{5180, 1, 10, 1}));
    // A button clears the pending word, whereas the timeout leaves it set.
    EXPECT_EQ(load32(kAttractPending), 0u);
    EXPECT_EQ(log.count(gva::OpenScreenForMode), 0u);
    EXPECT_EQ(log.count(gva::SetupDemoMatch), 0u);
    EXPECT_EQ(log.order().back(), gva::CloseFrontEnd);
}
}  // namespace
