// Graphics start-up and shutdown: the engine initialised with the title's memory hooks, the
// phases announced as application events, the refresh rate chosen from the console's video
// standard, the engine's graphics device opened and started, and the gamma ramp loaded.
// Shutdown takes it down in the reverse order after destroying every texture of every texture
// dictionary. Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/word_getter_steps.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/system/system_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/flow/app_shell_names.h"

using namespace app_shell;

namespace guest {
namespace {
constexpr uint32_t kPushBufferBytes = 0x200000, kKickOffBytes = 0x10000;
constexpr uint32_t kEngInitFlags = 1, kEngArenaBytes = 204800;
enum : uint32_t { kEventEngineUp = 3, kEventDeviceOpen = 4, kEventDeviceSetUp = 9, kEventDeviceStarted = 10,
                  kEventDeviceOpened = 15 };
constexpr uint32_t kRate60 = 60, kRate50 = 50;
constexpr uint32_t kVideoFlag60Hz = 0x40, kVideoFlagsWide = 0x0E, kDisplayFlagPlain = 0x100;
constexpr uint32_t kDisplayWord0 = 17, kDisplayWord1 = 42;
// Title constants: frame step numerator, rate scale numerator, the ramp's full scale, its
// rounding addend; the gamma floats red, green, blue exponents and scale.
constexpr GuestVa kStepNumerator = 0x2313D0, kScaleNumerator = 0x2311C8, kRampFull = 0x2313B0,
                  kRampAddend = 0x2320B0, kGamma = 0x2B78CC;
constexpr uint32_t kRampEntries = 256, kRampChannels = 3;
constexpr GuestVa kTextureRefCount = 80;

// GraphicsStartup's frame: the memory hooks (16 bytes), the display record (16), the step.
constexpr uint32_t kStartupLocals = 36;
GuestVa hooks() { return cpu.ebp - 16; }
GuestVa display_record() { return cpu.ebp - 32; }
GuestVa step() { return cpu.ebp - 36; }

uint32_t send_event(Routine& rt, uint32_t event, uint32_t arg) {
    return call_cdecl(rt, gva::SendEvent, gva::GraphicsStartup, {event, arg});
}
void close_device(Routine& rt) { call_cdecl(rt, gva::EngDeviceClose, gva::GraphicsStartup); }
void terminate(Routine& rt) { call_cdecl(rt, gva::EngTerm, gva::GraphicsStartup); }

// Steps 2 to 15 of the start-up; false on a failure, after its clean-up.
bool start_graphics(Routine& rt, uint32_t arg) {
    constexpr GuestVa self = gva::GraphicsStartup;
    store32(hooks() + 0, gva::EngAllocHook);
    store32(hooks() + 4, gva::EngFreeHook);
    store32(hooks() + 8, gva::EngReallocHook);
    store32(hooks() + 12, gva::EngCallocHook);
    push32(kKickOffBytes);
    push32(kPushBufferBytes);
    rt.call(gva::GfxSetPushBufferSize, self);  // the library takes its arguments off
    if (call_cdecl(rt, gva::EngInit, self, {hooks(), kEngInitFlags, kEngArenaBytes}) == 0) return false;
    call_cdecl(rt, gva::InstallLoaderFileFuncs, self);
    send_event(rt, kEventEngineUp, 0);
    // A failure from here on terminates the engine, so a later start-up can initialise it again.
    if (send_event(rt, kEventDeviceSetUp, 0) == 0 || send_event(rt, kEventDeviceOpen, 0) == 0) {
        terminate(rt);
        return false;
    }
    store32(kVideoRefreshRate, kRate60);
    const uint32_t standard = call_cdecl(rt, gva::SysGetVideoStandard, self);
    const uint32_t flags = call_cdecl(rt, gva::SysGetVideoFlags, self);
    if (standard == 1 || standard == 2) {
        store32(kVideoRefreshRate, kRate60);
        store32(kVideoNtscFlag, 1);
        store32(kVideoNtscJFlag, standard == 2 ? 1 : 0);
    } else if ((standard & 3) != 0) {
        store32(kVideoNtscFlag, 0);
        store32(kVideoRefreshRate, (flags & kVideoFlag60Hz) != 0 ? kRate60 : kRate50);
    }
    store32(display_record() + 0, kDisplayWord0);
    store32(display_record() + 4, kDisplayWord1);
    store32(display_record() + 8, (flags & kVideoFlagsWide) == 0 ? kDisplayFlagPlain : 0);
    store32(display_record() + 12, load32(kVideoRefreshRate));
    // The engine's driver reads the record's words from the address it is given.
    if (call_cdecl(rt, gva::EngDeviceOpen, self, {display_record()}) == 0) {
        terminate(rt);
        return false;
    }
    rt.fld_f32(kStepNumerator);
    rt.fdiv(static_cast<double>(load_s32(kVideoRefreshRate)));
    rt.fstp_f32(step());
    call_cdecl(rt, gva::SetRefreshRate, self, {load32(kVideoRefreshRate)});
    call_cdecl(rt, gva::SetFrameStep, self, {load32(step())});
    rt.fld_f32(kScaleNumerator);
    rt.fdiv(loadf32(step()));
    pushf32(rt.st(0));
    rt.fpop();
    rt.call(gva::SetFrameRateScale, self);
    pop_args(4);
    if (send_event(rt, kEventDeviceOpened, arg) == 0 || call_cdecl(rt, gva::EngDeviceStart, self) == 0) {
        close_device(rt);
        terminate(rt);
        return false;
    }
    send_event(rt, kEventDeviceStarted, 0);
    call_cdecl(rt, gva::ApplyGammaRamp, self,
               {load32(kGamma + 0), load32(kGamma + 4), load32(kGamma + 8), load32(kGamma + 12)});
    return true;
}
}  // namespace
}  // namespace guest

// GraphicsStartup(arg) -> 1, or 0 on a failure; arg goes with event 15.
GUEST_FUNCTION(GraphicsStartup, 0x13708D) {
    frame_enter(kStartupLocals);
    cpu.eax = start_graphics(*this, arg32(0)) ? 1 : 0;
    frame_leave();
    ret();
}

// (): every texture destroyed, then the device stopped, closed and the engine terminated.
GUEST_FUNCTION(GraphicsShutdown, 0x137020) {
    constexpr GuestVa self = gva::GraphicsShutdown;
    call_cdecl(*this, gva::EngTextBatchClose, self);
    call_cdecl(*this, gva::EngTexDictForAllDictionaries, self, {gva::DestroyTexDictAll, 0});
    call_cdecl(*this, gva::EngDeviceStop, self);
    call_cdecl(*this, gva::EngDeviceClose, self);
    call_cdecl(*this, gva::EngTerm, self);
    ret();
}

// (dictionary, data) -> dictionary: its textures destroyed, then the dictionary itself.
GUEST_FUNCTION(DestroyTexDictAll, 0x137048) {
    constexpr GuestVa self = gva::DestroyTexDictAll;
    call_cdecl(*this, gva::EngTexDictForAllTextures, self, {stack_arg32(0), gva::DestroyTextureForced, 0});
    call_cdecl(*this, gva::EngTexDictDestroy, self, {stack_arg32(0)});
    cpu.eax = stack_arg32(0);
    ret();
}

// (texture, data) -> texture: destroyed whatever references it still had.
GUEST_FUNCTION(DestroyTextureForced, 0x13706F) {
    store32(stack_arg32(0) + kTextureRefCount, 1);
    call_cdecl(*this, gva::EngTextureDestroy, gva::DestroyTextureForced, {stack_arg32(0)});
    cpu.eax = stack_arg32(0);
    ret();
}

// ApplyGammaRamp(red exponent, green exponent, blue exponent, scale), floats: entry i of
// channel c is y x^gc + D truncated, at most 255, with x = i / F and y = scale F.
GUEST_FUNCTION(ApplyGammaRamp, 0x136C6E) {
    constexpr GuestVa self = gva::ApplyGammaRamp;
    constexpr uint32_t kRampBytes = kRampEntries * kRampChannels;
    frame_enter(kRampBytes + 20);
    const GuestVa ramp = cpu.ebp - kRampBytes, x = ramp - 8, y = ramp - 16, i = ramp - 20;
    for (store32(i, 0); load32(i) < kRampEntries; store32(i, load32(i) + 1)) {
        fild32(i);
        fdiv(K(kRampFull));
        fstp_f64(x);
        fld(argf32(3));
        fmul(K(kRampFull));
        fstp_f64(y);
        for (uint32_t c = 0; c < kRampChannels; ++c) {
            cpu.esp -= 16;
            storef64(cpu.esp + 8, argf32(c));
            storef64(cpu.esp + 0, loadf64(x));
            call(gva::CrtPow, self);
            pop_args(16);
            fmul(loadf64(y));
            fadd(KD(kRampAddend));
            call(gva::CrtFloatToInt, self);
            const uint32_t v = static_cast<int32_t>(cpu.eax) > 255 ? 255 : cpu.eax;
            store8(ramp + c * kRampEntries + load32(i), static_cast<uint8_t>(v));
        }
    }
    push32(ramp);
    push32(0);
    call(gva::SubmitGammaRamp, self);
    frame_leave();
    ret();
}

// SubmitGammaRamp(flags, ramp), stdcall: hands the ramp to the graphics library.
GUEST_FUNCTION(SubmitGammaRamp, 0x137420) {
    push32(stack_arg32(1));
    push32(stack_arg32(1));  // the flags, now one slot further up
    call(gva::GfxSetGammaRamp, gva::SubmitGammaRamp);
    ret(8);
}

// The engine's memory table: the title heap wrappers with the caller tags the title passes.
GUEST_FUNCTION(EngAllocHook, 0x1372B3) {
    cpu.eax = call_cdecl(*this, gva::TitleAlloc, gva::EngAllocHook, {0, stack_arg32(0), 4});
    ret();
}
GUEST_FUNCTION(EngFreeHook, 0x1372E0) {
    call_cdecl(*this, gva::TitleFree, gva::EngFreeHook, {stack_arg32(0)});
    ret();
}
GUEST_FUNCTION(EngReallocHook, 0x1372F1) {
    cpu.eax = call_cdecl(*this, gva::TitleRealloc, gva::EngReallocHook, {stack_arg32(0), 0, stack_arg32(1), 4});
    ret();
}
GUEST_FUNCTION(EngCallocHook, 0x137322) {
    cpu.eax = call_cdecl(*this, gva::TitleCalloc, gva::EngCallocHook, {0, stack_arg32(0), stack_arg32(1), 4});
    ret();
}

GUEST_FUNCTION(GetVideoRefreshRate, 0x136C50) { word_getter(kVideoRefreshRate); }
GUEST_FUNCTION(IsVideoNtsc, 0x136C5A) {
    cpu.eax = load32(kVideoNtscFlag);
    ret();
}
GUEST_FUNCTION(IsVideoNtscJ, 0x136C64) {
    cpu.eax = load32(kVideoNtscJFlag);
    ret();
}
