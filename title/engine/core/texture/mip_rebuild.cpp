// The rebuild of a surface's lower mip levels from level 0, which the driver asks for when it
// releases a level-0 write lock on a surface whose levels it does not store itself. Each level
// is resampled from the one above, all are brought to the surface's format (one shared palette
// for palettised formats, the colour table) and written back.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_steps.h"

GUEST_EXTERN(EngImageCreateResized, 0x1BFE1D)  // (image, width, height) -> new 32-bit image or 0

using namespace eng_texture;
using eng_surface::kFormat;
using eng_surface::kHeight;
using eng_surface::kWidth;

namespace guest {
namespace {
using eng_steps::leave_with;

constexpr uint32_t kPaletteBytes = 1024;
}  // namespace
}  // namespace guest

// (surface, image or 0) -> 1 when the module's mip-level builder succeeded, else 0.
GUEST_FUNCTION(EngTextureBuildMipLevels, 0x1A6B9E) {
    frame_enter();
    const uint32_t r = call_cdecl_indirect(*this, load32(eng_steps::texture_part() + kMipBuilder), gva::EngTextureBuildMipLevels, {arg32(0), arg32(1)});
    leave_with(r != 0 ? 1 : 0);
}

// (surface, image or 0) -> surface, or 0. Level 0 is the caller's 32-bit image itself, a 32-bit
// copy of another image, or read back from the surface; the caller's image is never destroyed.
// The surface's driver-levels bit is off while the builder works, so that its own unlocks do
// not call it again. At most 16 levels are rebuilt.
GUEST_FUNCTION(EngTextureDefaultMipBuilder, 0x1A834E) {
    constexpr GuestVa self = gva::EngTextureDefaultMipBuilder;
    constexpr uint32_t locals = 4 * kMaxLevels + kPaletteBytes + 8;
    frame_enter(locals);
    const GuestVa images = cpu.ebp - 4 * kMaxLevels, palette = images - kPaletteBytes, kept_bit = palette - 4,
                  count = palette - 8;
    const GuestVa s = arg32(0), given = arg32(1);
    const uint32_t width = load32(s + kWidth), height = load32(s + kHeight);
    auto level = [&](uint32_t i) { return load32(images + 4 * i); };
    auto drop = [&](uint32_t i) {
        if (level(i) != given) call_cdecl(*this, gva::EngImageDestroy, self, {level(i)});
    };
    if (given != 0 && load32(given + eng_image::kDepth) == 32) {
        store32(images, given);
    } else {
        store32(images, call_cdecl(*this, gva::EngImageCreate, self, {width, height, 32}));
        if (level(0) == 0) return leave_with(0);
        if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {level(0)}) == 0) {
            call_cdecl(*this, gva::EngImageDestroy, self, {level(0)});
            return leave_with(0);
        }
        if (given != 0)
            call_cdecl(*this, gva::EngImageCopy, self, {level(0), given});
        else
            call_cdecl(*this, gva::EngImageFromSurface, self, {level(0), s});
    }
    store32(kept_bit, load8(s + kFormat) & eng_surface::kFormatDriverLevels);
    store8(s + kFormat, load8(s + kFormat) & ~eng_surface::kFormatDriverLevels);
    auto fail = [&](uint32_t made) {
        for (uint32_t k = made; k-- > 0;) drop(k);
        store8(s + kFormat, load8(s + kFormat) | static_cast<uint8_t>(load32(kept_bit)));
        leave_with(0);
    };
    int32_t n = static_cast<int32_t>(call_cdecl(*this, gva::EngSurfaceGetMipLevelCount, self, {s}));
    n = n < 1 ? 1 : n > static_cast<int32_t>(kMaxLevels) ? static_cast<int32_t>(kMaxLevels) : n;
    store32(count, static_cast<uint32_t>(n));
    for (uint32_t i = 1; i < load32(count); ++i) {
        store32(images + 4 * i, 0);
        if (call_cdecl(*this, gva::EngSurfaceLock, self, {s, i & 0xFF, 2}) != 0) {
            // While level i is locked the surface's size words hold that level's size.
            store32(images + 4 * i, call_cdecl(*this, gva::EngImageCreateResized, self, {level(i - 1), load32(s + kWidth), load32(s + kHeight)}));
            call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
        }
        if (level(i) == 0) return fail(i);
    }
    if (load8(s + kFormat) & eng_surface::kFormatPalettised) {
        const uint32_t depth = (load8(s + kFormat) & eng_surface::kFormatPalette4) ? 4 : 8;
        if (call_cdecl(*this, gva::EngImagesPalettise, self, {palette, given, images, load32(count), depth}) == 0)
            return fail(load32(count));
        call_cdecl(*this, gva::EngImageGammaCorrect, self, {level(0)});
    } else {
        for (uint32_t i = 0; i < load32(count); ++i) call_cdecl(*this, gva::EngImageGammaCorrect, self, {level(i)});
    }
    for (uint32_t i = 0; i < load32(count); ++i) {
        if (call_cdecl(*this, gva::EngSurfaceLock, self, {s, i, 5}) != 0) {
            call_cdecl(*this, gva::EngSurfaceFromImage, self, {s, level(i)});
            call_cdecl(*this, gva::EngSurfaceUnlock, self, {s});
        }
        drop(i);
    }
    store8(s + kFormat, load8(s + kFormat) | static_cast<uint8_t>(load32(kept_bit)));
    leave_with(s);
}
