// The context surface of the engine's surface-level operations and its clear: through the
// library for the device's colour and depth surfaces, by writing the pixels through a lock for
// surfaces held in memory.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

constexpr GuestVa kTypeCases = 0x1C3AE9, kDepthCases = 0x1C3B01, kDepthCaseIndex = 0x1C3B11;
constexpr uint32_t kFirstDepth = 4, kLastDepth = 32;
constexpr GuestVa kWholeSurfaceMessage = 0x33503C;
constexpr uint32_t kErrBadDepth = 0x8000000C, kErrBadType = 0x8000000D;
constexpr uint8_t kLastType = 5;
constexpr uint32_t kLockWriteRaw = 9;
constexpr uint32_t kClearColour = 0xF0, kClearDepth = 1;
constexpr uint32_t kFloatOne = 0x3F800000;
// The clear rectangle.
constexpr GuestVa kRectX = 0, kRectY = 4, kRectWidth = 8, kRectHeight = 12;

// The viewport of the rectangle inside the surface's parent, depth 0..1.
void set_viewport(Routine& rt, GuestVa viewport, GuestVa s, GuestVa r, GuestVa self) {
    store32(viewport + 0, static_cast<uint32_t>(load_s16(s + kSurfX)) + load32(r + kRectX));
    store32(viewport + 4, static_cast<uint32_t>(load_s16(s + kSurfY)) + load32(r + kRectY));
    store32(viewport + 8, load32(r + kRectWidth));
    store32(viewport + 12, load32(r + kRectHeight));
    store32(viewport + 16, 0);
    store32(viewport + 20, kFloatOne);
    call_stdcall(rt, gva::GfxSetViewport, self, {viewport});
}

template <class T>
void fill_rows(GuestVa pixels, uint32_t pitch, int32_t width, int32_t height, T value) {
    for (int32_t y = 0; y < height; ++y) {
        GuestVa p = pixels + static_cast<uint32_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x, p += sizeof(T)) {
            if constexpr (sizeof(T) == 2)
                store16(p, value);
            else
                store32(p, value);
        }
    }
}
}  // namespace
}  // namespace guest

// (ignored, surface, ignored) -> 1
GUEST_FUNCTION(EngDriverSetContextSurface, 0x1C3B8B) {
    store32(kContextSurface, stack_arg32(1));
    cpu.eax = 1;
    ret();
}

// (ignored, ignored, pixel value) -> the clear of the whole context surface.
GUEST_FUNCTION(EngDriverClearContextSurface, 0x1C3B4C) {
    frame_enter(16);
    const GuestVa r = cpu.ebp - 16, s = load32(kContextSurface);
    store32(r + kRectX, 0);
    store32(r + kRectY, 0);
    store32(r + kRectWidth, load32(s + kSurfWidth));
    store32(r + kRectHeight, load32(s + kSurfHeight));
    call_cdecl(*this, gva::EngDriverClearContextRect, gva::EngDriverClearContextSurface, {r, arg32(2)});
    frame_leave();
    ret();
}

// (ignored, rectangle, pixel value) -> the clear of that rectangle of the context surface.
GUEST_FUNCTION(EngDriverFillContextRect, 0x1C3B2E) {
    call_cdecl(*this, gva::EngDriverClearContextRect, gva::EngDriverFillContextRect, {stack_arg32(1), stack_arg32(2)});
    ret();
}

// (rectangle, pixel value) -> 1, or 0. The library bodies leave the rectangle's viewport set;
// the memory body fills whole surfaces only.
GUEST_FUNCTION(EngDriverClearContextRect, 0x1C375E) {
    constexpr GuestVa self = gva::EngDriverClearContextRect;
    frame_enter(0x20);
    const GuestVa record = cpu.ebp - 8, viewport = cpu.ebp - 0x20;
    const GuestVa s = load32(kContextSurface), r = arg32(0);
    const uint32_t value = arg32(1);
    const uint8_t type = load8(s + kSurfType);
    if (type > kLastType) {
        report_code(*this, record, kErrBadType, self);
        return leave_with(0);
    }
    switch (GuestVa entry = jump_table_entry(kTypeCases, type)) {
    case 0x1C3784:  // colour, through the library
        set_viewport(*this, viewport, s, r, self);
        call_stdcall(*this, gva::GfxClear, self, {0, 0, kClearColour, value, kFloatOne, 0});
        return leave_with(1);
    case 0x1C37EE:  // depth: 1.0 and stencil 0 whatever the value
        set_viewport(*this, viewport, s, r, self);
        call_stdcall(*this, gva::GfxClear, self, {0, 0, kClearDepth, 0, kFloatOne, 0});
        return leave_with(1);
    case 0x1C3853:  // memory
        break;
    case 0x1C3AB3:
        report_code(*this, record, kErrBadType, self);
        return leave_with(0);
    default:
        frame_leave();
        return jump_indirect(entry);
    }

    const int32_t width = load_s32(s + kSurfWidth), height = load_s32(s + kSurfHeight);
    if (load32(s + kSurfParent) != s || load32(r + kRectX) != 0 || load32(r + kRectY) != 0 ||
        load_s32(r + kRectWidth) != width || load_s32(r + kRectHeight) != height) {
        eng_steps::report_error(*this, record, 1, 2, 1, kWholeSurfaceMessage, self);
        return leave_with(0);
    }
    const bool lock_here = (load8(s + kSurfLockFlags) & kLockWrite) == 0;
    // A lock that fails leaves no pixels to fill.
    if (lock_here && call_cdecl(*this, gva::EngSurfaceLock, self, {s, 0, kLockWriteRaw}) == 0) return leave_with(0);
    const GuestVa pixels = load32(s + kSurfPixels);
    const uint32_t pitch = load32(s + kSurfPitch);
    if (value == 0) {
        call_cdecl(*this, gva::CrtMemset, self, {pixels, 0, pitch * static_cast<uint32_t>(height)});
    } else {
        const uint32_t depth = load32(s + kSurfDepth);
        GuestVa body = 0x1C3A74;
        if (depth - kFirstDepth <= kLastDepth - kFirstDepth)
            body = jump_table_entry(kDepthCases, load8(kDepthCaseIndex + depth - kFirstDepth));
        switch (body) {
        case 0x1C395A:
            call_cdecl(*this, gva::CrtMemset, self, {pixels, value & 0xFF, pitch * static_cast<uint32_t>(height)});
            break;
        case 0x1C3989: fill_rows<uint16_t>(pixels, pitch, width, height, static_cast<uint16_t>(value)); break;
        case 0x1C3A05: fill_rows<uint32_t>(pixels, pitch, width, height, value); break;
        case 0x1C3A74:
            report_code(*this, record, kErrBadDepth, self);
            break;
        default: frame_leave(); return jump_indirect(body);
        }
    }
    if (lock_here) call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
    leave_with(1);
}
