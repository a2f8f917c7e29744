// The title's main routine: start-up in a fixed order, the start-up events, then one frame
// pass per frame until the quit flag is set, then the shutdown events and the stop hook.
// Every call site of this routine pushes the routine's own entry as its return address.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"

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

void call_here(GuestVa target) { call(target, gva::TitleMain); }
void call_here(GuestVa target, uint32_t a) {
    push32(a);
    call(target, gva::TitleMain);
    pop_args(4);
}
uint32_t send_event(uint32_t event, uint32_t argument) {
    push32(argument);
    push32(event);
    call(gva::SendEvent, gva::TitleMain);
    pop_args(8);
    return cpu.eax;
}

// The per-frame steps that a task running alone suspends; the screen fade is one of them.
void world_frame_steps() {
    if (static_cast<int32_t>(load32(state_copy())) > 4) call_here(gva::UpdateSceneModels);
    call_here(gva::SetupTreeFrameStep);
    call_here(gva::EffectObjectsStep, 1);
    call_here(gva::TextFrameDraw);
    call_here(gva::PositionedEffectsStep);
    call_here(gva::FrameOverlayStep);
    call_here(gva::ScreenDrawFrameStep);
    call_here(gva::UpdateCameraPath);
    call_here(gva::EffectTriggerCycle);
    call_here(gva::UpdateScreenFade);
    call_here(gva::GetFlowWordH);
    if (cpu.eax != 0) call_here(gva::EmptyStub);
}

void frame_pass() {
    call_here(gva::GetGameState);
    store32(state_copy(), cpu.eax);
    call_here(gva::TextFrameReset);
    call_here(gva::FrameInputUpdate);
    call_here(gva::StateBHoldsFlow);
    call_here(cpu.eax != 0 ? gva::FlowHoldStep : gva::TaskRunFrame);
    call_here(gva::StateBFrameStep);
    call_here(gva::TaskIsSolo);
    if (cpu.eax != 0)
        call_here(gva::PlayClockStep, 0);
    else
        world_frame_steps();
    call_here(gva::LatchPadButtonMasks);
    send_event(kEventFrame, 0);
}

// Start-up up to the game flow's task; false when event 16 or 13 failed (event 17 has then
// been sent where the title sends it).
bool start_up() {
    store32(kMainWord, 0xFFFFFFFFu);
    store32(kHeldText, 0);
    store8(kMainByte, 0);
    call_here(gva::InitTasks);
    call_here(gva::TitleStartHook);
    call_here(gva::OpenScreen, 0);
    call_here(gva::SetGameState, 1);
    call_here(gva::SetGameFlags, 0);
    call_here(gva::InitAudioAndStorage);
    if (send_event(kEventInit, 0) == 0) return false;
    call_here(gva::PadInit);
    call_here(gva::StorageRecordsReset);
    if (send_event(kEventStart, 0) == 0) {
        send_event(kEventExit, 0);
        return false;
    }
    // The handlers choose and set the video mode; the record holds the size as it stands now.
    store32(display_record() + 0, 0);
    store32(display_record() + 4, 0);
    store32(display_record() + 8, load32(kDisplayWidth));
    store32(display_record() + 12, load32(kDisplayHeight));
    send_event(kEventDisplay, display_record());
    call_here(gva::InitGameFlow);
    call_here(gva::StartFlowTask);
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(TitleMain, 0x0738A0) {
    frame_enter(kLocals);
    if (start_up()) {
        // The flag is tested before each pass only: a pass that sets it runs to its end.
        while (load32(kQuitFlag) == 0) frame_pass();
        send_event(kEventStop, 0);
        send_event(kEventExit, 0);
        call_here(gva::EmptyStub);
        call_here(gva::TitleStopHook);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}
