// Locking one level of a surface as plain rows, and unlocking it. Three methods by the
// surface's type: a library texture kept as rows (A), a texture kept swizzled or in a native
// format (B: converted through a buffer of the driver's own unless locked raw), and a library
// surface (C). Sub-surfaces work on their parent's extension and are reached by row and pixel
// offsets.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

constexpr GuestVa kLockCases = 0x1A9A2E, kUnlockCases = 0x1AA1A4;
constexpr uint32_t kErrLockRefused = 0x8000000E, kErrUnlockRefused = 0x80000011;
constexpr uint8_t kModeWrite = 0x01, kModeRead = 0x02, kModeRaw = 0x08;
constexpr uint8_t kLibKeepsSurface = 0x40, kLibReadOnly = 0x80;
constexpr uint8_t kLastType = 5;
// The library's locked rectangle: pitch, then the first pixel.
constexpr GuestVa kRectPitch = 0, kRectBits = 4;

int32_t level_extent(GuestVa va, uint32_t level) { return std::max(load_s32(va) >> (level & 31), 1); }

void set_flags(GuestVa s, GuestVa parent, uint8_t bits) {
    store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) | bits);
    store8(parent + kSurfLockFlags, load8(parent + kSurfLockFlags) | bits);
}
void clear_flags(GuestVa s, GuestVa parent, uint8_t keep) {
    store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) & keep);
    store8(parent + kSurfLockFlags, load8(parent + kSurfLockFlags) & keep);
}
void level_unlock(Routine& rt, GuestVa ext, GuestVa self) {
    call_stdcall(rt, gva::EngDriverTextureLevelUnlock, self, {load32(ext + kExtObject), load8(ext + kExtLevel)});
}
}  // namespace
}  // namespace guest

// (pixel pointer out, surface, level << 8 | mode) -> 1, or 0.
GUEST_FUNCTION(EngDriverSurfaceLock, 0x1A9536) {
    constexpr GuestVa self = gva::EngDriverSurfaceLock;
    frame_enter(16);
    const GuestVa record = cpu.ebp - 8, bits_word = cpu.ebp - 12, pitch_word = cpu.ebp - 16;
    const GuestVa s = arg32(1), parent = load32(s + kSurfParent), ext = ext_of(parent);
    const uint32_t type = load8(s + kSurfType) & 7u;
    auto refuse = [&] {
        record_error(*this, record, kErrLockRefused, self);
        leave_with(0);
    };
    if (type > kLastType) return refuse();
    const uint32_t level = (arg32(2) >> 8) & 0xFF;
    const uint8_t mode = static_cast<uint8_t>(arg32(2));
    switch (GuestVa entry = jump_table_entry(kLockCases, type)) {
    case 0x1A958D: {  // A: the library's rows
        call_cdecl(*this, gva::EngDriverTextureLevelLock, self, {s, ext, level, bits_word, pitch_word});
        const uint32_t bits = load32(bits_word);
        const int32_t pitch = load_s32(pitch_word);
        store32(ext + kExtBits, bits);
        store32(s + kSurfPitch, static_cast<uint32_t>(pitch));
        store32(s + kSurfPixels, bits + window_offset(s, pitch, load_s32(parent + kSurfWidth)));
        store8(ext + kExtLevel, static_cast<uint8_t>(level));
        if (mode & kModeRead) set_flags(s, parent, kLockRead);
        if (mode & kModeWrite) set_flags(s, parent, kLockWrite);
        break;
    }
    case 0x1A964E: {  // B: converted through a buffer unless native or raw
        call_cdecl(*this, gva::EngDriverTextureLevelLock, self, {s, ext, level, bits_word, pitch_word});
        const int32_t pitch = load_s32(pitch_word);
        const bool converting = load8(ext + kExtNative) == 0 && (mode & kModeRaw) == 0;
        if (converting) {
            const int32_t rows = level_extent(parent + kSurfHeight, level);
            store32(ext + kExtBuffer, eng_steps::mem_alloc(*this, static_cast<uint32_t>(pitch * rows), self));
            if (load32(ext + kExtBuffer) == 0) {
                level_unlock(*this, ext, self);
                return leave_with(0);
            }
        }
        const int32_t w = level_extent(parent + kSurfWidth, level), h = level_extent(parent + kSurfHeight, level);
        if (s == parent) {
            store32(s + kSurfSavedWidth, load32(s + kSurfWidth));
            store32(s + kSurfSavedHeight, load32(s + kSurfHeight));
            store32(s + kSurfWidth, static_cast<uint32_t>(w));
            store32(s + kSurfHeight, static_cast<uint32_t>(h));
            store32(s + kSurfPixels, converting ? load32(ext + kExtBuffer) : load32(bits_word));
        } else {
            // A window needs plain rows: the library's own bytes have no row offsets.
            if (!converting) {
                level_unlock(*this, ext, self);
                return refuse();
            }
            store32(s + kSurfPixels,
                    load32(ext + kExtBuffer) + window_offset(s, pitch, load_s32(parent + kSurfWidth)));
        }
        store32(ext + kExtBits, load32(bits_word));
        store32(s + kSurfPitch, static_cast<uint32_t>(pitch));
        store8(ext + kExtLevel, static_cast<uint8_t>(level));
        if (mode & kModeRead) {
            set_flags(s, parent, kLockRead);
            if (converting)
                call_cdecl(*this, gva::EngDriverUnswizzle, self,
                           {load32(ext + kExtBuffer), load32(ext + kExtBits), static_cast<uint32_t>(w),
                            static_cast<uint32_t>(h), load32(s + kSurfDepth), load32(s + kSurfPitch)});
        }
        if (mode & kModeWrite) set_flags(s, parent, kLockWrite);
        if (mode & kModeRaw) set_flags(s, parent, kLockRaw);
        break;
    }
    case 0x1A9908: {  // C: a library surface; the level is not used
        uint32_t lib_flags = 0;
        const uint32_t object = load32(ext + kExtObject);
        if (object == load32(kDepthSurface) || object == load32(kColourSurface)) lib_flags |= kLibKeepsSurface;
        if (mode & kModeRead) {
            set_flags(s, parent, kLockRead);
            lib_flags |= kLibReadOnly;
        }
        if (mode & kModeWrite) set_flags(s, parent, kLockWrite);
        const GuestVa rect = bits_word - 4;  // pitch at -16, first pixel at -12
        call_stdcall(*this, gva::GfxSurfaceLockRect, self, {object, rect, 0, lib_flags});
        const int32_t pitch = load_s32(rect + kRectPitch);
        store32(ext + kExtBits, load32(rect + kRectBits));
        store32(s + kSurfPixels, load32(rect + kRectBits) + window_offset(s, pitch, load_s32(parent + kSurfWidth)));
        store32(s + kSurfPitch, static_cast<uint32_t>(pitch));
        break;
    }
    case 0x1A99EC:
        return refuse();
    default:
        frame_leave();
        return jump_indirect(entry);
    }
    store32(arg32(0), load32(s + kSurfPixels));
    leave_with(1);
}

// (ignored, surface, ignored) -> 1, or 0. Method B writes a converted buffer that was locked
// for writing back into the level and frees it; level 0 written on a surface whose levels the
// driver makes has its other levels made again once the surface is unlocked.
GUEST_FUNCTION(EngDriverSurfaceUnlock, 0x1A9EC0) {
    constexpr GuestVa self = gva::EngDriverSurfaceUnlock;
    frame_enter(8);
    const GuestVa record = cpu.ebp - 8;
    const GuestVa s = arg32(1), parent = load32(s + kSurfParent), ext = ext_of(parent);
    const uint32_t type = load8(s + kSurfType) & 7u;
    constexpr uint8_t kKeepAfterLock = 0xF9, kKeepAfterConvertedLock = 0xD9;
    auto refuse = [&] {
        record_error(*this, record, kErrUnlockRefused, self);
        leave_with(0);
    };
    if (type > kLastType) return refuse();
    switch (GuestVa entry = jump_table_entry(kUnlockCases, type)) {
    case 0x1A9F01:  // A
        level_unlock(*this, ext, self);
        store32(s + kSurfPitch, 0);
        store32(s + kSurfPixels, 0);
        store8(ext + kExtLevel, kNoLevel);
        clear_flags(s, parent, kKeepAfterLock);
        return leave_with(1);
    case 0x1A9F54: {  // B
        if (s == parent) {
            store32(s + kSurfWidth, load32(s + kSurfSavedWidth));
            store32(s + kSurfHeight, load32(s + kSurfSavedHeight));
        }
        const bool converted = load8(ext + kExtNative) == 0 && (load8(s + kSurfLockFlags) & kLockRaw) == 0;
        if ((load8(s + kSurfLockFlags) & kLockWrite) && converted) {
            const uint32_t level = load8(ext + kExtLevel);
            const int32_t w = level_extent(parent + kSurfWidth, level), h = level_extent(parent + kSurfHeight, level);
            call_cdecl(*this, gva::EngDriverSwizzle, self,
                       {load32(ext + kExtBits), load32(ext + kExtBuffer), static_cast<uint32_t>(w),
                        static_cast<uint32_t>(h), load32(s + kSurfDepth), load32(s + kSurfPitch)});
        }
        if (converted) {
            eng_steps::mem_free(*this, load32(ext + kExtBuffer), self);
            store32(ext + kExtBuffer, 0);
        }
        level_unlock(*this, ext, self);
        store32(s + kSurfPitch, 0);
        store32(s + kSurfPixels, 0);
        const bool remake_levels = (load8(s + kSurfLockFlags) & kLockWrite) &&
                                   (load8(s + kSurfFormat) & kFormatAutoLevels) && load8(ext + kExtLevel) == 0;
        store8(ext + kExtLevel, kNoLevel);
        clear_flags(s, parent, kKeepAfterConvertedLock);
        if (remake_levels) call_cdecl(*this, gva::EngTextureBuildMipLevels, self, {s, 0});
        return leave_with(1);
    }
    case 0x1AA111:  // C: the lock took no reference, so none is given back
        store32(ext + kExtBits, 0);
        store32(s + kSurfPitch, 0);
        store32(s + kSurfPixels, 0);
        store8(ext + kExtLevel, kNoLevel);
        clear_flags(s, parent, kKeepAfterLock);
        return leave_with(1);
    case 0x1AA16E:
        return refuse();
    default:
        frame_leave();
        return jump_indirect(entry);
    }
}

// (surface, extension, level, bits out, pitch out): the library's rows of one level.
GUEST_FUNCTION(EngDriverTextureLevelLock, 0x1A9E8E) {
    frame_enter(8);
    const GuestVa rect = cpu.ebp - 8;
    call_stdcall(*this, gva::GfxTextureLockRect, gva::EngDriverTextureLevelLock, {load32(arg32(1) + kExtObject), arg32(2) & 0xFF, rect, 0, 0});
    store32(arg32(3), load32(rect + kRectBits));
    store32(arg32(4), load32(rect + kRectPitch));
    frame_leave();
    ret();
}

// (texture, level): the library needs no unlock of a level.
GUEST_FUNCTION(EngDriverTextureLevelUnlock, 0x1A9A46) { ret(8); }
