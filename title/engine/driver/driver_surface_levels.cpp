// The small surface functions: palette lock and unlock, level count, a texture's surface,
// sub-surface set-up, the byte size of one level, the level byte, and the highest set bit.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kErrLockRefused = 0x8000000E, kErrUnlockRefused = 0x80000011;
constexpr uint8_t kLibReadOnly = 0x80;
constexpr uint8_t kNativeFourBitBlocks = 12;

// Only the texture types carry a palette.
bool has_palette(GuestVa s) {
    const uint32_t type = load8(s + kSurfType) & 7u;
    return type == 0 || type == 4 || type == 5;
}
}  // namespace
}  // namespace guest

// (entries out, surface, flags: 1 write, 2 read) -> 1, or 0 for a type without palette.
GUEST_FUNCTION(EngDriverPaletteLock, 0x1AA5AC) {
    constexpr GuestVa self = gva::EngDriverPaletteLock;
    frame_enter(8);
    const GuestVa s = arg32(1);
    if (!has_palette(s)) {
        record_error(*this, cpu.ebp - 8, kErrLockRefused, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    uint32_t lib_flags = 0;
    if (arg32(2) & 2) {
        store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) | kLockPaletteRead);
        lib_flags |= kLibReadOnly;
    }
    if (arg32(2) & 1) {
        store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) | kLockPaletteWrite);
        lib_flags &= ~uint32_t{kLibReadOnly};
    }
    const GuestVa ext = ext_of(load32(s + kSurfParent));
    call_stdcall(*this, gva::GfxPaletteLock, self, {load32(ext + kExtPalette), s + kSurfPaletteEntries, lib_flags});
    store32(arg32(0), load32(s + kSurfPaletteEntries));
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (ignored, surface, ignored) -> 1, or 0 for a type without palette.
GUEST_FUNCTION(EngDriverPaletteUnlock, 0x1AA698) {
    constexpr GuestVa self = gva::EngDriverPaletteUnlock;
    frame_enter(8);
    const GuestVa s = arg32(1);
    if (!has_palette(s)) {
        record_error(*this, cpu.ebp - 8, kErrUnlockRefused, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    call_stdcall(*this, gva::GfxPaletteUnlock, self, {load32(ext_of(load32(s + kSurfParent)) + kExtPalette)});
    store32(s + kSurfPaletteEntries, 0);
    store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) & ~(kLockPaletteRead | kLockPaletteWrite) & 0xFF);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (count out, surface, ignored) -> 1: the library texture's level count.
GUEST_FUNCTION(EngDriverSurfaceMipCount, 0x1AAF5C) {
    const uint32_t n = call_stdcall(*this, gva::GfxGetLevelCount, gva::EngDriverSurfaceMipCount, {load32(ext_of(stack_arg32(1)) + kExtObject)});
    store32(stack_arg32(0), n);
    cpu.eax = 1;
    ret();
}

// (texture, surface, ignored) -> 1
GUEST_FUNCTION(EngDriverTextureSetSurface, 0x1AB09F) {
    store32(stack_arg32(0), stack_arg32(1));
    cpu.eax = 1;
    ret();
}

// (sub-surface, parent, ignored) -> 1: pitch, depth, type and format as the parent's.
GUEST_FUNCTION(EngDriverSubSurface, 0x1AB0B1) {
    const GuestVa sub = stack_arg32(0), parent = stack_arg32(1);
    store32(sub + kSurfPitch, load32(parent + kSurfPitch));
    store32(sub + kSurfDepth, load32(parent + kSurfDepth));
    store8(sub + kSurfType, load8(parent + kSurfType));
    store8(sub + kSurfFormat, load8(parent + kSurfFormat));
    cpu.eax = 1;
    ret();
}

// (surface, level byte) -> bytes of that level: 4 x 4 blocks of 8 or 16 bytes in a native
// format, else rows of plain pixels.
GUEST_FUNCTION(EngDriverLevelSize, 0x1AAF93) {
    const GuestVa s = stack_arg32(0);
    const uint32_t level = stack_arg32(1) & 0xFF;
    const int32_t w = level_side(s + kSurfWidth, level), h = level_side(s + kSurfHeight, level);
    const uint8_t native = load8(ext_of(s) + kExtNative);
    if (native != 0) {
        int32_t across = w >> 2, down = h >> 2;
        if (across == 0) across = 1;
        if (down == 0) down = 1;
        cpu.eax = static_cast<uint32_t>(across * down) << (native == kNativeFourBitBlocks ? 3 : 4);
    } else {
        cpu.eax = static_cast<uint32_t>(load_s32(s + kSurfDepth) >> 3) * static_cast<uint32_t>(w) *
                  static_cast<uint32_t>(h);
    }
    ret();
}

// (surface, byte) -> 1: the level count the texture-stage binding assumes.
GUEST_FUNCTION(EngDriverSurfaceSetLevelByte, 0x1AB0FC) {
    store8(ext_of(stack_arg32(0)) + kExtLevels, static_cast<uint8_t>(stack_arg32(1)));
    cpu.eax = 1;
    ret();
}

// (value, not negative) -> index of its highest set bit, -1 for 0.
GUEST_FUNCTION(EngHighestBit, 0x1C3BB0) {
    int32_t v = static_cast<int32_t>(stack_arg32(0)), n = -1;
    // A negative value would shift forever; it stops at bit 31 instead.
    while (v != 0 && n < 31) {
        ++n;
        v >>= 1;
    }
    cpu.eax = static_cast<uint32_t>(n);
    ret();
}
