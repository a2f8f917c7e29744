// The image side of texture loading: one image file (with an optional alpha mask) fitted to the
// size and format the driver chooses, and conversion of images to palettised ones through the
// driver's colour quantiser, one image alone or a set of mip levels sharing a palette.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_steps.h"
#include "title/engine/driver/driver_quantizer_names.h"

GUEST_EXTERN(EngImageResample, 0x1BF5F0)          // (destination, source) -> destination or 0

using namespace eng_texture;
using eng_image::kDepth;
using eng_image::kHeight;
using eng_image::kPalette;
using eng_image::kPixels;
using eng_image::kStride;
using eng_image::kWidth;

namespace guest {
namespace {
using eng_steps::leave_with;

constexpr uint32_t kOne = 0x3F800000;  // 1.0f, the weight of every image
constexpr uint32_t kPaletteBytes = 1024;

// The name copied into the 256-byte buffer and, when the image search finds it under an
// extension, the extension appended. A name leaving no room for the extension is refused
// with 0x8000001E rather than written past the buffer.
bool name_with_extension(Routine& rt, GuestVa buffer, GuestVa name, GuestVa record, GuestVa self) {
    eng_steps::copy_bounded_name(rt, buffer, name, kNameBuffer, record, self);
    const GuestVa extension = call_cdecl(rt, gva::EngImageFindFile, self, {name});
    if (extension == 0) return true;
    if (call_cdecl_indirect(rt, load32(eng::kStrLength), self, {buffer}) + call_cdecl_indirect(rt, load32(eng::kStrLength), self, {extension}) >= kNameBuffer) {
        eng_steps::report_error_with(rt, record, kErrNameTooLong, {name, kNameBuffer, kNameBuffer - 1, 0}, self);
        return false;
    }
    call_cdecl_indirect(rt, load32(eng_steps::kStrConcat), self, {buffer, extension});
    return true;
}

// A new image of that size and depth with its pixel block, or 0 with the record given back.
GuestVa new_image(Routine& rt, int32_t width, int32_t height, uint32_t depth, GuestVa self) {
    const GuestVa image =
        call_cdecl(rt, gva::EngImageCreate, self, {static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth});
    if (image == 0) return 0;
    if (call_cdecl(rt, gva::EngImageAllocatePixels, self, {image}) == 0) {
        call_cdecl(rt, gva::EngImageDestroy, self, {image});
        return 0;
    }
    return image;
}

// The quantiser's palettised copy of `source` at `depth`, its palette left pointing at the
// image's own block; 0 when memory runs out.
GuestVa map_image(Routine& rt, GuestVa source, uint32_t depth, GuestVa state, GuestVa self) {
    const GuestVa image =
        new_image(rt, eng_steps::field_s32(source, kWidth), eng_steps::field_s32(source, kHeight), depth, self);
    if (image == 0) return 0;
    call_cdecl(rt, gva::EngQuantizerMapImage, self, {load32(image + kPixels), load32(image + kStride), load32(image + kDepth), 0, state, source});
    return image;
}

void copy_words(GuestVa to, GuestVa from, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(to + i, load32(from + i));
}
}  // namespace
}  // namespace guest

// (name, mask name, flags, width*, height*, depth*, format*) -> an image of the size asked
// (or chosen by the driver when a size word is 0), or 0.
GUEST_FUNCTION(EngTextureLoadImage, 0x1A7589) {
    constexpr GuestVa self = gva::EngTextureLoadImage;
    frame_enter(540);
    const GuestVa name = cpu.ebp - 256, mask = cpu.ebp - 512, image = cpu.ebp - 516, depth = cpu.ebp - 520,
                  record = cpu.ebp - 528, next = cpu.ebp - 532;
    if (!name_with_extension(*this, name, arg32(0), record, self)) return leave_with(0);
    store8(mask, 0);
    if (arg32(1) != 0 && load8(arg32(1)) != 0 && !name_with_extension(*this, mask, arg32(1), record, self))
        return leave_with(0);
    store32(image, call_cdecl(*this, gva::EngImageReadWithMask, self, {name, mask}));
    if (load32(image) == 0) return leave_with(0);
    if (load32(arg32(3)) == 0 || load32(arg32(4)) == 0) {
        if (call_cdecl(*this, gva::EngImageFindSurfaceFormat, self, {load32(image), arg32(2), arg32(3), arg32(4), arg32(5), arg32(6)}) == 0) {
            call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
            eng_steps::report_error(*this, record, 1, kErrNoSurfaceFormat, 0, 0, self);
            return leave_with(0);
        }
    }
    if (load32(load32(image) + kWidth) == load32(arg32(3)) && load32(load32(image) + kHeight) == load32(arg32(4)))
        return leave_with(load32(image));
    store32(depth, load32(load32(image) + kDepth));
    // A 4- or 8-bit image goes through a 32-bit copy; the resampled result is 32-bit too.
    if (load32(depth) != 32) {
        store32(next, new_image(*this, eng_steps::field_s32(load32(image), kWidth),
                                eng_steps::field_s32(load32(image), kHeight), 32, self));
        if (load32(next) == 0) {
            call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
            return leave_with(0);
        }
        call_cdecl(*this, gva::EngImageCopy, self, {load32(next), load32(image)});
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
        store32(image, load32(next));
    }
    store32(next,
            new_image(*this, static_cast<int32_t>(load32(arg32(3))), static_cast<int32_t>(load32(arg32(4))), 32, self));
    if (load32(next) == 0) {
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
        return leave_with(0);
    }
    call_cdecl(*this, gva::EngImageResample, self, {load32(next), load32(image)});
    call_cdecl(*this, gva::EngImageDestroy, self, {load32(image)});
    if (load32(depth) == 4 || load32(depth) == 8) call_cdecl(*this, gva::EngImagePalettise, self, {next, load32(depth)});
    leave_with(load32(next));
}

// (image slot, depth) -> 1 with the slot holding a palettised image of that depth (the old one
// destroyed), or 0 with the slot as it was.
GUEST_FUNCTION(EngImagePalettise, 0x1A79FB) {
    constexpr GuestVa self = gva::EngImagePalettise;
    frame_enter(16 + kPaletteBytes);
    const GuestVa state = cpu.ebp - 16, palette = cpu.ebp - 16 - kPaletteBytes;
    if (call_cdecl(*this, gva::EngQuantizerCreate, self, {state}) == 0) return leave_with(0);
    call_cdecl(*this, gva::EngQuantizerAddImage, self, {state, load32(arg32(0)), kOne});
    call_cdecl(*this, gva::EngQuantizerBuildPalette, self, {palette, 1u << arg32(1), state});
    const GuestVa image = map_image(*this, load32(arg32(0)), arg32(1), state, self);
    if (image == 0) {
        call_cdecl(*this, gva::EngQuantizerDestroy, self, {state});
        return leave_with(0);
    }
    copy_words(load32(image + kPalette), palette, 4u << arg32(1));
    call_cdecl(*this, gva::EngImageDestroy, self, {load32(arg32(0))});
    store32(arg32(0), image);
    call_cdecl(*this, gva::EngQuantizerDestroy, self, {state});
    leave_with(1);
}

// (palette, kept image, images, count, depth) -> 1 with every image palettised on the palette
// written to the caller's buffer, or 0. Images that already share one palette stay as they are
// and only the palette is copied. The kept image is replaced in the array but not destroyed.
GUEST_FUNCTION(EngImagesPalettise, 0x1A737E) {
    constexpr GuestVa self = gva::EngImagesPalettise;
    frame_enter(16);
    const GuestVa state = cpu.ebp - 16;
    const GuestVa images = arg32(2);
    const uint32_t count = arg32(3), entries = 1u << arg32(4);
    const GuestVa first = load32(images);
    if (load32(first + kPalette) != 0) {
        bool shared = true;
        for (uint32_t i = 1; i < count && shared; ++i) {
            const GuestVa other = load32(load32(images + 4 * i) + kPalette);
            if (other == 0) shared = false;
            for (uint32_t e = 0; shared && e < entries; ++e)
                shared = load32(other + 4 * e) == load32(load32(first + kPalette) + 4 * e);
        }
        if (shared) {
            // The first image's own depth sizes the copy; the buffer holds at most 256 entries.
            const uint32_t bytes = 4u << (load32(first + kDepth) & 31);
            copy_words(arg32(0), load32(first + kPalette), bytes < kPaletteBytes ? bytes : kPaletteBytes);
            return leave_with(1);
        }
    }
    if (call_cdecl(*this, gva::EngQuantizerCreate, self, {state}) == 0) return leave_with(0);
    for (uint32_t i = 0; i < arg32(3); ++i)
        call_cdecl(*this, gva::EngQuantizerAddImage, self, {state, load32(arg32(2) + 4 * i), kOne});
    call_cdecl(*this, gva::EngQuantizerBuildPalette, self, {arg32(0), 1u << arg32(4), state});
    for (uint32_t i = 0; i < arg32(3); ++i) {
        const GuestVa source = load32(arg32(2) + 4 * i);
        const GuestVa image = map_image(*this, source, arg32(4), state, self);
        if (image == 0) {
            call_cdecl(*this, gva::EngQuantizerDestroy, self, {state});
            return leave_with(0);
        }
        store32(image + kPalette, arg32(0));
        store32(arg32(2) + 4 * i, image);
        if (source != arg32(1)) call_cdecl(*this, gva::EngImageDestroy, self, {source});
    }
    call_cdecl(*this, gva::EngQuantizerDestroy, self, {state});
    leave_with(1);
}
