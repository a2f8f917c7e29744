// The front end's task: the scene and the storage loaded behind the loading bar, the menu music
// started, the attract screen shown while one is pending, then the front end's frames (input,
// presses, requested screens, the current screen's step) until screen 1 is reached; the coming
// match's set-up chosen and the front end closed. It gives up the processor only through
// TaskWait.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/screens/front_end_stage.h"
#include "title/screens/screen_input.h"
#include "title/screens/screen_requests.h"
#include "title/screens/screens_b_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/state/effect_set_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(TimerLap, 0x15B8B4)
GUEST_EXTERN(TimerRelease, 0x15B924)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetElapsedSinceMark, 0x0EA514)
GUEST_EXTERN(SetTimeMark, 0x0EA524)
GUEST_EXTERN(SetFlowWordH, 0x0EA507)
GUEST_EXTERN(SetFlowWordM, 0x0E9CC8)
GUEST_EXTERN(OpenScreenForMode, 0x0EBC6F)
GUEST_EXTERN(SetSetupId, 0x0EA5BC)

namespace guest {
namespace {
constexpr GuestVa kAttractPending = 0x28B39C, kMenuMusic = 0x34384C, kSetupChoice = 0x343850;
constexpr GuestVa kSettingC = 0x389B04, kSettings = 0x389AFC;
constexpr GuestVa kMode = 0x368338, kModeSetup = 0x368474, kModeEffects = 0x36834C;
constexpr GuestVa kEditorCountdown = 0x34AE14, kSettingsWord = 0x389AF0, kSettingsCopy = 0x34294C;
constexpr GuestVa kSceneStartFormat = 0x28B880, kSceneLapFormat = 0x28B894, kStorageStartFormat = 0x28B8C0,
                  kStorageLapFormat = 0x28B8D4;
constexpr GuestVa kSceneShare = 0x232258, kSceneRamp = 0x23225C, kStorageShare = 0x232250, kStorageRamp = 0x232254;
constexpr uint32_t kAttractScreen = 5, kMenuScreen = 6, kEditorScreen = 18, kLeaveScreen = 1;
constexpr uint32_t kAttractTimeout = 30000, kAttractButtons = 0xC3FF, kAttractLock = 20, kAttractSfx = 5180;
// The countdown word is compared as unsigned, so the negative marker is cast once here: -420000 is
// held as 4294547296, and only that exact value matches.
constexpr uint32_t kOpenEditor = static_cast<uint32_t>(-420000), kFallbackSetup = 20, kNoSetup = 0xFFFF;

// The task's frame: the stage words and each pad's previous and latched masks.
struct Locals {
    // The start and timer words must last from start_stage to end_stage, so one set serves the two
    // loading stages only because they run one after the other.
    StageWords stage;
    GuestVa prev, latch;
};
constexpr uint32_t kLocals = 44;
// Each mask array has 16 bytes, room for four 32-bit words: prev from bp-44 to bp-29, latch from
// bp-28 to bp-13, right below the stage words. More pads would need a larger frame and new
// offsets.
Locals locals(GuestVa bp) { return {{bp - 4, bp - 8, bp - 12}, bp - 44, bp - 28}; }

// Needs a start_stage on the same words first, since the bar's end is the saved start plus the
// share. The lap is read before the release because both use the same timer.
void end_stage(Routine& rt, const StageWords& l, GuestVa format, GuestVa share, GuestVa self) {
    end_stage_bar(rt, l, share, self);
    const uint32_t lap = call_cdecl(rt, gva::TimerLap, self, {load32(l.timer)});
    call_cdecl(rt, gva::CrtPrintf, self, {format, lap});
    call_cdecl(rt, gva::TimerRelease, self, {load32(l.timer)});
}
}  // namespace
}  // namespace guest

// (): the task's routine; returns after screen 1, or after 30 s of the attract screen with no
// button (an attract-mode match follows).
GUEST_FUNCTION(FrontEndMenuTask, 0x0ADE22) {
    constexpr GuestVa self = gva::FrontEndMenuTask;
    using namespace screens::input;
    frame_enter(kLocals);
    const Locals l = locals(cpu.ebp);
    const auto wait = [&](uint32_t frames) { call_cdecl(*this, gva::TaskWait, self, {frames}); };
    const auto open = [&](uint32_t screen) { call_cdecl(*this, gva::OpenScreen, self, {screen}); };
    // The ending of the normal path. It pops the guest frame, so nothing that uses the locals may
    // follow it.
    const auto leave = [&] {
        call_cdecl(*this, gva::CloseFrontEnd, self);
        frame_leave();
        ret();
    };
    call_cdecl(*this, gva::ResetPadInput, self);
    start_stage(*this, l.stage, kSceneStartFormat, kSceneShare, kSceneRamp, self);
    // Returns at once when the scene is already loaded; the stage around it still runs, so the bar
    // reaches the same point either way.
    call_cdecl(*this, gva::LoadFrontEndScene, self);
    end_stage(*this, l.stage, kSceneLapFormat, kSceneShare, self);
    // The masks carry over from one pass of the main loop to the next, so they are cleared once
    // here and not inside it.
    for (uint32_t pad = 0; pad < kPads; ++pad) {
        store32(pad_word(l.prev, pad), 0);
        store32(pad_word(l.latch, pad), 0);
    }
    start_stage(*this, l.stage, kStorageStartFormat, kStorageShare, kStorageRamp, self);
    call_cdecl(*this, gva::InitSaveDescriptors, self);
    call_cdecl(*this, gva::StartStorageManager, self);
    end_stage(*this, l.stage, kStorageLapFormat, kStorageShare, self);
    wait(1);
    // An eighth of a second in whole frames, the division rounding down: 60 Hz gives 7 frames, 50
    // Hz gives 6.
    wait(static_cast<uint32_t>(static_cast<int32_t>(call_cdecl(*this, gva::GetRefreshRate, self)) / 8));
    store32(kSettingsCopy, load32(kSettingsWord));
    store32(kMenuMusic, call_cdecl(*this, gva::PlayMenuMusic, self));
    if (load32(kAttractPending) != 0) {
        // With kSettingC, which lies 8 bytes after kSettings, these stores fill three consecutive
        // words before the set-up is selected from the settings.
        store32(kSettings + 0, 7);
        store32(kSettings + 4, 0);
        store32(kSettingC, 0);
        call_cdecl(*this, gva::SelectSetupForSettings, self);
        open(kAttractScreen);
        call_cdecl(*this, gva::SetFlowWordH, self, {0});
        call_cdecl(*this, gva::SetTimeMark, self);
        while (load32(screens::kCurrentScreen) == kAttractScreen) {
            wait(1);
            // Tested before the pads are polled, so a button first seen on the frame the time runs
            // out does not stop the demo match. This path leaves kAttractPending set; only leaving
            // the attract screen by the loop's own test clears it.
            if (call_cdecl(*this, gva::GetElapsedSinceMark, self) > kAttractTimeout) {
                call_cdecl(*this, gva::CloseFrontEnd, self);
                call_cdecl(*this, gva::SetupDemoMatch, self);
                frame_leave();
                return ret();
            }
            call_cdecl(*this, gva::PollScreenInput, self);
            for (uint32_t pad = 0; pad < kPads; ++pad) {
                // The mask keeps bits 0 to 9, 14 and 15. A pad word of 0x0400 gives 0 and is
                // passed over, while 0x4000 opens the menu.
                if ((load32(pad_word(kPadMask, pad)) & kAttractButtons) == 0) continue;
                call_cdecl(*this, gva::LockPadInput, self, {kAttractLock});
                open(kMenuScreen);
                call_cdecl(*this, gva::PlaySfx, self, {kAttractSfx, 1, 10, 1});
            }
        }
        store32(kAttractPending, 0);
    } else {
        call_cdecl(*this, gva::OpenScreenForMode, self);
    }
    // The order within a frame matters: the poll comes before the press steps that work on its
    // input, and requests are handled before the screen's step, so one made by a press is seen in
    // the same frame. Screen 1 is noticed only at the next test, after the rest of the frame and
    // its wait.
    while (load32(screens::kCurrentScreen) != kLeaveScreen) {
        call_cdecl(*this, gva::PollScreenInput, self);
        if (load32(kEditorCountdown) == kOpenEditor) {
            open(kEditorScreen);
            // Clearing the marker makes the request count once; left in place, it would open the
            // editor screen again on every frame.
            store32(kEditorCountdown, 0);
        }
        for (uint32_t pad = 0; pad < kPads; ++pad)
            screen_press_step(*this, pad, pad_word(l.prev, pad), pad_word(l.latch, pad), self);
        step_screen_request(*this, self);
        call_cdecl(*this, gva::StepScreenFrame, self);
        wait(1);
    }
    // A nonzero mode brings its own set-up id and effect selector: 0 picks set 0, 1 picks set 2,
    // and another value makes no choice here. Mode 0 goes by the settings instead.
    if (load32(kMode) != 0) {
        call_cdecl(*this, gva::SetSetupId, self, {load32(kModeSetup)});
        if (load32(kModeEffects) == 0) call_cdecl(*this, gva::ChooseSetupEffectSet, self, {0});
        else if (load32(kModeEffects) == 1) call_cdecl(*this, gva::ChooseSetupEffectSet, self, {2});
    } else {
        call_cdecl(*this, gva::SelectSetupForSettings, self);
        call_cdecl(*this, gva::SetFlowWordM, self, {0});
        const GuestVa choice = load32(kSetupChoice);
        // The choice word is an address, and 0 means there is none. No address and a stored 0xFFFF
        // both end as set-up 20, while a stored 7 is passed on as 7.
        const uint32_t id = choice != 0 ? load16(choice) : kNoSetup;
        call_cdecl(*this, gva::SetSetupId, self, {id == kNoSetup ? kFallbackSetup : id});
        // Setting 1 picks effect set 2 and setting 2 picks set 4; with another value, such as the
        // 0 stored for the attract screen, no set is chosen here.
        if (load32(kSettingC) == 1) call_cdecl(*this, gva::ChooseSetupEffectSet, self, {2});
        else if (load32(kSettingC) == 2) call_cdecl(*this, gva::ChooseSetupEffectSet, self, {4});
    }
    // The front end is closed after the match choices are made, the reverse of the timeout path,
    // which closes it before SetupDemoMatch.
    leave();
}
