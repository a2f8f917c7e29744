// The game flow's start-up: the flow prepared and its first tasks started (the audio task for
// the title's whole life, the logo task), the game-state controller's task, and the logo task
// itself: publisher logos, the start screen held for at least five seconds, the storage check,
// the intro and the sound preload under a progress value. Each call inside a routine pushes
// the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/game_flow_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_names.h"

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

// Routines of the screens family, which stands beside this one in the layer order: named here
// rather than by including its headers.
GUEST_EXTERN(ResetScreenQuads, 0x0C75C7)
GUEST_EXTERN(InitSaveProfiles, 0x0FF50B)
GUEST_EXTERN(GetProgressPercent, 0x0B041C)
GUEST_EXTERN(SetProgressPercent, 0x0B0433)
GUEST_EXTERN(SetProgressRamp, 0x0B047D)
GUEST_EXTERN(LoadStartScreens, 0x0B4934)

namespace guest {
namespace {
constexpr int32_t kAudioKey = 90, kLogoKey = 6, kGameStateKey = 8;
constexpr uint32_t kAlwaysRun = 1;
constexpr GuestVa kAudioLabel = 0x293F44, kLogoLabel = 0x293F50, kGameStateLabel = 0x294234;
constexpr uint32_t kStateStartUp = 2;
// The start-up skip word: 1 when the title was launched with launch type 0.
constexpr GuestVa kStartupSkip = 0x36830C;
constexpr GuestVa kMatchSetup = 0x368338;
constexpr uint32_t kMatchSetupBytes = 628;
constexpr uint32_t kLaunchDataBytes = 3072;
constexpr uint32_t kStartScreenMs = 5000;
enum : uint32_t { kLogoA = 0, kLogoB = 1, kIntro = 2 };
constexpr uint32_t kScreenQuick = 1, kScreenFull = 2;
constexpr uint32_t kSoundWeight = 0x46CA2A00;  // 25877.0
// Title constants of the progress ramp and the progress format.
constexpr GuestVa kShare = 0x2324A0, kRamp = 0x2324A4, kRampDivisor = 0x231248, kProgressFormat = 0x293F30;

uint32_t create_task(Routine& rt, GuestVa self, GuestVa label, int32_t key, uint32_t flags, GuestVa body) {
    return call_cdecl(rt, gva::TaskCreate, self, {label, static_cast<uint32_t>(key), flags, body, 0});
}

// LogoIntroTask's frame.
struct LogoLocals {
    GuestVa data, type, status, skip, mark, done, timer, level, rate;
};
constexpr uint32_t kLogoLocals = kLaunchDataBytes + 32;
LogoLocals logo_locals() {
    const GuestVa data = cpu.ebp - kLaunchDataBytes;
    return {data, data - 4, data - 8, data - 12, data - 16, data - 20, data - 24, data - 28, data - 32};
}

// st(0) = F[kShare] / flowFloatK
void share_of_weight(Routine& rt, GuestVa self) {
    rt.call(gva::GetFlowFloatK, self);
    rt.fdivr(K(kShare));
}

// Sound preload with a progress value weighted against the sound total.
void preload_sounds(Routine& rt, const LogoLocals& l) {
    constexpr GuestVa self = gva::LogoIntroTask;
    push32(kSoundWeight);
    rt.call(gva::SetFlowFloatK, self);
    pop_args(4);
    store32(l.timer, call_cdecl(rt, gva::TimerCreate, self));
    rt.call(gva::GetProgressPercent, self);
    rt.fstp_f32(l.level);
    cpu.esp -= 8;
    storef64(cpu.esp, loadf32(l.level));
    push32(kProgressFormat);
    rt.call(gva::CrtPrintf, self);
    pop_args(12);
    store32(l.rate, call_cdecl(rt, gva::GetRefreshRate, self));
    rt.fild32(l.rate);
    rt.fmul(K(kRamp));
    rt.fdiv(K(kRampDivisor));
    pushf32(rt.st(0));
    rt.fpop();
    share_of_weight(rt, self);
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressRamp, self);
    pop_args(8);
    call_cdecl(rt, gva::PreloadSoundBanks, self);
    share_of_weight(rt, self);
    rt.fadd(loadf32(l.level));
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetProgressPercent, self);
    pop_args(4);
    call_cdecl(rt, gva::TimerLap, self, {load32(l.timer)});
    call_cdecl(rt, gva::TimerRelease, self, {load32(l.timer)});
}
}  // namespace
}  // namespace guest

// () -> 1 when the audio and logo tasks were created. Game state 2, the random generator seeded
// from the start tick, the clock timer, both sides and the cameras set up.
GUEST_FUNCTION(InitGameFlow, 0x0E5B90) {
    constexpr GuestVa self = gva::InitGameFlow;
    frame_enter(8);
    const GuestVa start = cpu.ebp - 4, ok = cpu.ebp - 8;
    store32(start, call_cdecl(*this, gva::ReadTickCount, self));
    store32(ok, 1);
    call_cdecl(*this, gva::SetGameState, self, {kStateStartUp});
    call_cdecl(*this, gva::SetRandomSeed, self, {load32(start)});
    call_cdecl(*this, gva::FlowRandomReseed, self);
    call_cdecl(*this, gva::StartClockTimer, self);
    call_cdecl(*this, gva::CreateMatchSides, self);
    call_cdecl(*this, gva::SetSideDirections, self, {0});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {0, 2});
    call_cdecl(*this, gva::SetMatchSideWord20, self, {1, 2});
    call_cdecl(*this, gva::SetSideFormation, self, {0, 0});
    call_cdecl(*this, gva::SetSideFormation, self, {1, 0});
    call_cdecl(*this, gva::ResetSideEntries, self);
    call_cdecl(*this, gva::ObjectSetupReady, self);
    store32(ok, call_cdecl(*this, gva::ReturnOne, self));
    call_cdecl(*this, gva::InitCameraRecords, self);
    call_cdecl(*this, gva::CameraSetup, self);
    if (load32(ok) != 0)
        store32(ok, create_task(*this, self, kAudioLabel, kAudioKey, kAlwaysRun, gva::AudioUpdateTask) != 0);
    if (load32(ok) != 0) store32(ok, create_task(*this, self, kLogoLabel, kLogoKey, 0, gva::LogoIntroTask) != 0);
    if (load32(ok) != 0) call_cdecl(*this, gva::StartReadErrorWatch, self);
    cpu.eax = load32(ok);
    frame_leave();
    ret();
}

// () -> 1 when the game-state controller's task was created.
GUEST_FUNCTION(StartFlowTask, 0x0E5FAF) {
    cpu.eax = create_task(*this, gva::StartFlowTask, kGameStateLabel, kGameStateKey, 0, gva::RunGameState) != 0 ? 1 : 0;
    ret();
}

// (): the per-frame audio work.
GUEST_FUNCTION(FlowHoldStep, 0x0E5B81) {
    call_cdecl(*this, gva::UpdateStateAudio, gva::FlowHoldStep);
    call_cdecl(*this, gva::SndUpdate, gva::FlowHoldStep);
    ret();
}

// Task body of key 90: the audio work once a frame, for ever.
GUEST_FUNCTION(AudioUpdateTask, 0x0E5D6A) {
    for (;;) {
        call_cdecl(*this, gva::FlowHoldStep, gva::AudioUpdateTask);
        call_cdecl(*this, gva::TaskWait, gva::AudioUpdateTask, {1});
    }
}

// Task body of key 6. A launch of type 0 (the title restarted by itself) leaves out the logos,
// the five-second start screen, the storage check and the intro.
GUEST_FUNCTION(LogoIntroTask, 0x0E5D89) {
    constexpr GuestVa self = gva::LogoIntroTask;
    frame_enter(kLogoLocals);
    const LogoLocals l = logo_locals();
    store32(l.skip, 0);
    call_cdecl(*this, gva::InitText, self);
    push32(l.data);
    push32(l.type);
    call(gva::SysLaunchQuery, self);  // the library takes its arguments off
    store32(l.status, cpu.eax);
    if (load32(l.status) != 0 || load32(l.type) != 0) {
        store32(kStartupSkip, 0);
    } else {
        store32(l.skip, 1);
        store32(kStartupSkip, 1);
    }
    if (load32(l.skip) == 0) {
        call_cdecl(*this, gva::PlayMovie, self, {kLogoA, 0, 1});
        call_cdecl(*this, gva::PlayMovie, self, {kLogoB, 0, 1});
    }
    call_cdecl(*this, gva::LoadStartScreens, self);
    call_cdecl(*this, gva::OpenScreen, self, {load32(l.skip) != 0 ? kScreenQuick : kScreenFull});
    store32(l.mark, call_cdecl(*this, gva::ReadTickCount, self));
    call_cdecl(*this, gva::TaskWait, self, {1});
    call_cdecl(*this, gva::InitMatchAnimations, self);
    call_cdecl(*this, gva::LoadEffectTable, self);
    call_cdecl(*this, gva::ResetScreenQuads, self);
    call_cdecl(*this, gva::InitSaveProfiles, self);
    if (load32(kStartupSkip) == 0) {
        // Counted in ticks with an unsigned difference, so a wrapping counter ends it too.
        for (store32(l.done, 0); load32(l.done) == 0;) {
            call_cdecl(*this, gva::TaskWait, self, {1});
            if (call_cdecl(*this, gva::ReadTickCount, self) - load32(l.mark) > kStartScreenMs) store32(l.done, 1);
        }
        call_cdecl(*this, gva::StorageSpaceScreen, self);
    }
    if (load32(l.skip) == 0) call_cdecl(*this, gva::PlayMovie, self, {kIntro, 1, 1});
    call_cdecl(*this, gva::CrtMemset, self, {kMatchSetup, 0, kMatchSetupBytes});
    call_cdecl(*this, gva::OpenScreen, self, {kScreenQuick});
    call_cdecl(*this, gva::TaskWait, self, {1});
    preload_sounds(*this, l);
    frame_leave();
    ret();
}
