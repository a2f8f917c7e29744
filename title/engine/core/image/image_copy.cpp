// Copies, depth conversions and alpha of the engine's images, the colour conversions through
// the driver, and the image plug-ins. The images touched must have their pixels (and palettes
// where the depth uses one): callers keep that.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_block.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_steps.h"

using namespace eng_image;

namespace guest {
namespace {
using eng_steps::field_s32;
using eng_steps::leave_with;
using eng_steps::record_error;

// The driver's colour conversions (functions 2 and 3 of its table).
constexpr GuestVa kColorToPixel = eng::kDriverFuncTable + 2 * 4, kPixelToColor = eng::kDriverFuncTable + 3 * 4;

// Row y of an image.
GuestVa row(GuestVa image, int32_t y) { return load32(image + kPixels) + static_cast<uint32_t>(y * field_s32(image, kStride)); }

// Alpha = the brightest of the colour bytes, taken in the order 0, 1, 2.
void alpha_from_color(GuestVa pixel) {
    uint8_t a = load8(pixel + 0);
    if (load8(pixel + 1) > a) a = load8(pixel + 1);
    if (load8(pixel + 2) > a) a = load8(pixel + 2);
    store8(pixel + 3, a);
}

}  // namespace
}  // namespace guest

// (image) -> image; the alpha of each palette entry (depths 4 and 8) or pixel (depth 32).
GUEST_FUNCTION(EngImageSetAlphaFromColor, 0x1B26E4) {
    frame_enter();
    const GuestVa image = arg32(0);
    const int32_t depth = field_s32(image, kDepth);
    if (palettised(depth)) {
        for (uint32_t i = 0; i < (1u << depth); ++i) alpha_from_color(load32(image + kPalette) + 4 * i);
    } else if (depth == 32) {
        for (int32_t y = 0; y < field_s32(image, kHeight); ++y)
            for (int32_t x = 0; x < field_s32(image, kWidth); ++x) alpha_from_color(row(image, y) + 4 * static_cast<uint32_t>(x));
    }
    leave_with(image);
}

// (destination, source) -> destination, or 0. The destination's alpha bytes take the source's
// alpha; a palettised destination becomes a 32-bit image first.
GUEST_FUNCTION(EngImageCopyAlpha, 0x1B285B) {
    constexpr GuestVa self = gva::EngImageCopyAlpha;
    frame_enter(12);
    const GuestVa tmp = cpu.ebp - 12;
    const GuestVa dst = arg32(0), src = arg32(1);
    if (load32(dst + kWidth) != load32(src + kWidth) || load32(dst + kHeight) != load32(src + kHeight)) {
        record_error(*this, kErrSizesDiffer, self);
        return leave_with(0);
    }
    if (palettised(field_s32(dst, kDepth))) {
        store32(tmp, call_cdecl(*this, gva::EngImageCreate, self, {load32(dst + kWidth), load32(dst + kHeight), load32(dst + kDepth)}));
        if (load32(tmp) == 0) return leave_with(0);
        if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {load32(tmp)}) == 0) {
            call_cdecl(*this, gva::EngImageDestroy, self, {load32(tmp)});
            return leave_with(0);
        }
        call_cdecl(*this, gva::EngImageCopy, self, {load32(tmp), dst});
        if (load32(dst + kFlags) & kOwnsPixels) call_cdecl(*this, gva::EngImageFreePixels, self, {dst});
        store32(dst + kDepth, 32);
        if (call_cdecl(*this, gva::EngImageAllocatePixels, self, {dst}) == 0) {
            // No block to convert into: stop rather than write through a null pixel pointer.
            call_cdecl(*this, gva::EngImageFreePixels, self, {load32(tmp)});
            call_cdecl(*this, gva::EngImageDestroy, self, {load32(tmp)});
            return leave_with(0);
        }
        call_cdecl(*this, gva::EngImageCopy, self, {dst, load32(tmp)});
        call_cdecl(*this, gva::EngImageFreePixels, self, {load32(tmp)});
        call_cdecl(*this, gva::EngImageDestroy, self, {load32(tmp)});
    }
    if (field_s32(dst, kDepth) != 32) {
        record_error(*this, kErrBadDepth, self);
        return leave_with(0);
    }
    const int32_t src_depth = field_s32(src, kDepth);
    for (int32_t y = 0; y < field_s32(dst, kHeight); ++y) {
        const GuestVa d = row(dst, y), s = row(src, y);
        for (int32_t x = 0; x < field_s32(dst, kWidth); ++x) {
            const uint32_t i = static_cast<uint32_t>(x);
            if (palettised(src_depth))
                store8(d + 4 * i + 3, load8(load32(src + kPalette) + 4 * load8(s + i) + 3));
            else if (src_depth == 32)
                store8(d + 4 * i + 3, load8(s + 4 * i + 3));
            else
                break;  // no alpha to take: the row stays as it is
        }
    }
    leave_with(dst);
}

// (colour, format) -> the driver's pixel value for the colour.
GUEST_FUNCTION(EngColorToPixel, 0x1B32BB) {
    frame_enter(4);
    const GuestVa pixel = cpu.ebp - 4;
    push32(arg32(1));
    push32(arg32(0));
    push32(pixel);
    call_indirect(load32(kColorToPixel), gva::EngColorToPixel);
    pop_args(12);
    leave_with(load32(pixel));
}

// (colour out, pixel, format) -> colour out, filled by the driver.
GUEST_FUNCTION(EngPixelToColor, 0x1B32DB) {
    frame_enter(4);
    const GuestVa pixel = cpu.ebp - 4;
    store32(pixel, arg32(1));
    push32(arg32(2));
    push32(pixel);
    push32(arg32(0));
    call_indirect(load32(kPixelToColor), gva::EngPixelToColor);
    pop_args(12);
    leave_with(arg32(0));
}

// (destination, source) -> destination, or 0: a plain copy at equal depths, else a conversion.
// The source must be at least as large as the destination.
GUEST_FUNCTION(EngImageCopy, 0x1B3301) {
    constexpr GuestVa self = gva::EngImageCopy;
    frame_enter();
    const GuestVa routine =
        load32(arg32(0) + kDepth) == load32(arg32(1) + kDepth) ? gva::EngImageCopySameDepth : gva::EngImageConvertDepth;
    const uint32_t r = call_cdecl(*this, routine, self, {arg32(0), arg32(1)});
    leave_with(r != 0 ? arg32(0) : 0);
}

// (destination, source) -> 1; the palette when both have one, then the destination's rows.
GUEST_FUNCTION(EngImageCopySameDepth, 0x1B334F) {
    constexpr GuestVa self = gva::EngImageCopySameDepth;
    frame_enter();
    const GuestVa dst = arg32(0), src = arg32(1);
    const int32_t src_depth = field_s32(src, kDepth);
    if (load32(dst + kPalette) != 0 && load32(src + kPalette) != 0 && src_depth <= 8)
        call_cdecl(*this, gva::CrtMemcpy, self, {load32(dst + kPalette), load32(src + kPalette), chunk_palette_bytes(src_depth)});
    const uint32_t row_bytes = static_cast<uint32_t>(bytes_per_pixel(field_s32(dst, kDepth)) * field_s32(dst, kWidth));
    for (int32_t y = 0; y < field_s32(dst, kHeight); ++y) call_cdecl(*this, gva::CrtMemcpy, self, {row(dst, y), row(src, y), row_bytes});
    leave_with(1);
}

// (destination, source) -> 1, or 0 for a pair of depths it cannot convert. Palettes are not
// copied.
GUEST_FUNCTION(EngImageConvertDepth, 0x1B3413) {
    constexpr GuestVa self = gva::EngImageConvertDepth;
    frame_enter(8);
    const GuestVa dst = arg32(0), src = arg32(1);
    const uint32_t key = (load32(src + kDepth) << 8) | load32(dst + kDepth);
    switch (key) {
        case 0x408:
            for (int32_t y = 0; y < field_s32(dst, kHeight); ++y)
                for (int32_t x = 0; x < field_s32(dst, kWidth); ++x)
                    store8(row(dst, y) + static_cast<uint32_t>(x), load8(row(src, y) + static_cast<uint32_t>(x)));
            break;
        case 0x420:
        case 0x820:
            for (int32_t y = 0; y < field_s32(dst, kHeight); ++y)
                for (int32_t x = 0; x < field_s32(dst, kWidth); ++x) {
                    const uint32_t i = static_cast<uint32_t>(x);
                    store32(row(dst, y) + 4 * i, load32(load32(src + kPalette) + 4 * load8(row(src, y) + i)));
                }
            break;
        case 0x404:
        case 0x808:
        case 0x2020:
            break;
        default:
            record_error(*this, kErrBadDepth, self);
            return leave_with(0);
    }
    leave_with(1);
}

// (size, id, constructor, destructor, copy) -> the plug-in's offset in image records, or -1.
GUEST_FUNCTION(EngImageRegisterPlugin, 0x1B35B5) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngRegistryAddExtension, gva::EngImageRegisterPlugin, {kRegistry, arg32(0), arg32(1), arg32(2), arg32(3), arg32(4)}));
}

// (id) -> the plug-in's offset, or -1.
GUEST_FUNCTION(EngImageGetPluginOffset, 0x1B35E4) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngRegistryGetExtOffset, gva::EngImageGetPluginOffset, {kRegistry, arg32(0)}));
}
