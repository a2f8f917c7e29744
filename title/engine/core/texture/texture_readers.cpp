// The texture module's default read callback: a texture built from image files, one file for a
// single-level texture, or one per mip level named through the level-name hook (by default the
// base name with m and a suffix character), or level 0 alone when the driver makes the others.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_steps.h"

using namespace eng_texture;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::texture_part;

constexpr uint32_t kPaletteBytes = 1024;

// The frame both readers keep: the name and mask buffers, the size and format words the image
// loader fills, the level images, the palette, and the error record.
struct ReaderFrame {
    GuestVa name, mask, width, height, depth, format, images, palette, surface, texture, record;
};
constexpr uint32_t kReaderLocals = 2 * kNameBuffer + 4 * 6 + 4 * kMaxLevels + kPaletteBytes + 8;
ReaderFrame reader_frame() {
    const GuestVa base = cpu.ebp - kReaderLocals;
    return {base,
            base + kNameBuffer,
            base + 2 * kNameBuffer + 0,
            base + 2 * kNameBuffer + 4,
            base + 2 * kNameBuffer + 8,
            base + 2 * kNameBuffer + 12,
            base + 2 * kNameBuffer + 24,
            base + 2 * kNameBuffer + 24 + 4 * kMaxLevels,
            base + 2 * kNameBuffer + 16,
            base + 2 * kNameBuffer + 20,
            cpu.ebp - 8};
}

// The caller's name and mask name (arguments 0 and 1) in the frame's buffers.
void fill_name_buffers(Routine& rt, const ReaderFrame& f, GuestVa self) {
    eng_steps::copy_bounded_name(rt, f.name, arg32(0), kNameBuffer, f.record, self);
    store8(f.mask, 0);
    if (arg32(1) != 0 && load8(arg32(1)) != 0)
        eng_steps::copy_bounded_name(rt, f.mask, arg32(1), kNameBuffer, f.record, self);
}

// An image loaded from the buffers with the frame's size and format words.
GuestVa load_image(Routine& rt, const ReaderFrame& f, uint32_t flags, GuestVa self) {
    return call_cdecl(rt, gva::EngTextureLoadImage, self, {f.name, f.mask, flags, f.width, f.height, f.depth, f.format});
}

uint32_t palette_depth(GuestVa surface) {
    return (load8(surface + eng_surface::kFormat) & eng_surface::kFormatPalette4) ? 4 : 8;
}
bool palettised(Routine& rt, GuestVa surface) { return (load8(surface + eng_surface::kFormat) & eng_surface::kFormatPalettised) != 0; }

void destroy(Routine& rt, GuestVa routine, GuestVa object, GuestVa self) { call_cdecl(rt, routine, self, {object}); }

// The texture on the frame's surface, named after the caller's name; `empty_mask` stands in for
// a mask name of 0. Answers the texture or 0 (the surface destroyed).
void finish_texture(Routine& rt, const ReaderFrame& f, GuestVa empty_mask, GuestVa self) {
    store32(f.texture, call_cdecl(rt, gva::EngTextureCreate, self, {load32(f.surface)}));
    if (load32(f.texture) == 0) {
        destroy(rt, gva::EngSurfaceDestroy, load32(f.surface), self);
        return leave_with(0);
    }
    call_cdecl(rt, gva::EngTextureSetName, self, {load32(f.texture), arg32(0)});
    call_cdecl(rt, gva::EngTextureSetMaskName, self, {load32(f.texture), arg32(1) != 0 ? arg32(1) : empty_mask});
    leave_with(load32(f.texture));
}

// Level image 0 written into the surface and destroyed; false (surface and image destroyed)
// when the driver refuses it.
bool write_single(Routine& rt, const ReaderFrame& f, GuestVa self) {
    const GuestVa image = load32(f.images);
    if (call_cdecl(rt, gva::EngSurfaceFromImage, self, {load32(f.surface), image}) == 0) {
        destroy(rt, gva::EngSurfaceDestroy, load32(f.surface), self);
        destroy(rt, gva::EngImageDestroy, image, self);
        return false;
    }
    destroy(rt, gva::EngImageDestroy, image, self);
    return true;
}
}  // namespace
}  // namespace guest

// (name, mask name) -> texture or 0, mipmapped when the module's switch says so.
GUEST_FUNCTION(EngTextureDefaultRead, 0x1A6FA1) {
    frame_enter();
    const GuestVa reader = load32(texture_part() + kMipmapping) != 0 ? gva::EngTextureReadMipmapped : gva::EngTextureReadSingle;
    leave_with(call_cdecl(*this, reader, gva::EngTextureDefaultRead, {arg32(0), arg32(1)}));
}

// (level) -> the suffix character of levels 1 to 15, else 0.
GUEST_FUNCTION(EngTextureLevelSuffix, 0x1A6F62) {
    const uint32_t level = stack_arg32(0) & 0xFF;
    cpu.eax = level != 0 && level < kMaxLevels ? load8(kLevelSuffixes + level) : 0;
    ret();
}

// (name buffer, mask buffer, level, flags) -> 1: m and the level's suffix appended to the name
// and to a non-empty mask. A buffer without room for the two characters is left as it is, with
// 0x8000001E recorded.
GUEST_FUNCTION(EngTextureDefaultLevelName, 0x1A6F04) {
    constexpr GuestVa self = gva::EngTextureDefaultLevelName;
    frame_enter(12);
    const GuestVa suffix = cpu.ebp - 4, record = cpu.ebp - 12;
    const uint32_t c = call_cdecl(*this, gva::EngTextureLevelSuffix, self, {arg32(2) & 0xFF}) & 0xFF;
    if (c != 0) {
        store8(suffix + 0, 'm');
        store8(suffix + 1, static_cast<uint8_t>(c));
        store8(suffix + 2, 0);
        auto append = [&](GuestVa buffer) {
            if (call_cdecl_indirect(*this, load32(eng::kStrLength), self, {buffer}) + 2 >= kNameBuffer) {
                eng_steps::report_error_with(*this, record, kErrNameTooLong, {buffer, kNameBuffer, kNameBuffer - 1, 0}, self);
                return;
            }
            call_cdecl_indirect(*this, load32(eng_steps::kStrConcat), self, {buffer, suffix});
        };
        append(arg32(0));
        if (arg32(1) != 0 && load8(arg32(1)) != 0) append(arg32(1));
    }
    leave_with(1);
}

// (name buffer, mask buffer, level, flags) -> the level-name hook's answer, or 0 without a hook.
GUEST_FUNCTION(EngTextureComposeLevelName, 0x1A68F1) {
    frame_enter();
    if (load32(texture_part() + kLevelNameHook) == 0) return leave_with(0);
    leave_with(call_cdecl_indirect(*this, load32(texture_part() + kLevelNameHook), gva::EngTextureComposeLevelName, {arg32(0), arg32(1), arg32(2), arg32(3)}));
}

// (name, mask name) -> a single-level texture, or 0 with everything made on the way destroyed.
GUEST_FUNCTION(EngTextureReadSingle, 0x1A6FE9) {
    constexpr GuestVa self = gva::EngTextureReadSingle;
    frame_enter(kReaderLocals);
    const ReaderFrame f = reader_frame();
    fill_name_buffers(*this, f, self);
    call_cdecl(*this, gva::EngTextureComposeLevelName, self, {f.name, f.mask, 0, kRequestTexture});
    store32(f.width, 0);
    store32(f.height, 0);
    store32(f.images, load_image(*this, f, kRequestTexture, self));
    if (load32(f.images) == 0) return leave_with(0);
    store32(f.surface, call_cdecl(*this, gva::EngSurfaceCreate, self, {load32(f.width), load32(f.height), load32(f.depth), load32(f.format)}));
    if (load32(f.surface) == 0) {
        destroy(*this, gva::EngImageDestroy, load32(f.images), self);
        return leave_with(0);
    }
    if (palettised(*this, load32(f.surface))) {
        call_cdecl(*this, gva::EngImagesPalettise, self, {f.palette, 0, f.images, 1, palette_depth(load32(f.surface))});
        store32(load32(f.images) + eng_image::kPalette, f.palette);
    }
    call_cdecl(*this, gva::EngImageGammaCorrect, self, {load32(f.images)});
    if (!write_single(*this, f, self)) return leave_with(0);
    finish_texture(*this, f, kSingleEmptyMask, self);
}

// (name, mask name) -> a mipmapped texture, or 0 with everything made on the way destroyed.
// At most 16 levels are read; a surface reporting more keeps the rest unwritten.
GUEST_FUNCTION(EngTextureReadMipmapped, 0x1A7B01) {
    constexpr GuestVa self = gva::EngTextureReadMipmapped;
    frame_enter(kReaderLocals + 8);
    const ReaderFrame f = reader_frame();
    const GuestVa flags_word = cpu.ebp - kReaderLocals - 4, count = cpu.ebp - kReaderLocals - 8;
    fill_name_buffers(*this, f, self);
    uint32_t flags = kRequestTexture;
    if (load32(texture_part() + kMipmapping) != 0) {
        flags += kFormatMipLevels;
        if (load32(texture_part() + kAutoMipmapping) != 0) flags += kFormatDriverLevels;
    }
    store32(flags_word, flags);
    call_cdecl(*this, gva::EngTextureComposeLevelName, self, {f.name, f.mask, 0, load32(flags_word)});
    store32(f.width, 0);
    store32(f.height, 0);
    store32(f.images, load_image(*this, f, load32(flags_word), self));
    if (load32(f.images) == 0) return leave_with(0);
    store32(f.surface, call_cdecl(*this, gva::EngSurfaceCreate, self, {load32(f.width), load32(f.height), load32(f.depth), load32(f.format)}));
    if (load32(f.surface) == 0) {
        destroy(*this, gva::EngImageDestroy, load32(f.images), self);
        return leave_with(0);
    }
    const GuestVa surface = load32(f.surface);
    if ((load32(f.format) & kFormatMipLevels) == 0 || (load32(f.format) & kFormatDriverLevels) != 0) {
        // Without levels the colour table applies; driver-made levels take level 0 as it is.
        if ((load32(f.format) & kFormatMipLevels) == 0) call_cdecl(*this, gva::EngImageGammaCorrect, self, {load32(f.images)});
        if (!write_single(*this, f, self)) return leave_with(0);
        return finish_texture(*this, f, kMipmappedEmptyMask, self);
    }
    int32_t n = static_cast<int32_t>(call_cdecl(*this, gva::EngSurfaceGetMipLevelCount, self, {surface}));
    n = n < 1 ? 1 : n > static_cast<int32_t>(kMaxLevels) ? static_cast<int32_t>(kMaxLevels) : n;
    store32(count, static_cast<uint32_t>(n));
    for (uint32_t i = 1; i < load32(count); ++i) {
        fill_name_buffers(*this, f, self);
        call_cdecl(*this, gva::EngTextureComposeLevelName, self, {f.name, f.mask, i & 0xFF, load32(flags_word)});
        call_cdecl(*this, gva::EngSurfaceLock, self, {surface, i, 5});
        // While level i is locked the surface's size words hold that level's size.
        store32(f.width, load32(surface + eng_surface::kWidth));
        store32(f.height, load32(surface + eng_surface::kHeight));
        store32(f.depth, load32(surface + eng_surface::kDepth));
        store32(f.format, eng_steps::surface_format_word(surface));
        call_cdecl(*this, gva::EngSurfaceUnlock, self, {surface});
        store32(f.images + 4 * i, load_image(*this, f, load32(flags_word), self));
        if (load32(f.images + 4 * i) == 0) {
            for (uint32_t k = i; k-- > 0;) destroy(*this, gva::EngImageDestroy, load32(f.images + 4 * k), self);
            destroy(*this, gva::EngSurfaceDestroy, surface, self);
            return leave_with(0);
        }
    }
    if (palettised(*this, surface)) {
        call_cdecl(*this, gva::EngImagesPalettise, self, {f.palette, 0, f.images, load32(count), palette_depth(surface)});
        call_cdecl(*this, gva::EngImageGammaCorrect, self, {load32(f.images)});
    } else {
        for (uint32_t i = 0; i < load32(count); ++i) call_cdecl(*this, gva::EngImageGammaCorrect, self, {load32(f.images + 4 * i)});
    }
    for (uint32_t i = 0; i < load32(count); ++i) {
        if (call_cdecl(*this, gva::EngSurfaceLock, self, {surface, i, 5}) != 0) {
            if (call_cdecl(*this, gva::EngSurfaceFromImage, self, {surface, load32(f.images + 4 * i)}) == 0) {
                for (uint32_t k = i; k < load32(count); ++k) destroy(*this, gva::EngImageDestroy, load32(f.images + 4 * k), self);
                destroy(*this, gva::EngSurfaceDestroy, surface, self);
                return leave_with(0);
            }
            call_cdecl(*this, gva::EngSurfaceUnlock, self, {surface});
        }
        destroy(*this, gva::EngImageDestroy, load32(f.images + 4 * i), self);
    }
    finish_texture(*this, f, kMipmappedEmptyMask, self);
}
