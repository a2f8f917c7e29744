// The masked texture of an offset layer: the base texture's colours (opaque white without a
// base) with the mask texture's brightest colour channel as alpha, at the base's size, on a new
// surface in the driver's format for it. Its name interleaves the two names.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"

GUEST_EXTERN(EngImageResample, 0x1BF5F0)

namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

constexpr uint32_t kImageWidth = 4, kImageHeight = 8, kImageStride = 16, kImagePixels = 20;
// The format bits a masked texture keeps from its source surface (format byte << 8).
constexpr uint32_t kKeptFormatBits = 0x9000;
constexpr uint32_t kFindFlags = 4;
constexpr uint32_t kNameLimit = 31;
// Locals below ebp: the driver's answer (width, height, depth, format), then the name buffer.
constexpr uint32_t kLocalWidth = 0x10, kLocalHeight = 0x0C, kLocalDepth = 0x08, kLocalFormat = 0x04,
                   kLocalName = 0x30, kLocals = 0x30;

// A 32-bit image of width x height with its pixels, or 0 (nothing left behind).
GuestVa new_image(Routine& rt, uint32_t width, uint32_t height, GuestVa self) {
    const GuestVa image = call_args(rt, gva::EngImageCreate, self, width, height, 32);
    if (image == 0) return 0;
    if (call_args(rt, gva::EngImageAllocatePixels, self, image) != 0) return image;
    call_args(rt, gva::EngImageDestroy, self, image);
    return 0;
}

// A 32-bit image holding the texture's surface, or 0.
GuestVa image_of(Routine& rt, GuestVa texture, GuestVa self) {
    const GuestVa surface = load32(texture + kTexSurface);
    const GuestVa image = new_image(rt, load32(surface + kSurfWidth), load32(surface + kSurfHeight), self);
    if (image == 0) return 0;
    if (call_args(rt, gva::EngImageFromSurface, self, image, surface) != 0) return image;
    call_args(rt, gva::EngImageDestroy, self, image);
    return 0;
}

void fill_white(GuestVa image) {
    const uint32_t width = load32(image + kImageWidth), height = load32(image + kImageHeight);
    GuestVa row = load32(image + kImagePixels);
    for (uint32_t y = 0; y < height; ++y, row += load32(image + kImageStride))
        for (uint32_t x = 0; x < width; ++x) store32(row + 4 * x, 0xFFFFFFFF);
}

// The two names taken in turns, one character of each while it lasts, cut at 31 characters.
void interleave_names(GuestVa out, GuestVa first, GuestVa second) {
    for (uint32_t i = 0; i <= kNameLimit; ++i) store8(out + i, 0);
    uint32_t n = 0;
    while (n < kNameLimit) {
        const uint8_t a = load8(first), b = load8(second);
        if (a == 0 && b == 0) break;
        if (a != 0) {
            store8(out + n++, a);
            ++first;
            if (n == kNameLimit) break;
        }
        if (b != 0) {
            store8(out + n++, b);
            ++second;
        }
    }
}

void destroy_images(Routine& rt, GuestVa base_image, GuestVa mask_image, GuestVa self) {
    if (base_image != 0) call_args(rt, gva::EngImageDestroy, self, base_image);
    if (mask_image != 0) call_args(rt, gva::EngImageDestroy, self, mask_image);
}
}  // namespace
}  // namespace guest

// (base texture or 0, mask texture) -> a new texture with one reference, or 0 when an image,
// its pixels, the surface or the texture cannot be made (everything made so far is released).
GUEST_FUNCTION(EngEffectBuildMaskedTexture, 0x19725A) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectBuildMaskedTexture;
    frame_enter(kLocals);
    const GuestVa base = arg32(0), mask = arg32(1);
    const GuestVa source = base != 0 ? base : mask;
    GuestVa texture = 0;

    GuestVa mask_image = image_of(*this, mask, self), base_image = 0;
    if (mask_image != 0) {
        const uint32_t mask_width = load32(mask_image + kImageWidth), mask_height = load32(mask_image + kImageHeight);
        if (base != 0) {
            base_image = image_of(*this, base, self);
        } else if ((base_image = new_image(*this, mask_width, mask_height, self)) != 0) {
            fill_white(base_image);
        }
        if (base_image != 0) {
            const uint32_t width = load32(base_image + kImageWidth), height = load32(base_image + kImageHeight);
            if (width != mask_width || height != mask_height) {
                const GuestVa resampled = new_image(*this, width, height, self);
                if (resampled != 0) call_args(*this, gva::EngImageResample, self, resampled, mask_image);
                call_args(*this, gva::EngImageDestroy, self, mask_image);
                mask_image = resampled;
            }
        }
    }
    if (mask_image != 0 && base_image != 0) {
        call_args(*this, gva::EngImageSetAlphaFromColor, self, mask_image);
        const GuestVa out = cpu.ebp;
        if (call_args(*this, gva::EngImageCopyAlpha, self, base_image, mask_image) != 0 &&
            call_args(*this, gva::EngImageFindSurfaceFormat, self, base_image, kFindFlags, out - kLocalWidth,
                      out - kLocalHeight, out - kLocalDepth, out - kLocalFormat) != 0) {
            const uint32_t kept = (static_cast<uint32_t>(load8(load32(source + kTexSurface) + kSurfFormat)) << 8) &
                                  kKeptFormatBits;
            store32(out - kLocalFormat, load32(out - kLocalFormat) | kept);
            const GuestVa surface =
                call_args(*this, gva::EngSurfaceCreate, self, load32(out - kLocalWidth), load32(out - kLocalHeight),
                          load32(out - kLocalDepth), load32(out - kLocalFormat));
            if (surface != 0) {
                if (call_args(*this, gva::EngSurfaceFromImage, self, surface, base_image) != 0)
                    texture = call_args(*this, gva::EngTextureCreate, self, surface);
                if (texture == 0) call_args(*this, gva::EngSurfaceDestroy, self, surface);
            }
        }
    }
    if (texture != 0) {
        store32(texture + kTexFilter, load32(source + kTexFilter));
        const uint32_t u = load32(source + kTexAddressU);
        const uint32_t mode = u == load32(source + kTexAddressV) ? u : 0;
        store32(texture + kTexAddressU, mode);
        store32(texture + kTexAddressV, mode);
    }
    destroy_images(*this, base_image, mask_image, self);
    if (texture != 0) {
        const GuestVa name = cpu.ebp - kLocalName;
        interleave_names(name, source + kTexName, mask + kTexName);
        call_args(*this, gva::EngTextureSetName, self, texture, name);
    }
    cpu.eax = texture;
    frame_leave();
    ret();
}
