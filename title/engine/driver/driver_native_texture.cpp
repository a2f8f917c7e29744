// The native texture chunk of texture dictionaries: a texture's names and sampling modes, its
// surface's size, format and level count, the palette, and every level's bytes exactly as the
// library keeps them (read and written through raw locks, never converted).
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverNativeTextureGetSize, 0x1C23B0)
GUEST_EXTERN(EngDriverNativeTextureRead, 0x1C27D8)
GUEST_EXTERN(EngDriverNativeTextureWrite, 0x1C2491)

namespace guest {
namespace {
using namespace driver_steps;

constexpr uint32_t kChunkType = 1, kVersion = 0x32000, kOldestVersion = 0x31000, kBuild = 0xFFFF;
constexpr uint32_t kPlatform = 5;
constexpr uint32_t kChunkHeaderBytes = 12, kTextureHeaderBytes = 72, kSurfaceHeaderBytes = 16;
constexpr uint32_t kEmptySize = kChunkHeaderBytes + kTextureHeaderBytes;
constexpr uint32_t kWritePiece = 1024;
constexpr uint32_t kPalette128 = 0x4000, kPalette1024 = 0x2000;
constexpr uint32_t kRawRead = 0x0A, kRawWrite = 0x09, kPaletteRead = 2, kPaletteWrite = 1;
// EngTexture fields.
constexpr GuestVa kTexSurface = 0, kTexName = 16, kTexMaskName = 48, kTexFilter = 84, kTexAddressU = 88,
                  kTexAddressV = 92;
// The two headers.
constexpr GuestVa kThPlatform = 0, kThModes = 4, kThName = 8, kThMaskName = 40;
constexpr GuestVa kShFormat = 0, kShFlagByte = 4, kShWidth = 8, kShHeight = 10, kShDepth = 12, kShLevels = 13,
                  kShType = 14, kShNative = 15;

bool is_texture_type(uint8_t type) { return (type & 7) == 0 || (type & 7) == 4 || (type & 7) == 5; }
uint32_t palette_bytes(uint32_t format) {
    return (format & kPalette128) ? 128 : (format & kPalette1024) ? 1024 : 0;
}
uint32_t level_size(Routine& rt, GuestVa s, uint32_t level, GuestVa self) {
    return call_cdecl(rt, gva::EngDriverLevelSize, self, {s, level});
}
bool write(Routine& rt, GuestVa stream, GuestVa data, uint32_t n, GuestVa self) {
    return call_cdecl(rt, gva::EngStreamWrite, self, {stream, data, n}) != 0;
}
bool read(Routine& rt, GuestVa stream, GuestVa into, uint32_t n, GuestVa self) {
    return call_cdecl(rt, gva::EngStreamRead, self, {stream, into, n}) == n;
}
}  // namespace
}  // namespace guest

// (size out, texture, ignored) -> 1: 84 bytes, and for a surface its header, palette and levels.
GUEST_FUNCTION(EngDriverNativeTextureGetSize, 0x1C23B0) {
    constexpr GuestVa self = gva::EngDriverNativeTextureGetSize;
    frame_enter();
    uint32_t size = kEmptySize;
    const GuestVa s = load32(arg32(1) + kTexSurface);
    if (s != 0) {
        size += kSurfaceHeaderBytes + palette_bytes(uint32_t{load8(s + kSurfFormat)} << 8);
        const int32_t levels = static_cast<int32_t>(call_cdecl(*this, gva::EngSurfaceGetMipLevelCount, self, {s}));
        for (int32_t i = levels - 1; i >= 0; --i) size += 4 + level_size(*this, s, static_cast<uint32_t>(i), self);
    }
    store32(arg32(0), size);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (stream, texture, ignored) -> 1, or 0 at the first failed write. A texture without a surface
// has nothing to write and is refused.
GUEST_FUNCTION(EngDriverNativeTextureWrite, 0x1C2491) {
    constexpr GuestVa self = gva::EngDriverNativeTextureWrite;
    constexpr uint32_t kLocals = kTextureHeaderBytes + kSurfaceHeaderBytes + 8;
    frame_enter(kLocals);
    const GuestVa th = cpu.ebp - kLocals, sh = th + kTextureHeaderBytes, size = sh + kSurfaceHeaderBytes,
                  word = size + 4;
    const GuestVa stream = arg32(0), t = arg32(1), s = load32(t + kTexSurface);
    if (s == 0) return leave_with(0);
    call_cdecl(*this, gva::EngDriverNativeTextureGetSize, self, {size, t, 0});
    if (call_cdecl(*this, gva::EngStreamWriteChunkHeader, self,
                   {stream, kChunkType, load32(size) - kChunkHeaderBytes, kVersion, kBuild}) == 0)
        return leave_with(0);

    store32(th + kThPlatform, kPlatform);
    store32(th + kThModes, (load32(t + kTexFilter) & 0xFF) | (load32(t + kTexAddressU) & 0xF) << 8 |
                               (load32(t + kTexAddressV) & 0xF) << 12);
    call_cdecl(*this, gva::CrtMemcpy, self, {th + kThName, t + kTexName, 32});
    call_cdecl(*this, gva::CrtMemcpy, self, {th + kThMaskName, t + kTexMaskName, 32});
    if (!write(*this, stream, th, kTextureHeaderBytes, self)) return leave_with(0);

    const GuestVa ext = ext_of(s);
    const uint32_t format = uint32_t{load8(s + kSurfFormat)} << 8;
    store32(sh + kShFormat, format);
    store32(sh + kShFlagByte, load8(ext + kExtFormatFlags));
    store16(sh + kShWidth, static_cast<uint16_t>(load32(s + kSurfWidth)));
    store16(sh + kShHeight, static_cast<uint16_t>(load32(s + kSurfHeight)));
    store8(sh + kShDepth, static_cast<uint8_t>(load32(s + kSurfDepth)));
    store8(sh + kShLevels, static_cast<uint8_t>(call_cdecl(*this, gva::EngSurfaceGetMipLevelCount, self, {s})));
    store8(sh + kShType, load8(s + kSurfType));
    store8(sh + kShNative, load8(ext + kExtNative));
    if (!write(*this, stream, sh, kSurfaceHeaderBytes, self)) return leave_with(0);

    if (const uint32_t n = palette_bytes(format); n != 0) {
        const GuestVa p = call_cdecl(*this, gva::EngSurfaceLockPalette, self, {s, kPaletteRead});
        if (p == 0 || !write(*this, stream, p, n, self)) return leave_with(0);
        call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {s});
    }
    const uint32_t levels = load8(sh + kShLevels);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t n = level_size(*this, s, i, self);
        store32(word, n);
        if (!write(*this, stream, word, 4, self)) return leave_with(0);
        const GuestVa pixels = call_cdecl(*this, gva::EngSurfaceLock, self, {s, i, kRawRead});
        // A level the library cannot lock has no bytes to write.
        if (pixels == 0) return leave_with(0);
        uint32_t done = 0;
        for (; n - done >= kWritePiece; done += kWritePiece)
            if (!write(*this, stream, pixels + done, kWritePiece, self)) return leave_with(0);
        if (done < n && !write(*this, stream, pixels + done, n - done, self)) return leave_with(0);
        call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
    }
    leave_with(1);
}

// (stream, texture out, ignored) -> 1 with a new texture, or 0. Refused besides short data:
// surface types other than textures, native formats with a palette, surfaces without a library
// texture or palette, level byte counts above the level's size, more levels than the surface
// has, and a lock without pixels. Whatever fails, what this call locked is unlocked and the
// surface it made is destroyed.
GUEST_FUNCTION(EngDriverNativeTextureRead, 0x1C27D8) {
    constexpr GuestVa self = gva::EngDriverNativeTextureRead;
    constexpr uint32_t kLocals = kTextureHeaderBytes + kSurfaceHeaderBytes + 12;
    frame_enter(kLocals);
    const GuestVa th = cpu.ebp - kLocals, sh = th + kTextureHeaderBytes, length = sh + kSurfaceHeaderBytes,
                  version = length + 4, word = version + 4;
    const GuestVa stream = arg32(0);
    if (call_cdecl(*this, gva::EngStreamFindChunk, self, {stream, kChunkType, length, version}) == 0)
        return leave_with(0);
    if (load32(version) < kOldestVersion || load32(version) > kVersion) return leave_with(0);
    if (!read(*this, stream, th, kTextureHeaderBytes, self) || load32(th + kThPlatform) != kPlatform)
        return leave_with(0);
    if (!read(*this, stream, sh, kSurfaceHeaderBytes, self)) return leave_with(0);

    // Only a texture type with an object of its own can hold the levels (frame and depth
    // buffers share the device's surfaces and keep them when destroyed).
    const uint8_t type = load8(sh + kShType);
    if (!is_texture_type(type) || (type & kAttrNoObject) != 0) return leave_with(0);
    const uint8_t native = load8(sh + kShNative);
    // A texture made in a native format gets no library palette to hold entries.
    if (native != 0 && palette_bytes(load32(sh + kShFormat)) != 0) return leave_with(0);
    // The format word holds creation flags 8 to 15 only; other bits would reach the type.
    const uint32_t flags = type | (load32(sh + kShFormat) & 0xFF00);
    const uint32_t w = load16(sh + kShWidth), h = load16(sh + kShHeight), depth = load8(sh + kShDepth);
    const GuestVa s =
        call_cdecl(*this, gva::EngSurfaceCreate, self, {w, h, depth, native != 0 ? flags | kAttrNoObject : flags});
    if (s == 0) return leave_with(0);
    auto fail = [&](GuestVa unlock_with) {
        if (unlock_with != 0) call_cdecl(*this, unlock_with, self, {s});
        call_cdecl(*this, gva::EngSurfaceDestroy, self, {s});
        leave_with(0);
    };
    if (native != 0) {
        if (call_cdecl(*this, gva::EngDriverCreateNativeTexture, self, {s, native}) == 0) return fail(0);
        store8(s + kSurfAttributes, load8(s + kSurfAttributes) & ~kAttrNoObject & 0xFF);
    } else if ((load8(s + kSurfAttributes) & kAttrNoObject) != 0) {
        return fail(0);  // no library texture (a size of 0) to hold the levels
    }
    const GuestVa ext = ext_of(s);
    store8(ext + kExtNative, native);
    store8(ext + kExtFormatFlags, load8(sh + kShFlagByte));

    if (const uint32_t n = palette_bytes(load32(sh + kShFormat)); n != 0) {
        if (load32(ext + kExtPalette) == 0) return fail(0);
        const GuestVa p = call_cdecl(*this, gva::EngSurfaceLockPalette, self, {s, kPaletteWrite});
        if (p == 0) return fail(0);
        if (!read(*this, stream, p, n, self)) return fail(gva::EngSurfaceUnlockPalette);
        call_cdecl(*this, gva::EngSurfaceUnlockPalette, self, {s});
    }

    // While the automatic-level bit is off, the unlocks below make no levels.
    const uint8_t saved = load8(s + kSurfFormat) & kFormatAutoLevels;
    store8(s + kSurfFormat, load8(s + kSurfFormat) & ~kFormatAutoLevels & 0xFF);
    const uint32_t levels = load8(sh + kShLevels);
    if (static_cast<int32_t>(levels) >
        static_cast<int32_t>(call_cdecl(*this, gva::EngSurfaceGetMipLevelCount, self, {s})))
        return fail(0);
    for (uint32_t i = 0; i < levels; ++i) {
        // Sized before the lock: a whole-surface lock shows the level's own size meanwhile.
        const uint32_t room = level_size(*this, s, i, self);
        const GuestVa pixels = call_cdecl(*this, gva::EngSurfaceLock, self, {s, i, kRawWrite});
        if (pixels == 0) return fail(0);
        if (!read(*this, stream, word, 4, self)) return fail(gva::EngSurfaceUnlock);
        const uint32_t n = load32(word);
        if (n > room || !read(*this, stream, pixels, n, self)) return fail(gva::EngSurfaceUnlock);
        call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
    }
    store8(s + kSurfFormat, load8(s + kSurfFormat) | saved);

    const GuestVa t = call_cdecl(*this, gva::EngTextureCreate, self, {s});
    if (t == 0) return fail(0);
    const uint32_t modes = load32(th + kThModes);
    store32(t + kTexFilter, modes & 0xFF);
    store32(t + kTexAddressU, (modes >> 8) & 0xF);
    store32(t + kTexAddressV, (modes >> 12) & 0xF);
    call_cdecl(*this, gva::EngTextureSetName, self, {t, th + kThName});
    call_cdecl(*this, gva::EngTextureSetMaskName, self, {t, th + kThMaskName});
    store32(arg32(1), t);
    leave_with(1);
}
