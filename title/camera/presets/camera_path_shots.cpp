// The camera path shots: fly-bys that play the key-point camera path's entry 0 with their own
// scales and step lengths in camera mode 1, waiting a frame per pass until the path has run out
// or a press is accepted, then handing the camera back (mode 4). The first keeps its pass count
// for each play and shows the button prompt after five seconds; the others count their passes
// over every play since start-up, so each is skippable only once it has played 61 passes.
#include <array>
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/camera/presets/presets_names.h"
#include "title/common/guest_conventions.h"

// Routines of the state objects, beside this family: named here.
GUEST_EXTERN(AnyPadStateMask, 0x160AE8)  // (mask) -> 1 when a pad's state-2 mask meets it
GUEST_EXTERN(AnyPadState, 0x160B3E)      // () -> 1 when a pad shows state 2 on any control

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(ScreenEffectStartShrinkSlow, 0x15F6B9)
GUEST_EXTERN(ScreenEffectStartFull, 0x15F860)

namespace guest::presets {
namespace {
constexpr GuestVa kScreenPromptFlag = 0x34B5DC;
constexpr int32_t kPathRunning = 0, kPathEnded = 3, kModePath = 1, kModeHandBack = 4;
constexpr uint32_t kSkipButtons = 0x41, kPromptSeconds = 5, kUnskippablePasses = 60, kFadeFrames = 30;

// How a shot ends: the corner-step effect and one more frame first, plain, or a full-screen
// effect of 30 frames after the hand-back.
enum class Finish { kCornerStep, kPlain, kFullAfter };
struct PathShot {
    float scale_a[3], scale_b[3];
    int32_t frames;
    Finish finish;
};
constexpr PathShot kCommon{{1, 335, 1}, {1, -0.9f, 1}, 15, Finish::kPlain};
// Shots 1 to 18.
constexpr PathShot kShots[18] = {
    {{1, 335, 1}, {1, -0.9f, 1}, 300, Finish::kCornerStep},
    {{1, 335, 1}, {1, -0.9f, 1}, 150, Finish::kCornerStep},
    kCommon, kCommon, kCommon,
    {{1, 150, 1}, {1, -4, 1}, 15, Finish::kFullAfter},
    kCommon, kCommon, kCommon, kCommon,
    {{1, 250, 1}, {1, -0.5f, 1}, 15, Finish::kPlain},
    kCommon, kCommon, kCommon, kCommon, kCommon, kCommon, kCommon,
};

// The passes shots 2 to 18 have waited over every play since start-up (shot k's at k - 2).
std::array<int32_t, 17> g_shot_frames{};

void set_up(Routine& rt, const PathShot& s, GuestVa self) {
    call_cdecl(rt, gva::SelectCameraPath, self, {0});
    call_cdecl(rt, gva::SetCameraPathState, self, {static_cast<uint32_t>(kPathRunning)});
    call_cdecl(rt, gva::SetCameraPathScaleA, self,
               {float_arg(s.scale_a[0]), float_arg(s.scale_a[1]), float_arg(s.scale_a[2])});
    call_cdecl(rt, gva::SetCameraPathScaleB, self,
               {float_arg(s.scale_b[0]), float_arg(s.scale_b[1]), float_arg(s.scale_b[2])});
    call_cdecl(rt, gva::SetCameraPathStepFrames, self, {static_cast<uint32_t>(s.frames)});
    call_cdecl(rt, gva::SetCameraPathSwap, self, {1});
    call_cdecl(rt, gva::SetCameraMode, self, {static_cast<uint32_t>(kModePath)});
}

void wait_frame(Routine& rt, GuestVa self) { call_cdecl(rt, gva::TaskWait, self, {1}); }
bool path_ended(Routine& rt, GuestVa self) {
    return static_cast<int32_t>(call_cdecl(rt, gva::GetCameraPathState, self)) == kPathEnded;
}
// Whether the counter has passed five seconds of frames, the refresh rate read anew.
bool past_prompt_time(Routine& rt, GuestVa self, int32_t counter) {
    return counter > static_cast<int32_t>(kPromptSeconds * call_cdecl(rt, gva::GetRefreshRate, self));
}

void finish(Routine& rt, const PathShot& s, GuestVa self) {
    if (s.finish == Finish::kCornerStep) {
        call_cdecl(rt, gva::ScreenEffectStartShrinkSlow, self);
        wait_frame(rt, self);
    }
    call_cdecl(rt, gva::SetCameraPathState, self, {static_cast<uint32_t>(kPathEnded)});
    call_cdecl(rt, gva::SetCameraMode, self, {static_cast<uint32_t>(kModeHandBack)});
    if (s.finish == Finish::kFullAfter) call_cdecl(rt, gva::ScreenEffectStartFull, self, {kFadeFrames});
    cpu.eax = 0;
}

// Shots 2 to 18: the path until it ends, or a press once the shot's passes exceed 60.
void play_counted(Routine& rt, uint32_t shot, GuestVa self) {
    const PathShot& s = kShots[shot - 1];
    int32_t& passes = g_shot_frames[shot - 2];
    frame_enter();
    set_up(rt, s, self);
    while (!path_ended(rt, self)) {
        wait_frame(rt, self);
        if (call_cdecl(rt, gva::AnyPadState, self) == 1 && passes > static_cast<int32_t>(kUnskippablePasses)) break;
        ++passes;
    }
    finish(rt, s, self);
    frame_leave();
}
}  // namespace
}  // namespace guest::presets

// () -> 0 when the path ran out, -1 when a press cut it short (the camera left in mode 1).
// Presses count only after five seconds, from which on the button prompt is shown.
GUEST_FUNCTION(RunCameraPathFlyBy, 0x1455BE) {  // CameraPathShot1
    using namespace guest::presets;
    constexpr GuestVa self = gva::RunCameraPathFlyBy;
    frame_enter(4);
    const GuestVa counter = cpu.ebp - 4;
    store32(counter, 0);
    set_up(*this, kShots[0], self);
    for (;;) {
        if (path_ended(*this, self)) break;
        if (past_prompt_time(*this, self, load_s32(counter))) store32(kScreenPromptFlag, 1);
        wait_frame(*this, self);
        if (call_cdecl(*this, gva::AnyPadStateMask, self, {kSkipButtons}) == 1 &&
            past_prompt_time(*this, self, load_s32(counter))) {
            cpu.eax = 0xFFFFFFFF;
            frame_leave();
            return ret();
        }
        store32(counter, load32(counter) + 1);
    }
    finish(*this, kShots[0], self);
    frame_leave();
    ret();
}

// The shoot-out (path-shot) dispatch's entries 1 to 16, bound in table order to shots 2 to 5 and
// 7 to 18; shot 6 has no entry of its own.
GUEST_FUNCTION(ShootoutCameraPreset0, 0x1456AC) { guest::presets::play_counted(*this, 2, gva::ShootoutCameraPreset0), ret(); }  // CameraPathShot2
GUEST_FUNCTION(ShootoutCameraPreset1, 0x146763) { guest::presets::play_counted(*this, 3, gva::ShootoutCameraPreset1), ret(); }  // CameraPathShot3
GUEST_FUNCTION(ShootoutCameraPreset2, 0x146D3F) { guest::presets::play_counted(*this, 4, gva::ShootoutCameraPreset2), ret(); }  // CameraPathShot4
GUEST_FUNCTION(ShootoutCameraPreset3, 0x147651) { guest::presets::play_counted(*this, 5, gva::ShootoutCameraPreset3), ret(); }  // CameraPathShot5
GUEST_FUNCTION(CameraPathShot6, 0xFE13000C) { guest::presets::play_counted(*this, 6, gva::CameraPathShot6), ret(); }  // CameraPathShot6
GUEST_FUNCTION(ShootoutCameraPreset4, 0x1474E3) { guest::presets::play_counted(*this, 7, gva::ShootoutCameraPreset4), ret(); }  // CameraPathShot7
GUEST_FUNCTION(ShootoutCameraPreset5, 0x147702) { guest::presets::play_counted(*this, 8, gva::ShootoutCameraPreset5), ret(); }  // CameraPathShot8
GUEST_FUNCTION(ShootoutCameraPreset6, 0x147EA6) { guest::presets::play_counted(*this, 9, gva::ShootoutCameraPreset6), ret(); }  // CameraPathShot9
GUEST_FUNCTION(ShootoutCameraPreset7, 0x148D08) { guest::presets::play_counted(*this, 10, gva::ShootoutCameraPreset7), ret(); }  // CameraPathShot10
GUEST_FUNCTION(ShootoutCameraPreset8, 0x148C57) { guest::presets::play_counted(*this, 11, gva::ShootoutCameraPreset8), ret(); }  // CameraPathShot11
GUEST_FUNCTION(ShootoutCameraPreset9, 0x149528) { guest::presets::play_counted(*this, 12, gva::ShootoutCameraPreset9), ret(); }  // CameraPathShot12
GUEST_FUNCTION(ShootoutCameraPreset10, 0x14A178) { guest::presets::play_counted(*this, 13, gva::ShootoutCameraPreset10), ret(); }  // CameraPathShot13
GUEST_FUNCTION(ShootoutCameraPreset11, 0x14A8C4) { guest::presets::play_counted(*this, 14, gva::ShootoutCameraPreset11), ret(); }  // CameraPathShot14
GUEST_FUNCTION(ShootoutCameraPreset12, 0x14AF24) { guest::presets::play_counted(*this, 15, gva::ShootoutCameraPreset12), ret(); }  // CameraPathShot15
GUEST_FUNCTION(ShootoutCameraPreset13, 0x14B6B7) { guest::presets::play_counted(*this, 16, gva::ShootoutCameraPreset13), ret(); }  // CameraPathShot16
GUEST_FUNCTION(ShootoutCameraPreset14, 0x14BDD1) { guest::presets::play_counted(*this, 17, gva::ShootoutCameraPreset14), ret(); }  // CameraPathShot17
GUEST_FUNCTION(ShootoutCameraPreset15, 0x14C46F) { guest::presets::play_counted(*this, 18, gva::ShootoutCameraPreset15), ret(); }  // CameraPathShot18
