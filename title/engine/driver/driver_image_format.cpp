// The surface that would hold an image: the format decision for the requested type and flags,
// then by the type's rule the size limited to 4096 (or also rounded down to powers of two) and
// a format code that suits the image: palettised of 4 or 8 bits, or 32 bits, with alpha only
// when some pixel is less than opaque.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_surface_names.h"
#include "title/engine/driver/eng_driver.h"

GUEST_EXTERN(EngDriverImageSurfaceFormat, 0x1C4E9B)

namespace guest {
namespace {
using namespace driver_steps;

constexpr GuestVa kRuleCases = 0x1C507F;
constexpr int32_t kMaxSide = 4096;
constexpr uint32_t kLevelBits = 0x9000;  // mip levels present, automatic mip levels
constexpr uint32_t kErrBadFormat = 0x8000000D;

int32_t clamp_side(GuestVa va) { return std::min(load_s32(va), kMaxSide); }
}  // namespace
}  // namespace guest

// (description, image, format flags) -> 1, or 0.
GUEST_FUNCTION(EngDriverImageSurfaceFormat, 0x1C4E9B) {
    constexpr GuestVa self = gva::EngDriverImageSurfaceFormat;
    frame_enter(8);
    const GuestVa desc = arg32(0), image = arg32(1);
    const uint32_t flags = arg32(2);
    store32(desc + kSurfWidth, load32(image + eng_image::kWidth));
    store32(desc + kSurfHeight, load32(image + eng_image::kHeight));
    store32(desc + kSurfDepth, 0);
    if (call_cdecl(*this, gva::EngDriverSurfaceSetFormat, self, {desc, flags}) == 0) return leave_with(0);
    const uint8_t type = load8(desc + kSurfType);
    const GuestVa body = type <= 5 ? jump_table_entry(kRuleCases, type) : 0x1C5050;
    switch (body) {
    case 0x1C4F08: {  // clamp
        store32(desc + kSurfWidth, static_cast<uint32_t>(clamp_side(desc + kSurfWidth)));
        store32(desc + kSurfHeight, static_cast<uint32_t>(clamp_side(desc + kSurfHeight)));
        const uint32_t fw = call_cdecl(*this, gva::EngDriverImageFormatCode, self, {image}) | (flags & ~kLevelBits);
        store8(desc + kSurfFormat, static_cast<uint8_t>(fw >> 8));
        return leave_with(1);
    }
    case 0x1C4F8C: {  // powers of two
        const int32_t w = clamp_side(desc + kSurfWidth), h = clamp_side(desc + kSurfHeight);
        const uint32_t wb = call_cdecl(*this, gva::EngHighestBit, self, {static_cast<uint32_t>(w)});
        store32(desc + kSurfWidth, 1u << (wb & 31));
        const uint32_t hb = call_cdecl(*this, gva::EngHighestBit, self, {static_cast<uint32_t>(h)});
        store32(desc + kSurfHeight, 1u << (hb & 31));
        const uint32_t fw = call_cdecl(*this, gva::EngDriverImageFormatCode, self, {image}) | (flags & kLevelBits);
        store8(desc + kSurfFormat, static_cast<uint8_t>(fw >> 8));
        return leave_with(1);
    }
    case 0x1C5049:  // as the format decision left it
        return leave_with(1);
    case 0x1C5050:
        report_code(*this, cpu.ebp - 8, kErrBadFormat, self);
        return leave_with(0);
    default:
        frame_leave();
        return jump_indirect(body);
    }
}

// (image) -> 0x4500/0x4600 (4-bit), 0x2500/0x2600 (8-bit), 0x500/0x600: the first used colour
// with alpha other than 255 decides for alpha.
GUEST_FUNCTION(EngDriverImageFormatCode, 0x1C5097) {
    const GuestVa image = stack_arg32(0);
    const uint32_t depth = load32(image + eng_image::kDepth);
    const int32_t w = load_s32(image + eng_image::kWidth), h = load_s32(image + eng_image::kHeight);
    const bool indexed = depth == 4 || depth == 8;
    const uint32_t kind = depth == 4 ? 0x4000 : depth == 8 ? 0x2000 : 0;
    for (int32_t y = 0; y < h; ++y) {
        GuestVa p = load32(image + eng_image::kPixels) + static_cast<uint32_t>(y) * load32(image + eng_image::kStride);
        for (int32_t x = 0; x < w; ++x) {
            const GuestVa colour = indexed ? load32(image + eng_image::kPalette) + 4 * uint32_t{load8(p)} : p;
            p += indexed ? 1 : 4;
            if (load8(colour + 3) != 255) {
                cpu.eax = kind | 0x500;
                return ret();
            }
        }
    }
    cpu.eax = kind | 0x600;
    ret();
}
