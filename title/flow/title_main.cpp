// The title's main routine: start-up in a fixed order, the start-up events, then one frame
// pass per frame until the quit flag is set, then the shutdown events and the stop hook.
// Every call site of this routine pushes the routine's own entry as its return address.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/effects/marker_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"

// The screens' routine this file calls: the screens stand beside the flow in the layer order.
GUEST_EXTERN(OpenScreen, 0x0AF318)

// Routines of the screens beside this family.
GUEST_EXTERN(UpdateSceneAnimation, 0x1538A7)
GUEST_EXTERN(UpdateScreenEffects, 0x15E4D5)

namespace guest {
namespace {
// Statics of the main module, set once at entry.
constexpr GuestVa kMainWord = 0x339B90;
constexpr GuestVa kHeldText = 0x339B94;
constexpr GuestVa kMainByte = 0x339B98;
// Display block.
constexpr GuestVa kDisplayWidth = 0x3B3F64, kDisplayHeight = 0x3B3F68, kQuitFlag = 0x3B3F74;

enum : uint32_t {
    kEventDisplay = 0,
    kEventStart = 13,
    kEventStop = 14,
    kEventInit = 16,
    kEventExit = 17,
    kEventFrame = 18,
};

// Frame: the pass's game-state copy at ebp - 4, the display record {0, 0, width, height} for
// event 0 at ebp - 0x14.
constexpr uint32_t kLocals = 0x14;
GuestVa state_copy() { return cpu.ebp - 4; }
GuestVa display_record() { return cpu.ebp - 0x14; }

void call_here(Routine& rt, GuestVa target) { rt.call(target, gva::TitleMain); }
void call_here(Routine& rt, GuestVa target, uint32_t a) {
    push32(a);
    rt.call(target, gva::TitleMain);
    pop_args(4);
}
uint32_t send_event(Routine& rt, uint32_t event, uint32_t argument) {
    push32(argument);
    push32(event);
    rt.call(gva::SendEvent, gva::TitleMain);
    pop_args(8);
    return cpu.eax;
}

// The per-frame steps that a task running alone suspends; the screen fade is one of them.
void world_frame_steps(Routine& rt) {
    if (static_cast<int32_t>(load32(state_copy())) > 4) call_here(rt, gva::UpdateSceneModels);
    call_here(rt, gva::UpdateSceneAnimation);
    call_here(rt, gva::EffectObjectsStep, 1);
    call_here(rt, gva::UpdateFlatMarks);
    call_here(rt, gva::PositionedEffectsStep);
    call_here(rt, gva::FrameOverlayStep);
    call_here(rt, gva::UpdateScreenEffects);
    call_here(rt, gva::UpdateCameraPath);
    call_here(rt, gva::EffectTriggerCycle);
    call_here(rt, gva::UpdateScreenFade);
    call_here(rt, gva::GetFlowWordH);
    if (cpu.eax != 0) call_here(rt, gva::EmptyStub);
}

void frame_pass(Routine& rt) {
    call_here(rt, gva::GetGameState);
    store32(state_copy(), cpu.eax);
    call_here(rt, gva::TextFrameReset);
    call_here(rt, gva::FrameInputUpdate);
    call_here(rt, gva::StateBHoldsFlow);
    call_here(rt, cpu.eax != 0 ? gva::FlowHoldStep : gva::TaskRunFrame);
    call_here(rt, gva::StateBFrameStep);
    call_here(rt, gva::TaskIsSolo);
    if (cpu.eax != 0)
        call_here(rt, gva::PlayClockStep, 0);
    else
        world_frame_steps(rt);
    call_here(rt, gva::LatchPadButtonMasks);
    send_event(rt, kEventFrame, 0);
}

// Start-up up to the game flow's task; false when event 16 or 13 failed (event 17 has then
// been sent where the title sends it).
bool start_up(Routine& rt) {
    store32(kMainWord, 0xFFFFFFFFu);
    store32(kHeldText, 0);
    store8(kMainByte, 0);
    call_here(rt, gva::InitTasks);
    call_here(rt, gva::TitleStartHook);
    call_here(rt, gva::OpenScreen, 0);
    call_here(rt, gva::SetGameState, 1);
    call_here(rt, gva::SetGameFlags, 0);
    call_here(rt, gva::InitAudioAndStorage);
    if (send_event(rt, kEventInit, 0) == 0) return false;
    call_here(rt, gva::PadInit);
    call_here(rt, gva::StorageRecordsReset);
    if (send_event(rt, kEventStart, 0) == 0) {
        send_event(rt, kEventExit, 0);
        return false;
    }
    // The handlers choose and set the video mode; the record holds the size as it stands now.
    store32(display_record() + 0, 0);
    store32(display_record() + 4, 0);
    store32(display_record() + 8, load32(kDisplayWidth));
    store32(display_record() + 12, load32(kDisplayHeight));
    send_event(rt, kEventDisplay, display_record());
    call_here(rt, gva::InitGameFlow);
    call_here(rt, gva::StartFlowTask);
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(TitleMain, 0x0738A0) {
    frame_enter(kLocals);
    if (start_up(*this)) {
        // The flag is tested before each pass only: a pass that sets it runs to its end.
        while (load32(kQuitFlag) == 0) frame_pass(*this);
        send_event(*this, kEventStop, 0);
        send_event(*this, kEventExit, 0);
        call_here(*this, gva::EmptyStub);
        call_here(*this, gva::TitleStopHook);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}
