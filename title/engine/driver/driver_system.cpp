// The driver's system function and its life cycle: open (modes read, name copied, open
// parameters kept), start (library device created), stop, close, the video-mode commands, the
// device record handed to the engine and the filling of the engine's driver function table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)
GUEST_EXTERN(EngDriverOpen, 0x1A89FC)
GUEST_EXTERN(EngDriverClose, 0x1A8B53)
GUEST_EXTERN(EngDriverStart, 0x1A8B71)
GUEST_EXTERN(EngDriverStop, 0x1A8C52)
GUEST_EXTERN(EngDriverFillFuncTable, 0x1A8C6B)
GUEST_EXTERN(EngDriverFormatDepth, 0x1A8988)
GUEST_EXTERN(EngDriverGetDeviceRecord, 0x1A94C0)
GUEST_EXTERN(EngDriverRegisterSurfaceExt, 0x1A94F0)
GUEST_EXTERN(EngDriverFreeSwizzleTable, 0x1A950F)

// The routines of the driver function table.
GUEST_EXTERN(EngDriverViewBeginUpdate, 0x1A90BF)
GUEST_EXTERN(EngDriverColorToPixel, 0x1C3BDB)
GUEST_EXTERN(EngDriverPixelToColor, 0x1C3F26)
GUEST_EXTERN(EngDriverSurfaceCreate, 0x1AAAA8)
GUEST_EXTERN(EngDriverSurfaceDestroy, 0x1AAE48)
GUEST_EXTERN(EngDriverImageFromSurface, 0x1C427F)
GUEST_EXTERN(EngDriverSurfaceFromImage, 0x1C47D7)
GUEST_EXTERN(EngDriverTextureSetSurface, 0x1AB09F)
GUEST_EXTERN(EngDriverImageSurfaceFormat, 0x1C4E9B)
GUEST_EXTERN(EngDriverViewEndUpdate, 0x1A9423)
GUEST_EXTERN(EngDriverSetContextSurface, 0x1C3B8B)
GUEST_EXTERN(EngDriverSubSurface, 0x1AB0B1)
GUEST_EXTERN(EngDriverFillContextRect, 0x1C3B2E)
GUEST_EXTERN(EngDriverClearContextSurface, 0x1C3B4C)
GUEST_EXTERN(EngDriverSurfaceLock, 0x1A9536)
GUEST_EXTERN(EngDriverSurfaceUnlock, 0x1A9EC0)
GUEST_EXTERN(EngDriverSurfaceDraw, 0x1C2B30)
GUEST_EXTERN(EngDriverSurfaceDrawScaled, 0x1C3745)
GUEST_EXTERN(EngDriverSurfaceDrawOpaque, 0x1C372C)
GUEST_EXTERN(EngDriverSurfaceShow, 0x1A9441)
GUEST_EXTERN(EngDriverViewClear, 0x1A8EC2)
GUEST_EXTERN(EngDriverPaletteLock, 0x1AA5AC)
GUEST_EXTERN(EngDriverPaletteUnlock, 0x1AA698)
GUEST_EXTERN(EngDriverNativeTextureGetSize, 0x1C23B0)
GUEST_EXTERN(EngDriverNativeTextureRead, 0x1C27D8)
GUEST_EXTERN(EngDriverNativeTextureWrite, 0x1C2491)
GUEST_EXTERN(EngDriverSurfaceMipCount, 0x1AAF5C)

namespace guest {
namespace {
using namespace driver_steps;

// The system function's table of command bodies and the title data it works with.
constexpr GuestVa kCommandTable = 0x1A8938;
constexpr uint32_t kLastCommand = 19;
constexpr GuestVa kTitleDriverName = 0x3344F8;
constexpr GuestVa kBadSubsystemMessage = 0x334500;
// The table's empty slots hold the file's copy of ReturnZero.
constexpr GuestVa kReturnZeroHere = 0x1A8EBB;
// The format depth's byte index and its table of case bodies.
constexpr GuestVa kDepthCaseIndex = 0x1A89E0, kDepthCases = 0x1A89D4;
constexpr uint32_t kSurfaceExtId = 0x40C, kSurfaceExtBytes = 20;
constexpr uint32_t kDeviceRecordWords = 14;

struct FuncPair {
    int32_t id;
    GuestVa routine;
};
// In the order the title stores them; the fill walks them from the last.
constexpr FuncPair kFuncPairs[27] = {
    {1, gva::EngDriverViewBeginUpdate},      {10, gva::EngDriverViewEndUpdate},
    {21, gva::EngDriverViewClear},           {20, gva::EngDriverSurfaceShow},
    {2, gva::EngDriverColorToPixel},         {3, gva::EngDriverPixelToColor},
    {7, gva::EngDriverSurfaceFromImage},     {6, gva::EngDriverImageFromSurface},
    {5, gva::EngDriverSurfaceDestroy},       {4, gva::EngDriverSurfaceCreate},
    {9, gva::EngDriverImageSurfaceFormat},   {8, gva::EngDriverTextureSetSurface},
    {15, gva::EngDriverSurfaceLock},         {16, gva::EngDriverSurfaceUnlock},
    {23, gva::EngDriverPaletteLock},         {24, gva::EngDriverPaletteUnlock},
    {14, gva::EngDriverClearContextSurface}, {13, gva::EngDriverFillContextRect},
    {17, gva::EngDriverSurfaceDraw},         {18, gva::EngDriverSurfaceDrawScaled},
    {19, gva::EngDriverSurfaceDrawOpaque},   {11, gva::EngDriverSetContextSurface},
    {12, gva::EngDriverSubSurface},          {25, gva::EngDriverNativeTextureGetSize},
    {27, gva::EngDriverNativeTextureWrite},  {26, gva::EngDriverNativeTextureRead},
    {28, gva::EngDriverSurfaceMipCount},
};

bool is_32_bit_depth(uint32_t format) { return format == 42 || format == 43 || format == 46 || format == 47; }
}  // namespace
}  // namespace guest

// (command, p1, p2, n) -> the body's result; 0 for a command above 19.
GUEST_FUNCTION(EngDriverSystem, 0x1A86B0) {
    constexpr GuestVa self = gva::EngDriverSystem;
    frame_enter(0x14);
    const GuestVa record = cpu.ebp - 0x14;  // a GfxDisplayMode; its first 8 bytes an error record
    const uint32_t command = arg32(0);
    if (command > kLastCommand) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const int32_t n = static_cast<int32_t>(arg32(3));
    switch (GuestVa entry = jump_table_entry(kCommandTable, command)) {
    case 0x1A87FC:  // open
        call_cdecl(*this, gva::EngDriverOpen, self, {arg32(1), arg32(2), arg32(3)});
        break;
    case 0x1A8815:  // close
        call_cdecl(*this, gva::EngDriverClose, self, {});
        cpu.eax = 1;
        break;
    case 0x1A88CE:  // start
        call_cdecl(*this, gva::EngDriverStart, self, {arg32(1), arg32(2), arg32(3)});
        break;
    case 0x1A88E4:  // stop
        call_cdecl(*this, gva::EngDriverStop, self, {});
        cpu.eax = 1;
        break;
    case 0x1A87C3: {  // the device record for the engine, then the surface extension
        call_cdecl(*this, gva::EngDriverGetDeviceRecord, self, {});
        const GuestVa from = cpu.eax, to = arg32(1);
        for (uint32_t i = 0; i < kDeviceRecordWords; ++i) store32(to + 4 * i, load32(from + 4 * i));
        store32(kMemoryTableKept, arg32(2));
        call_cdecl(*this, gva::EngDriverRegisterSurfaceExt, self, {});
        cpu.eax = 1;
        break;
    }
    case 0x1A872B:  // number of video modes
        store32(arg32(1), load32(kModeCount));
        cpu.eax = 1;
        break;
    case 0x1A8740:  // a mode's description
        if (n < 0 || n >= static_cast<int32_t>(load32(kModeCount))) {
            cpu.eax = 0;
            break;
        }
        call_stdcall(*this, gva::GfxEnumAdapterModes, self, {0, arg32(3), record});
        store32(arg32(1) + 0, load32(record + 0));
        store32(arg32(1) + 4, load32(record + 4));
        call_cdecl(*this, gva::EngDriverFormatDepth, self, {load32(record + 16)});
        store32(arg32(1) + 8, cpu.eax);
        store32(arg32(1) + 12, 1);
        cpu.eax = 1;
        break;
    case 0x1A86D2:  // choose the mode the next start uses
        if (n < 0 || n >= static_cast<int32_t>(load32(kModeCount))) {
            cpu.eax = 0;
            break;
        }
        call_stdcall(*this, gva::GfxEnumAdapterModes, self, {0, arg32(3), kMode});
        call_cdecl(*this, gva::EngDriverFormatDepth, self, {load32(kModeFormat)});
        store32(kModeDepth, cpu.eax);
        store32(kModeRead, 1);
        store32(kModeIndex, arg32(3));
        cpu.eax = 1;
        break;
    case 0x1A87A4:  // index of the current mode
        store32(arg32(1), load32(kModeIndex));
        cpu.eax = 1;
        break;
    case 0x1A88FA:  // the function table
        call_cdecl(*this, gva::EngDriverFillFuncTable, self, {arg32(1), arg32(2), arg32(3)});
        cpu.eax = 1;
        break;
    case 0x1A882E:  // number of subsystems
        store32(arg32(1), 1);
        cpu.eax = 1;
        break;
    case 0x1A8847:  // a subsystem's name
        if (n != 0) {
            eng_steps::report_error(*this, record, 1, 2, 1, kBadSubsystemMessage, self);
            cpu.eax = 0;
            break;
        }
        call_cdecl(*this, load32(eng::kStringFuncs + 8), self, {arg32(1), kName});
        cpu.eax = 1;
        break;
    case 0x1A88A7:  // current subsystem
        store32(arg32(1), 0);
        cpu.eax = 1;
        break;
    case 0x1A88BD:  // select a subsystem
        cpu.eax = n == 0 ? 1 : 0;
        break;
    case 0x1A87B9:
        cpu.eax = 1;
        break;
    case 0x1A8910:
        call_stdcall(*this, gva::GfxSetVertexShader, self, {0});
        call_stdcall(*this, gva::GfxSetPixelShader, self, {0});
        cpu.eax = 0;
        break;
    case 0x1A8920:
        store32(arg32(1), 4096);
        cpu.eax = 1;
        break;
    case 0x1A8930:
        cpu.eax = 0;
        break;
    default:
        frame_leave();
        return jump_indirect(entry);
    }
    frame_leave();
    ret();
}

// (ignored, open parameters or 0, ignored) -> 1, or 0 when the library has no adapter.
GUEST_FUNCTION(EngDriverOpen, 0x1A89FC) {
    constexpr GuestVa self = gva::EngDriverOpen;
    const GuestVa params = stack_arg32(1);
    call_cdecl(*this, gva::CrtMemset, self, {kAdapterCount, 0, kOpenClearedBytes});
    call_stdcall(*this, gva::GfxGetAdapterCount, self, {0});
    store32(kAdapterCount, cpu.eax);
    if (cpu.eax == 0) return ret();
    call_cdecl(*this, load32(eng::kStringFuncs + 8), self, {kName, kTitleDriverName});
    store32(kModeCount, call_stdcall(*this, gva::GfxGetAdapterModeCount, self, {0}));
    call_stdcall(*this, gva::GfxEnumAdapterModes, self, {0, 0, kMode});
    call_cdecl(*this, gva::EngDriverFormatDepth, self, {load32(kModeFormat)});
    store32(kModeDepth, cpu.eax);
    store32(kModeRead, 1);
    store32(kModeIndex, 0);
    if (params != 0) {
        store32(kDepthFormat, load32(params + 4));
        store32(kPresentWord, load32(params + 0));
        store32(kPresentWord28, load32(params + 8));
        store32(kPresentWord2C, load32(params + 12));
        store32(kDepthBits, is_32_bit_depth(load32(params + 4)) ? 32 : 16);
    } else {
        store32(kDepthFormat, 42);
        store32(kPresentWord, 0x11);
        store32(kPresentWord28, 0);
        store32(kPresentWord2C, 0);
        store32(kDepthBits, 32);
    }
    // Denormal results flush to zero in the guest's SSE arithmetic from here on; the host
    // thread's own MXCSR stays as it is, the x87 emulation computes with its doubles.
    cpu.mxcsr |= 0x8000;
    cpu.eax = 1;
    ret();
}

// () -> 1: the swizzle table freed.
GUEST_FUNCTION(EngDriverClose, 0x1A8B53) {
    constexpr GuestVa self = gva::EngDriverClose;
    call_cdecl(*this, gva::EngDriverFreeSwizzleTable, self, {});
    call_cdecl(*this, gva::ReturnOne, self, {});
    cpu.eax = 1;
    ret();
}

// () -> 1, or 0 when the library cannot create the device.
GUEST_FUNCTION(EngDriverStart, 0x1A8B71) {
    constexpr GuestVa self = gva::EngDriverStart;
    for (uint32_t i = 0; i < kPresentParamsBytes; i += 4) store32(kPresentParams + i, 0);
    store32(kPresentParams + 0x14, 1);
    store32(kPresentParams + 0x20, 1);
    store32(kPresentParams + 0x0C, 1);
    store32(kPresentParams + 0x00, load32(kMode + 0));
    store32(kPresentParams + 0x04, load32(kMode + 4));
    store32(kPresentParams + 0x08, load32(kModeFormat));
    store32(kPresentParams + 0x24, load32(kDepthFormat));
    store32(kPresentParams + 0x10, load32(kPresentWord));
    store32(kPresentParams + 0x28, load32(kPresentWord28));
    store32(kPresentParams + 0x2C, load32(kPresentWord2C));
    store32(kPresentInterval, kIntervalImmediate);
    if (call_stdcall(*this, gva::GfxCreateDevice, self, {0, 1, 0, 0x40, kPresentParams, kDevice}) != 0) {
        cpu.eax = 0;
        return ret();
    }
    // The device's surfaces are kept without holding a reference of the driver's own.
    call_stdcall(*this, gva::GfxGetRenderTarget, self, {kColourSurface});
    call_stdcall(*this, gva::GfxResourceRelease, self, {load32(kColourSurface)});
    call_stdcall(*this, gva::GfxGetDepthStencilSurface, self, {kDepthSurface});
    call_stdcall(*this, gva::GfxResourceRelease, self, {load32(kDepthSurface)});
    call_cdecl(*this, gva::EngDriverInitRenderStates, self, {});
    cpu.eax = 1;
    ret();
}

// () -> 1: the device released.
GUEST_FUNCTION(EngDriverStop, 0x1A8C52) {
    call_stdcall(*this, gva::GfxReleaseDevice, gva::EngDriverStop, {});
    store32(kDevice, 0);
    cpu.eax = 1;
    ret();
}

// (table, ignored, count) -> 1: every slot ReturnZero, then the driver's routines whose id fits.
GUEST_FUNCTION(EngDriverFillFuncTable, 0x1A8C6B) {
    const GuestVa table = stack_arg32(0);
    const int32_t count = static_cast<int32_t>(stack_arg32(2));
    for (int32_t i = 0; i < count; ++i) store32(table + 4 * static_cast<uint32_t>(i), kReturnZeroHere);
    for (int i = 26; i >= 0; --i) {
        const FuncPair& p = kFuncPairs[i];
        if (p.id >= 0 && p.id < count) store32(table + 4 * static_cast<uint32_t>(p.id), p.routine);
    }
    cpu.eax = 1;
    ret();
}

// (library format) -> bits per pixel: 32, 16, or 0 for formats the driver does not draw to.
GUEST_FUNCTION(EngDriverFormatDepth, 0x1A8988) {
    const uint32_t format = stack_arg32(0);
    cpu.eax = 0;
    if (format - 3 <= 27) {
        switch (GuestVa entry = jump_table_entry(kDepthCases, load8(kDepthCaseIndex + format - 3))) {
        case 0x1A89B4: cpu.eax = 32; break;
        case 0x1A89BD: cpu.eax = 16; break;
        case 0x1A89C6: cpu.eax = 0; break;
        default: return jump_indirect(entry);
        }
    }
    ret();
}

// () -> the driver's device record template.
GUEST_FUNCTION(EngDriverGetDeviceRecord, 0x1A94C0) {
    cpu.eax = eng::kDriverDescription;
    ret();
}

// () -> the offset of the driver's extension in every surface (registered once per id).
GUEST_FUNCTION(EngDriverRegisterSurfaceExt, 0x1A94F0) {
    call_cdecl(*this, gva::EngSurfaceRegisterExtension, gva::EngDriverRegisterSurfaceExt,
               {kSurfaceExtBytes, kSurfaceExtId, 0, 0, 0});
    store32(kSurfaceExtOffset, cpu.eax);
    ret();
}

// () : the swizzle table back to the engine's memory table.
GUEST_FUNCTION(EngDriverFreeSwizzleTable, 0x1A950F) {
    if (load32(kSwizzleTable) != 0) {
        eng_steps::mem_free(*this, load32(kSwizzleTable), gva::EngDriverFreeSwizzleTable);
        store32(kSwizzleTable, 0);
    }
    ret();
}
