// The title's application event handler: the title's answer to each phase of its life. It
// sets the default display mode, loads the title's resources (graphics device, world, lights,
// camera and the screen and match helpers) and unloads them, runs the start-up routine table,
// runs the frame function and picks the video mode. Which event reaches which case is data of
// the title image: a byte per event code 0..18 and a table of case labels.
#include <cstdint>

#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/app_shell_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"

// Routines of the screens beside this family.
GUEST_EXTERN(InitScreenEffects, 0x15E5DB)

using namespace app_shell;

namespace guest {
namespace {
constexpr GuestVa kCaseBytes = 0x0F198E, kCaseLabels = 0x0F196A;
constexpr uint32_t kLastEvent = 18, kNotHandled = 2;
constexpr GuestVa kStartupTable = 0x2B3C34;
constexpr uint32_t kStartupRoutines = 9;
constexpr GuestVa kTitleSurfaceRecord = 0x2B3C1C;
constexpr uint32_t kDefaultWidth = 640, kDefaultHeight = 480;
constexpr uint32_t kWindowScale = 0x3F000000;  // 0.5
constexpr uint32_t kWorldSize = 0x469C4000;    // 20000.0
constexpr uint32_t kFlag2000 = 0x2000;

uint32_t nonzero_to_one(uint32_t v) { return v != 0 ? 1 : 0; }
}  // namespace
}  // namespace guest

// AppEventHandler(event, arg) -> 1 handled, 0 failed, 2 not handled.
GUEST_FUNCTION(AppEventHandler, 0x0F18BF) {
    constexpr GuestVa self = gva::AppEventHandler;
    hook_trace_event();
    const uint32_t event = stack_arg32(0);
    if (event > kLastEvent) {
        cpu.eax = kNotHandled;
        return ret();
    }
    switch (GuestVa entry = jump_table_entry(kCaseLabels, load8(kCaseBytes + event))) {
        case 0x0F18E4:
            cpu.eax = nonzero_to_one(call_cdecl(*this, gva::SetDefaultDisplayMode, self));
            break;
        case 0x0F18F1: {
            const uint32_t camera = call_cdecl(*this, gva::GetCurrentCamera, self);
            call_cdecl(*this, gva::CameraResize, self, {camera, stack_arg32(1), kWindowScale, load32(kAspect)});
            cpu.eax = 1;
            break;
    }
    case 0x0F1915:
        cpu.eax = nonzero_to_one(call_cdecl(*this, gva::LoadTitleResources, self, {stack_arg32(1)}));
        break;
    case 0x0F1929:
        call_cdecl(*this, gva::UnloadTitleResources, self);
        cpu.eax = 1;
        break;
    case 0x0F1935:
        cpu.eax = nonzero_to_one(call_cdecl(*this, gva::RunStartupTable, self));
        break;
    case 0x0F1942: cpu.eax = 1; break;
    case 0x0F1949:
        call_cdecl(*this, gva::OnFrameEvent, self);
        cpu.eax = 1;
        break;
    case 0x0F1955:
        call_cdecl(*this, gva::SelectPreferredVideoMode, self);
        cpu.eax = 1;
        break;
    case 0x0F1961: cpu.eax = kNotHandled; break;
    default: return jump_indirect(entry);
    }
    ret();
}

// () -> 1 with the display block at 640 x 480 and the default mode record; 0 when the reset failed.
GUEST_FUNCTION(SetDefaultDisplayMode, 0x0F19A1) {
    if (call_cdecl(*this, gva::ResetDisplayBlock, gva::SetDefaultDisplayMode) == 0) {
        cpu.eax = 0;
        return ret();
    }
    if (load32(kWidth) == 0) store32(kWidth, kDefaultWidth);
    if (load32(kHeight) == 0) store32(kHeight, kDefaultHeight);
    store32(kModeRecord, kDefaultModeRecord);
    cpu.eax = 1;
    ret();
}

// LoadTitleResources(arg) -> 1 when everything was created. The first failure answers 0 and
// undoes nothing: what was created stays until the unload work.
GUEST_FUNCTION(LoadTitleResources, 0x0F19E8) {
    constexpr GuestVa self = gva::LoadTitleResources;
    frame_enter(8);
    const GuestVa world = cpu.ebp - 4, camera = cpu.ebp - 8;
    cpu.eax = 0;
    if (call_cdecl(*this, gva::GraphicsStartup, self, {arg32(0)}) == 0) return frame_leave(), ret();
    call_cdecl(*this, gva::EngImageSetPath, self, {kPathText});
    store32(kTitleSurface, call_cdecl(*this, gva::EngFontCreate, self, {kTitleSurfaceRecord, kClearColour}));
    if (load32(kTitleSurface) == 0) return cpu.eax = 0, frame_leave(), ret();
    store32(world, call_cdecl(*this, gva::CreateTitleWorld, self, {kWorldSize, kWorldSize, kWorldSize}));
    if (load32(world) == 0) return cpu.eax = 0, frame_leave(), ret();
    if (call_cdecl(*this, gva::CreateSceneLights, self, {load32(world)}) == 0) return cpu.eax = 0, frame_leave(), ret();
    store32(camera, call_cdecl(*this, gva::CameraStartup, self, {load32(world)}));
    if (load32(camera) == 0) return cpu.eax = 0, frame_leave(), ret();
    call_cdecl(*this, gva::CreateAuxSurface, self);
    call_cdecl(*this, gva::SetupFadeQuad, self, {load32(camera)});
    call_cdecl(*this, gva::StateObjectInit, self);
    call_cdecl(*this, gva::InitScreenEffects, self);
    call_cdecl(*this, gva::InitSelectorWords, self);
    call_cdecl(*this, gva::SetGameFlag2000, self);
    call_cdecl(*this, gva::ResetCameraPath, self);
    call_cdecl(*this, gva::ResetTriggerState, self);
    call_cdecl(*this, gva::RescanStorageDevices, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): the load work undone; the surface word itself keeps its value.
GUEST_FUNCTION(UnloadTitleResources, 0x0F1ACD) {
    constexpr GuestVa self = gva::UnloadTitleResources;
    call_cdecl(*this, gva::CameraShutdown, self);
    call_cdecl(*this, gva::RemoveSceneLights, self);
    call_cdecl(*this, gva::DestroyTitleWorld, self);
    if (load32(kTitleSurface) != 0) call_cdecl(*this, gva::EngSurfaceDestroy, self, {load32(kTitleSurface)});
    call_cdecl(*this, gva::GraphicsShutdown, self);
    ret();
}

// () -> 1 when all nine routines of the title's start-up table answered non-zero; the first
// 0 ends the walk.
GUEST_FUNCTION(RunStartupTable, 0x0F1AFD) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    for (store32(i, 0); load32(i) < kStartupRoutines; store32(i, load32(i) + 1)) {
        call_indirect(load32(kStartupTable + 4 * load32(i)), gva::RunStartupTable);
        if (cpu.eax == 0) return frame_leave(), ret();
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

GUEST_FUNCTION(OnFrameEvent, 0x0F1B42) {
    call_cdecl(*this, gva::FrameUpdate, gva::OnFrameEvent);
    ret();
}

GUEST_FUNCTION(SetGameFlag2000, 0x0F1D80) {
    call_cdecl(*this, gva::SetGameFlags, gva::SetGameFlag2000, {kFlag2000});
    ret();
}
