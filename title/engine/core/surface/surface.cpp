// The surface module (id 0x407): surface records from a free list sized by the surface
// registry, the fields that do not depend on the hardware, and every pixel operation handed to
// the graphics driver through its function table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/world/world_names.h"

using namespace eng_surface;

namespace guest {
namespace {
using eng_steps::call_slot1;
using eng_steps::call_slot2;
using eng_steps::driver_call;
using eng_steps::leave_with;
using eng_steps::surface_part;
}  // namespace
}  // namespace guest

// (globals, offset, size) -> globals, or 0 when the free list cannot be made.
GUEST_FUNCTION(EngSurfaceModuleOpen, 0x1AF883) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    const GuestVa record = surface_part() + kDefaultRecord;
    for (uint32_t i = 0; i < kRecordSize; i += 4) store32(record + i, 0);
    for (uint32_t field : {kPixels, kPalette, kWidth, kHeight, kDepth}) store32(record + field, 0);
    store8(record + kType, 0);
    store8(record + kAttributes, kNoStorage);
    store32(surface_part() + kStackIndex, 0);
    store32(surface_part() + kStack, record);
    store32(surface_part() + kFreeList,
            call_cdecl(*this, gva::EngFreeListCreate, gva::EngSurfaceModuleOpen, {load32(kRegistry), 20, 0}));
    if (load32(surface_part() + kFreeList) == 0) return leave_with(0);
    store32(kOpenCount, load32(kOpenCount) + 1);
    leave_with(arg32(0));
}

// (globals, offset, size) -> globals.
GUEST_FUNCTION(EngSurfaceModuleClose, 0x1AF83A) {
    frame_enter();
    if (load32(surface_part() + kFreeList) != 0) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngSurfaceModuleClose, {load32(surface_part() + kFreeList)});
        store32(surface_part() + kFreeList, 0);
    }
    store32(kOpenCount, load32(kOpenCount) - 1);
    leave_with(arg32(0));
}

// (width, height, depth, flags) -> surface, or 0. A refusal of the driver gives the entry back
// before any extension constructor has run.
GUEST_FUNCTION(EngSurfaceCreate, 0x1AF733) {
    constexpr GuestVa self = gva::EngSurfaceCreate;
    frame_enter(4);
    const GuestVa surface_slot = cpu.ebp - 4;
    store32(surface_slot, call_slot1(*this, eng::kTakeHook, load32(surface_part() + kFreeList), self));
    const GuestVa s = load32(surface_slot);
    if (s == 0) return leave_with(0);
    store8(s + kState, 0);
    store8(s + kAttributes, 0);
    store32(s + kWidth, arg32(0));
    store32(s + kHeight, arg32(1));
    store16(s + kOffsetX, 0);
    store16(s + kOffsetY, 0);
    store32(s + kDepth, arg32(2));
    store32(s + kBase, s);
    store32(s + kPixels, 0);
    store32(s + kPalette, 0);
    if (driver_call(*this, kDrvCreate, 0, s, arg32(3), self) == 0) {
        call_slot2(*this, eng::kReturnHook, load32(surface_part() + kFreeList), s, self);
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngRegistryConstruct, self, {kRegistry, s});
    leave_with(s);
}

// (surface) -> 1: extensions destructed, storage released by the driver, entry given back.
GUEST_FUNCTION(EngSurfaceDestroy, 0x1AF4BB) {
    constexpr GuestVa self = gva::EngSurfaceDestroy;
    frame_enter();
    call_cdecl(*this, gva::EngRegistryDestruct, self, {kRegistry, arg32(0)});
    driver_call(*this, kDrvDestroy, 0, arg32(0), 0, self);
    call_slot2(*this, eng::kReturnHook, load32(surface_part() + kFreeList), arg32(0), self);
    leave_with(1);
}

// (surface, parent, rectangle {x, y, width, height}) -> surface, or 0. Only a surface without
// storage becomes a window; offsets add up as 16-bit sums through nested windows.
GUEST_FUNCTION(EngSurfaceSubSurface, 0x1AF6AC) {
    frame_enter();
    const GuestVa s = arg32(0), parent = arg32(1), rect = arg32(2);
    if ((load8(s + kAttributes) & kNoStorage) == 0) return leave_with(0);
    store32(s + kWidth, load32(rect + 8));
    store32(s + kHeight, load32(rect + 12));
    store16(s + kOffsetX, static_cast<uint16_t>(load32(rect + 0) + load16(parent + kOffsetX)));
    store16(s + kOffsetY, static_cast<uint16_t>(load32(rect + 4) + load16(parent + kOffsetY)));
    if (driver_call(*this, kDrvSubSurface, s, parent, 0, gva::EngSurfaceSubSurface) == 0) return leave_with(0);
    store32(arg32(0) + kBase, load32(arg32(1) + kBase));
    leave_with(arg32(0));
}

// (surface, x out, y out) -> surface.
GUEST_FUNCTION(EngSurfaceGetOffset, 0x1AF360) {
    const GuestVa s = stack_arg32(0);
    store16(stack_arg32(1), load16(s + kOffsetX));
    store16(stack_arg32(2), load16(s + kOffsetY));
    cpu.eax = s;
    ret();
}

// (surface, level, flags) -> the address of the locked level's first pixel, or 0. The level
// takes the second byte of the driver's word, the flags the first.
GUEST_FUNCTION(EngSurfaceLock, 0x1AF809) {
    frame_enter(4);
    const GuestVa pixels = cpu.ebp - 4;
    if (driver_call(*this, kDrvLock, pixels, arg32(0), (arg32(1) & 0xFF) * 256 + arg32(2), gva::EngSurfaceLock) == 0)
        return leave_with(0);
    leave_with(load32(pixels));
}

// (surface) -> surface, whatever the driver answers.
GUEST_FUNCTION(EngSurfaceUnlock, 0x1AF382) {
    frame_enter();
    driver_call(*this, kDrvUnlock, 0, arg32(0), 0, gva::EngSurfaceUnlock);
    leave_with(arg32(0));
}

// (surface, flags) -> palette address, or 0.
GUEST_FUNCTION(EngSurfaceLockPalette, 0x1AF585) {
    frame_enter(4);
    const GuestVa palette = cpu.ebp - 4;
    if (driver_call(*this, kDrvLockPalette, palette, arg32(0), arg32(1), gva::EngSurfaceLockPalette) == 0)
        return leave_with(0);
    leave_with(load32(palette));
}

// (surface) -> surface; the palette lock bits are cleared whatever the driver answers.
GUEST_FUNCTION(EngSurfaceUnlockPalette, 0x1AF48A) {
    frame_enter();
    driver_call(*this, kDrvUnlockPalette, 0, arg32(0), 0, gva::EngSurfaceUnlockPalette);
    store8(arg32(0) + kState, load8(arg32(0) + kState) & ~kStatePaletteLocks);
    leave_with(arg32(0));
}

// (surface) -> the number of mip levels, 1 without asking the driver for a format without
// levels, or -1 when the driver fails.
GUEST_FUNCTION(EngSurfaceGetMipLevelCount, 0x1AF62A) {
    frame_enter(4);
    const GuestVa count = cpu.ebp - 4;
    if ((load8(arg32(0) + kFormat) & kFormatMipLevels) == 0) return leave_with(1);
    if (driver_call(*this, kDrvMipLevelCount, count, arg32(0), 0, gva::EngSurfaceGetMipLevelCount) == 0)
        return leave_with(0xFFFFFFFFu);
    leave_with(load32(count));
}

// (surface, second word, flags) -> surface, or 0. Showing a frame ends the resource cache's
// frame first.
GUEST_FUNCTION(EngSurfaceShow, 0x1AF67A) {
    constexpr GuestVa self = gva::EngSurfaceShow;
    frame_enter();
    call(gva::EngResCacheNextFrame, self);
    if (driver_call(*this, kDrvShow, arg32(0), arg32(1), arg32(2), self) == 0) return leave_with(0);
    leave_with(arg32(0));
}

// (size, id, constructor, destructor, copy) -> offset of the extension in a surface, or -1.
GUEST_FUNCTION(EngSurfaceRegisterExtension, 0x1AF556) {
    eng_steps::add_extension(*this, kRegistry, gva::EngSurfaceRegisterExtension);
}

// (id) -> offset, or -1.
GUEST_FUNCTION(EngSurfaceGetExtensionOffset, 0x1AF300) {
    eng_steps::extension_offset(*this, kRegistry, gva::EngSurfaceGetExtensionOffset);
}
